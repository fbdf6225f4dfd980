#pragma once
// Devices that leave the LAN while the simulator runs: on SIGUSR1 every device with
// "leavesOnSignal" stops answering the SQ610 exchange, WS-Discovery and HTTP, and its
// address is taken off the namespace, so that ARP for it goes unanswered too (the
// scanner's neighbour cache keeps its stale entry, as on a real LAN). One record line per
// device that left. The signal handler only sets the flag; the loop does the work.

#include <csignal>
#include <vector>

#include "sim/core/device_profile.h"
#include "sim/core/personality.h"
#include "sim/core/receive_log.h"
#include "sim/http/http_personality.h"

class LeaveControl : public Personality {
public:
    LeaveControl(std::vector<DeviceProfile>& devices, HttpPersonality& http, ReceiveLog& log,
                 volatile std::sig_atomic_t& signalled);

    const char* Name() const override { return "control"; }
    std::vector<int> Descriptors() const override { return {}; }
    void OnReadable(int, SimClock::time_point) override {}
    std::optional<SimClock::time_point> NextDue() const override;
    void OnDue(SimClock::time_point now) override;

private:
    std::vector<DeviceProfile>& m_devices;
    HttpPersonality& m_http;
    ReceiveLog& m_log;
    volatile std::sig_atomic_t& m_signalled;
};
