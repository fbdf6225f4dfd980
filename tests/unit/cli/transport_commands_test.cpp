#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/http_get_command.h"
#include "cli/onvif_command.h"
#include "support/onvif_responder.h"
#include "support/raw_server.h"
#include "support/test_clocks.h"

namespace {

TEST(ParseHostAndPort, Table)
{
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"192.168.1.5", true, "192.168.1.5", 80},
        {"192.168.1.5:8000", true, "192.168.1.5", 8000},
        {"[fe80::1]:8080", true, "fe80::1", 8080},
        {"[::1]", true, "::1", 80},
        {"fe80::1", true, "fe80::1", 80},
        {"camera:0", false, "", 0},
        {"camera:70000", false, "", 0},
        {"camera:http", false, "", 0},
        {"[::1", false, "", 0},
        {"", false, "", 0},
        {"a/b:80", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto parsed = ParseHostAndPort(c.text, 80, error);
        ASSERT_EQ(parsed.has_value(), c.valid) << error;
        if (parsed) {
            EXPECT_EQ(parsed->host, c.host);
            EXPECT_EQ(parsed->port, c.port);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(HttpGetCommand, PrintsTheRawReplyOrSaysWhyNot)
{
    RawServer server([](RawConnection& c) { c.Send("HTTP/1.0 200 OK\r\n\r\nhello"); });
    std::ostringstream out, err;
    HttpGetOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/cgi-bin/x?y=1";
    options.user = "admin";
    options.password = "pw";
    EXPECT_EQ(RunHttpGet(options, out, err, FastClock()), 0) << err.str();
    EXPECT_EQ(out.str(), "HTTP/1.0 200 OK\r\n\r\nhello");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("GET /cgi-bin/x?y=1 HTTP/1.0"), std::string::npos);

    options.url = "https://127.0.0.1/";
    EXPECT_EQ(RunHttpGet(options, out, err, FastClock()), 2);
    options.url = "http:///nohost";
    EXPECT_EQ(RunHttpGet(options, out, err, FastClock()), 2);
}

TEST(HttpGetCommand, NoAnswerIsExitCodeOne)
{
    uint16_t closedPort = 0;
    {
        RawServer server([](RawConnection&) {});
        closedPort = server.Port();
    }
    std::ostringstream out, err;
    HttpGetOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    EXPECT_EQ(RunHttpGet(options, out, err, FastClock()), 1);
    EXPECT_NE(err.str().find("no complete reply"), std::string::npos);
}

TEST(OnvifCommand, PortsAndSetTime)
{
    OnvifDeviceScript script;
    script.wallSeconds = 1714550400;
    script.protocols = "<tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Port>8080</tt:Port></tds:NetworkProtocols>";
    OnvifResponder device(script);
    OnvifOptions options;
    options.device = "127.0.0.1:" + std::to_string(device.Port());
    options.user = "admin";
    options.password = "pw";
    std::ostringstream out, err;
    EXPECT_EQ(RunOnvifPorts(options, out, err, RealSpeedClock()), 0) << err.str();
    EXPECT_EQ(out.str(), "{\"httpPort\":8080,\"httpsPort\":0,\"rtspPort\":554}\n");

    std::ostringstream setOut, setErr;
    EXPECT_EQ(RunOnvifSetTime(options, setOut, setErr, RealSpeedClock()), 0) << setErr.str();
    EXPECT_EQ(setOut.str(), "{\"failCount\":0,\"lastResult\":0}\n");

    options.password = "wrong";
    std::ostringstream badOut, badErr;
    EXPECT_EQ(RunOnvifSetTime(options, badOut, badErr, RealSpeedClock()), 1);
    EXPECT_EQ(badOut.str(), "{\"failCount\":0,\"lastResult\":1048976}\n");

    options.device = "[::1";
    EXPECT_EQ(RunOnvifPorts(options, badOut, badErr, RealSpeedClock()), 2);
}

}  // namespace
