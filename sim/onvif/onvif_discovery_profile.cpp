/*
 * Turns the profile's option texts into enums and back, and builds the name scope by appending a
 * device name's bytes to a fixed prefix in one of three encodings.
 */
#include "sim/onvif/onvif_discovery_profile.h"

#include <array>
#include <cstdio>
#include <utility>

namespace {

// The RFC 3986 unreserved set; these bytes pass through every encoding unchanged.
bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string Escaped(unsigned char c)
{
    // Three characters and the terminator: the byte 0xE9 becomes "%E9", with upper-case hex
    // digits.
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", c);
    return text;
}

}  // namespace

const char* WsdDialectText(WsdDialect dialect)
{
    // Any value other than V200504 reads as "2009/01".
    return dialect == WsdDialect::V200504 ? "2005/04" : "2009/01";
}

std::optional<ScopeNameEncoding> ScopeNameEncodingFromText(const std::string& text)
{
    static const std::array<std::pair<const char*, ScopeNameEncoding>, 3> kNames = {
        {{"percent", ScopeNameEncoding::Percent}, {"plus", ScopeNameEncoding::Plus}, {"raw", ScopeNameEncoding::Raw}}};
    // Names are compared exactly, case included; an unknown text gives nothing so the caller can
    // report it.
    for (const auto& [name, value] : kNames) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

std::optional<OnvifMalformation> OnvifMalformationFromText(const std::string& text)
{
    static const std::array<std::pair<const char*, OnvifMalformation>, 5> kNames = {
        {{"none", OnvifMalformation::None},
         {"emptyMatches", OnvifMalformation::EmptyMatches},
         {"noXAddrs", OnvifMalformation::NoXAddrs},
         {"emptyXAddrs", OnvifMalformation::EmptyXAddrs},
         {"echoMessageId", OnvifMalformation::EchoMessageId}}};
    for (const auto& [name, value] : kNames) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

std::string NameScope(const std::string& nameBytes, ScopeNameEncoding encoding)
{
    std::string scope = kOnvifNameScope;
    for (const char ch : nameBytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Raw copies every byte, the space too. For "Front Door", Percent gives "Front%20Door",
        // Plus gives "Front+Door" and Raw keeps "Front Door"; other reserved bytes are %-escaped
        // in both Percent and Plus.
        if (encoding == ScopeNameEncoding::Raw || Unreserved(c))
            scope += ch;
        else if (c == ' ' && encoding == ScopeNameEncoding::Plus)
            scope += '+';
        else
            scope += Escaped(c);
    }
    return scope;
}
