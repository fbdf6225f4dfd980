/*
 * Turns one queued ProbeMatches message of the deep scan into a device record. RecordFromDeepMatch
 * parses the first http, https or rtsp address from XAddrs and, when enabled, looks up the host's
 * MAC through ARP. It admits the host only if it is a device IPv4 address and passes the vendor
 * check; when no MAC is known, advanced options must be set instead. The record takes its name
 * from the decoded name scope. With logging on, a line is written for every match with a parsed
 * address. Searches for schemes and the name scope ignore case.
 */
#include "discovery/onvif/deep_match_record.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "comm/ip_addr.h"
#include "comm/text_copy.h"
#include "comm/url_text.h"
#include "discovery/onvif/onvif_log_lines.h"
#include "discovery/onvif/onvif_record_step.h"

namespace {

constexpr const char* kNameScope = "onvif://www.onvif.org/name/";
// Scopes are separated by spaces, so the next ONVIF scope ends the name.
constexpr const char* kNextScope = " onvif:";
constexpr const char* kEndMarker = "&[E_N!D^}";

struct Scheme {
    const char* prefix;
    uint16_t defaultPort;
};
// Tried in this order: the first scheme found anywhere in the text wins, not the one that comes
// earliest in the text.
constexpr Scheme kSchemes[] = {{"http://", 80}, {"https://", 443}, {"rtsp://", 554}};

size_t FindNoCase(const std::string& text, const std::string& what, size_t from = 0)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // from is clamped to the text size, so a start past the end finds nothing instead of forming
    // an invalid iterator.
    const auto at = std::search(text.begin() + static_cast<long>(std::min(from, text.size())), text.end(), what.begin(),
                                what.end(), [&](char a, char b) { return lower(a) == lower(b); });
    return at == text.end() ? std::string::npos : static_cast<size_t>(at - text.begin());
}

std::string Cut(const char* text, size_t limit)
{
    // strnlen stops at limit, so a text with no terminator within limit is cut there; a null text
    // gives an empty string.
    return text == nullptr ? std::string() : std::string(text, strnlen(text, limit));
}

bool IsEscapeCharacter(char c)
{
    // Besides hex digits, 'x', 'X' and '-' also count, so pairs made of them after a '%' are
    // handed to HexToInt as well.
    return std::isxdigit(static_cast<unsigned char>(c)) || c == 'x' || c == 'X' || c == '-';
}

std::string DecodeDeepName(const std::string& raw)
{
    std::string name;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A doubled percent stands for one percent sign, and a '%' not followed by two escape
        // characters is kept as it is. Example: "50%%" gives "50%", and "%g" stays "%g".
        if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] == '%') {
            name += '%';
            ++i;
        } else if (raw[i] == '%' && i + 2 < raw.size() && IsEscapeCharacter(raw[i + 1]) &&
                   IsEscapeCharacter(raw[i + 2])) {
            const char pair[3] = {raw[i + 1], raw[i + 2], 0};
            // Only the low byte of HexToInt's result is kept.
            name += static_cast<char>(HexToInt(pair) & 0xFF);
            i += 2;
        } else {
            name += raw[i];
        }
    }
    return name;
}

uint16_t ReadPort(const std::string& text, uint16_t fallback)
{
    unsigned long value = 0;
    size_t digits = 0;
    // At most six digits are read, which is enough to see a value above 65535 without overflow.
    // Reading stops at the first non-digit, so "8080x" gives 8080, while "70000" or an empty text
    // gives the fallback.
    while (digits < text.size() && digits < 6 && std::isdigit(static_cast<unsigned char>(text[digits])))
        value = value * 10 + static_cast<unsigned long>(text[digits++] - '0');
    return digits == 0 || value > 65535 ? fallback : static_cast<uint16_t>(value);
}

}  // namespace

ProbeMatchEntry MakeProbeMatchEntry(const char* xaddrs, const char* scopes, const char* messageId)
{
    return {Cut(xaddrs, kProbeMatchEntryTextMax), Cut(scopes, kProbeMatchEntryTextMax),
            Cut(messageId, kProbeMatchEntryIdMax)};
}

std::optional<DeepMatchAddress> ParseDeepMatchAddress(const std::string& xaddrs)
{
    for (const Scheme& scheme : kSchemes) {
        const size_t at = FindNoCase(xaddrs, scheme.prefix);
        if (at == std::string::npos)
            continue;
        const std::string rest = xaddrs.substr(at + std::strlen(scheme.prefix));
        const size_t slash = rest.find('/');
        DeepMatchAddress address;
        std::string hostPart = rest.substr(0, slash);
        address.path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        if (const size_t userEnd = hostPart.rfind('@'); userEnd != std::string::npos)
            hostPart = hostPart.substr(userEnd + 1);
        address.port = scheme.defaultPort;
        if (const size_t colon = hostPart.find(':'); colon != std::string::npos) {
            address.port = ReadPort(hostPart.substr(colon + 1), scheme.defaultPort);
            hostPart.resize(colon);
        }
        address.host = hostPart;
        // The first scheme found is final: if its address fails these checks, the later schemes
        // are not tried.
        if (address.host.empty() || FindNoCase(address.path, "onvif") == std::string::npos)
            return std::nullopt;
        return address;
    }
    return std::nullopt;
}

std::string DeepScopeName(const std::string& scopes)
{
    const size_t found = FindNoCase(scopes, kNameScope);
    if (found == std::string::npos)
        return {};
    const size_t start = found + std::strlen(kNameScope);
    // The name ends at the earliest of these: 38 raw characters, a CR, LF or NUL, the next "
    // onvif:" scope, or the end marker. For a scope found inside a query with no later scope, the
    // next '&' also ends it. Every search starts at start, so end never falls below it.
    size_t end = std::min(scopes.size(), start + kDeepScopeNameMax);
    end = std::min(end, scopes.find_first_of(std::string("\r\n\0", 3), start));
    const size_t next = scopes.find(kNextScope, start);
    end = std::min(end, next);
    end = std::min(end, scopes.find(kEndMarker, start));
    const bool inQuery = found > 0 && (scopes[found - 1] == '&' || scopes[found - 1] == '?');
    if (inQuery && next == std::string::npos)
        end = std::min(end, scopes.find('&', start));
    return DecodeDeepName(scopes.substr(start, end - start));
}

std::optional<DeviceRecord> RecordFromDeepMatch(const ProbeMatchEntry& entry, const DeepRecordContext& context)
{
    const auto address = ParseDeepMatchAddress(entry.xaddrs);
    if (!address)
        return std::nullopt;
    const ScanSettings& settings = context.settings;
    const auto ipv4 = ParseIpv4(address->host);
    std::optional<MacAddress> mac;
    // ARP is asked only when the scan enables it and the host parses as IPv4, so a host name never
    // gets a MAC.
    if ((settings.scanFlags & ScanFlag::kArpLookup) && ipv4)
        mac = context.arp.LookupMac(*ipv4);
    const bool advanced = (settings.scanFlags & ScanFlag::kAlwaysSet) && settings.advancedOptions != 0;
    std::optional<DeviceRecord> record;
    // A host that is no device address (a name, loopback, multicast, a broadcast) would point
    // the list's clicks and requests at this computer or at everyone.
    const bool deviceAddress = ipv4 && IsDeviceIpv4(*ipv4);
    // With a MAC, the vendor check decides; without one, the record is made only when advanced
    // options are set.
    if (deviceAddress && (mac ? PassesVendorCheck(*mac, settings, context.macRanges) : advanced)) {
        record = OnvifRecord(*ipv4, address->port, mac.value_or(MacAddress{}), DeepScopeName(entry.scopes),
                             context.macRanges, OnvifNameForm::AsIs);
    }
    // The line is logged whether or not a record was made, with an empty name for a refused match.
    if (settings.scanFlags & ScanFlag::kSaveLog) {
        const std::string name = record ? FieldText(record->name) : "";
        context.log.AppendLine(OnvifDeepLogLine(address->host, address->port, name));
    }
    return record;
}
