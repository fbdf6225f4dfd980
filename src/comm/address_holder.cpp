/*
 * Guards a change against a stale list by asking DeviceHttp which MAC answers at host and port,
 * and formats a differing MAC as lowercase colon-separated hex for the failure.
 */
#include "comm/address_holder.h"

#include <cstdio>
#include <cstring>

namespace {

std::string ColonMac(const MacAddress& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace

Outcome CheckAddressHolder(DeviceHttp& http, const std::string& host, uint16_t port, const uint8_t (&mac)[6],
                           const std::stop_token& stop)
{
    const std::optional<MacAddress> holder = http.AddressHolder(host, port, stop);
    // No answer at all counts as success, like a matching MAC.
    if (!holder || std::memcmp(holder->data(), mac, holder->size()) == 0)
        return {};
    return FailureAbout(OutcomeCode::kOtherDevice, ColonMac(*holder), EndpointText(host, port));
}
