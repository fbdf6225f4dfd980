/*
 * Tests for the simulator's HTTP side: the ONVIF device service, the Basic and Digest
 * Authorization check, and the http block of the configuration. The ONVIF service checks
 * WS-UsernameToken digests and Created times against a device clock kept as an offset from the
 * real time passed in. Each ONVIF case builds a SOAP envelope with Envelope and sends it to Handle
 * together with kReal. It then reads status, result label, body and nonce from the OnvifOutcome. A
 * fresh service is built wherever state such as a seen nonce or a moved clock must not carry over
 * between requests.
 */
#include <gtest/gtest.h>

#include <functional>

#include "sim/core/sim_config.h"
#include "sim/http/http_auth_check.h"
#include "sim/http/onvif_device_service.h"
#include "sim/http/ws_username_token.h"

namespace {

// The computer's time as passed to Handle; the device clock runs ahead of it by the configured
// offset.
constexpr int64_t kReal = 1714550400;  // 2024-05-01T08:00:00Z
// Every token reuses this nonce, so telling tokens apart also rests on their Created value.
constexpr const char* kNonce = "MTIzNDU2Nzg5MGFiY2RlZg==";

// With an empty user the envelope has no Security header at all. Otherwise it carries a
// UsernameToken whose digest is computed from kNonce, the Created text and the password.
std::string Envelope(const std::string& operation, const std::string& user, const std::string& password,
                     int64_t createdSeconds)
{
    const std::string created = CreatedFromSeconds(createdSeconds);
    const std::string header = user.empty() ? ""
                                            : "<s:Header><Security><UsernameToken><Username>" + user +
                                                  "</Username><Password Type=\"x#PasswordDigest\">" +
                                                  PasswordDigestOf(kNonce, created, password) + "</Password><Nonce>" +
                                                  kNonce + "</Nonce><Created>" + created +
                                                  "</Created></UsernameToken></Security></s:Header>";
    return "<s:Envelope>" + header + "<s:Body>" + operation + "</s:Body></s:Envelope>";
}

// A device whose clock is 10800 s ahead of kReal and which accepts a Created up to 300 s away from
// its own time.
OnvifServiceSettings ThreeHoursAhead()
{
    OnvifServiceSettings s;
    s.credentials = HttpCredentials{"admin", "Kite5678"};
    s.clockOffsetSeconds = 3 * 3600;
    s.skewSeconds = 300;
    return s;
}

TEST(OnvifDeviceService, DigestAndCreatedAreCheckedAgainstTheDeviceClock)
{
    // The device's own time, which Created must match within the skew.
    const int64_t device = kReal + 3 * 3600;
    struct Case {
        const char* name;
        std::string user, password;
        int64_t created;
        const char* result;
    };
    // device - 299 lies inside the 300 s window. kReal is 10800 s behind the device, far outside
    // it, so it is stale.
    const Case cases[] = {
        {"device time", "admin", "Kite5678", device, "answered"},
        {"inside the skew window", "admin", "Kite5678", device - 299, "answered"},
        {"the computer's time", "admin", "Kite5678", kReal, "stale-created"},
        {"wrong password", "admin", "wrong", device, "bad-digest"},
        {"other user", "guest", "Kite5678", device, "unknown-user"},
        {"no token", "", "", device, "no-security"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnvifDeviceService service(ThreeHoursAhead());
        const OnvifOutcome out =
            service.Handle(Envelope("<GetNetworkProtocols/>", c.user, c.password, c.created), kReal);
        EXPECT_EQ(out.result, c.result);
        // Only an answered request gets 200; every refusal here is 400 and carries a SOAP Fault in
        // its body.
        EXPECT_EQ(out.status, std::string(c.result) == "answered" ? 200 : 400);
        EXPECT_EQ(out.body.find("Fault") != std::string::npos, out.status == 400);
    }
}

TEST(OnvifDeviceService, SetSystemDateAndTimeMovesTheClockThatGetShows)
{
    OnvifDeviceService service(ThreeHoursAhead());
    // The time set is 5 s after kReal, so the offset from the computer's clock becomes 5 instead
    // of 10800.
    const std::string set =
        "<SetSystemDateAndTime><UTCDateTime><Time><Hour>8</Hour><Minute>0</Minute><Second>5</Second></Time>"
        "<Date><Year>2024</Year><Month>5</Month><Day>1</Day></Date></UTCDateTime></SetSystemDateAndTime>";
    // The setting request is authenticated with a Created at the old device time.
    const OnvifOutcome out = service.Handle(Envelope(set, "admin", "Kite5678", kReal + 3 * 3600), kReal);
    EXPECT_EQ(out.result, "clock-set");
    EXPECT_EQ(service.ClockOffset(), 5);
    // Created 0 plays no part, since an empty user leaves the envelope without a token.
    const OnvifOutcome get = service.Handle(Envelope("<GetSystemDateAndTime/>", "", "", 0), kReal);
    EXPECT_EQ(get.result, "answered") << "the clock is open to anyone";
    // The reply shows kReal plus the new offset of 5 s.
    EXPECT_NE(get.body.find("<tt:Hour>8</tt:Hour><tt:Minute>0</tt:Minute><tt:Second>5</tt:Second>"), std::string::npos);
}

// Devices of real stacks: a strict one refuses a token it has seen, one sends its faults
// with 200, one lacks GetNetworkProtocols, one reports only some of its ports.
TEST(OnvifDeviceService, StricterAndOdderDevices)
{
    const int64_t device = kReal + 3 * 3600;
    // The same request is sent twice unchanged, so its nonce and Created repeat on the second
    // send.
    const std::string ports = Envelope("<GetNetworkProtocols/>", "admin", "Kite5678", device);
    struct Case {
        const char* what;
        std::function<void(OnvifServiceSettings&)> setUp;
        std::vector<std::pair<int, const char*>> statusAndResult;  // of the same request sent twice
        const char* faultCode;
    };
    // Only the replay-refusing device changes its answer the second time. A missing operation
    // yields 500 unless faultStatus replaces it.
    const Case cases[] = {
        {"plain", [](OnvifServiceSettings&) {}, {{200, "answered"}, {200, "answered"}}, nullptr},
        {"refuses replays",
         [](OnvifServiceSettings& s) { s.rejectReplayedNonce = true; },
         {{200, "answered"}, {400, "replayed-nonce"}},
         "ter:NotAuthorized"},
        {"lacks the operation",
         [](OnvifServiceSettings& s) { s.unsupported = {"GetNetworkProtocols"}; },
         {{500, "unsupported"}, {500, "unsupported"}},
         "ter:ActionNotSupported"},
        {"faults with 200",
         [](OnvifServiceSettings& s) {
             s.unsupported = {"GetNetworkProtocols"};
             s.faultStatus = 200;
         },
         {{200, "unsupported"}, {200, "unsupported"}},
         "ter:ActionNotSupported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OnvifServiceSettings settings = ThreeHoursAhead();
        c.setUp(settings);
        OnvifDeviceService service(settings);
        for (const auto& [status, result] : c.statusAndResult) {
            const OnvifOutcome out = service.Handle(ports, kReal);
            EXPECT_EQ(out.status, status);
            EXPECT_EQ(out.result, result);
            // The outcome reports the token's nonce even when the request is refused.
            EXPECT_EQ(out.nonce, kNonce);
            if (c.faultCode) {
                // The fault code appears in the body exactly when the request was not answered.
                EXPECT_EQ(out.body.find(c.faultCode) != std::string::npos, std::string(result) != "answered");
            }
        }
    }
    // The same nonce with a new Created is a new token.
    OnvifServiceSettings strict = ThreeHoursAhead();
    strict.rejectReplayedNonce = true;
    OnvifDeviceService service(strict);
    EXPECT_EQ(service.Handle(ports, kReal).result, "answered");
    // A Created one second later makes the nonce and Created pair new, so the strict device
    // answers again.
    EXPECT_EQ(service.Handle(Envelope("<GetNetworkProtocols/>", "admin", "Kite5678", device + 1), kReal).result,
              "answered");

    OnvifServiceSettings some = ThreeHoursAhead();
    // A port of 0 leaves that protocol out of the GetNetworkProtocols reply, so only HTTP remains.
    some.httpsPort = 0;
    some.rtspPort = 0;
    const std::string body = OnvifDeviceService(some).Handle(ports, kReal).body;
    EXPECT_NE(body.find("<tt:Name>HTTP</tt:Name>"), std::string::npos);
    EXPECT_EQ(body.find("HTTPS"), std::string::npos);
    EXPECT_EQ(body.find("RTSP"), std::string::npos);
}

TEST(HttpAuthCheck, BasicAndDigest)
{
    const HttpCredentials admin{"admin", "Kite5678"};
    // An empty Authorization value is Missing rather than BadCredentials.
    EXPECT_EQ(CheckAuthorization(HttpAuthScheme::Basic, "", admin, "cam", "n", "GET"), AuthCheck::Missing);
    EXPECT_EQ(CheckAuthorization(HttpAuthScheme::Basic, "Basic YWRtaW46S2l0ZTU2Nzg=", admin, "cam", "n", "GET"),
              AuthCheck::Passed);
    EXPECT_EQ(CheckAuthorization(HttpAuthScheme::Basic, "Basic YWRtaW46d3Jvbmc=", admin, "cam", "n", "GET"),
              AuthCheck::BadCredentials);
    // RFC 2617's example, with its credentials.
    const HttpCredentials mufasa{"Mufasa", "Circle Of Life"};
    const std::string digest =
        "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
        "uri=\"/dir/index.html\", qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
        "response=\"6629fae49393a05397450978507c4ef1\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";
    EXPECT_EQ(CheckAuthorization(HttpAuthScheme::Digest, digest, mufasa, "testrealm@host.com",
                                 "dcd98b7102dd2f0e8b11d0f600bfb0c093", "GET"),
              AuthCheck::Passed);
    // The same header checked against another nonce fails, because the expected response depends
    // on the nonce the server handed out.
    EXPECT_EQ(CheckAuthorization(HttpAuthScheme::Digest, digest, mufasa, "testrealm@host.com", "othernonce", "GET"),
              AuthCheck::BadCredentials);
    // A Basic header where Digest is required is WrongScheme, not BadCredentials.
    EXPECT_EQ(CheckAuthorization(HttpAuthScheme::Digest, "Basic YWRtaW46S2l0ZTU2Nzg=", admin, "cam", "n", "GET"),
              AuthCheck::WrongScheme);
}

TEST(SimConfigHttp, ReadsTheBlockAndRefusesUnknownKeys)
{
    std::string error;
    // A negative clock offset of 31536000 s (365 days) is accepted, and onvif.protocols.rtsp lands
    // in rtspPort.
    const auto config = ParseSimConfig(
        R"({"devices":[{"ipv4Address":"10.77.0.2","http":{"port":80,"onvif":{"clockOffsetSeconds":-31536000,
            "protocols":{"rtsp":8554}},"endpoints":[{"path":"/a.cgi","location":"/b.cgi"}]}}]})",
        error);
    ASSERT_TRUE(config) << error;
    const HttpDeviceSettings& http = *config->devices[0].http;
    EXPECT_EQ(http.onvif.clockOffsetSeconds, -31536000);
    EXPECT_EQ(http.onvif.rtspPort, 8554);
    EXPECT_EQ(http.endpoints[0].status, 301) << "a location without a status is a 301";

    const auto features = ParseSimConfig(
        R"({"devices":[{"ipv4Address":"10.77.0.2","http":{"rawPorts":[80,8592],"rawTlsPorts":[443],
            "certFile":"c.pem","keyFile":"k.pem","splitPauseMs":50,
            "onvif":{"faultStatus":200,"unsupported":["GetNetworkProtocols"],"rejectReplayedNonce":true},
            "firmware":{"reply":"split","delayMs":1500,"auth":"digest"},"defaults":{"awayMs":40000,"neverBack":true},
            "serverPage":{"pa":"1","ss":"","softwareVersion":"10.0.3"},"zeph":{"okPhrase":"OK","reply":"silence"},
            "clock":{},"osd":{"reply":"notFound"},"sddp":{},"accounts":{},"networkCgi":{"reply":"close"}}}]})",
        error);
    // The second config sets every feature block at once; empty blocks such as clock, sddp and
    // accounts are accepted.
    ASSERT_TRUE(features) << error;
    const HttpDeviceSettings& f = *features->devices[0].http;
    EXPECT_EQ(f.rawPorts, (std::vector<uint16_t>{80, 8592}));
    EXPECT_EQ(f.rawTlsPorts, std::vector<uint16_t>{443});
    EXPECT_EQ(f.onvif.faultStatus, 200);
    EXPECT_TRUE(f.onvif.rejectReplayedNonce);
    EXPECT_EQ(f.features.firmware.reply, FeatureReply::Split);
    EXPECT_EQ(f.features.firmware.delayMs, 1500u);
    EXPECT_EQ(f.features.firmware.auth, HttpAuthScheme::Digest);
    EXPECT_EQ(f.features.defaults.awayMs, 40000u);
    EXPECT_TRUE(f.features.defaults.neverBack);
    EXPECT_EQ(f.features.serverPage.ss, "");
    EXPECT_EQ(f.features.zeph.okPhrase, "OK");
    EXPECT_EQ(f.features.osd.reply, FeatureReply::NotFound);
    EXPECT_EQ(f.features.networkCgi.reply, FeatureReply::Close);
    // Refused: a misspelt key, httpsPort at the http level, a path without a leading slash, and CR
    // LF in a header value. Also refused: rawTlsPorts without certFile and keyFile, and a port
    // listed twice. The rest are an unknown firmware reply, CR LF in serverPage text,
    // GetDeviceInformation as unsupported, and a faultStatus of 99.
    for (const char* bad :
         {R"({"devices":[{"http":{"prot":80}}]})", R"({"devices":[{"http":{"httpsPort":443}}]})",
          R"({"devices":[{"http":{"endpoints":[{"path":"no-slash"}]}}]})",
          R"({"devices":[{"http":{"endpoints":[{"path":"/a","headers":{"X":"a\r\nb"}}]}}]})",
          R"({"devices":[{"http":{"rawTlsPorts":[443]}}]})", R"({"devices":[{"http":{"rawPorts":[80,80]}}]})",
          R"({"devices":[{"http":{"firmware":{"reply":"crash"}}}]})",
          R"({"devices":[{"http":{"serverPage":{"pa":"1\r\n"}}}]})",
          R"({"devices":[{"http":{"onvif":{"unsupported":["GetDeviceInformation"]}}}]})",
          R"({"devices":[{"http":{"onvif":{"faultStatus":99}}}]})"}) {
        EXPECT_FALSE(ParseSimConfig(bad, error)) << bad;
    }
}

}  // namespace
