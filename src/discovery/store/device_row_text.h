#pragma once
// The texts the device list shows for a record, one per column.

#include <array>
#include <string>

#include "discovery/store/device_record.h"

enum DeviceColumn {
    kColumnNumber,
    kColumnName,
    kColumnAddress,
    kColumnSubnetMask,
    kColumnGateway,
    kColumnPort,
    kColumnAssignment,
    kColumnMac,
    kColumnModel,
    kDeviceColumnCount
};

using DeviceRowTexts = std::array<std::string, kDeviceColumnCount>;

// row is 0-based; the number column shows row + 1. Texts are UTF-8; the assignment column
// holds NetworkModeText's word, which the windows look up in the language table.
DeviceRowTexts RowTexts(const DeviceRecord& record, size_t row);

std::string AddressText(const DeviceRecord& record);

// Four bytes as a.b.c.d; sixteen bytes in the IPv6 text form; six bytes as twelve lower-case
// hex digits.
std::string DottedText(const uint8_t* address4);
std::string Ipv6Text(const uint8_t* address16);
std::string MacText(const uint8_t* mac6);
