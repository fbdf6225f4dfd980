#pragma once
// Text forms the simulator reads and writes: addresses, MACs, hex, and the ANSI code page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/device_profile.h"

// Longest text the simulator converts in one go; device texts are far shorter.
constexpr size_t kMaxConvertedText = 512;

std::optional<std::vector<uint8_t>> HexToBytes(const std::string& text);
std::string BytesToHex(const uint8_t* bytes, size_t n);

// Twelve hex digits, optionally in pairs joined by ':' or '-'.
std::optional<MacAddress> MacFromText(const std::string& text);
std::string MacToText(const MacAddress& mac);     // lower-case hex, as tavrin-cli prints it
std::string MacColonText(const MacAddress& mac);  // aa:bb:cc:dd:ee:ff, as CGIs report it

std::optional<Ipv4Bytes> Ipv4FromDotted(const std::string& text);
std::string Ipv4ToDotted(const uint8_t* bytes4);
std::optional<Ipv6Bytes> Ipv6FromText(const std::string& text);

// UTF-8 to our ANSI code page and back; characters the code page lacks make the result empty.
std::string Utf8ToAnsiText(const std::string& utf8);
std::string AnsiToUtf8Text(const std::string& ansi);

// The text of a zero-filled fixed-width value: the bytes before the first zero.
std::string TextBeforeZero(const uint8_t* bytes, size_t n);
