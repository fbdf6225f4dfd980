/*
 * Checks two things for the device's network_cgi set action. First, the query target built from
 * the network panel's inputs: each value is converted to GBK, cut to 31 characters and
 * percent-encoded, and the whole target is cut so that no escape is split. Second, the judgement
 * of the reply: it counts as success only when the judged head holds 200 OK and neither complaint
 * text.
 */
#include <gtest/gtest.h>

#include "features/apply_network.h"

namespace {

// The password holds & and # and the name holds a space, characters that must be escaped to stay
// inside their values.
PanelInputs CgiInputs()
{
    PanelInputs inputs;
    inputs.userName = u"admin";
    inputs.password = u"a&b#c";
    inputs.address = u"10.77.0.60";
    inputs.subnetMask = u"255.255.255.0";
    inputs.gateway = u"10.77.0.1";
    inputs.name = u"Gate cam";
    inputs.httpPort = u"8000";
    return inputs;
}

TEST(NetworkCgiSetTarget, EveryValueIsPercentEncoded)
{
    // The keys come in this fixed order. & becomes %26, # becomes %23 and the space %20, while
    // dots and digits pass unchanged.
    EXPECT_EQ(NetworkCgiSetTarget(CgiInputs()),
              "/cgi-bin/network_cgi?action=set&user=admin&pwd=a%26b%23c&IPAddress=10.77.0.60"
              "&SubnetMask=255.255.255.0&DefaultRouter=10.77.0.1&HostName=Gate%20cam&WebPort=8000");
}

TEST(NetworkCgiSetTarget, ValuesAreGbkAndCutTo31Characters)
{
    PanelInputs inputs = CgiInputs();
    inputs.name = u"\u4e2d/x=1&y";
    inputs.userName = std::u16string(40, u'u');
    const std::string target = NetworkCgiSetTarget(inputs);
    // The CJK character becomes the two GBK bytes D6 D0, each escaped, and /, = and & are escaped
    // as well.
    EXPECT_NE(target.find("&HostName=%D6%D0%2Fx%3D1%26y&"), std::string::npos) << target;
    // A 40-character user name is cut to 31 characters.
    EXPECT_NE(target.find("&user=" + std::string(31, 'u') + "&pwd="), std::string::npos) << target;
}

TEST(NetworkCgiSetTarget, LongTargetIsCutWithoutHalfAnEscape)
{
    PanelInputs inputs = CgiInputs();
    for (std::u16string* field : {&inputs.userName, &inputs.password, &inputs.address, &inputs.subnetMask,
                                  &inputs.gateway, &inputs.name, &inputs.httpPort})
        *field = std::u16string(31, u'\u4e2d');
    // One plain character puts an escape across the limit.
    inputs.address = u"1" + std::u16string(30, u'\u4e2d');
    // Every field is 31 characters whose GBK bytes each take a three-character escape, so the full
    // target runs past its limit.
    const std::string target = NetworkCgiSetTarget(inputs);
    EXPECT_EQ(target.size(), 1021u);
    const size_t lastEscape = target.rfind('%');
    ASSERT_NE(lastEscape, std::string::npos);
    // The last % lies exactly three characters from the end, so the final escape is whole.
    EXPECT_EQ(lastEscape + 3, target.size());
}

TEST(NetworkCgiSetSucceeded, NeedsOkAndNoComplaint)
{
    const std::pair<std::string, bool> cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\nsaved", true},
        {"", false},
        {"HTTP/1.1 404 Not Found\r\n\r\n", false},
        {"HTTP/1.1 200 OK\r\n\r\nsettings not change", false},
        {"HTTP/1.1 200 OK\r\n\r\nset failed", false},
        {"HTTP/1.1 200 OK\r\n\r\nset Failed", true},  // the words are matched as written
        {std::string(1020, ' ') + "200 OK", false},   // past the part that is judged
        {"HTTP/1.1 200 OK\r\n" + std::string(1010, ' ') + "failed", true},
    };
    for (const auto& [reply, success] : cases)
        EXPECT_EQ(NetworkCgiSetSucceeded(reply), success) << reply.substr(0, 40);
}

}  // namespace
