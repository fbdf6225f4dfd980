/*
 * Builds the XML text of an ONVIF probe from a fixed template with four placeholders.
 * ProbeTemplate joins the template lines with newlines once and keeps the result in a
 * function-local static. BuildProbeText copies the template and replaces the placeholders with the
 * given values. ProbeMessageId makes the identifier text that the caller passes in as messageId.
 */
#include "discovery/onvif/onvif_probe_text.h"

#include <cstdio>

namespace {

constexpr const char* kTemplateLines[] = {
    R"(<?xml version="1.0" encoding="utf-8"?>)",
    R"(                <Envelope xmlns:PREFIX="NS_URL" xmlns="http://www.w3.org/2003/05/soap-envelope">)",
    R"(                    <Header>)",
    R"(                        <wsa:MessageID xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing">UUID_HERE</wsa:MessageID>)",
    R"(                        <wsa:To xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>)",
    R"(                        <wsa:Action xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>)",
    R"(                    </Header>)",
    R"(                    <Body>)",
    R"(                        <Probe xmlns="http://schemas.xmlsoap.org/ws/2005/04/discovery">)",
    R"(                            <Types>PREFIX:TYPE_HERE</Types>)",
    R"(                        </Probe>)",
    R"(                    </Body>)",
    R"(                </Envelope>)",
};

std::string JoinTemplate()
{
    std::string text;
    for (const char* line : kTemplateLines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    // The search resumes after the inserted value, so a value that contains the placeholder is not
    // replaced again.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

}  // namespace

const std::string& ProbeTemplate()
{
    static const std::string text = JoinTemplate();
    return text;
}

std::string BuildProbeText(const std::string& prefix, const std::string& nsUrl, const std::string& messageId,
                           const std::string& type)
{
    std::string text = ProbeTemplate();
    // A value put in here is still searched for the placeholders replaced after it.
    ReplaceAll(text, "PREFIX", prefix);
    ReplaceAll(text, "NS_URL", nsUrl);
    ReplaceAll(text, "UUID_HERE", messageId);
    ReplaceAll(text, "TYPE_HERE", type);
    return text;
}

std::string ProbeMessageId(unsigned random, int64_t wallSeconds)
{
    char text[64];
    // The random part is four hex digits, and the wall seconds are cut to their low 32 bits as
    // eight hex digits. Example: random 31 gives "001f".
    std::snprintf(text, sizeof text, "uuid:4421369a-%04x-43fb-8dea-%08x", random % 65535u,
                  static_cast<unsigned>(static_cast<uint64_t>(wallSeconds)));
    return text;
}
