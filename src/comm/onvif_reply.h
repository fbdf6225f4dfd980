#pragma once
// What the scanner reads from ONVIF device-service replies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comm/utc_time.h"

struct OnvifReplyValues {
    int32_t rtspPort = 554;
    int32_t httpPort = 80;
    int32_t httpsPort = 0;
    BrokenDownUtc deviceUtc;
    // Which ports a reply named; the others still hold their defaults.
    bool rtspReported = false;
    bool httpReported = false;
    bool httpsReported = false;
};

// A SOAP Fault's codes as the device wrote them (prefixes kept: "ter:NotAuthorized").
struct SoapFault {
    std::string code;     // SOAP 1.2 Code/Value, SOAP 1.1 faultcode
    std::string subcode;  // the innermost Subcode/Value (SOAP 1.2), empty when none
    std::string reason;   // Reason/Text or faultstring

    // The most specific code there is.
    const std::string& Name() const { return subcode.empty() ? code : subcode; }
};

// Replies are read from an array of this size; longer texts are never parsed.
constexpr size_t kOnvifReplySize = 0x100000;

// Where the SOAP Body starts; none when there is no Body or the reply carries a Fault.
std::optional<size_t> FindSoapBody(std::string_view text);

// The Fault a reply carries, whatever its HTTP status; none when the reply has no Fault. A
// Fault whose XML does not parse comes back with empty codes.
std::optional<SoapFault> FindSoapFault(std::string_view text);

// Ports from a GetNetworkProtocols response and the UTC clock from a GetSystemDateAndTime
// response go to values; anything else leaves them as they are.
void ParseOnvifReply(std::string_view text, OnvifReplyValues& values);
