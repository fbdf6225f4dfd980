#include "comm/onvif_reply.h"

#include <tinyxml2.h>

#include <string>

#include "comm/reply_text.h"

namespace {

constexpr const char* kBodyStarts[] = {"<SOAP-ENV:Body", "<soapenv:Body", "<env:Body", "<soap:Body",
                                       "<s:Body",        ":Body",         "<Body"};
// A tag name is never longer than this; the opening "<" of a ":Body" match lies within it.
constexpr size_t kMaxTagPrefix = 128;
constexpr int kMaxElementDepth = 64;
constexpr int32_t kLargestNumber = 9999999;

bool NameHas(const tinyxml2::XMLElement* element, std::string_view word)
{
    const char* name = element->Name();
    return name != nullptr && ContainsNoCase(name, word);
}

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

void ReadPortsOf(const tinyxml2::XMLElement* protocol, OnvifReplyValues& values)
{
    bool rtsp = false, https = false, http = false;
    for (auto* child = protocol->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (NameHas(child, "Name")) {
            const std::string_view text = child->GetText() != nullptr ? child->GetText() : "";
            if (ContainsNoCase(text, "RTSP"))
                rtsp = true;
            else if (ContainsNoCase(text, "HTTPS"))
                https = true;
            else if (ContainsNoCase(text, "HTTP"))
                http = true;
        } else if (NameHas(child, "Port")) {
            const int32_t port = DecimalText(child);
            if (http)
                values.httpPort = port;
            if (rtsp)
                values.rtspPort = port;
            if (https)
                values.httpsPort = port;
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
        ReadDate(element->FirstChildElement(), values);
        return;
    }
    for (auto* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        Examine(child, values, depth + 1);
}

// The Body element alone: what follows its end tag (the Envelope's end) is left out, so
// the parser sees one complete element.
std::string_view BodyElement(std::string_view text, size_t bodyAt)
{
    size_t start = bodyAt;
    if (text[start] != '<') {
        const size_t open = text.rfind('<', start);
        if (open == std::string_view::npos || start - open > kMaxTagPrefix)
            return {};
        start = open;
    }
    const size_t nameEnd = text.find_first_of(" \t\r\n/>", start + 1);
    if (nameEnd == std::string_view::npos)
        return {};
    const std::string closing = "</" + std::string(text.substr(start + 1, nameEnd - start - 1)) + ">";
    const size_t close = text.find(closing, nameEnd);
    if (close == std::string_view::npos)
        return text.substr(start);
    return text.substr(start, close + closing.size() - start);
}

}  // namespace

std::optional<size_t> FindSoapBody(std::string_view text)
{
    if (ContainsNoCase(text, ":Fault>"))
        return std::nullopt;
    for (const char* start : kBodyStarts) {
        if (const auto at = FindNoCase(text, start))
            return at;
    }
    return std::nullopt;
}

void ParseOnvifReply(std::string_view text, OnvifReplyValues& values)
{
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
