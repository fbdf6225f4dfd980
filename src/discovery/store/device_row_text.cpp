/*
 * Builds the texts a device row shows: addresses and the MAC are formatted with snprintf into
 * small stack buffers, an IPv6 address is converted through IpAddr, and RowTexts puts one string
 * in each column.
 */
#include "discovery/store/device_row_text.h"

#include <cstdio>
#include <cstring>

#include "comm/ip_addr.h"
#include "comm/text_copy.h"
#include "discovery/sq610/network_mode.h"

std::string DottedText(const uint8_t* a)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return text;
}

std::string MacText(const uint8_t* mac)
{
    // Twelve hex digits plus the terminator.
    char text[13];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::string Ipv6Text(const uint8_t* bytes)
{
    IpAddr addr;
    addr.family = kIpFamilyV6;
    // Bytes are paired high byte first: 0x20 and 0x01 give the group 0x2001.
    for (int i = 0; i < 8; ++i)
        addr.v6[i] = static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    char text[48] = {};
    IpAddrToText(addr, text, sizeof text);
    return text;
}

std::string AddressText(const DeviceRecord& r)
{
    return r.ipVersion == kIpVersion4 ? DottedText(r.ipv4Address) : Ipv6Text(r.ipv6Address);
}

DeviceRowTexts RowTexts(const DeviceRecord& r, size_t row)
{
    const bool v4 = r.ipVersion == kIpVersion4;
    // An IPv6 record shows no mask or gateway, because those bytes share storage with its address.
    return {std::to_string(row + 1),
            FieldText(r.name),
            AddressText(r),
            v4 ? DottedText(r.subnetMask) : std::string(),
            v4 ? DottedText(r.gateway) : std::string(),
            std::to_string(r.httpPort),
            NetworkModeText(r.networkMode),
            MacText(r.mac),
            std::to_string(r.modelCode)};
}
