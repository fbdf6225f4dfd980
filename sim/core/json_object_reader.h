#pragma once
// Reading the simulator's JSON config: every key of an object has a reader, and a key
// without one is an error, so a misspelt setting never goes unnoticed.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

using KeyReader = std::function<bool(const nlohmann::json& value, std::string& error)>;

// Runs the reader of each key of j; error names the object (what) and the key on failure.
bool ReadObject(const nlohmann::json& j, const std::map<std::string, KeyReader>& readers, const std::string& what,
                std::string& error);

// A whole number from 0 to max.
bool ReadWholeNumberUpTo(const nlohmann::json& v, uint64_t max, uint64_t& out, std::string& error);

template <typename Int> bool ReadWholeNumber(const nlohmann::json& v, uint64_t max, Int& out, std::string& error)
{
    uint64_t number = 0;
    if (!ReadWholeNumberUpTo(v, max, number, error))
        return false;
    out = static_cast<Int>(number);
    return true;
}

template <typename Int> KeyReader Number(Int& out, uint64_t max)
{
    return [&out, max](const nlohmann::json& v, std::string& error) { return ReadWholeNumber(v, max, out, error); };
}

// The value's text; nothing when it is not a string.
std::optional<std::string> TextOf(const nlohmann::json& v);

// true or false.
KeyReader Flag(bool& out);

// A text turned into a value by parse; what names the expected form in the error.
template <typename T, typename Parse> KeyReader Parsed(T& out, Parse parse, const char* what)
{
    return [&out, parse, what](const nlohmann::json& v, std::string& error) {
        const auto text = TextOf(v);
        const auto parsed = text ? parse(*text) : std::nullopt;
        if (!parsed) {
            error = std::string("expected ") + what;
            return false;
        }
        out = *parsed;
        return true;
    };
}
