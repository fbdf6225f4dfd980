#pragma once
// How one simulated device answers WS-Discovery probes: its endpoint, scopes and XAddrs, the
// dialects it speaks, how long it waits and how its answer is broken, as devices in the
// field do.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The two WS-Discovery dialects: the draft of 2005/04 and the standard of 2009/01.
enum class WsdDialect { V200504, V200901 };

enum class OnvifMalformation {
    None,
    EmptyMatches,   // a ProbeMatches element with no ProbeMatch in it
    NoXAddrs,       // the match has no XAddrs element
    EmptyXAddrs,    // the XAddrs element is there and empty
    EchoMessageId,  // the probe's own MessageID as RelatesTo and as MessageID
};

// How the name scope carries the name: '%' escapes with %20 for a space, '+' for a space
// with '%' escapes for the rest, or the bytes as they are (as recorder firmware sends GBK).
enum class ScopeNameEncoding { Percent, Plus, Raw };

constexpr uint32_t kDefaultOnvifDelayMaxMs = 500;
constexpr const char* kOnvifNameScope = "onvif://www.onvif.org/name/";

struct OnvifProfile {
    bool enabled = true;
    std::string endpointAddress;  // empty: urn:uuid: made from the device's IPv4 address and MAC
    // Scopes other than the name; empty: the usual type and hardware scopes.
    std::optional<std::vector<std::string>> scopes;
    std::optional<std::string> scopeName;  // bytes; empty: the device's name
    ScopeNameEncoding scopeNameEncoding = ScopeNameEncoding::Percent;
    std::vector<std::string> xaddrs;  // empty: http://ADDRESS[:PORT]/onvif/device_service
    bool answers200504 = true;
    bool answers200901 = true;
    // Whether probes for a type outside the ONVIF namespaces (the search by type "Device")
    // are answered; strict devices match the type's namespace and stay silent.
    bool answerDeviceSearch = true;
    std::optional<uint32_t> answerDelayMaxMs;  // random delay of up to this much
    // Each answer is lost with this probability, independently (a busy or wireless LAN);
    // unset: the command line's --onvif-loss-probability.
    std::optional<double> answerLossProbability;
    // Stacks built on gSOAP put a wsa:ReplyTo with the anonymous address in the header, an
    // Address element before the match's own EndpointReference.
    bool replyToHeader = false;
    OnvifMalformation malformed = OnvifMalformation::None;

    bool Answers(WsdDialect dialect) const { return dialect == WsdDialect::V200504 ? answers200504 : answers200901; }
};

const char* WsdDialectText(WsdDialect dialect);
std::optional<ScopeNameEncoding> ScopeNameEncodingFromText(const std::string& text);
std::optional<OnvifMalformation> OnvifMalformationFromText(const std::string& text);

// The scope text of a name: "onvif://www.onvif.org/name/" and the encoded bytes.
std::string NameScope(const std::string& nameBytes, ScopeNameEncoding encoding);
