#pragma once
// The ONVIF device service of one simulated device: GetSystemDateAndTime,
// SetSystemDateAndTime and GetNetworkProtocols over a clock of its own. Requests that
// need credentials must carry a UsernameToken whose digest and Created time pass the
// device's check; a failed check is answered with a SOAP Fault.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "sim/http/http_settings.h"

struct OnvifOutcome {
    int status = 200;
    std::string body;
    std::string operation;  // empty when none was recognised
    std::string result;     // "answered", "clock-set", or why the request was refused
    bool security = false;  // a UsernameToken came with it
    std::string username;
    std::string created;
    std::string nonce;
    int64_t deviceSeconds = 0;  // the device clock when the request came
    std::optional<int64_t> newClockOffset;
};

class OnvifDeviceService {
public:
    explicit OnvifDeviceService(const OnvifServiceSettings& settings);

    OnvifOutcome Handle(const std::string& envelope, int64_t realSeconds);
    int64_t ClockOffset() const;

private:
    OnvifOutcome Answer(const std::string& envelope, int64_t realSeconds, OnvifOutcome outcome);
    OnvifOutcome Refuse(OnvifOutcome outcome, bool receiver, const char* subcode, const char* result) const;
    // True when this Nonce and Created came before; remembers them otherwise.
    bool SeenBefore(const std::string& nonce, const std::string& created);
    std::string NetworkProtocols() const;

    OnvifServiceSettings m_settings;
    mutable std::mutex m_lock;
    int64_t m_clockOffset;
    std::set<std::string> m_seenTokens;
    std::deque<std::string> m_seenOrder;  // oldest first, so that the memory stays bounded
};

// Nonce and Created pairs a strict device remembers.
constexpr size_t kMaxRememberedTokens = 4096;
// The operations the device service knows.
bool IsOnvifOperation(const std::string& name);

constexpr const char* kSoapContentType = "application/soap+xml; charset=utf-8";
