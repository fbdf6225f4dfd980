/*
 * Converts device records and store entries to and from one-line JSON. RecordToJson writes a
 * record's fields in a fixed key order, with byte arrays as lowercase hex and addresses as dotted
 * text. EntryToJson adds the entry's origin, conflict marks and other interfaces on top of that.
 * RecordFromJson reads the record keys back through RecordReader and stops at the first missing or
 * bad key, leaving a message in error. HeardOnFromJson and AlsoHeardOnFromJson recover the
 * heard-on places from a written line.
 */
#include "discovery/store/record_json.h"

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "comm/byte_input.h"
#include "comm/ip_addr.h"
#include "comm/text_copy.h"
#include "discovery/store/device_row_text.h"

// An IPv4 record gets address, mask and gateway; any other ipVersion gets only the IPv6 address.
// PPPoE account and password appear only with withPppoe, and RecordFromJson accepts their absence.
nlohmann::ordered_json RecordToJson(const DeviceRecord& r, bool withPppoe)
{
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["flags"] = r.flags;
    j["name"] = FieldText(r.name);
    j["firmwareVersion"] = FieldText(r.firmwareVersion);
    j["mac"] = MacText(r.mac);
    j["ipVersion"] = r.ipVersion;
    if (r.ipVersion == kIpVersion4) {
        j["ipv4Address"] = DottedText(r.ipv4Address);
        j["subnetMask"] = DottedText(r.subnetMask);
        j["gateway"] = DottedText(r.gateway);
    } else {
        j["ipv6Address"] = Ipv6Text(r.ipv6Address);
    }
    j["networkMode"] = HexLower(r.networkMode, sizeof r.networkMode);
    j["httpPort"] = r.httpPort;
    j["udpToolPort"] = r.udpToolPort;
    j["httpPortAlt"] = r.httpPortAlt;
    j["controlPort"] = r.controlPort;
    j["sourceKind"] = r.sourceKind;
    j["modelCode"] = r.modelCode;
    if (withPppoe) {
        j["pppoeAccount"] = FieldText(r.pppoeAccount);
        j["pppoePassword"] = FieldText(r.pppoePassword);
    }
    // extendedTail, receivedAt and extendedText are written but RecordFromJson does not read them,
    // so a record read back has them zero.
    j["extendedTail"] = HexLower(r.extendedTail, sizeof r.extendedTail);
    j["receivedAt"] = r.receivedAt;
    j["deviceKind"] = r.deviceKind;
    j["extendedText"] = HexLower(r.extendedText, sizeof r.extendedText);
    return j;
}

namespace {

nlohmann::ordered_json HeardOnToJson(const HeardOn& heardOn)
{
    return {{"localAddress", DottedText(heardOn.localAddress.data())}, {"interface", heardOn.interfaceName}};
}

// A missing, non-string or unparseable member yields no place rather than a partial one.
std::optional<HeardOn> HeardOnOfJson(const nlohmann::json& heard)
{
    if (!heard.is_object())
        return std::nullopt;
    const auto address = heard.find("localAddress");
    const auto name = heard.find("interface");
    if (address == heard.end() || !address->is_string() || name == heard.end() || !name->is_string())
        return std::nullopt;
    const auto parsed = ParseIpv4(address->get<std::string>());
    if (!parsed)
        return std::nullopt;
    return HeardOn{*parsed, name->get<std::string>()};
}

}  // namespace

nlohmann::ordered_json EntryToJson(const DeviceRecord& record, const DeviceEntryInfo& info, bool withPppoe)
{
    nlohmann::ordered_json j = RecordToJson(record, withPppoe);
    if (info.origin.heardOn)
        j["heardOn"] = HeardOnToJson(*info.origin.heardOn);
    if (info.conflict) {
        // A marked entry without a known sender gets an empty sender text, so both keys appear
        // whenever there is a conflict.
        j["addressConflict"] = {{"claimedAddress", AddressText(info.conflict->claim)},
                                {"sender", info.conflict->sender ? DottedText(info.conflict->sender->data()) : ""}};
    }
    // Only beside an IPv4 record: an IPv6 record already wrote ipv6Address from its own field, and
    // this key would overwrite it.
    if (record.ipVersion == kIpVersion4 && info.origin.ipv6Address)
        j["ipv6Address"] = Ipv6Text(info.origin.ipv6Address->data());
    if (info.origin.idConflict)
        j["idConflict"] = true;
    if (!info.alsoHeardOn.empty()) {
        nlohmann::ordered_json places = nlohmann::ordered_json::array();
        for (const HeardOn& other : info.alsoHeardOn)
            places.push_back(HeardOnToJson(other));
        j["interfaceConflict"] = {{"alsoHeardOn", places}};
    }
    return j;
}

std::optional<HeardOn> HeardOnFromJson(const std::string& line)
{
    // Parsing with exceptions off turns invalid JSON into a discarded value, so a bad line yields
    // no place instead of throwing.
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    const auto heard = j.find("heardOn");
    return heard == j.end() ? std::nullopt : HeardOnOfJson(*heard);
}

std::vector<HeardOn> AlsoHeardOnFromJson(const std::string& line)
{
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("interfaceConflict"))
        return {};
    const nlohmann::json& conflict = j["interfaceConflict"];
    const auto places = conflict.is_object() ? conflict.find("alsoHeardOn") : conflict.end();
    // An interfaceConflict key without a usable list still returns one empty place, so a caller
    // that tests for emptiness sees a conflict; EntryToJson writes the key only with at least one
    // place.
    if (!conflict.is_object() || places == conflict.end() || !places->is_array() || places->empty())
        return {HeardOn{}};
    std::vector<HeardOn> also;
    for (const auto& place : *places) {
        // At most kMaxAlsoHeardOn places are read, the store's own cap; an unreadable place
        // becomes an empty HeardOn, so it still counts.
        if (also.size() >= kMaxAlsoHeardOn)
            break;
        also.push_back(HeardOnOfJson(place).value_or(HeardOn{}));
    }
    return also;
}

std::string JsonLine(const nlohmann::ordered_json& value)
{
    // An indent of -1 keeps the output on one line, and replace turns invalid UTF-8 from device
    // texts into replacement characters instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ParseMac(const std::string& text, uint8_t* mac6)
{
    // "001122aabbcc", or pairs joined by one kind of separator: "00:11:22:aa:bb:cc".
    std::string digits = text;
    // Only a 17-character text is split: the separators at positions 2, 5, 8, 11 and 14 must all
    // equal the first, so mixed ':' and '-' is refused. Any other length must already be twelve
    // hex digits.
    if (text.size() == 17) {
        const char separator = text[2];
        if (separator != ':' && separator != '-')
            return false;
        digits.clear();
        for (size_t i = 0; i < text.size(); ++i) {
            if (i % 3 == 2) {
                if (text[i] != separator)
                    return false;
            } else {
                digits.push_back(text[i]);
            }
        }
    }
    if (digits.size() != 12)
        return false;
    std::string error;
    // The parse message is dropped; callers report their own message about twelve hex digits.
    const auto bytes = ParseHexBytes(digits, error);
    if (!bytes || bytes->size() != 6)
        return false;
    std::memcpy(mac6, bytes->data(), 6);
    return true;
}

// Reads only the keys that identify a device (mac, flags and modelCode); every other field of the
// target stays zero.
std::optional<DeviceRecord> TargetFromJson(const std::string& line, std::string& error)
{
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    DeviceRecord target{};
    const auto mac = j.find("mac");
    if (mac == j.end() || !mac->is_string() || !ParseMac(mac->get<std::string>(), target.mac)) {
        error = "\"mac\" must be twelve hex digits";
        return std::nullopt;
    }
    const auto flags = j.find("flags");
    const auto model = j.find("modelCode");
    // The range is checked as uint64_t before the narrowing get, so flags 4294967296 is refused
    // rather than read as 0; negative numbers fail is_number_unsigned.
    if (flags == j.end() || !flags->is_number_unsigned() || flags->get<uint64_t>() > UINT32_MAX) {
        error = "\"flags\" must be a 32-bit unsigned number";
        return std::nullopt;
    }
    if (model == j.end() || !model->is_number_unsigned() || model->get<uint64_t>() > UINT16_MAX) {
        error = "\"modelCode\" must be a number from 0 to 65535";
        return std::nullopt;
    }
    target.flags = flags->get<uint32_t>();
    target.modelCode = model->get<uint16_t>();
    return target;
}

namespace {

// Reads one key of a record's JSON form into the record; false (with error) when it is
// missing or bad.
class RecordReader {
public:
    RecordReader(const nlohmann::json& object, std::string& error) : m_object(object), m_error(error) {}

    // Accepts only unsigned JSON integers up to T's maximum: for a uint16_t field, 65536 fails
    // with "a number from 0 to 65535".
    template <typename T> bool Number(const char* key, T& out)
    {
        const auto found = m_object.find(key);
        if (found == m_object.end() || !found->is_number_unsigned() ||
            found->get<uint64_t>() > std::numeric_limits<T>::max())
            return Fail(key, "a number from 0 to " + std::to_string(std::numeric_limits<T>::max()));
        out = found->get<T>();
        return true;
    }

    template <size_t N> bool Text(const char* key, char (&out)[N])
    {
        const auto found = m_object.find(key);
        // A text must leave room for the terminating zero: a char[32] field takes at most 31
        // bytes, and a longer text fails rather than being shortened.
        if (found == m_object.end() || !found->is_string() || found->get_ref<const std::string&>().size() >= N)
            return Fail(key, "a text of at most " + std::to_string(N - 1) + " bytes");
        CopyTextCut(out, found->get_ref<const std::string&>().c_str());
        return true;
    }

    // Left out by scan --json unless asked for: absent is empty.
    template <size_t N> bool OptionalText(const char* key, char (&out)[N])
    {
        // A key that is present but bad still fails through Text.
        return !m_object.contains(key) || Text(key, out);
    }

    bool Address(const char* key, uint8_t* out4)
    {
        const auto found = m_object.find(key);
        const auto bytes =
            found != m_object.end() && found->is_string() ? ParseIpv4(found->get<std::string>()) : std::nullopt;
        if (!bytes)
            return Fail(key, "a dotted IPv4 address");
        std::memcpy(out4, bytes->data(), 4);
        return true;
    }

    bool Mac(uint8_t* out6)
    {
        const auto found = m_object.find("mac");
        if (found == m_object.end() || !found->is_string() || !ParseMac(found->get<std::string>(), out6))
            return Fail("mac", "twelve hex digits");
        return true;
    }

    bool Hex(const char* key, uint8_t* out, size_t size)
    {
        const auto found = m_object.find(key);
        std::string ignored;
        const auto bytes = found != m_object.end() && found->is_string()
                               ? ParseHexBytes(found->get<std::string>(), ignored)
                               : std::nullopt;
        // Exactly size bytes are required: a hex text one byte too long or too short fails.
        if (!bytes || bytes->size() != size)
            return Fail(key, std::to_string(size) + " bytes in hex");
        std::memcpy(out, bytes->data(), size);
        return true;
    }

private:
    bool Fail(const char* key, const std::string& what)
    {
        m_error = std::string("\"") + key + "\" must be " + what;
        return false;
    }

    const nlohmann::json& m_object;
    std::string& m_error;
};

}  // namespace

std::optional<DeviceRecord> RecordFromJson(const std::string& line, std::string& error)
{
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    DeviceRecord r{};
    RecordReader read(j, error);
    // The && chain stops at the first failing key, so error names only that key. The three IPv4
    // keys are needed only when ipVersion is 4, and no IPv6 address is read back.
    const bool complete =
        read.Number("flags", r.flags) && read.Text("name", r.name) && read.Text("firmwareVersion", r.firmwareVersion) &&
        read.Mac(r.mac) && read.Number("ipVersion", r.ipVersion) &&
        (r.ipVersion != kIpVersion4 ||
         (read.Address("ipv4Address", r.ipv4Address) && read.Address("subnetMask", r.subnetMask) &&
          read.Address("gateway", r.gateway))) &&
        read.Hex("networkMode", r.networkMode, sizeof r.networkMode) && read.Number("httpPort", r.httpPort) &&
        read.Number("udpToolPort", r.udpToolPort) && read.Number("httpPortAlt", r.httpPortAlt) &&
        read.Number("controlPort", r.controlPort) && read.Number("sourceKind", r.sourceKind) &&
        read.Number("modelCode", r.modelCode) && read.OptionalText("pppoeAccount", r.pppoeAccount) &&
        read.OptionalText("pppoePassword", r.pppoePassword) && read.Number("deviceKind", r.deviceKind);
    if (!complete)
        return std::nullopt;
    return r;
}
