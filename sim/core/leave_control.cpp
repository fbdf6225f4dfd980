#include "sim/core/leave_control.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "sim/core/local_address.h"
#include "sim/core/namespace_guard.h"
#include "sim/core/sim_text.h"

LeaveControl::LeaveControl(std::vector<DeviceProfile>& devices, HttpPersonality& http, ReceiveLog& log,
                           volatile std::sig_atomic_t& signalled)
    : m_devices(devices), m_http(http), m_log(log), m_signalled(signalled)
{
}

std::optional<SimClock::time_point> LeaveControl::NextDue() const
{
    if (m_signalled == 0)
        return std::nullopt;
    // The clock's epoch: due at once, and far from the ends of its range (the loop subtracts).
    return SimClock::time_point{};
}

void LeaveControl::OnDue(SimClock::time_point)
{
    m_signalled = 0;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        DeviceProfile& d = m_devices[i];
        if (!d.leavesOnSignal || d.left)
            continue;
        d.left = true;
        m_http.Leave(i);
        nlohmann::ordered_json entry = {
            {"timeMs", WallClockMillis()}, {"personality", "control"}, {"event", "left"}, {"mac", MacToText(d.mac)}};
        if (d.ipv4Address) {
            std::string error;
            entry["address"] = Ipv4ToDotted(d.ipv4Address->data());
            // Only a lab's own namespace loses an address: never a network of the machine.
            if (CurrentLabNamespace().empty())
                error = "not in a tools/lab namespace: the address stays";
            entry["addressRemoved"] = error.empty() && RemoveLocalAddress(*d.ipv4Address, error);
            if (!error.empty())
                entry["error"] = error;
        }
        m_log.Write(entry);
        std::cerr << "tavrin-devsim: " << entry.dump() << '\n';
    }
}
