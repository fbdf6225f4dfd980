#pragma once
// Reply records as a device sends them, and the broken forms some firmware produces.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/device_profile.h"

// Widths of the reply's elements, the same as the request asks for.
constexpr uint8_t kReplyNameLength = 40;
constexpr uint8_t kReplyTextLength = 32;  // firmware version, PPPoE texts
constexpr uint8_t kReplyPortLength = 5;
constexpr uint8_t kReplyModelCodeLength = 4;
constexpr uint8_t kReplyModelCodeMaxLength = 8;
constexpr size_t kExtendedShortSize = 72;
constexpr size_t kExtendedLongSize = 106;
constexpr size_t kExtendedTextMaxSize = 48;

// One record: SQ610, the device's elements, the End marker.
std::vector<uint8_t> EncodeReplyRecord(const DeviceProfile& device);

// The Utf8Name text: UTF-8 with '%', spaces and control bytes escaped as %XX.
std::string PercentEscapeName(const std::string& utf8);

// The record cut in the middle of its HttpPort value (or in the middle of the record when
// it has none): the elements before the cut still decode.
std::vector<uint8_t> TruncateRecord(const std::vector<uint8_t>& record);

// A datagram that carries no magic at all.
std::vector<uint8_t> GarbageDatagram();
