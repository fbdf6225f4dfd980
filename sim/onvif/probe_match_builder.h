#pragma once
// The ProbeMatches answer of one device in either WS-Discovery dialect, and its broken forms.
// No I/O.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/onvif/onvif_discovery_profile.h"

struct ProbeMatchContent {
    WsdDialect dialect = WsdDialect::V200504;
    std::string messageId;  // of the answer
    std::string relatesTo;  // the probe's MessageID
    std::string endpointAddress;
    std::vector<std::string> scopes;                 // bytes as they go out; '&', '<' and '>' are escaped
    std::optional<std::vector<std::string>> xaddrs;  // nothing: no XAddrs element
    bool emptyMatches = false;                       // a ProbeMatches with no ProbeMatch
    bool replyTo = false;                            // a wsa:ReplyTo header with the anonymous address
    uint32_t messageNumber = 1;
};

std::string BuildProbeMatches(const ProbeMatchContent& content);

// The content a device's profile gives for a probe: malformations applied, defaults filled.
// deviceAddress and httpPort make the default XAddr; deviceAddress and mac the default
// endpoint address.
struct DeviceAnswerInput {
    const OnvifProfile& profile;
    std::string deviceName;     // UTF-8, used when the profile has no scopeName
    std::string deviceAddress;  // dotted IPv4; empty when the device has none
    uint16_t httpPort = 80;
    std::string macHex;  // 12 hex digits
};

ProbeMatchContent AnswerContent(const DeviceAnswerInput& device, WsdDialect dialect, const std::string& probeMessageId,
                                const std::string& freshMessageId);

// "urn:uuid:" and a UUID made from random.
std::string RandomUuidUrn(uint64_t high, uint64_t low);
