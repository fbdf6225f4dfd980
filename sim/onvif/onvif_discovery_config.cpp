/*
 * Reads a device's "onvif" JSON block into an OnvifProfile. Readers builds one reader per known
 * key, each writing into a working copy, and ReadOnvifBlock copies that into the caller's profile
 * only when every key has been read. Texts and lists are checked against kMaxOnvifText and
 * kMaxOnvifListItems, numbers against their ranges, and each error is prefixed with its key.
 */
#include "sim/onvif/onvif_discovery_config.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "sim/core/json_object_reader.h"
#include "sim/core/sim_text.h"

namespace {

using nlohmann::json;
using Reader = KeyReader;

// Non-strings are refused. The limit counts the string's bytes, not characters.
bool TextValue(const json& v, std::string& out, std::string& error)
{
    if (!v.is_string() || v.get<std::string>().size() > kMaxOnvifText) {
        error = "expected a text of at most " + std::to_string(kMaxOnvifText) + " bytes";
        return false;
    }
    out = v.get<std::string>();
    return true;
}

// out is cleared first so the list replaces earlier items rather than adding to them. A bad item
// can leave out partly filled, which for xaddrs only touches the working copy that ReadOnvifBlock
// then drops.
bool TextList(const json& v, std::vector<std::string>& out, std::string& error)
{
    if (!v.is_array() || v.size() > kMaxOnvifListItems) {
        error = "expected a list of at most " + std::to_string(kMaxOnvifListItems) + " texts";
        return false;
    }
    out.clear();
    for (const json& item : v) {
        std::string text;
        if (!TextValue(item, text, error))
            return false;
        out.push_back(text);
    }
    return true;
}

// "both" sets both flags, "2005/04" sets only the first and "2009/01" only the second. A
// non-string becomes "" and fails with the same message.
bool Dialects(const json& v, OnvifProfile& p, std::string& error)
{
    const std::string text = v.is_string() ? v.get<std::string>() : "";
    if (text != "2005/04" && text != "2009/01" && text != "both") {
        error = "expected 2005/04, 2009/01 or both";
        return false;
    }
    p.answers200504 = text != "2009/01";
    p.answers200901 = text != "2005/04";
    return true;
}

// Each reader holds a reference to p, so the map must not outlive the profile it fills.
std::map<std::string, Reader> Readers(OnvifProfile& p)
{
    return {
        {"enabled", Flag(p.enabled)},
        {"endpointAddress", [&p](const json& v, std::string& e) { return TextValue(v, p.endpointAddress, e); }},
        {"scopes",
         [&p](const json& v, std::string& e) {
             std::vector<std::string> scopes;
             if (!TextList(v, scopes, e))
                 return false;
             p.scopes = scopes;
             return true;
         }},
        {"name",
         [&p](const json& v, std::string& e) {
             std::string name;
             if (!TextValue(v, name, e))
                 return false;
             p.scopeName = name;
             return true;
         }},
        {"nameHex",
         [&p](const json& v, std::string& e) {
             // Both name and nameHex write scopeName. nlohmann::json keeps object keys sorted, so
             // "name" is read before "nameHex", and nameHex wins when both are given.
             const auto bytes = v.is_string() ? HexToBytes(v.get<std::string>()) : std::nullopt;
             if (!bytes || bytes->size() > kMaxOnvifText) {
                 e = "expected hex of at most " + std::to_string(kMaxOnvifText) + " bytes";
                 return false;
             }
             p.scopeName = std::string(bytes->begin(), bytes->end());
             return true;
         }},
        {"nameEncoding", Parsed(p.scopeNameEncoding, ScopeNameEncodingFromText, "percent, plus or raw")},
        {"xaddrs", [&p](const json& v, std::string& e) { return TextList(v, p.xaddrs, e); }},
        {"dialects", [&p](const json& v, std::string& e) { return Dialects(v, p, e); }},
        {"answerDeviceSearch", Flag(p.answerDeviceSearch)},
        {"answerDelayMaxMs",
         [&p](const json& v, std::string& e) {
             // is_number_unsigned refuses negative and fractional numbers before the range check.
             if (!v.is_number_unsigned() || v.get<uint64_t>() > kMaxOnvifDelayMs) {
                 e = "expected a whole number from 0 to " + std::to_string(kMaxOnvifDelayMs);
                 return false;
             }
             p.answerDelayMaxMs = static_cast<uint32_t>(v.get<uint64_t>());
             return true;
         }},
        {"answerLossProbability",
         [&p](const json& v, std::string& e) {
             // Whole numbers count too, so 0 and 1 are accepted as written.
             if (!v.is_number() || v.get<double>() < 0.0 || v.get<double>() > 1.0) {
                 e = "expected a number from 0 to 1";
                 return false;
             }
             p.answerLossProbability = v.get<double>();
             return true;
         }},
        {"replyToHeader", Flag(p.replyToHeader)},
        {"malformed",
         Parsed(p.malformed, OnvifMalformationFromText, "none, emptyMatches, noXAddrs, emptyXAddrs or echoMessageId")},
    };
}

}  // namespace

// Starts from the profile already in out, so keys the block leaves out keep their earlier values.
// out changes only when every key was read.
bool ReadOnvifBlock(const json& j, std::optional<OnvifProfile>& out, std::string& error)
{
    if (!j.is_object()) {
        error = "expected an object";
        return false;
    }
    OnvifProfile profile = out.value_or(OnvifProfile{});
    const auto readers = Readers(profile);
    for (const auto& [key, value] : j.items()) {
        const auto it = readers.find(key);
        if (it == readers.end()) {
            error = "unknown key \"" + key + "\" in onvif";
            return false;
        }
        if (!it->second(value, error)) {
            error = key + ": " + error;
            return false;
        }
    }
    out = profile;
    return true;
}
