/*
 * Converts between the four NetworkMode bytes and a mode's text or the bytes a set command sends.
 */
#include "discovery/sq610/network_mode.h"

const char* NetworkModeText(const uint8_t* mode4)
{
    if (mode4[0] == 0 && mode4[1] == 0 && mode4[2] == 0 && mode4[3] == 0)
        return "ONVIF";
    // PPPoE counts as on unless byte 0 or 1 is FF; only then are the DHCP bytes looked at.
    const bool pppoeOff = mode4[0] == 0xFF || mode4[1] == 0xFF;
    if (!pppoeOff)
        return "PPPOE";
    const bool dhcpOff = mode4[2] == 0xFF || mode4[3] == 0xFF;
    return dhcpOff ? "Static IP" : "DHCP";
}

void NetworkModeBytes(AddressingMode mode, uint8_t* out4)
{
    for (int i = 0; i < 4; ++i)
        out4[i] = 0xFF;
    if (mode == AddressingMode::Pppoe)
        out4[0] = 0x01;
    else if (mode == AddressingMode::Dhcp)
        out4[2] = 0x01;
}
