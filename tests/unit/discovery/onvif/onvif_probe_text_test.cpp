/*
 * Pins the probe text template and the helpers that fill it: the template's length and line count,
 * the placeholder substitution in BuildProbeText, and the fixed form of ProbeMessageId.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "discovery/onvif/onvif_probe_text.h"

TEST(OnvifProbeText, TemplateHasItsFixedLengthAndNoFinalLineFeed)
{
    EXPECT_EQ(ProbeTemplate().size(), kProbeTemplateLength);
    EXPECT_NE(ProbeTemplate().back(), '\n');
    // Twelve line feeds and none at the end means the template spans thirteen lines.
    EXPECT_EQ(std::count(ProbeTemplate().begin(), ProbeTemplate().end(), '\n'), 12);
}

TEST(OnvifProbeText, EveryPlaceholderIsReplacedEverywhere)
{
    const std::string ns = "http://www.onvif.org/ver10/device/wsdl";
    const std::string text = BuildProbeText("tds", ns, "uuid:X", "Device");
    for (const char* placeholder : {"PREFIX", "NS_URL", "UUID_HERE", "TYPE_HERE"})
        EXPECT_EQ(text.find(placeholder), std::string::npos) << placeholder;
    EXPECT_NE(text.find(R"(<Envelope xmlns:tds="http://www.onvif.org/ver10/device/wsdl" )"), std::string::npos);
    EXPECT_NE(text.find("<Types>tds:Device</Types>"), std::string::npos);
    EXPECT_NE(text.find(">uuid:X</wsa:MessageID>"), std::string::npos);
    // PREFIX appears twice, the others once; nothing else changes.
    const size_t placeholders = 2 * std::strlen("PREFIX") + std::strlen("NS_URL") + 2 * std::strlen("UUID_HERE");
    const size_t values = 2 * std::strlen("tds") + ns.size() + std::strlen("uuid:X") + std::strlen("Device");
    EXPECT_EQ(text.size(), kProbeTemplateLength - placeholders + values);
}

TEST(OnvifProbeText, MessageIdFollowsTheFixedForm)
{
    // Only the two numeric fields vary. The second value prints as eight zero-padded lower-case
    // hex digits, and the second case pins that 65535 gives 0000 in the four-digit field.
    EXPECT_EQ(ProbeMessageId(0x1a2b, 0x65432100), "uuid:4421369a-1a2b-43fb-8dea-65432100");
    EXPECT_EQ(ProbeMessageId(65535, 1), "uuid:4421369a-0000-43fb-8dea-00000001");
}
