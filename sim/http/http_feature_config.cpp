/*
 * Adds the config keys of the built-in CGI features and of the raw listener ports to the reader
 * map of the "http" block. Each feature key reads an object into its FeatureScenario. Every such
 * object accepts the shared reply, delayMs and auth keys, plus any keys specific to that feature.
 * The readers write into the HttpDeviceSettings passed in, and ReadHttpSettings runs them together
 * with its own readers.
 */
#include "sim/http/http_feature_config.h"

#include <set>

#include "sim/http/device_features.h"

namespace {

using nlohmann::json;

// Accepts the same case-sensitive words as the endpoint auth reader.
std::optional<HttpAuthScheme> AuthFromText(const std::string& text)
{
    if (text == "none")
        return HttpAuthScheme::None;
    if (text == "basic")
        return HttpAuthScheme::Basic;
    if (text == "digest")
        return HttpAuthScheme::Digest;
    return std::nullopt;
}

KeyReader ShortText(std::string& out)
{
    return [&out](const json& v, std::string& error) {
        // Both length and line ends are checked, so "a\r\nb" is refused even though it is short.
        if (!v.is_string() || v.get<std::string>().size() > 64 ||
            v.get<std::string>().find_first_of("\r\n") != std::string::npos) {
            error = "expected a one-line text of at most 64 bytes";
            return false;
        }
        out = v.get<std::string>();
        return true;
    };
}

std::map<std::string, KeyReader> ScenarioReaders(FeatureScenario& s)
{
    return {{"reply", Parsed(s.reply, FeatureReplyFromText, "answer, error500, split, silence, close or notFound")},
            {"delayMs", Number(s.delayMs, kMaxFeatureDelayMs)},
            {"auth", Parsed(s.auth, AuthFromText, "none, basic or digest")}};
}

KeyReader Block(const char* what, FeatureScenario& s, std::map<std::string, KeyReader> extra = {})
{
    // extra is copied into the closure, and the reader map is rebuilt on each call with references
    // into s.
    return [what, &s, extra](const json& v, std::string& error) {
        auto readers = ScenarioReaders(s);
        // map::insert never overwrites, so an extra key with the same name as a shared key would
        // be ignored in favour of the shared reader.
        readers.insert(extra.begin(), extra.end());
        return ReadObject(v, readers, what, error);
    };
}

KeyReader Ports(std::vector<uint16_t>& out)
{
    return [&out](const json& v, std::string& error) {
        if (!v.is_array() || v.size() > kMaxRawPorts) {
            error = "expected a list of at most " + std::to_string(kMaxRawPorts) + " ports";
            return false;
        }
        std::set<uint16_t> seen;
        for (const json& item : v) {
            uint16_t port = 0;
            if (!ReadWholeNumber(item, 65535, port, error))
                return false;
            // [80, 8080, 80] fails at the third item; 0 is refused as well.
            if (port == 0 || !seen.insert(port).second) {
                error = "ports must be distinct and not 0";
                return false;
            }
            out.push_back(port);
        }
        return true;
    };
}

}  // namespace

void AddFeatureReaders(std::map<std::string, KeyReader>& readers, HttpDeviceSettings& s)
{
    DeviceFeatureSettings& f = s.features;
    // Both port lists live on s itself, not under features. ReadHttpSettings later requires
    // certFile and keyFile when rawTlsPorts is not empty.
    readers["rawPorts"] = Ports(s.rawPorts);
    readers["rawTlsPorts"] = Ports(s.rawTlsPorts);
    readers["splitPauseMs"] = Number(f.splitPauseMs, kMaxFeatureDelayMs);
    readers["firmware"] = Block("firmware", f.firmware);
    readers["defaults"] =
        Block("defaults", f.defaults.scenario,
              {{"awayMs", Number(f.defaults.awayMs, 3600000u)}, {"neverBack", Flag(f.defaults.neverBack)}});
    readers["serverPage"] = Block("serverPage", f.serverPage.scenario,
                                  {{"softwareVersion", ShortText(f.serverPage.softwareVersion)},
                                   {"pa", ShortText(f.serverPage.pa)},
                                   {"ss", ShortText(f.serverPage.ss)}});
    readers["clock"] = Block("clock", f.clock);
    readers["osd"] = Block("osd", f.osd);
    readers["sddp"] = Block("sddp", f.sddp);
    readers["accounts"] = Block("accounts", f.accounts);
    readers["networkCgi"] = Block("networkCgi", f.networkCgi);
    readers["zeph"] = Block("zeph", f.zeph.scenario, {{"okPhrase", ShortText(f.zeph.okPhrase)}});
}
