#pragma once
// Reply records as a device sends them, and the broken forms some firmware produces.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/device_profile.h"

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

// The junk a LAN sends among replies, by its number in the burst: every tenth (9, 19, ...)
// a 65507-byte datagram whose record decodes to nothing; every third (1, 4, 7, ...) packed
// with records of one junk device (MAC 02:77:ff:ff:ff:fe, 10.77.254.254) that the scanner
// takes in; the rest 1 to 1472 bytes without the magic. variant varies the sizes and bytes.
// With distinctMacs the packed records are a flood of forged devices instead: each has a MAC
// of its own (02:77:fd and 24 bits counting from index × packedRecords), at the same address.
std::vector<uint8_t> JunkDatagram(uint32_t index, uint32_t packedRecords, uint32_t variant, bool distinctMacs = false);
// How many decodable records JunkDatagram(index, packedRecords, ...) holds.
size_t JunkRecordsIn(uint32_t index, uint32_t packedRecords);
constexpr MacAddress kJunkMac{0x02, 0x77, 0xff, 0xff, 0xff, 0xfe};
constexpr Ipv4Bytes kJunkAddress{10, 77, 254, 254};
constexpr size_t kJunkOversizedBytes = 65507;
