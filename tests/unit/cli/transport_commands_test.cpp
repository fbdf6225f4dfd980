/*
 * Tests the command-line transport commands: ParseHostAndPort, RunHttpGet against a RawServer that
 * sends fixed bytes, and the ONVIF ports and set-time commands against an OnvifResponder built
 * from an OnvifDeviceScript. The exit codes follow one scheme: 0 for success, 1 when the device
 * fails or gives no complete reply, and 2 for input that cannot be used. ONVIF failure messages
 * are compared word for word, so they must state the reason, the HTTP status and the device's
 * fault code. One script, PartialReporter, reports only an HTTP port, so the tests can see how
 * missing ports are shown.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/http_get_command.h"
#include "cli/onvif_command.h"
#include "support/onvif_responder.h"
#include "support/raw_server.h"
#include "support/test_clocks.h"

namespace {

// The default port 80 is used when the text names none. An IPv6 host needs brackets only when a
// port follows. Port 0, ports above 65535, non-numeric ports, an unclosed bracket, empty text and
// a slash are all refused with an error.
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
    // The reply is copied to out byte for byte, headers included.
    RawServer server([](RawConnection& c) { c.Send("HTTP/1.0 200 OK\r\n\r\nhello"); });
    std::ostringstream out, err;
    HttpGetOptions options;
    options.url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/cgi-bin/x?y=1";
    options.user = "admin";
    options.password = "pw";
    EXPECT_EQ(RunHttpGet(options, out, err, FastClock()), 0) << err.str();
    EXPECT_EQ(out.str(), "HTTP/1.0 200 OK\r\n\r\nhello");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The request line uses HTTP/1.0 and keeps the path and query from the URL unchanged.
    EXPECT_NE(server.Requests()[0].find("GET /cgi-bin/x?y=1 HTTP/1.0"), std::string::npos);

    // The same streams are reused; only the exit codes matter here. https and a URL with no host
    // are both input errors.
    options.url = "https://127.0.0.1/";
    EXPECT_EQ(RunHttpGet(options, out, err, FastClock()), 2);
    options.url = "http:///nohost";
    EXPECT_EQ(RunHttpGet(options, out, err, FastClock()), 2);
}

TEST(HttpGetCommand, NoAnswerIsExitCodeOne)
{
    // The server is destroyed when the block ends, so the connection attempt finds nobody
    // listening on that port.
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

OnvifDeviceScript PartialReporter()
{
    OnvifDeviceScript script;
    // A fixed device clock, so the set-time exchange has a known starting time.
    script.wallSeconds = 1714550400;
    // Only HTTP is reported, so HTTPS and RTSP are the ports that the commands must call
    // unreported.
    script.protocols = "<tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Port>8080</tt:Port></tds:NetworkProtocols>";
    return script;
}

OnvifOptions OptionsFor(const OnvifResponder& device, const char* password)
{
    OnvifOptions options;
    options.device = "127.0.0.1:" + std::to_string(device.Port());
    options.user = "admin";
    options.password = password;
    return options;
}

TEST(OnvifCommand, PortsTellReportedFromAssumedAndSetTimeSucceeds)
{
    OnvifResponder device(PartialReporter());
    const OnvifOptions options = OptionsFor(device, "pw");
    std::ostringstream out, err;
    EXPECT_EQ(RunOnvifPorts(options, out, err, RealSpeedClock()), 0) << err.str();
    // Ports the device did not report print as null, and stderr lists them by name.
    EXPECT_EQ(out.str(), "{\"httpPort\":8080,\"httpsPort\":null,\"rtspPort\":null}\n");
    EXPECT_NE(err.str().find("did not report httpsPort, rtspPort"), std::string::npos) << err.str();

    std::ostringstream setOut, setErr;
    EXPECT_EQ(RunOnvifSetTime(options, setOut, setErr, RealSpeedClock()), 0) << setErr.str();
    EXPECT_EQ(setOut.str(), "{\"failCount\":0,\"lastResult\":0}\n");

    OnvifOptions bad = options;
    // An unclosed bracket is a parse error, so the command exits 2 before it contacts anything.
    bad.device = "[::1";
    EXPECT_EQ(RunOnvifPorts(bad, out, err, RealSpeedClock()), 2);
}

// What a user reads when the device refuses: the reason and the device's own words.
TEST(OnvifCommand, FailuresSayWhatFailedWhateverTheHttpStatus)
{
    struct Case {
        const char* name;
        // Zero keeps the responder's own fault status, which shows up as 400 for the login fault
        // and 500 for the unsupported action. A non-zero value forces that status, here 200.
        int faultStatus;
        bool unsupported;
        const char* password;
        const char* portsError;
        const char* setTimeError;
    };
    const Case cases[] = {
        {"wrong password", 0, false, "wrong",
         "tavrin-cli onvif ports: Authentication failed (HTTP 400, ter:NotAuthorized)\n",
         "tavrin-cli onvif set-time: the device did not take the time: Authentication failed (HTTP 400, "
         "ter:NotAuthorized)\n"},
        {"wrong password, fault with 200", 200, false, "wrong",
         "tavrin-cli onvif ports: Authentication failed (HTTP 200, ter:NotAuthorized)\n",
         "tavrin-cli onvif set-time: the device did not take the time: Authentication failed (HTTP 200, "
         "ter:NotAuthorized)\n"},
        {"unsupported", 0, true, "pw",
         "tavrin-cli onvif ports: The device does not support GetNetworkProtocols (HTTP 500, "
         "ter:ActionNotSupported)\n",
         "tavrin-cli onvif set-time: the device did not take the time: The device does not support "
         "SetSystemDateAndTime (HTTP 500, ter:ActionNotSupported)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnvifDeviceScript script = PartialReporter();
        script.faultStatus = c.faultStatus;
        if (c.unsupported)
            script.unsupported = {"GetNetworkProtocols", "SetSystemDateAndTime"};
        OnvifResponder device(script);
        const OnvifOptions options = OptionsFor(device, c.password);
        std::ostringstream out, err;
        // Every failure exits 1 and prints nothing on out, whether or not the fault came with a
        // success status.
        EXPECT_EQ(RunOnvifPorts(options, out, err, RealSpeedClock()), 1);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), c.portsError);
        std::ostringstream setOut, setErr;
        EXPECT_EQ(RunOnvifSetTime(options, setOut, setErr, RealSpeedClock()), 1);
        EXPECT_EQ(setErr.str(), c.setTimeError);
    }
}

}  // namespace
