#pragma once
// What a simulated device's HTTP side remembers between requests, shared by the threads of
// its ports: whether it is away (rebooting after a factory default) or has left the LAN,
// whether its first account is set, and the network identity its CGIs report.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "sim/http/http_settings.h"

struct DeviceIdentity {
    std::string name;
    std::string address;  // dotted IPv4
    std::string subnetMask;
    std::string gateway;
    std::string mac;  // aa:bb:cc:dd:ee:ff
    uint16_t httpPort = 80;
};

enum class Refusal { None, Away, Left };

class DeviceHttpState {
public:
    using Clock = std::chrono::steady_clock;

    DeviceHttpState(DeviceIdentity identity, std::string pa);

    Refusal Refusing(Clock::time_point now) const;
    void GoAway(Clock::time_point until);
    void Leave();

    // The "pa=" flag of the server page; an applied account makes it "1".
    std::string Pa() const;
    // The first account, once set, is what the device's CGIs ask for from then on.
    void SetAccount(const HttpCredentials& account);
    std::optional<HttpCredentials> Account() const;

    DeviceIdentity Identity() const;
    void SetIdentity(const DeviceIdentity& identity);

private:
    mutable std::mutex m_lock;
    DeviceIdentity m_identity;
    std::string m_pa;
    std::optional<HttpCredentials> m_account;
    Clock::time_point m_awayUntil{};
    bool m_left = false;
};
