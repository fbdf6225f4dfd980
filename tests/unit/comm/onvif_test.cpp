/*
 * Tests the ONVIF client pieces: SHA-1 and the WS-Security password digest, nonce uniqueness
 * across processes, the Created timestamp, locating SOAP bodies and faults, parsing replies into
 * OnvifReplyValues, and COnvifSocket end to end. The socket tests run against OnvifResponder, a
 * scripted local device that records every request it gets, or against httplib servers that probe
 * HTTP authentication and redirects. The recorded requests show the call order. With a password,
 * COnvifSocket first sends GetSystemDateAndTime without security to learn the device clock. It
 * then sends the operation with a UsernameToken whose Created time is shifted by the learned
 * offset.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm/base64.h"
#include "comm/curl_session.h"
#include "comm/onvif_reply.h"
#include "comm/onvif_security.h"
#include "comm/onvif_socket.h"
#include "comm/sha1.h"
#include "support/local_http_server.h"
#include "support/onvif_responder.h"
#include "support/raw_server.h"
#include "support/test_clocks.h"

namespace {

// Each byte becomes two lowercase hex digits; pair has room for those two and the terminator.
std::string Hex(const std::array<uint8_t, kSha1DigestBytes>& digest)
{
    std::string text;
    char pair[3];
    for (const uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

TEST(Sha1, FipsTestVectors)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    // The million-byte message crosses many 64-byte blocks, and the empty one checks the padding
    // alone.
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20));
        EXPECT_EQ(Hex(Sha1Of(reinterpret_cast<const uint8_t*>(c.message.data()), c.message.size())), c.digest);
    }
}

TEST(Sha1, PiecesGiveTheSameDigestAsOneUpdate)
{
    const std::string message(200, 'q');
    // The splits sit around the 64-byte block size and the 55/56 boundary where the padding byte
    // and the 8-byte length stop fitting in one block. This exercises the buffering of partial
    // blocks between Update calls at each edge.
    for (const size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 128u}) {
        Sha1 sha;
        sha.Update(reinterpret_cast<const uint8_t*>(message.data()), split);
        sha.Update(reinterpret_cast<const uint8_t*>(message.data()) + split, message.size() - split);
        EXPECT_EQ(Hex(sha.Final()), Hex(Sha1Of(reinterpret_cast<const uint8_t*>(message.data()), message.size())))
            << split;
    }
}

TEST(ComputePasswordDigest, MatchesAnIndependentImplementation)
{
    const auto nonce = NextNonce();
    char nonceText[32] = {};
    // 32 bytes leave room for the Base64 text and its terminator; 24 characters is the encoded
    // nonce length the assertion expects.
    Base64Encode(nonce.data(), nonce.size(), nonceText, sizeof nonceText);
    ASSERT_EQ(std::strlen(nonceText), 24u);
    const std::string created = "2024-05-01T08:00:00.000Z";
    const std::string digest = ComputePasswordDigest("Kite5678", nonceText, created.c_str());
    // 28 characters is the Base64 length of a 20-byte SHA-1 digest: 20 bytes make seven 3-byte
    // groups, the last one padded, of 4 characters each.
    EXPECT_EQ(digest.size(), 28u);
    // ReferenceDigest computes the same value separately, so a mistake shared by Sha1 and
    // ComputePasswordDigest would still show.
    EXPECT_EQ(digest, ReferenceDigest(nonceText, created, "Kite5678"));
}

// The first nonce of a process that starts now, as a second program run in the same second
// would make it.
std::array<uint8_t, kNonceBytes> NonceOfAFreshProcess()
{
    int pipeFds[2];
    std::array<uint8_t, kNonceBytes> nonce{};
    if (pipe(pipeFds) != 0)
        return nonce;
    // The child writes one nonce into the pipe and leaves with _exit, which skips the atexit
    // handlers and static destructors it shares with the parent's test run.
    const pid_t child = fork();
    if (child == 0) {
        const auto made = NextNonce();
        const bool written = write(pipeFds[1], made.data(), made.size()) == static_cast<ssize_t>(made.size());
        _exit(written ? 0 : 1);
    }
    // Closing the parent's copy of the write end lets read see end of file if the child exits
    // without writing.
    close(pipeFds[1]);
    const ssize_t got = read(pipeFds[0], nonce.data(), nonce.size());
    close(pipeFds[0]);
    int status = 0;
    // Waiting reaps the child so that no zombie process remains.
    waitpid(child, &status, 0);
    EXPECT_EQ(got, static_cast<ssize_t>(nonce.size()));
    return nonce;
}

TEST(NextNonce, NoTwoTokensShareANonceNotEvenFromProgramsStartedTogether)
{
    // Two nonces from one process must differ, and so must those of two child processes started
    // one after the other. The first child's nonce must also differ from one the parent makes
    // afterwards.
    EXPECT_NE(NextNonce(), NextNonce());
    const auto first = NonceOfAFreshProcess();
    const auto second = NonceOfAFreshProcess();
    EXPECT_NE(first, second) << "a device that refuses replays would refuse the second program";
    EXPECT_NE(first, NextNonce());
}

TEST(FormatCreated, Table)
{
    struct Case {
        int64_t milliseconds;
        const char* text;
    };
    // Worked case: 1714550400 is 2024-05-01T08:00:00Z, as kPcSeconds below notes. Adding 3 h and
    // 62 s gives 11:01:02, and the extra 7 ms prints as .007. The other rows cover the epoch, a
    // leap day and the last millisecond of 2099.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782400'000, "2000-02-29T00:00:00.000Z"},
        {(1714550400 + 3 * 3600 + 62) * 1000LL + 7, "2024-05-01T11:01:02.007Z"},
        {4102444799'999, "2099-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCreated(c.milliseconds), c.text);
}

TEST(FindSoapBody, Table)
{
    struct Case {
        const char* text;
        int expected;  // -1: none
    };
    // The result is the offset of the Body start tag: 19 is the length of "<SOAP-ENV:Envelope>",
    // 14 that of "<env:Envelope>" and 10 that of "<Envelope>". A body that holds a Fault yields
    // none.
    const Case cases[] = {
        {"<SOAP-ENV:Envelope><SOAP-ENV:Body>", 19},
        {"<env:Envelope><env:Body>", 14},
        {"<x:Envelope><x:Body>", 14},  // found by ":Body"
        {"<Envelope><Body>", 10},
        {"<s:Body><s:Fault></s:Fault></s:Body>", -1},
        {"no xml at all", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto at = FindSoapBody(c.text);
        EXPECT_EQ(at ? static_cast<int>(*at) : -1, c.expected);
    }
}

std::string ProtocolsReply(const std::string& protocols)
{
    // Wraps the protocol entries in a complete HTTP 200 reply carrying a SOAP 1.2
    // GetNetworkProtocolsResponse.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\n\r\n<?xml version=\"1.0\"?>"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>"
           "<tds:GetNetworkProtocolsResponse>" +
           protocols + "</tds:GetNetworkProtocolsResponse></env:Body></env:Envelope>";
}

std::string Protocol(const char* name, const char* port)
{
    // Builds one enabled entry for the given protocol name and port text.
    return std::string("<tds:NetworkProtocols><tt:Name>") + name + "</tt:Name><tt:Enabled>true</tt:Enabled><tt:Port>" +
           port + "</tt:Port></tds:NetworkProtocols>";
}

TEST(ParseOnvifReply, PortsAndWhichOnesTheReplyNamed)
{
    struct Case {
        const char* name;
        std::string reply;
        int http, https, rtsp;
        const char* reported;  // h: HTTP, s: HTTPS, r: RTSP
    };
    // A protocol that is not named keeps its default port: 80 for HTTP, 0 for HTTPS and 554 for
    // RTSP. Its reported flag is set only when a port follows the name, and only the first such
    // port is taken.
    const Case cases[] = {
        {"all three", ProtocolsReply(Protocol("HTTP", "8080") + Protocol("HTTPS", "443") + Protocol("RTSP", "8554")),
         8080, 443, 8554, "hsr"},
        {"no HTTP entry", ProtocolsReply(Protocol("HTTPS", "443")), 80, 443, 554, "s"},
        {"only the first port after a name counts",
         ProtocolsReply("<tds:NetworkProtocols><tt:Name>HTTP</tt:Name><tt:Port>81</tt:Port><tt:Port>82</tt:Port>"
                        "</tds:NetworkProtocols>"),
         81, 0, 554, "h"},
        {"a name without a port reports nothing",
         ProtocolsReply("<tds:NetworkProtocols><tt:Name>RTSP</tt:Name></tds:NetworkProtocols>"), 80, 0, 554, ""},
        {"a fault leaves the defaults", "<s:Envelope><s:Body><s:Fault>x</s:Fault></s:Body></s:Envelope>", 80, 0, 554,
         ""},
        {"broken xml leaves the defaults", "<env:Body><tds:GetNetworkProtocolsResponse><a></b>", 80, 0, 554, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh OnvifReplyValues per case keeps values from one case out of the next.
        OnvifReplyValues values;
        ParseOnvifReply(c.reply, values);
        EXPECT_EQ(values.httpPort, c.http);
        EXPECT_EQ(values.httpsPort, c.https);
        EXPECT_EQ(values.rtspPort, c.rtsp);
        const std::string reported = c.reported;
        EXPECT_EQ(values.httpReported, reported.find('h') != std::string::npos);
        EXPECT_EQ(values.httpsReported, reported.find('s') != std::string::npos);
        EXPECT_EQ(values.rtspReported, reported.find('r') != std::string::npos);
    }
}

TEST(FindSoapFault, Table)
{
    struct Case {
        const char* name;
        const char* text;
        bool fault;
        const char* code;
        const char* subcode;
        const char* reason;
    };
    // The code comes from the first Value and the subcode from the innermost nested one, and the
    // reason is trimmed of surrounding spaces. SOAP 1.1 faults use faultcode and faultstring
    // instead. A Fault element alone still counts, with empty fields.
    const Case cases[] = {
        {"SOAP 1.2 with nested subcodes",
         "HTTP/1.1 200 OK\r\n\r\n<env:Envelope><env:Body><env:Fault><env:Code><env:Value>env:Receiver</env:Value>"
         "<env:Subcode><env:Value>ter:ActionNotSupported</env:Value><env:Subcode><env:Value>ter:NoSuchOp</env:Value>"
         "</env:Subcode></env:Subcode></env:Code><env:Reason><env:Text> not here </env:Text></env:Reason></env:Fault>"
         "</env:Body></env:Envelope>",
         true, "env:Receiver", "ter:NoSuchOp", "not here"},
        {"SOAP 1.1",
         "<s:Envelope><s:Body><s:Fault><faultcode>wsse:FailedAuthentication</faultcode>"
         "<faultstring>bad token</faultstring></s:Fault></s:Body></s:Envelope>",
         true, "wsse:FailedAuthentication", "", "bad token"},
        {"a fault that does not parse is still one", "<s:Body><s:Fault><s:Code>", true, "", "", ""},
        {"no prefix", "<Envelope><Body><Fault><Code><Value>Sender</Value></Code></Fault></Body></Envelope>", true,
         "Sender", "", ""},
        {"an answer", "<s:Envelope><s:Body><tds:GetNetworkProtocolsResponse/></s:Body></s:Envelope>", false, "", "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fault = FindSoapFault(c.text);
        ASSERT_EQ(fault.has_value(), c.fault);
        if (!fault)
            continue;
        EXPECT_EQ(fault->code, c.code);
        EXPECT_EQ(fault->subcode, c.subcode);
        EXPECT_EQ(fault->reason, c.reason);
    }
}

TEST(ParseOnvifReply, HttpsNamedBeforeHttpKeepsItsPort)
{
    OnvifReplyValues values;
    // HTTPS begins with HTTP, so this order checks that the HTTPS entry's port is not taken for
    // HTTP and that the later HTTP entry still sets 8080.
    ParseOnvifReply(ProtocolsReply(Protocol("HTTPS", "8443") + Protocol("HTTP", "8080")), values);
    EXPECT_EQ(values.httpPort, 8080);
    EXPECT_EQ(values.httpsPort, 8443);
}

TEST(ParseOnvifReply, DeviceClock)
{
    const std::string reply =
        "<SOAP-ENV:Envelope><SOAP-ENV:Body><tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
        "<tt:LocalDateTime><tt:Time><tt:Hour>20</tt:Hour></tt:Time></tt:LocalDateTime>"
        "<tt:UTCDateTime><tt:Time><tt:Hour>12</tt:Hour><tt:Minute>34</tt:Minute><tt:Second>56</tt:Second></tt:Time>"
        "<tt:Date><tt:Year>2024</tt:Year><tt:Month>2</tt:Month><tt:Day>29</tt:Day></tt:Date></tt:UTCDateTime>"
        "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    OnvifReplyValues values;
    ParseOnvifReply(reply, values);
    EXPECT_EQ(values.deviceUtc.hour, 12);
    EXPECT_EQ(values.deviceUtc.minute, 34);
    EXPECT_EQ(values.deviceUtc.second, 56);
    // The UTC block is used and the local hour 20 is ignored. The year is stored as years since
    // 1900 and the month is counted from 0, so 2024 reads 124 and February reads 1.
    EXPECT_EQ(values.deviceUtc.year, 124);
    EXPECT_EQ(values.deviceUtc.month, 1);
    EXPECT_EQ(values.deviceUtc.day, 29);
}

constexpr int64_t kPcSeconds = 1714550400;  // the test clock's wall time, 2024-05-01T08:00:00Z

OnvifTarget Target(int port, const char* password = "pw")
{
    OnvifTarget target;
    target.host = "127.0.0.1";
    target.onvifPort = static_cast<uint16_t>(port);
    // user and password are fixed char arrays filled by strcpy, so any password given must fit.
    std::strcpy(target.user, "admin");
    std::strcpy(target.password, password);
    return target;
}

OnvifDeviceScript Device(int64_t aheadSeconds = 0)
{
    OnvifDeviceScript script;
    // The device's wall time is pinned to kPcSeconds and shifted by aheadSeconds. It advertises
    // HTTP 8080 and HTTPS 443 but no RTSP, so RtspPort keeps its default of 554.
    script.wallSeconds = kPcSeconds;
    script.clockAheadSeconds = aheadSeconds;
    script.protocols = Protocol("HTTP", "8080") + Protocol("HTTPS", "443");
    return script;
}

TEST(COnvifSocket, GetNetworkProtocolsWithDigestAuthentication)
{
    OnvifResponder device(Device());
    COnvifSocket socket(RealSpeedClock());
    const OnvifTarget target = Target(device.Port());
    ASSERT_TRUE(socket.GetNetworkProtocols(&target));
    EXPECT_EQ(socket.HttpPort(), 8080);
    EXPECT_EQ(socket.HttpsPort(), 443);
    EXPECT_EQ(socket.RtspPort(), 554);
    // LastResult 0 marks success.
    EXPECT_EQ(socket.LastResult(), 0u);
    const auto received = device.Received();
    // Two requests: the clock request without security, then the operation with a digest the
    // device accepts.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].operation, "GetSystemDateAndTime");
    EXPECT_FALSE(received[0].hasSecurity);
    EXPECT_EQ(received[1].operation, "GetNetworkProtocols");
    EXPECT_TRUE(received[1].digestValid);
    EXPECT_EQ(received[1].created, "2024-05-01T08:00:00.250Z");
}

TEST(COnvifSocket, CreatedFollowsADeviceClockThreeHoursAhead)
{
    OnvifResponder device(Device(3 * 3600));
    COnvifSocket socket(RealSpeedClock());
    const OnvifTarget target = Target(device.Port());
    ASSERT_TRUE(socket.GetNetworkProtocols(&target));
    // The offset is computer minus device, so a device 10800 s ahead gives -10800, and Created
    // moves from 08:00:00.250 to 11:00:00.250.
    EXPECT_EQ(socket.ClockOffset(), -3 * 3600);
    const auto received = device.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].created, "2024-05-01T11:00:00.250Z");
    EXPECT_TRUE(received[1].digestValid);
}

TEST(COnvifSocket, AFaultOnTheClockRequestIsRetriedOnceWithSecurity)
{
    OnvifDeviceScript script = Device(3 * 3600);
    // The responder faults any request without security, including the clock request, which is
    // then repeated once with a UsernameToken.
    script.faultWithoutSecurity = true;
    OnvifResponder device(script);
    COnvifSocket socket(RealSpeedClock());
    const OnvifTarget target = Target(device.Port());
    ASSERT_TRUE(socket.GetNetworkProtocols(&target));
    const auto received = device.Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_FALSE(received[0].hasSecurity);
    EXPECT_EQ(received[1].operation, "GetSystemDateAndTime");
    EXPECT_TRUE(received[1].digestValid);
    EXPECT_EQ(received[1].created, "2024-05-01T08:00:00.250Z") << "the computer's time while the device's is unknown";
    EXPECT_EQ(received[2].created, "2024-05-01T11:00:00.250Z") << "then the device's time as the retry told";
}

TEST(COnvifSocket, NoPasswordMeansNoSecurityAndNoClockRequest)
{
    OnvifDeviceScript script = Device();
    OnvifResponder device(script);
    COnvifSocket socket(RealSpeedClock());
    const OnvifTarget target = Target(device.Port(), "");
    EXPECT_FALSE(socket.GetNetworkProtocols(&target)) << "this device insists on a digest";
    // The device answers 400, which LastResult reports as kResultHttpStatusBit plus the HTTP
    // status.
    EXPECT_EQ(socket.LastResult(), kResultHttpStatusBit + 400u);
    const auto received = device.Received();
    // With no password there is no clock request, so the operation is the only request.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].operation, "GetNetworkProtocols");
    EXPECT_FALSE(received[0].hasSecurity);
}

TEST(COnvifSocket, SetSystemDateAndTimeSendsTheComputersUtcTime)
{
    OnvifResponder device(Device(-600));
    COnvifSocket socket(RealSpeedClock());
    const OnvifTarget target = Target(device.Port());
    socket.SetSystemDateAndTime(&target);
    EXPECT_EQ(socket.FailCount(), 0);
    EXPECT_EQ(socket.LastResult(), 0u);
    const auto received = device.Received();
    ASSERT_EQ(received.size(), 2u);
    const OnvifReceived& set = received[1];
    EXPECT_EQ(set.operation, "SetSystemDateAndTime");
    EXPECT_TRUE(set.digestValid);
    // Created follows the device clock, 600 s behind. The body carries the computer's own UTC
    // time, 08:00:00 on 2024-05-01 with a one-based month, in manual mode and without a time zone.
    EXPECT_EQ(set.created, "2024-05-01T07:50:00.250Z");
    EXPECT_NE(set.body.find("<DateTimeType>Manual</DateTimeType><DaylightSavings>"), std::string::npos);
    EXPECT_NE(set.body.find("<Hour>8</Hour><Minute>0</Minute><Second>0</Second>"), std::string::npos);
    EXPECT_NE(set.body.find("<Year>2024</Year><Month>5</Month><Day>1</Day>"), std::string::npos);
    EXPECT_EQ(set.body.find("TimeZone"), std::string::npos);
}

TEST(COnvifSocket, WrongPasswordIsReportedInLastResult)
{
    OnvifResponder device(Device());
    COnvifSocket socket(RealSpeedClock());
    const OnvifTarget target = Target(device.Port(), "wrong");
    socket.SetSystemDateAndTime(&target);
    // A rejected password shows up as HTTP 400 in LastResult, while FailCount is kept for
    // transport failures.
    EXPECT_EQ(socket.LastResult(), kResultHttpStatusBit + 400u);
    EXPECT_EQ(socket.FailCount(), 0) << "the device answered";
}

// Devices send Faults with 400, 500 and also 200; whatever the status, the operation failed
// and its outcome says why.
TEST(COnvifSocket, AFaultIsAFailureWhateverItsHttpStatus)
{
    struct Case {
        const char* name;
        bool setTime;  // else GetNetworkProtocols
        const char* password;
        int faultStatus;
        OutcomeCode code;
        const char* detail;
        const char* subject;
    };
    // A faultStatus of 0 keeps the responder's own status, which the details show as 400 for an
    // authentication fault and 500 for an unsupported operation. subject names the operation only
    // for kNotSupported.
    const Case cases[] = {
        {"wrong password", false, "wrong", 0, OutcomeCode::kAuthenticationFailed, "HTTP 400, ter:NotAuthorized", ""},
        {"wrong password, fault with 200", false, "wrong", 200, OutcomeCode::kAuthenticationFailed,
         "HTTP 200, ter:NotAuthorized", ""},
        {"set-time, fault with 200", true, "wrong", 200, OutcomeCode::kAuthenticationFailed,
         "HTTP 200, ter:NotAuthorized", ""},
        {"unsupported operation", false, "pw", 0, OutcomeCode::kNotSupported, "HTTP 500, ter:ActionNotSupported",
         "GetNetworkProtocols"},
        {"unsupported operation, fault with 200", true, "pw", 200, OutcomeCode::kNotSupported,
         "HTTP 200, ter:ActionNotSupported", "SetSystemDateAndTime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnvifDeviceScript script = Device();
        script.faultStatus = c.faultStatus;
        // Both operations are listed as unsupported, so the right password ends in
        // ActionNotSupported whichever operation the case runs.
        script.unsupported = {"GetNetworkProtocols", "SetSystemDateAndTime"};
        OnvifResponder device(script);
        COnvifSocket socket(RealSpeedClock());
        const OnvifTarget target = Target(device.Port(), c.password);
        if (c.setTime)
            socket.SetSystemDateAndTime(&target);
        else
            EXPECT_FALSE(socket.GetNetworkProtocols(&target));
        EXPECT_EQ(socket.LastOutcome().code, c.code);
        EXPECT_EQ(socket.LastOutcome().detail, c.detail);
        EXPECT_EQ(socket.LastOutcome().subject, c.subject);
        // A fault never marks a port as reported.
        EXPECT_FALSE(socket.ReplyValues().httpReported);
    }
}

// HTTP authentication beside WS-Security: Digest or nothing, so a device (or anyone posing as
// one) that asks for Basic never sees the password; and a redirect is not followed, so the
// UsernameToken never travels to a host the reply names.
TEST(COnvifSocket, OffersHttpDigestOnlyAndFollowsNoRedirect)
{
    // Filled by server threads and read by the test thread, hence the mutex.
    struct Seen {
        std::mutex lock;
        std::vector<std::string> authorizations;
        bool everyBodyWhole = true;
    };
    // Stores each Authorization header, empty when absent, and clears everyBodyWhole as soon as
    // one body lacks the closing envelope tag.
    const auto record = [](Seen& seen, const httplib::Request& request) {
        std::lock_guard<std::mutex> guard(seen.lock);
        seen.authorizations.push_back(request.get_header_value("Authorization"));
        seen.everyBodyWhole = seen.everyBodyWhole && request.body.find("</s:Envelope>") != std::string::npos;
    };
    Seen redirectTarget;
    // The server a redirect points at; any request reaching it is recorded and fails the final
    // check.
    LocalHttpServer elsewhere([&](httplib::Server& server) {
        const auto handler = [&](const httplib::Request& request, httplib::Response&) {
            record(redirectTarget, request);
        };
        server.Post(".*", handler);
        server.Get(".*", handler);
    });
    struct Case {
        const char* name;
        std::function<void(const httplib::Request&, httplib::Response&)> answer;
        const char* authorizationSent;  // prefix of the Authorization header of the last request; "" for none
    };
    // A Basic challenge must get no credentials, a Digest challenge must get a Digest answer on
    // the next request, and a 302 must not be followed.
    const Case cases[] = {
        {"Basic only",
         [](const httplib::Request&, httplib::Response& response) {
             response.status = 401;
             response.set_header("WWW-Authenticate", "Basic realm=\"cam\"");
         },
         ""},
        {"Digest",
         [](const httplib::Request& request, httplib::Response& response) {
             if (request.has_header("Authorization"))
                 return response.set_content(ProtocolsReply(""), "application/soap+xml");
             response.status = 401;
             response.set_header("WWW-Authenticate", "Digest realm=\"cam\", nonce=\"4a5b\", qop=\"auth\"");
         },
         "Digest "},
        {"redirect",
         [&](const httplib::Request&, httplib::Response& response) {
             response.status = 302;
             response.set_header("Location",
                                 "http://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/onvif/device_service");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen device;
        LocalHttpServer server([&](httplib::Server& s) {
            s.Post("/onvif/device_service", [&](const httplib::Request& request, httplib::Response& response) {
                record(device, request);
                c.answer(request, response);
            });
        });
        COnvifSocket socket(RealSpeedClock());
        const OnvifTarget target = Target(server.Port());
        socket.GetNetworkProtocols(&target);
        // Held while reading, because the server thread writes device under the same lock.
        std::lock_guard<std::mutex> guard(device.lock);
        ASSERT_FALSE(device.authorizations.empty());
        // Every request before the last must not start with Basic either.
        for (size_t i = 0; i + 1 < device.authorizations.size(); ++i)
            EXPECT_EQ(device.authorizations[i].rfind("Basic", 0), std::string::npos) << i;
        EXPECT_EQ(device.authorizations.back().substr(0, std::strlen(c.authorizationSent)), c.authorizationSent);
        EXPECT_EQ(device.authorizations.back().rfind("Basic", 0), std::string::npos);
        EXPECT_TRUE(device.everyBodyWhole) << "devices without an HTTP login get the whole envelope at once";
    }
    std::lock_guard<std::mutex> guard(redirectTarget.lock);
    EXPECT_TRUE(redirectTarget.authorizations.empty()) << "the redirect was followed";
}

TEST(COnvifSocket, TransportFailuresAreCountedAndStopTheObject)
{
    uint16_t closedPort = 0;
    {
        RawServer server([](RawConnection&) {});
        closedPort = server.Port();
    }
    COnvifSocket socket(RealSpeedClock());
    const OnvifTarget target = Target(closedPort);
    // The closed port makes both the clock request and the operation fail at the transport level.
    // Afterwards the object turns further calls away without sending anything.
    EXPECT_FALSE(socket.GetNetworkProtocols(&target));
    EXPECT_EQ(socket.LastResult(), static_cast<uint32_t>(kResultTransportFailure));
    EXPECT_EQ(socket.FailCount(), 2) << "the clock request and the request itself";
    EXPECT_FALSE(socket.GetNetworkProtocols(&target));
    EXPECT_EQ(socket.FailCount(), 2) << "no further traffic";
}

TEST(COnvifSocket, TargetsAndTheirUrls)
{
    COnvifSocket socket(RealSpeedClock());
    OnvifTarget target = Target(8000);
    // A null target and a default-constructed one are both refused.
    EXPECT_FALSE(socket.SetTarget(nullptr));
    OnvifTarget empty;
    EXPECT_FALSE(socket.SetTarget(&empty));
    target.host = "::1";
    ASSERT_TRUE(socket.SetTarget(&target));
    // An IPv6 host is bracketed in the service URL.
    EXPECT_EQ(socket.ServiceUrl(), "http://[::1]:8000/onvif/device_service");
    target.host = "127.0.0.1";
    target.deviceKind = 9983;
    target.httpsPort = 8443;
    // With deviceKind 9983 and an HTTPS port set, the URL switches to https on that port.
    ASSERT_TRUE(socket.SetTarget(&target));
    EXPECT_EQ(socket.ServiceUrl(), "https://127.0.0.1:8443/onvif/device_service");
}

}  // namespace
