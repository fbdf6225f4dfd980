// The ONVIF port on a recorder's network page, and the page read through the CGI socket.
#include <gtest/gtest.h>

#include <cstring>

#include "features/onvif_port_page.h"
#include "support/test_devices.h"

namespace {

// Takes the value after the last onvifport.value= assignment. The value must be all digits, within
// 0 to 65535 and closed by a single quote; otherwise the result is -1.
TEST(OnvifPortPage, TakesTheNumberOfTheLastAssignment)
{
    struct Case {
        const char* page;
        int port;
    };
    const Case cases[] = {
        {"document.outcfg_frm.onvifport.value='8999';", 8999},
        {"x document.outcfg_frm.onvifport.value='80'; document.outcfg_frm.onvifport.value='8080';", 8080},
        {"document.outcfg_frm.onvifport.value=\"8999';", 8999},  // any opening quote
        {"document.outcfg_frm.onvifport.value='';", -1},
        {"document.outcfg_frm.onvifport.value='65536';", -1},
        {"document.outcfg_frm.onvifport.value='-1';", -1},
        {"document.outcfg_frm.onvifport.value='80x';", -1},
        {"document.outcfg_frm.onvifport.value='8999", -1},
        {"document.outcfg_frm.onvifport.value=", -1},
        {"no port here", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(OnvifPortFromNetbasicPage(c.page), c.port);
    }
}

TEST(OnvifPortPage, ADeviceThatDoesNotAnswerGivesMinusOne)
{
    DeviceRecord record = TestCamera(SourceKind::kTool, kModelCodeRecorderFamily, kStaticMode);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(record.ipv4Address, loopback, 4);
    record.httpPort = 1;  // nothing listens there
    // The connection to loopback port 1 fails, and the read gives -1 instead of a port.
    EXPECT_EQ(ReadOnvifPortFromPage(record), -1);
}

}  // namespace
