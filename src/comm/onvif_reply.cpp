/*
 * Reads ONVIF device-service replies whatever namespace prefixes they use. A case-insensitive text
 * search finds the Body start, BodyElement cuts out just that element, and tinyxml2 parses it.
 * Examine then walks the tree to the known responses and fills OnvifReplyValues. Fault replies
 * take their own path: FindSoapBody refuses them, and FindSoapFault parses the Body to read SOAP
 * 1.2 or 1.1 fault codes. Names are matched either as case-insensitive substrings or by exact
 * local name, and recursion stops below 64 levels.
 */
#include "comm/onvif_reply.h"

#include <tinyxml2.h>

#include <string>

#include "comm/reply_text.h"

namespace {

// Tried in order and the first found wins. The prefixed forms come first because their match
// starts at the "<". ":Body" catches any other prefix, and "<Body" catches a Body without one.
constexpr const char* kBodyStarts[] = {"<SOAP-ENV:Body", "<soapenv:Body", "<env:Body", "<soap:Body",
                                       "<s:Body",        ":Body",         "<Body"};
// A tag name is never longer than this; the opening "<" of a ":Body" match lies within it.
constexpr size_t kMaxTagPrefix = 128;
// Bounds recursion in Examine and FindFaultElement and the Subcode chain in ReadFault.
constexpr int kMaxElementDepth = 64;
// DecimalText adds no digit once value passes this, so the largest result is 99999999 and int32
// cannot overflow.
constexpr int32_t kLargestNumber = 9999999;
// Longer fault texts are cut; they end up in one line of a message.
constexpr size_t kMaxFaultText = 200;

// Case-insensitive substring test on the full prefixed name, so "tt:Port" matches "Port".
bool NameHas(const tinyxml2::XMLElement* element, std::string_view word)
{
    const char* name = element->Name();
    return name != nullptr && ContainsNoCase(name, word);
}

// Leading whitespace is skipped and reading stops at the first non-digit; a missing or non-numeric
// text gives 0, and signs are not read.
int32_t DecimalText(const tinyxml2::XMLElement* element)
{
    const char* text = element->GetText();
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    int32_t value = 0;
    for (; *text >= '0' && *text <= '9' && value <= kLargestNumber; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

// A Name sets a flag and the next Port goes to the flagged protocol, so Name must come before its
// Port. A Port with no Name before it is ignored, and so is a second Port after one Name.
void ReadPortsOf(const tinyxml2::XMLElement* protocol, OnvifReplyValues& values)
{
    bool rtsp = false, https = false, http = false;
    for (auto* child = protocol->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (NameHas(child, "Name")) {
            const std::string_view text = child->GetText() != nullptr ? child->GetText() : "";
            // "HTTPS" contains "HTTP", so HTTPS is tested first.
            if (ContainsNoCase(text, "RTSP"))
                rtsp = true;
            else if (ContainsNoCase(text, "HTTPS"))
                https = true;
            else if (ContainsNoCase(text, "HTTP"))
                http = true;
        } else if (NameHas(child, "Port")) {
            const int32_t port = DecimalText(child);
            if (http) {
                values.httpPort = port;
                values.httpReported = true;
            }
            if (rtsp) {
                values.rtspPort = port;
                values.rtspReported = true;
            }
            if (https) {
                values.httpsPort = port;
                values.httpsReported = true;
            }
            // Flags are cleared so a following Port does not reuse this Name.
            rtsp = https = http = false;
        }
    }
}

void ReadPorts(const tinyxml2::XMLElement* response, OnvifReplyValues& values)
{
    for (auto* child = response->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (NameHas(child, "NetworkProtocols"))
            ReadPortsOf(child, values);
    }
}

// Calendar year and month go back to BrokenDownUtc's base (year - 1900, month - 1); fields absent
// from the reply keep their earlier values.
void ReadClockPart(const tinyxml2::XMLElement* part, BrokenDownUtc& utc)
{
    for (auto* field = part->FirstChildElement(); field != nullptr; field = field->NextSiblingElement()) {
        if (NameHas(field, "Hour"))
            utc.hour = DecimalText(field);
        else if (NameHas(field, "Minute"))
            utc.minute = DecimalText(field);
        else if (NameHas(field, "Second"))
            utc.second = DecimalText(field);
        else if (NameHas(field, "Year"))
            utc.year = DecimalText(field) - 1900;
        else if (NameHas(field, "Month"))
            utc.month = DecimalText(field) - 1;
        else if (NameHas(field, "Day"))
            utc.day = DecimalText(field);
    }
}

void ReadDate(const tinyxml2::XMLElement* systemDateAndTime, OnvifReplyValues& values)
{
    if (systemDateAndTime == nullptr)
        return;
    for (auto* child = systemDateAndTime->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        // Only the first UTCDateTime child is read; LocalDateTime does not match and is skipped.
        if (!NameHas(child, "UTCDateTime"))
            continue;
        for (auto* part = child->FirstChildElement(); part != nullptr; part = part->NextSiblingElement()) {
            if (NameHas(part, "Time") || NameHas(part, "Date"))
                ReadClockPart(part, values.deviceUtc);
        }
        return;
    }
}

void Examine(const tinyxml2::XMLElement* element, OnvifReplyValues& values, int depth)
{
    if (element == nullptr || depth > kMaxElementDepth)
        return;
    if (NameHas(element, "GetNetworkProtocolsResponse")) {
        ReadPorts(element, values);
        return;
    }
    if (NameHas(element, "GetSystemDateAndTimeResponse")) {
        // The response's first child element is taken as the SystemDateAndTime element.
        ReadDate(element->FirstChildElement(), values);
        return;
    }
    // Depth-first; a matched response ends the descent into its own subtree only, so sibling
    // elements are still visited.
    for (auto* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        Examine(child, values, depth + 1);
}

// The Body element alone: what follows its end tag (the Envelope's end) is left out, so
// the parser sees one complete element.
std::string_view BodyElement(std::string_view text, size_t bodyAt)
{
    size_t start = bodyAt;
    // bodyAt may point into the tag name, as a ":Body" match does, so the "<" is searched
    // backwards within kMaxTagPrefix characters.
    if (text[start] != '<') {
        const size_t open = text.rfind('<', start);
        if (open == std::string_view::npos || start - open > kMaxTagPrefix)
            return {};
        start = open;
    }
    const size_t nameEnd = text.find_first_of(" \t\r\n/>", start + 1);
    if (nameEnd == std::string_view::npos)
        return {};
    // The end tag is built from the name as written, prefix included: "<s:Body xmlns=..." gives
    // "</s:Body>".
    const std::string closing = "</" + std::string(text.substr(start + 1, nameEnd - start - 1)) + ">";
    const size_t close = text.find(closing, nameEnd);
    // With no end tag the rest of the text is returned, and whether it parses is left to tinyxml2.
    if (close == std::string_view::npos)
        return text.substr(start);
    return text.substr(start, close + closing.size() - start);
}

std::optional<size_t> FindBodyStart(std::string_view text)
{
    for (const char* start : kBodyStarts) {
        if (const auto at = FindNoCase(text, start))
            return at;
    }
    return std::nullopt;
}

std::string_view LocalName(const tinyxml2::XMLElement* element)
{
    // Strips any prefix: "tt:Value" gives "Value". Comparisons with it are exact and
    // case-sensitive, unlike NameHas.
    const std::string_view name = element->Name() != nullptr ? element->Name() : "";
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

const tinyxml2::XMLElement* ChildNamed(const tinyxml2::XMLElement* parent, std::string_view localName)
{
    for (auto* child = parent->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (LocalName(child) == localName)
            return child;
    }
    return nullptr;
}

const tinyxml2::XMLElement* FindFaultElement(const tinyxml2::XMLElement* element, int depth)
{
    if (element == nullptr || depth > kMaxElementDepth)
        return nullptr;
    // Depth-first, so the first Fault in document order is returned.
    if (LocalName(element) == "Fault")
        return element;
    for (auto* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (auto* found = FindFaultElement(child, depth + 1))
            return found;
    }
    return nullptr;
}

std::string TextOf(const tinyxml2::XMLElement* element)
{
    const char* text = element != nullptr ? element->GetText() : nullptr;
    std::string_view value = text != nullptr ? text : "";
    // Trims spaces, tabs and line breaks at both ends, then keeps at most kMaxFaultText
    // characters; a missing element or text gives an empty string.
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    value = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    return std::string(value.substr(0, kMaxFaultText));
}

SoapFault ReadFault(const tinyxml2::XMLElement* fault)
{
    SoapFault result;
    // A Code child marks SOAP 1.2; without one the SOAP 1.1 faultcode and faultstring are read.
    if (const auto* code = ChildNamed(fault, "Code")) {
        result.code = TextOf(ChildNamed(code, "Value"));
        int depth = 0;
        // Each Subcode level overwrites subcode, so the innermost level's Value is kept. E.g. Code
        // "s:Sender" with Subcode "ter:NotAuthorized" makes Name() return "ter:NotAuthorized".
        for (auto* sub = ChildNamed(code, "Subcode"); sub != nullptr && depth < kMaxElementDepth;
             sub = ChildNamed(sub, "Subcode"), ++depth)
            result.subcode = TextOf(ChildNamed(sub, "Value"));
        if (const auto* reason = ChildNamed(fault, "Reason"))
            result.reason = TextOf(ChildNamed(reason, "Text"));
    } else {
        result.code = TextOf(ChildNamed(fault, "faultcode"));
        result.reason = TextOf(ChildNamed(fault, "faultstring"));
    }
    return result;
}

}  // namespace

std::optional<size_t> FindSoapBody(std::string_view text)
{
    // A prefixed Fault tag anywhere means the reply holds no usable data, so no Body is reported.
    if (ContainsNoCase(text, ":Fault>"))
        return std::nullopt;
    return FindBodyStart(text);
}

std::optional<SoapFault> FindSoapFault(std::string_view text)
{
    // Cheap text checks come first: oversized texts and those without a prefixed Fault tag or
    // "</Fault>" are never parsed.
    if (text.size() > kOnvifReplySize || (!ContainsNoCase(text, ":Fault>") && !ContainsNoCase(text, "</Fault>")))
        return std::nullopt;
    // FindBodyStart is used directly because FindSoapBody refuses texts with a Fault.
    const auto body = FindBodyStart(text);
    const std::string_view element = body ? BodyElement(text, *body) : std::string_view{};
    tinyxml2::XMLDocument document;
    // A Fault marker whose Body cannot be cut out or parsed still gives a SoapFault, with empty
    // codes.
    if (element.empty() || document.Parse(element.data(), element.size()) != tinyxml2::XML_SUCCESS)
        return SoapFault{};
    const auto* fault = FindFaultElement(document.FirstChildElement(), 0);
    return fault != nullptr ? ReadFault(fault) : SoapFault{};
}

void ParseOnvifReply(std::string_view text, OnvifReplyValues& values)
{
    // Every early return leaves values untouched; only fields present in the parsed Body overwrite
    // them.
    if (text.size() > kOnvifReplySize)
        return;
    const auto body = FindSoapBody(text);
    if (!body)
        return;
    const std::string_view element = BodyElement(text, *body);
    if (element.empty())
        return;
    tinyxml2::XMLDocument document;
    if (document.Parse(element.data(), element.size()) != tinyxml2::XML_SUCCESS)
        return;
    Examine(document.FirstChildElement(), values, 0);
}
