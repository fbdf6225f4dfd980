#pragma once
// The ONVIF device-service client: one target device, one operation per object. Requests
// that need credentials carry a WS-Security UsernameToken whose Created time follows the
// device's own clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "comm/onvif_reply.h"
#include "comm/outcome.h"
#include "comm/soap_post.h"
#include "platform/clock.h"

struct OnvifTarget {
    int32_t deviceKind = 0;  // HTTPS kinds use https on httpsPort
    uint16_t httpPort = 0;
    uint16_t onvifPort = 0;  // the device service's port
    uint16_t otherPort = 0;
    uint16_t httpsPort = 0;
    std::string host;  // numeric IPv4/IPv6 text or a name
    char user[48] = {};
    char password[48] = {};
};

constexpr int kDefaultRequestDelayMs = 5;
constexpr int kSlowDeviceRequestDelayMs = 7;
// Consecutive transport failures after which the object gives up.
constexpr int kMaxTransportFailures = 1;

class COnvifSocket {
public:
    explicit COnvifSocket(Clock& clock = SystemClock());
    virtual ~COnvifSocket();
    COnvifSocket(const COnvifSocket&) = delete;
    COnvifSocket& operator=(const COnvifSocket&) = delete;

    // False for an absent target, an empty host or one that does not resolve.
    bool SetTarget(const OnvifTarget* target);
    // True when the device answered without a Fault; the ports then hold what it said
    // (defaults where the reply is silent, see ReplyValues for which it named).
    bool GetNetworkProtocols(const OnvifTarget* target);
    // Sets the device clock to the computer's UTC time; the outcome is in FailCount,
    // LastResult and LastOutcome (a Fault is a failure whatever the HTTP status).
    void SetSystemDateAndTime(const OnvifTarget* target);

    bool GetSystemDateAndTime(const std::stop_token& stop);
    // An empty header when the target has no password.
    bool BuildSecurityHeader(std::string& out, const std::stop_token& stop);

    // The application's stop, passed to transfers that set things.
    void SetStop(std::stop_token stop) { m_stop = std::move(stop); }
    void SetPumpWhileDelaying(bool pump) { m_pumpWhileDelaying = pump; }

    int32_t FailCount() const { return m_failCount; }
    uint32_t LastResult() const { return m_lastResult; }
    // The last request's outcome with its reason: the transport's, or what the device's
    // answer meant (a Fault, a refused login, an operation it does not support).
    const Outcome& LastOutcome() const { return m_lastOutcome; }
    const OnvifReplyValues& ReplyValues() const { return m_values; }
    int32_t RtspPort() const { return m_values.rtspPort; }
    int32_t HttpPort() const { return m_values.httpPort; }
    int32_t HttpsPort() const { return m_values.httpsPort; }
    const BrokenDownUtc& DeviceUtc() const { return m_values.deviceUtc; }
    int32_t ClockOffset() const { return m_clockOffset; }
    const char* ServiceHost() const { return m_serviceHost; }
    const char* UrlHost() const { return m_urlHost; }
    std::string ServiceUrl() const;

private:
    // Bytes received, or none after a transport failure; failCount follows the outcome.
    std::optional<uint64_t> Exchange(const char* operation, const char* action, const std::string& body,
                                     const std::stop_token& stop);
    Outcome JudgeReply(const char* operation, const SoapPostResult& post) const;
    std::string_view ReplyText() const;
    bool UseHttps() const;

    Clock& m_clock;
    OnvifTarget m_target;
    int32_t m_targetSet = 0;
    char m_serviceHost[256] = {};
    char m_urlHost[260] = {};
    std::unique_ptr<char[]> m_reply;
    int32_t m_failCount = 0;
    uint32_t m_lastResult = 0;
    Outcome m_lastOutcome;
    int64_t m_timeBase = 0;
    int32_t m_clockOffset = 0;
    int m_requestDelayMs = kDefaultRequestDelayMs;
    bool m_pumpWhileDelaying = true;
    std::stop_token m_stop;
    OnvifReplyValues m_values;
};
