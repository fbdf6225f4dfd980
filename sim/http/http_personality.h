#pragma once
// The HTTP side of the simulated devices: per device a cpp-httplib server (plain and/or
// HTTPS) with the ONVIF device service and the CGI endpoints, and a raw listener for the
// endpoints whose replies must break HTTP's framing. cpp-httplib runs threads of its own,
// so this personality has no descriptors for the event loop; Start() before the loop,
// Stop() after it. Every request is recorded.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/core/device_profile.h"
#include "sim/core/receive_log.h"

struct HttpCounters {
    uint64_t requests = 0;
    uint64_t onvifRequests = 0;
    uint64_t clockSets = 0;
    uint64_t refused = 0;  // 401 challenges and SOAP faults
};

class HttpPersonality {
public:
    HttpPersonality(const std::vector<DeviceProfile>& devices, ReceiveLog& log);
    ~HttpPersonality();
    HttpPersonality(const HttpPersonality&) = delete;
    HttpPersonality& operator=(const HttpPersonality&) = delete;

    // Binds every device's ports; false (with error) when one cannot be bound.
    bool Start(std::string& error);
    void Stop();
    bool Serving() const { return !m_devices.empty(); }
    HttpCounters Counters() const;
    // The device (by its index in the device list) has left the LAN: its ports refuse
    // every connection from now on.
    void Leave(size_t deviceIndex);

    struct DeviceServers;

private:
    bool StartDevice(DeviceServers& device, std::string& error);
    bool StartRawPorts(DeviceServers& device, std::string& error);
    void Record(const nlohmann::ordered_json& entry, bool refused, bool onvif, bool clockSet);

    std::vector<std::unique_ptr<DeviceServers>> m_devices;
    ReceiveLog& m_log;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_lock;
    HttpCounters m_counters;
};
