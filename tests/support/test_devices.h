#pragma once
// The camera the panel and Apply tests start from: 10.77.0.20/24 behind 10.77.0.1, named
// "Lobby", HTTP port 80, UDP tool port 4001, firmware 2.0.1.

#include <cstdint>
#include <cstring>

#include "discovery/store/device_record.h"

inline constexpr uint8_t kStaticMode[4] = {0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr uint8_t kDhcpMode[4] = {0xFF, 0xFF, 0x01, 0x01};
inline constexpr uint8_t kPppoeMode[4] = {0x01, 0x01, 0xFF, 0xFF};

// mode4 null leaves the mode bytes zero (no mode known, as ONVIF reports).
inline DeviceRecord TestCamera(uint16_t sourceKind, uint16_t modelCode, const uint8_t* mode4)
{
    DeviceRecord r{};
    r.sourceKind = sourceKind;
    r.modelCode = modelCode;
    const uint8_t mac[6] = {0x00, 0x0F, 0xFC, 0x01, 0x02, 0xAB};
    const uint8_t address[4] = {10, 77, 0, 20};
    const uint8_t mask[4] = {255, 255, 255, 0};
    const uint8_t gateway[4] = {10, 77, 0, 1};
    std::memcpy(r.mac, mac, 6);
    std::memcpy(r.ipv4Address, address, 4);
    std::memcpy(r.subnetMask, mask, 4);
    std::memcpy(r.gateway, gateway, 4);
    if (mode4 != nullptr)
        std::memcpy(r.networkMode, mode4, 4);
    std::memcpy(r.name, "Lobby", 5);
    std::memcpy(r.firmwareVersion, "2.0.1", 5);
    r.httpPort = 80;
    r.udpToolPort = 4001;
    return r;
}
