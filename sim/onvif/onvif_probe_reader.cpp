/*
 * Recognises a WS-Discovery Probe by plain string search, not an XML parser. ReadProbe reads the
 * Action element to pick the dialect, then the MessageID and Types elements. ReadTypes resolves
 * each Types entry's prefix to a namespace by finding its xmlns declaration anywhere in the text.
 * AsksForOnvif and AsksForDevice then judge the resulting types.
 */
#include "sim/onvif/onvif_probe_reader.h"

#include <algorithm>

namespace {

constexpr const char* kWhiteSpace = " \t\r\n";
constexpr const char* kAction200504 = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
constexpr const char* kAction200901 = "http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01/Probe";
constexpr const char* kOnvifNamespaces[] = {"http://www.onvif.org/ver10/device/wsdl",
                                            "http://www.onvif.org/ver10/network/wsdl"};

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos)
        return {};
    // Keeps what lies between the first and last non-whitespace byte; text that is all whitespace
    // gives an empty string.
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// The text of the first element whose local name is localName ("<x:Name ...>value</").
std::optional<std::string> ElementValue(const std::string& text, const std::string& localName)
{
    // Prefixes are ignored and every tag is tried. For "</x:Action>" the name stops at the '/'
    // right after '<', so its qname is empty and never matches.
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const size_t nameEnd = text.find_first_of(" \t\r\n/>", at + 1);
        if (nameEnd == std::string::npos)
            return std::nullopt;
        const std::string qname = text.substr(at + 1, nameEnd - at - 1);
        const size_t colon = qname.find(':');
        if ((colon == std::string::npos ? qname : qname.substr(colon + 1)) != localName)
            continue;
        const size_t close = text.find('>', nameEnd);
        if (close == std::string::npos)
            return std::nullopt;
        // A self-closing element such as <d:Types/> has an empty value.
        if (text[close - 1] == '/')
            return std::string();
        const size_t end = text.find("</", close + 1);
        // The value runs to the next "</", so an element with children yields only the text before
        // the first closing tag inside it; with no "</" it runs to the end.
        return Trim(text.substr(close + 1, end == std::string::npos ? std::string::npos : end - close - 1));
    }
    return std::nullopt;
}

// The namespace a prefix is declared for anywhere in the text; empty for none.
std::string NamespaceOf(const std::string& text, const std::string& prefix)
{
    // The first declaration in the whole text wins, whatever element it sits on; an empty prefix
    // looks for the default namespace.
    const std::string declaration = prefix.empty() ? "xmlns=\"" : "xmlns:" + prefix + "=\"";
    const size_t at = text.find(declaration);
    if (at == std::string::npos)
        return {};
    const size_t start = at + declaration.size();
    const size_t end = text.find('"', start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

std::vector<ProbeType> ReadTypes(const std::string& text, const std::string& typesText)
{
    std::vector<ProbeType> types;
    size_t at = typesText.find_first_not_of(kWhiteSpace);
    while (at != std::string::npos) {
        const size_t end = typesText.find_first_of(kWhiteSpace, at);
        const std::string item = typesText.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const size_t colon = item.find(':');
        const std::string prefix = colon == std::string::npos ? std::string() : item.substr(0, colon);
        // "dn:NetworkVideoTransmitter" becomes the namespace declared for dn plus the name
        // NetworkVideoTransmitter; an item without a colon takes the default namespace.
        types.push_back({NamespaceOf(text, prefix), colon == std::string::npos ? item : item.substr(colon + 1)});
        at = end == std::string::npos ? end : typesText.find_first_not_of(kWhiteSpace, end);
    }
    return types;
}

}  // namespace

std::optional<ProbeRequest> ReadProbe(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), std::min(size, kMaxProbeTextBytes));
    const auto action = ElementValue(text, "Action");
    // After trimming, the Action must equal one of the two Probe actions exactly; any other action
    // gives nothing.
    if (!action || (*action != kAction200504 && *action != kAction200901))
        return std::nullopt;
    ProbeRequest probe;
    probe.dialect = *action == kAction200504 ? WsdDialect::V200504 : WsdDialect::V200901;
    probe.messageId = ElementValue(text, "MessageID").value_or("").substr(0, kMaxMessageIdBytes);
    // A missing Types element leaves types empty, which AsksForOnvif treats as a probe for every
    // device.
    probe.typesText = ElementValue(text, "Types").value_or("");
    probe.types = ReadTypes(text, probe.typesText);
    return probe;
}

bool AsksForOnvif(const std::vector<ProbeType>& types)
{
    if (types.empty())
        return true;
    return std::any_of(types.begin(), types.end(), [](const ProbeType& t) {
        return std::find(std::begin(kOnvifNamespaces), std::end(kOnvifNamespaces), t.nsUrl) !=
               std::end(kOnvifNamespaces);
    });
}

bool AsksForDevice(const std::vector<ProbeType>& types)
{
    return std::any_of(types.begin(), types.end(), [](const ProbeType& t) { return t.localName == "Device"; });
}
