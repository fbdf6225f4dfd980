#pragma once
// What the scanner reads from ONVIF device-service replies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "comm/utc_time.h"

struct OnvifReplyValues {
    int32_t rtspPort = 554;
    int32_t httpPort = 80;
    int32_t httpsPort = 0;
    BrokenDownUtc deviceUtc;
};

// Replies are read from an array of this size; longer texts are never parsed.
constexpr size_t kOnvifReplySize = 0x100000;

// Where the SOAP Body starts; none when there is no Body or the reply carries a Fault.
std::optional<size_t> FindSoapBody(std::string_view text);

// Ports from a GetNetworkProtocols response and the UTC clock from a GetSystemDateAndTime
// response go to values; anything else leaves them as they are.
void ParseOnvifReply(std::string_view text, OnvifReplyValues& values);
