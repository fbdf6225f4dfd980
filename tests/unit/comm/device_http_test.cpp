/*
 * Exercises the device HTTP interface made by MakeSystemDeviceHttp over its socket and libcurl
 * transports. Tests send DeviceRequest values and check the DeviceReply: outcome code, status,
 * kept text and received byte count. Local raw and httplib servers script good replies, silence,
 * closed connections, refusals, uploads and slow trickles. Most tests run on FastClock, where a 10
 * s time-out is half a second of real time. Stop tokens and a faster ScaledClock cover
 * cancellation and trickling replies.
 */
#include "comm/device_http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "comm/curl_session.h"
#include "support/local_http_server.h"
#include "support/raw_server.h"
#include "support/test_clocks.h"

namespace {

constexpr uint32_t kTimeoutMs = 10000;  // 0.5 s of real time on the fast clock

// Fills in only host, port and time-out; transport and every other field keep the DeviceRequest
// defaults.
DeviceRequest SocketRequest(uint16_t port)
{
    DeviceRequest request;
    request.host = "127.0.0.1";
    request.port = port;
    request.timeoutMs = kTimeoutMs;
    return request;
}

// The server is destroyed on return, so the port it had is left with nothing listening when a test
// connects to it.
uint16_t ClosedPort()
{
    RawServer server([](RawConnection&) {});
    return server.Port();
}

// The socket GET keeps the first replyLimit bytes, as HttpGetText did, and tells how much came.
TEST(DeviceHttp, SocketGetKeepsWhatFitsAndTheWholeLength)
{
    RawServer server([](RawConnection& c) { c.Send("HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'b')); });
    auto http = MakeSystemDeviceHttp(FastClock());
    DeviceRequest request = SocketRequest(server.Port());
    request.replyLimit = 99;
    const DeviceReply reply = http->Get(request);
    EXPECT_TRUE(reply.outcome.ok()) << reply.outcome.detail;
    // received counts every byte of the reply, 19 of head plus 5000 of body, making 5019, while
    // text keeps only the first 99.
    EXPECT_EQ(reply.received, 5019u);
    EXPECT_EQ(reply.text, ("HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'b')).substr(0, 99));
    EXPECT_EQ(reply.status, 200);
}

// Each way a socket request can fail arrives with its own reason.
TEST(DeviceHttp, SocketFailuresCarryTheirReason)
{
    auto http = MakeSystemDeviceHttp(FastClock());
    // silent holds the connection for 5 s of real time, far past the 0.5 s real time-out. closing
    // accepts and ends at once without sending anything.
    RawServer silent([](RawConnection& c) { c.HoldOpen(5000); });
    RawServer closing([](RawConnection&) {});
    struct Case {
        const char* name;
        DeviceRequest request;
        OutcomeCode expected;
    };
    DeviceRequest unresolved = SocketRequest(80);
    // The .invalid top-level name is reserved and never resolves, so the lookup fails before any
    // connect.
    unresolved.host = "no-such-host.invalid";
    const Case cases[] = {
        {"refused", SocketRequest(ClosedPort()), OutcomeCode::kConnectFailed},
        {"silent", SocketRequest(silent.Port()), OutcomeCode::kTimedOut},
        {"closing", SocketRequest(closing.Port()), OutcomeCode::kNoReply},
        {"unresolved", unresolved, OutcomeCode::kNotResolved},
    };
    for (const Case& c : cases) {
        const DeviceReply reply = http->Get(c.request);
        EXPECT_EQ(reply.outcome.code, c.expected) << c.name << ": " << reply.outcome.detail;
        // No failure leaves partial text behind.
        EXPECT_TRUE(reply.text.empty()) << c.name;
    }
}

TEST(DeviceHttp, AStopEndsASocketRequestAsCancelled)
{
    RawServer silent([](RawConnection& c) { c.HoldOpen(20000); });
    // Real speed, so the 60 s time-out cannot end the request within the 2 s bound; only the stop
    // at 200 ms can.
    auto http = MakeSystemDeviceHttp(RealSpeedClock());
    DeviceRequest request = SocketRequest(silent.Port());
    request.timeoutMs = 60000;
    std::stop_source stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    const int64_t realMs =
        RealMs([&] { EXPECT_EQ(http->Get(request, stop.get_token()).outcome.code, OutcomeCode::kCancelled); });
    stopper.join();
    EXPECT_LT(realMs, 2000);
}

TEST(DeviceHttp, CurlGetGivesTheStatusAndAFailureStatusStillCountsAsAReply)
{
    LocalHttpServer server([](httplib::Server& s) {
        s.Get("/missing", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    });
    auto http = MakeSystemDeviceHttp(FastClock());
    DeviceRequest request = SocketRequest(static_cast<uint16_t>(server.Port()));
    request.transport = DeviceTransport::kCurl;
    request.target = "/missing";
    const DeviceReply reply = http->Get(request);
    // On the libcurl transport a 404 is still a reply: the outcome is ok, and reply.status holds
    // the status for the caller to judge.
    EXPECT_TRUE(reply.outcome.ok()) << reply.outcome.detail;
    EXPECT_EQ(reply.status, 404);
    EXPECT_NE(reply.text.find("404"), std::string::npos);  // the head is part of the text

    // Only the port changes, which shows a refused connect also gives kConnectFailed on this
    // transport.
    request.port = ClosedPort();
    EXPECT_EQ(http->Get(request).outcome.code, OutcomeCode::kConnectFailed);
}

TEST(DeviceHttp, UploadReportsProgressUpToTheWholeSizeAndAStopCancelsIt)
{
    const std::string path = testing::TempDir() + "tavrin_front_upload.bin";
    {
        std::ofstream file(path, std::ios::binary);
        file << std::string(200000, 'f');
    }
    LocalHttpServer server([](httplib::Server& s) {
        s.Post("/upgrade", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("Update OK", "text/plain");
        });
    });
    auto http = MakeSystemDeviceHttp(FastClock());
    DeviceRequest request = SocketRequest(static_cast<uint16_t>(server.Port()));
    // Like UploadFile, Upload takes the path inside the host text.
    request.host = "127.0.0.1/upgrade";
    request.transport = DeviceTransport::kCurl;
    uint64_t lastSent = 0;
    uint64_t total = 0;
    const DeviceReply reply = http->Upload(request, path, "file", [&](uint64_t sent, uint64_t all) {
        lastSent = sent;
        total = all;
    });
    EXPECT_TRUE(reply.outcome.ok()) << reply.outcome.detail;
    EXPECT_NE(reply.text.find("Update OK"), std::string::npos);
    EXPECT_GT(total, 200000u);  // the file and the form around it
    // In the last progress report, sent equals total, so the callback sees the upload finish.
    EXPECT_EQ(lastSent, total);

    std::stop_source stop;
    // The callback requests a stop on its first report, so the upload ends as kCancelled after
    // progress has begun.
    const DeviceReply cancelled = http->Upload(
        request, path, "file", [&stop](uint64_t, uint64_t) { stop.request_stop(); }, stop.get_token());
    EXPECT_EQ(cancelled.outcome.code, OutcomeCode::kCancelled);

    // A missing file gives kFileUnreadable, here with no progress callback.
    EXPECT_EQ(http->Upload(request, path + ".missing", "file", {}).outcome.code, OutcomeCode::kFileUnreadable);
    std::remove(path.c_str());
}

// A device that sends its answer one byte every 5 s restarts the stall timer with every
// byte; the request still ends early, on every transport: libcurl's transfers once a window
// of the reply has moved too few bytes.
TEST(DeviceHttp, ATricklingDeviceIsCutShort)
{
    // ScaledClock(80) runs eighty times real time. It is static, so it outlasts every request the
    // test makes.
    static ScaledClock clock(80);
    // 5000 / 80 is 62 ms of real time per byte, with the fraction dropped, which is about 5 s on
    // the clock.
    constexpr int kByteEveryRealMs = 5000 / 80;
    RawServer trickler([](RawConnection& c) {
        c.Send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n");
        // 160 bytes at 62 ms each lasts about 10 s of real time, longer than any case waits.
        for (int i = 0; i < 160 && c.Send("x"); ++i)
            c.Pause(kByteEveryRealMs);
    });
    struct Case {
        const char* name;
        DeviceTransport transport;
        bool post;
        int64_t limitMs;  // on the test clock
        OutcomeCode expected;
    };
    const Case cases[] = {
        // The socket client hands over what came within its time-out, as callers that judge
        // replies by their phrases expect.
        {"socket GET", DeviceTransport::kSocket, false, 8000, OutcomeCode::kOk},
        {"libcurl GET", DeviceTransport::kCurl, false, kSlowReplyWindowMs, OutcomeCode::kTimedOut},
        {"libcurl POST", DeviceTransport::kCurl, true, kSlowReplyWindowMs, OutcomeCode::kTimedOut},
    };
    auto http = MakeSystemDeviceHttp(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRequest request = SocketRequest(trickler.Port());
        request.transport = c.transport;
        // 8000 on this clock is 100 ms of real time. The socket GET returns at that time-out with
        // what came so far as kOk, while libcurl ends at the slow-reply window with kTimedOut.
        request.timeoutMs = 8000;
        const std::string url = "http://127.0.0.1:" + std::to_string(trickler.Port()) + "/";
        DeviceReply reply;
        const int64_t start = clock.NowMs();
        const int64_t realMs = RealMs([&] {
            reply = c.post ? http->Post(request, url, "Content-Type: text/xml", "", "<a/>") : http->Get(request);
        });
        const int64_t elapsed = clock.NowMs() - start;
        EXPECT_EQ(reply.outcome.code, c.expected) << reply.outcome.detail;
        // Each case must run for at least its limit on the clock and end within 10 s after it;
        // that slack covers libcurl's periodic checks.
        EXPECT_GE(elapsed, c.limitMs);
        EXPECT_LT(elapsed, c.limitMs + 10000) << "each byte lets libcurl look in";
        EXPECT_LT(realMs, 5000) << "the trickle goes on for 10 s";
    }
}

}  // namespace
