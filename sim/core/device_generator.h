#pragma once
// Many devices at once: distinct MACs, consecutive usable addresses, numbered names.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/device_profile.h"

struct GenerateOptions {
    uint32_t count = 0;
    Ipv4Bytes ipv4Base{10, 77, 1, 1};
    Ipv4Bytes subnetMask{255, 255, 0, 0};
    Ipv4Bytes gateway{10, 77, 0, 254};
    MacAddress macBase{0x02, 0x77, 0x00, 0x00, 0x00, 0x01};
    std::string namePattern = "Cam-{n}";  // {n} is the device's number, from 1
    DeviceProfile deviceTemplate;         // every other field
};

// Addresses whose last octet is 0 or 255 are skipped: a scanner drops such replies, and
// tools/lab's addrs verb skips them the same way.
std::vector<DeviceProfile> GenerateDevices(const GenerateOptions& options);

// The address n steps after base, counting only usable host octets.
Ipv4Bytes NthUsableAddress(const Ipv4Bytes& base, uint32_t n);
