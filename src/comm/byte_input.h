#pragma once
// Reading what a command was given: a file or standard input, raw or as hex text.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// Reads at most maxBytes from path ("-" or empty: in). Sets error and returns nothing when
// the input cannot be read or is longer.
std::optional<std::string> ReadInput(const std::string& path, std::istream& in, size_t maxBytes, std::string& error);

// Hex digits in pairs; white space, ':' and '-' between pairs are allowed.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text, std::string& error);

// Lower-case hex of the bytes, no separators.
std::string HexLower(const uint8_t* bytes, size_t n);
