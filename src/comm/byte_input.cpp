#include "comm/byte_input.h"

#include <cctype>
#include <fstream>

#include "comm/hex_digit.h"

namespace {

std::optional<std::string> ReadBounded(std::istream& in, size_t maxBytes, std::string& error)
{
    std::string data(maxBytes + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (in.bad()) {
        error = "read failed";
        return std::nullopt;
    }
    data.resize(static_cast<size_t>(in.gcount()));
    if (data.size() > maxBytes) {
        error = "input is longer than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    return data;
}

}  // namespace

std::optional<std::string> ReadInput(const std::string& path, std::istream& in, size_t maxBytes, std::string& error)
{
    if (path.empty() || path == "-")
        return ReadBounded(in, maxBytes, error);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    auto data = ReadBounded(file, maxBytes, error);
    if (!data)
        error = path + ": " + error;
    return data;
}

std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text, std::string& error)
{
    std::vector<uint8_t> bytes;
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const int value = HexDigitValue(c);
        if (value < 0) {
            if (high < 0 && (std::isspace(static_cast<unsigned char>(c)) || c == ':' || c == '-'))
                continue;
            error = "not a hex digit at offset " + std::to_string(i);
            return std::nullopt;
        }
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>((high << 4) | value));
            high = -1;
        }
    }
    if (high >= 0) {
        error = "odd number of hex digits";
        return std::nullopt;
    }
    return bytes;
}

std::string HexLower(const uint8_t* bytes, size_t n)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}
