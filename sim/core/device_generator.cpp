/*
 * Builds many simulated devices from one template: device i (from 0) copies the template, takes
 * the name pattern with every {n} replaced by i+1, the base MAC plus i, and the next usable IPv4
 * address after the previous device's. Addresses are stepped as 32-bit numbers, so a step carries
 * across octets, and any address whose last octet is 0 or 255 is passed over.
 */
#include "sim/core/device_generator.h"

namespace {

uint32_t ToNumber(const Ipv4Bytes& a)
{
    return (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) | (uint32_t{a[2]} << 8) | a[3];
}

Ipv4Bytes FromNumber(uint32_t n)
{
    return {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
            static_cast<uint8_t>(n)};
}

bool Usable(uint32_t address)
{
    const uint32_t last = address & 0xFF;
    return last != 0 && last != 255;
}

// The six bytes are read as a 48-bit number, n is added, and only the low 48 bits are written
// back, so 00:FF plus 1 carries to 01:00.
MacAddress MacPlus(const MacAddress& base, uint64_t n)
{
    uint64_t value = 0;
    for (uint8_t b : base)
        value = (value << 8) | b;
    value += n;
    MacAddress mac{};
    for (int i = 5; i >= 0; --i) {
        mac[static_cast<size_t>(i)] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
    return mac;
}

// The search resumes where the number was written, and digits cannot form "{n}", so each marker is
// replaced once: "Cam-{n}-{n}" with 3 gives "Cam-3-3".
std::string NameFor(const std::string& pattern, uint32_t number)
{
    std::string name = pattern;
    const std::string marker = "{n}";
    for (size_t pos = name.find(marker); pos != std::string::npos; pos = name.find(marker, pos))
        name.replace(pos, marker.size(), std::to_string(number));
    return name;
}

}  // namespace

Ipv4Bytes NthUsableAddress(const Ipv4Bytes& base, uint32_t n)
{
    uint32_t address = ToNumber(base);
    while (!Usable(address))
        ++address;
    for (uint32_t i = 0; i < n; ++i) {
        do
            ++address;
        while (!Usable(address));
    }
    return FromNumber(address);
}

std::vector<DeviceProfile> GenerateDevices(const GenerateOptions& options)
{
    std::vector<DeviceProfile> devices;
    devices.reserve(options.count);
    // Step 0 only moves a base ending in .0 or .255 to the next usable address.
    Ipv4Bytes address = NthUsableAddress(options.ipv4Base, 0);
    for (uint32_t i = 0; i < options.count; ++i) {
        DeviceProfile d = options.deviceTemplate;
        d.name = NameFor(options.namePattern, i + 1);
        d.mac = MacPlus(options.macBase, i);
        d.ipv4Address = address;
        d.subnetMask = options.subnetMask;
        d.gateway = options.gateway;
        devices.push_back(std::move(d));
        address = NthUsableAddress(address, 1);
    }
    return devices;
}
