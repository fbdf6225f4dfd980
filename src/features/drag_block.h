#pragma once
// What a drag of selected devices offers: the block the maker's recorder client takes (its
// private clipboard format), one "address:port" line per device for editors and terminals,
// and each device's web page for browsers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/store/device_record.h"

constexpr size_t kDragHeaderBytes = 6240;
constexpr size_t kDragEntryBytes = 5532;
constexpr size_t kDragTailBytes = 1024;

// The block's size for n devices: n * 5532 + 7264.
constexpr size_t DragBlockSize(size_t devices)
{
    return kDragHeaderBytes + devices * kDragEntryBytes + kDragTailBytes;
}

// The login each entry carries (the recorders' built-in account), in our ANSI code page.
struct DragLogin {
    std::string user;
    std::string password;
};

// The receiver's device family of a model code: 107, 109, 9992, 9995, 10001 or 0.
uint32_t DragFamily(uint16_t modelCode);

// The whole block, little-endian, zero except the fields the receiver reads. The field that
// held the sending process's address of the first entry holds that entry's offset instead
// (6240): an address of ours means nothing in the receiver's process and would only tell it
// where our memory lies.
std::vector<uint8_t> BuildDragBlock(const std::vector<DeviceRecord>& devices, const DragLogin& login);

// "10.0.0.2:80" (IPv6 in brackets), one line per device, each ending in "\n".
std::string DragAddressLines(const std::vector<DeviceRecord>& devices);
// Each device's web page as the browser launch makes it (at httpPort: a drag asks no device
// for its port), one URI per line ending in CRLF, as text/uri-list wants.
std::string DragUriList(const std::vector<DeviceRecord>& devices);
