#pragma once
// Reads what the scanner needs from a WS-Discovery ProbeMatch of any dialect by plain text
// searches: no XML parser, no namespace or nesting checks, so devices that send slightly
// broken XML are still found. No I/O; every input is bounded by the datagram size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The receive buffer of the multicast probe; longer input is cut to it.
constexpr size_t kProbeMatchMaxBytes = 8192;
// A match naming more addresses than this keeps the first ones.
constexpr size_t kProbeMatchMaxAddresses = 32;

struct OnvifHostPort {
    std::string host;  // an IPv6 host keeps its brackets
    uint16_t port = 0;
};

struct ProbeMatchInfo {
    std::string endpointId;                // empty when the device gave none or an anonymous one
    std::string name;                      // decoded from the "/name/" scope; may be empty
    std::vector<OnvifHostPort> addresses;  // at least one
};

// Nothing when the datagram names no http address.
std::optional<ProbeMatchInfo> ParseProbeMatch(const uint8_t* data, size_t size);

// The value of the first element whose tag contains tagName: the text between the first
// '>' after it and the next "</", trimmed; empty for a self-closed element.
std::string ProbeTagValue(const std::string& text, const std::string& tagName);

// The match's own endpoint address: the Address inside its EndpointReference. A header such
// as gSOAP stacks send (<wsa:ReplyTo><wsa:Address>.../role/anonymous</wsa:Address>) holds an
// Address before it, which names no device. Without an EndpointReference, the first Address.
std::string EndpointReferenceAddress(const std::string& text);

// '+' is a space and "%hh" a byte read as strtoul reads two characters; a '%' that gives no
// number stays and ends the name.
std::string DecodeScopeName(const std::string& text);

// One XAddrs item ("http://host:port/path"); nothing when it holds no "http".
std::optional<OnvifHostPort> ParseXAddrItem(const std::string& item);

// Splits at spaces, tabs, CR and LF.
std::vector<std::string> SplitAtWhiteSpace(const std::string& text);

// The scopes of a Scopes list. Some devices put a name with raw spaces in a scope
// ("onvif://www.onvif.org/name/Lobby Cam"): a word that does not begin a URI ("scheme:")
// belongs to the scope before it, with the white space between.
std::vector<std::string> SplitScopes(const std::string& text);
