/*
 * Reads a JSON object strictly against a table of key readers. Flag and Number return closures
 * that write into variables held by reference, so those variables must outlive the table. Each
 * failure message is prefixed with the object and key, so a nested error reads as "device.delayMs:
 * expected ...".
 */
#include "sim/core/json_object_reader.h"

#include <nlohmann/json.hpp>

bool ReadObject(const nlohmann::json& j, const std::map<std::string, KeyReader>& readers, const std::string& what,
                std::string& error)
{
    if (!j.is_object()) {
        error = what + " is not an object";
        return false;
    }
    // Stops at the first failing key, and keys read before it have already stored their values.
    for (const auto& [key, value] : j.items()) {
        const auto it = readers.find(key);
        if (it == readers.end()) {
            error = "unknown key \"" + key + "\" in " + what;
            return false;
        }
        if (!it->second(value, error)) {
            error = what + "." + key + ": " + error;
            return false;
        }
    }
    return true;
}

KeyReader Flag(bool& out)
{
    return [&out](const nlohmann::json& v, std::string& error) {
        if (!v.is_boolean()) {
            error = "expected true or false";
            return false;
        }
        out = v.get<bool>();
        return true;
    };
}

bool ReadWholeNumberUpTo(const nlohmann::json& v, uint64_t max, uint64_t& out, std::string& error)
{
    // is_number_unsigned is false for negatives and for floating-point values, so -1 and 2.5 are
    // refused the same as a number above max.
    if (!v.is_number_unsigned() || v.get<uint64_t>() > max) {
        error = "expected a whole number from 0 to " + std::to_string(max);
        return false;
    }
    out = v.get<uint64_t>();
    return true;
}

std::optional<std::string> TextOf(const nlohmann::json& v)
{
    if (!v.is_string())
        return std::nullopt;
    return v.get<std::string>();
}
