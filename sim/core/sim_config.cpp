/*
 * Reads the simulator's JSON configuration into a SimConfig. Each reader factory returns a
 * KeyReader closure that checks one JSON value and stores it into a field captured by reference,
 * and ReadObject runs the closures for an object's keys under a context name. ParseSimConfig reads
 * the top-level devices, scenario and generate keys; ReadDevice serves both the device list and
 * the generate template, and ReadScenario both the top-level scenario with packing and each
 * device's override. LoadSimConfig caps the file size before parsing.
 */
#include "sim/core/sim_config.h"

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/core/json_object_reader.h"
#include "sim/core/sim_text.h"
#include "sim/http/http_config.h"
#include "sim/onvif/onvif_discovery_config.h"
#include "sim/recorder/recorder_config.h"
#include "sim/udp/sq610_reply_encoder.h"

namespace {

using nlohmann::json;

// Fails on a non-string or on a text longer than kMaxDeviceText bytes; on failure out keeps its
// previous value.
KeyReader Text(std::string& out)
{
    return [&out](const json& v, std::string& error) {
        if (!v.is_string() || v.get<std::string>().size() > kMaxDeviceText) {
            error = "expected a text of at most " + std::to_string(kMaxDeviceText) + " bytes";
            return false;
        }
        out = v.get<std::string>();
        return true;
    };
}

// Reuses Text's check, then constructs the optional from the string, so the same length limit
// applies.
template <typename T> KeyReader OptionalText(std::optional<T>& out)
{
    return [&out](const json& v, std::string& error) {
        std::string text;
        if (!Text(text)(v, error))
            return false;
        out = text;
        return true;
    };
}

// The whole-number test and upper bound are left to ReadWholeNumber with the given maximum; the
// optional is set only after it succeeds.
template <typename Int> KeyReader OptionalNumber(std::optional<Int>& out, uint64_t max)
{
    return [&out, max](const json& v, std::string& error) {
        Int n{};
        if (!ReadWholeNumber(v, max, n, error))
            return false;
        out = n;
        return true;
    };
}

// Accepts either a non-negative JSON integer or a text; the number 610 is stored as the text
// "610".
KeyReader ModelCode(std::string& out)
{
    return [&out](const json& v, std::string& error) {
        if (v.is_number_unsigned()) {
            out = std::to_string(v.get<uint64_t>());
            return true;
        }
        return Text(out)(v, error);
    };
}

KeyReader Hex(std::vector<uint8_t>& out, size_t max)
{
    return [&out, max](const json& v, std::string& error) {
        // Non-strings become nullopt too, so a wrong type, bad hex and too many bytes share one
        // message.
        const auto bytes = v.is_string() ? HexToBytes(v.get<std::string>()) : std::nullopt;
        if (!bytes || bytes->size() > max) {
            error = "expected hex of at most " + std::to_string(max) + " bytes";
            return false;
        }
        out = *bytes;
        return true;
    };
}

KeyReader Extended(std::optional<ExtendedBlock>& out)
{
    return [&out](const json& v, std::string& error) {
        ExtendedBlock block;
        // size is first bounded by kExtendedLongSize and then must equal one of the two block
        // sizes; the tail may hold at most the long size minus two reply texts.
        const bool ok = ReadObject(v,
                                   {{"size", Number(block.size, kExtendedLongSize)},
                                    {"tailHex", Hex(block.tail, kExtendedLongSize - 2 * kReplyTextLength)}},
                                   "extended", error);
        if (!ok)
            return false;
        if (block.size != kExtendedShortSize && block.size != kExtendedLongSize) {
            error = "size must be 72 or 106";
            return false;
        }
        // out is set only after the whole block passed, so a failed block leaves it untouched.
        out = block;
        return true;
    };
}

KeyReader CredentialsReader(std::optional<Credentials>& out)
{
    return [&out](const json& v, std::string& error) {
        Credentials c;
        // Keys left out keep Credentials' defaults; out is assigned only when the object reads
        // without error.
        if (!ReadObject(v, {{"user", Text(c.user)}, {"password", Text(c.password)}}, "credentials", error))
            return false;
        out = c;
        return true;
    };
}

KeyReader ScenarioReader(ScenarioOverride& out)
{
    // Per-device scenarios pass no packing, so the packing keys are not in their reader map.
    return [&out](const json& v, std::string& error) { return ReadScenario(v, out, nullptr, error); };
}

KeyReader GenerateReader(std::optional<GenerateOptions>& out)
{
    return [&out](const json& v, std::string& error) {
        GenerateOptions g;
        // The template is read as a full device through ReadDevice into the options'
        // deviceTemplate.
        KeyReader templateReader = [&g](const json& t, std::string& e) { return ReadDevice(t, g.deviceTemplate, e); };
        const bool ok = ReadObject(v,
                                   {{"count", Number(g.count, kMaxDevices)},
                                    {"ipv4Base", Parsed(g.ipv4Base, Ipv4FromDotted, "a dotted IPv4 address")},
                                    {"subnetMask", Parsed(g.subnetMask, Ipv4FromDotted, "a dotted IPv4 address")},
                                    {"gateway", Parsed(g.gateway, Ipv4FromDotted, "a dotted IPv4 address")},
                                    {"macBase", Parsed(g.macBase, MacFromText, "a MAC address")},
                                    {"namePattern", Text(g.namePattern)},
                                    {"template", templateReader}},
                                   "generate", error);
        if (ok)
            out = g;
        return ok;
    };
}

KeyReader Devices(std::vector<DeviceProfile>& out)
{
    return [&out](const json& v, std::string& error) {
        // The array size is checked before any device is read; devices are appended to out, and an
        // error is prefixed with the failing index, so the fourth device's error starts with [3].
        if (!v.is_array() || v.size() > kMaxDevices) {
            error = "expected an array of at most " + std::to_string(kMaxDevices) + " devices";
            return false;
        }
        for (size_t i = 0; i < v.size(); ++i) {
            DeviceProfile d;
            if (!ReadDevice(v[i], d, error)) {
                error = "[" + std::to_string(i) + "] " + error;
                return false;
            }
            out.push_back(std::move(d));
        }
        return true;
    };
}

}  // namespace

bool ReadScenario(const json& j, ScenarioOverride& s, PackingOverride* packing, std::string& error)
{
    // Upper bounds: delays and jitter up to 600000 ms, dropEvery and skipRequests up to 1000000.
    std::map<std::string, KeyReader> readers = {
        {"replyTo", Parsed(s.route, ReplyRouteFromText, "multicast, broadcast, directed or unicast")},
        {"delayMs", OptionalNumber(s.delayMs, 600000)},
        {"delayJitterMs", OptionalNumber(s.delayJitterMs, 600000)},
        {"dropEvery", OptionalNumber(s.dropEvery, 1000000)},
        {"skipRequests", OptionalNumber(s.skipRequests, 1000000)},
        {"malformed", Parsed(s.malformed, MalformationFromText, "none, garbage or truncated")},
        {"dropProbability", [&s](const json& v, std::string& e) {
             // Any JSON number from 0 to 1 inclusive is accepted, the integers 0 and 1 included.
             if (!v.is_number() || v.get<double>() < 0.0 || v.get<double>() > 1.0) {
                 e = "expected a number from 0 to 1";
                 return false;
             }
             s.dropProbability = v.get<double>();
             return true;
         }}};
    // Packing keys are added only for the top-level scenario, where a PackingOverride is passed.
    if (packing != nullptr) {
        readers["recordsPerDatagram"] = OptionalNumber(packing->recordsPerDatagram, kMaxRecordsPerDatagram);
        readers["paceMicros"] = OptionalNumber(packing->paceMicros, 1000000);
        readers["junkDatagrams"] = OptionalNumber(packing->junkDatagrams, kMaxJunkDatagrams);
        readers["junkRecords"] = OptionalNumber(packing->junkRecords, kMaxJunkRecords);
        // Flag writes a plain bool, so the value is read into a local first and the optional is
        // set only on success.
        readers["junkDistinctMacs"] = [&distinct = packing->junkDistinctMacs](const json& v, std::string& why) {
            bool on = false;
            if (!Flag(on)(v, why))
                return false;
            distinct = on;
            return true;
        };
    }
    return ReadObject(j, readers, "scenario", error);
}

// Every device key has its own reader; the http block is read into a local HttpDeviceSettings and
// moved in only when it parses.
bool ReadDevice(const json& j, DeviceProfile& d, std::string& error)
{
    const char* dotted = "a dotted IPv4 address";
    return ReadObject(
        j,
        {{"name", Text(d.name)},
         {"nameEncoding", Parsed(d.nameEncoding, NameEncodingFromText, "ansi, utf16, utf8bom or utf8name")},
         {"mac", Parsed(d.mac, MacFromText, "a MAC address")},
         {"ipv4Address", Parsed(d.ipv4Address, Ipv4FromDotted, dotted)},
         {"claimedIpv4Address", Parsed(d.claimedIpv4Address, Ipv4FromDotted, dotted)},
         {"subnetMask", Parsed(d.subnetMask, Ipv4FromDotted, dotted)},
         {"gateway", Parsed(d.gateway, Ipv4FromDotted, dotted)},
         {"ipv6Address", Parsed(d.ipv6Address, Ipv6FromText, "an IPv6 address")},
         {"httpPort", Number(d.httpPort, 65535)},
         {"udpToolPort", Number(d.udpToolPort, 65535)},
         {"networkMode", Parsed(d.networkMode, NetworkModeFromText, "static, dhcp, pppoe or 8 hex digits")},
         {"pppoeAccount", Text(d.pppoeAccount)},
         {"pppoePassword", Text(d.pppoePassword)},
         {"firmwareVersion", Text(d.firmwareVersion)},
         {"modelCode", ModelCode(d.modelCode)},
         {"extended", Extended(d.extended)},
         {"extendedText", OptionalText(d.extendedText)},
         {"extraElementsHex", Hex(d.extraElements, kMaxExtraElementBytes)},
         {"sq610", Flag(d.answersSq610)},
         {"leavesOnSignal", Flag(d.leavesOnSignal)},
         {"credentials", CredentialsReader(d.credentials)},
         {"scenario", ScenarioReader(d.scenarioOverride)},
         {"onvif", [&d](const json& v, std::string& e) { return ReadOnvifBlock(v, d.onvif, e); }},
         {"recorder", [&d](const json& v, std::string& e) { return ReadRecorderBlock(v, d.recorder, e); }},
         {"http",
          [&d](const json& v, std::string& e) {
              HttpDeviceSettings http;
              if (!ReadHttpSettings(v, http, e))
                  return false;
              d.http = std::move(http);
              return true;
          }}},
        "device", error);
}

std::optional<SimConfig> ParseSimConfig(const std::string& text, std::string& error)
{
    // Parsing without exceptions yields a discarded value for malformed text, which becomes an
    // error here.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    SimConfig config;
    KeyReader scenario = [&config](const json& v, std::string& e) {
        return ReadScenario(v, config.scenario, &config.packing, e);
    };
    if (!ReadObject(j,
                    {{"devices", Devices(config.devices)},
                     {"scenario", scenario},
                     {"generate", GenerateReader(config.generate)}},
                    "config", error))
        return std::nullopt;
    return config;
}

std::optional<SimConfig> LoadSimConfig(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    // Reading one byte past the limit tells a file of exactly kMaxConfigBytes from a larger one:
    // with a limit of 1000, a 5000-byte file fills all 1001 bytes and is refused, while a
    // 1000-byte file fits.
    std::string text(kMaxConfigBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxConfigBytes) {
        error = path + " is larger than " + std::to_string(kMaxConfigBytes) + " bytes";
        return std::nullopt;
    }
    return ParseSimConfig(text, error);
}
