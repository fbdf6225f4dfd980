#pragma once
// Reads and writes of single INI values in a file, with the Windows profile functions' rules
// that the settings and language code relies on. Nothing is cached: every call reads the file.
// A missing, unreadable or oversized file reads as empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The default text passed to string reads that must tell a missing key from a present one.
constexpr std::string_view kMissingValue = "no_e3_1";

// Our INI files are a few kilobytes; anything larger is not one of them.
constexpr size_t kMaxIniFileBytes = 4 * 1024 * 1024;

bool IsMissingValue(std::string_view value);

// The key's value, or defaultValue when the key is missing; cut to bufferSize - 1 bytes as a
// caller's fixed buffer would hold it.
std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, size_t bufferSize);

// The key's leading decimal number (ParseLeadingDecimal); defaultValue when the key is missing
// or its value empty.
int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue);

// Replaces the whole file at once (a crash leaves the old or the new file, never a mix) and keeps
// everything else in it as it was. False when nothing was written: the folder is missing, the
// file could not be read whole, the name or value cannot be stored, or the write failed.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);
bool WriteProfileInt(const std::string& path, std::string_view section, std::string_view key, int value);

// Leading blanks, an optional sign and the digits up to the first other character; 0 when there
// are none. Wraps modulo 2^32 like the system reader instead of overflowing.
int32_t ParseLeadingDecimal(std::string_view text);

// "X" or "x" restarts at 0, a hexadecimal digit of either case appends four bits, any other
// character ends the number: "0x200" is 0x200, "2G" is 2.
uint32_t ParseLenientHex(std::string_view text);
std::string FormatUpperHex(uint32_t value);
