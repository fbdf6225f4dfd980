/*
 * Drives HttpGet, RunHttpRequest and SendRawRequest against RawServer, a local listener that plays
 * a per-connection script of sends, pauses and held-open sockets, and records each request it
 * receives. Each test shapes a reply, from a body split by a pause to silence or a flood. It then
 * checks the text left in the reply buffer, the length returned, the request the server saw and
 * how long the call took. Real-time bounds use RealSpeedClock measured with RealMs. The hostile
 * cases read FastClock, the same clock the call ran on, so a 10 s limit costs only a fraction of a
 * second of real waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "comm/http_get.h"
#include "comm/raw_request.h"
#include "comm/reply_text.h"
#include "support/raw_server.h"
#include "support/test_clocks.h"

namespace {

constexpr uint32_t kTimeoutMs = 10000;  // 0.5 s of real time on the fast clock

// Starts every reply buffer at 4096 bytes; the 512 KiB default ceiling is far above any normal
// reply here, and the overflow test passes 8192 so about 20 KB of data is enough to hit the
// ceiling.
GrowBuffer ReplyBuffer(int32_t maximum = 512 * 1024)
{
    GrowBuffer reply;
    reply.Init(4096, maximum);
    return reply;
}

// The pause splits the body and the 5 s hold keeps the socket open, so finishing under 2 s against
// a 30 s timeout can only come from stopping once the 10 bytes that Content-Length announces have
// arrived.
TEST(HttpGet, ReturnsOnceTheAnnouncedBodyHasArrivedWithoutWaitingForTheClose)
{
    RawServer server([](RawConnection& c) {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345");
        c.Pause(100);
        c.Send("67890");
        c.HoldOpen(5000);
    });
    GrowBuffer reply = ReplyBuffer();
    int32_t length = 0;
    const int64_t realMs = RealMs(
        [&] { length = HttpGet("", "", "127.0.0.1", server.Port(), "/cgi-bin/x", reply, 30000, RealSpeedClock()); });
    EXPECT_EQ(std::string(reply.Text()), "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n1234567890");
    // For a plain reply the returned length equals the buffered text's length; the XML test shows
    // the two differ once decoding shortens the text.
    EXPECT_EQ(length, reply.Length());
    EXPECT_LT(realMs, 2000);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The request line says HTTP/1.0 whatever version the server answers with.
    EXPECT_NE(requests[0].find("GET /cgi-bin/x HTTP/1.0\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("If-Modified-Since: 0\r\n"), std::string::npos);
    // An empty user and password add no Authorization header at all.
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
}

// Error statuses are finished by their header alone: the 401 and 404 announce 400 body bytes that
// never come, the 503 carries no length, and the last reply ends its header with bare LF LF. The
// server holds each socket open, so returning under 2 s shows there is no wait for a body or a
// close.
TEST(HttpGet, HeaderBlockAloneCompletesErrorReplies)
{
    struct Case {
        const char* name;
        const char* reply;
    };
    const Case cases[] = {
        {"401 announcing a body", "HTTP/1.0 401 Unauthorized\r\nContent-Length: 400\r\n\r\n"},
        {"404 announcing a body", "HTTP/1.0 404 Not Found\r\nContent-Length: 400\r\n\r\n"},
        {"503 without length", "HTTP/1.0 503 Service Unavailable\r\n\r\n"},
        {"LF LF", "HTTP/1.0 404 Not Found\nServer: x\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script captures the case by reference; the server is destroyed at the end of each
        // iteration, so that reference never outlives its case.
        RawServer server([&c](RawConnection& connection) {
            connection.Send(c.reply);
            connection.HoldOpen(5000);
        });
        GrowBuffer reply = ReplyBuffer();
        const int64_t realMs =
            RealMs([&] { HttpGet("admin", "pw", "127.0.0.1", server.Port(), "/", reply, 30000, RealSpeedClock()); });
        EXPECT_EQ(std::string(reply.Text()), c.reply);
        EXPECT_LT(realMs, 2000);
    }
}

TEST(HttpGet, SendsBasicCredentialsAndBracketsAnIpv6Host)
{
    RawServer server([](RawConnection& c) { c.Send("HTTP/1.0 200 OK\r\n\r\nfine"); }, "::1");
    GrowBuffer reply = ReplyBuffer();
    // 23 is the whole reply: the 17-byte status line, the 2-byte blank line and the 4-byte body.
    // This call also has a user with an empty password, which still sends Basic credentials.
    EXPECT_EQ(HttpGet("admin", "", "::1", server.Port(), "/", reply, kTimeoutMs, FastClock()), 23);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // An IPv6 literal goes into the Host header in brackets, since its colons would otherwise read
    // as a port separator.
    EXPECT_NE(requests[0].find("Host: [::1]\r\n"), std::string::npos);
    EXPECT_NE(requests[0].find("Authorization: Basic YWRtaW46\r\n"), std::string::npos);
}

TEST(HttpGet, DecodesCharacterReferencesOfXmlReplies)
{
    RawServer server(
        [](RawConnection& c) { c.Send("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<a>x &amp; y &#x41;</a>"); });
    GrowBuffer reply = ReplyBuffer();
    // Content-Type text/xml makes HttpGet decode character references in the buffer after
    // receiving.
    const int32_t length = HttpGet("", "", "127.0.0.1", server.Port(), "/", reply, kTimeoutMs, FastClock());
    EXPECT_EQ(std::string(reply.Text()), "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<a>x & y A</a>");
    // Worked numbers: "&amp;" (5 bytes) becomes "&" and "&#x41;" (6 bytes) becomes "A", removing 4
    // and 5 bytes, so the returned length of what was received is 9 above the decoded text's
    // length.
    EXPECT_EQ(length, reply.Length() + 9) << "the length returned is the one received";
}

TEST(HttpGet, FailsWithoutAServerOrHost)
{
    // The server lives only in the inner scope, which leaves a port number that nobody listens on
    // any more.
    uint16_t closedPort = 0;
    {
        RawServer server([](RawConnection&) {});
        closedPort = server.Port();
    }
    GrowBuffer reply = ReplyBuffer();
    EXPECT_EQ(HttpGet("", "", "127.0.0.1", closedPort, "/", reply, kTimeoutMs, FastClock()), 0);
    EXPECT_EQ(HttpGet("", "", "", 80, "/", reply, kTimeoutMs, FastClock()), 0);
}

TEST(HttpGet, OverflowingTheReplyBufferGivesZeroButKeepsTheText)
{
    RawServer server([](RawConnection& c) {
        c.Send("HTTP/1.0 200 OK\r\n\r\n");
        // Send returns false once the peer is gone, which ends the loop early instead of writing
        // into a closed socket.
        for (int i = 0; i < 20 && c.Send(std::string(1000, 'x')); ++i)
            c.Pause(5);
        c.HoldOpen(5000);
    });
    GrowBuffer reply = ReplyBuffer(8192);
    // Running past the 8192-byte maximum makes the result 0, while the bytes already received stay
    // in the buffer. They stay below the maximum because an append that would reach it is refused.
    EXPECT_EQ(HttpGet("", "", "127.0.0.1", server.Port(), "/", reply, kTimeoutMs, FastClock()), 0);
    EXPECT_GT(reply.Length(), 0);
    EXPECT_LT(reply.Length(), 8192);
}

TEST(HttpGet, ARequestedStopAbandonsTheRequest)
{
    RawServer server([](RawConnection& c) {
        c.Send("HTTP/1.0 200 OK\r\n\r\npartial");
        c.HoldOpen(10000);
    });
    std::stop_source stop;
    GrowBuffer reply = ReplyBuffer();
    HttpRequestSpec job{};
    std::snprintf(job.host, sizeof job.host, "127.0.0.1");
    job.port = server.Port();
    // Filling HttpRequestSpec by hand reaches RunHttpRequest directly, which is how a stop token
    // gets passed in.
    job.flags = kRequestPumpMessages | kRequestMethodGet;
    // With a 60 s timeout and a 10 s hold, only the stop requested after 300 ms can end the call
    // inside the 1.5 s bound.
    job.timeoutMs = 60000;
    job.stop = stop.get_token();
    job.path = "/";
    job.pathLength = 1;
    job.reply = &reply;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const int64_t realMs = RealMs([&] { RunHttpRequest(job, RealSpeedClock()); });
    // Joined before the checks, so the stopper thread is done with stop before anything is
    // asserted.
    stopper.join();
    EXPECT_LT(realMs, 1500);
    // The partial body received before the stop is kept in the buffer.
    EXPECT_EQ(std::string(reply.Text()), "HTTP/1.0 200 OK\r\n\r\npartial");
}

TEST(SendRawRequest, ReturnsTheWholeLengthAndDeliversWhatFits)
{
    // The head measured around a 19900-byte body is reused for a body of 20000 minus headLength
    // bytes, a length with the same number of digits. The full reply therefore comes out at
    // exactly 20000 bytes, as the assertion confirms.
    const size_t headLength = ReplyWithLength("HTTP/1.0 200 OK", std::string(19900, 'r')).size() - 19900;
    const std::string full = ReplyWithLength("HTTP/1.0 200 OK", std::string(20000 - headLength, 'r'));
    ASSERT_EQ(full.size(), 20000u);
    RawServer server([&full](RawConnection& c) {
        c.Send(full);
        c.HoldOpen(5000);
    });
    // Pre-filling with 'x' makes a missing terminator show up as extra characters in the
    // comparison below.
    std::vector<char> out(kRawReplySize, 'x');
    const char* request = "PUT /cgi-bin/set HTTP/1.0\r\nContent-Length: 0\r\n\r\n";
    // SendRawRequest returns the length of the whole reply, 20000, not the length of the part it
    // kept.
    EXPECT_EQ(SendRawRequest("127.0.0.1", server.Port(), request, 0, out.data(), FastClock()), 20000);
    // out keeps only the first 16383 bytes, followed by a NUL.
    EXPECT_EQ(std::string(out.data()), full.substr(0, 16383));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The raw request goes out byte for byte, with nothing added.
    EXPECT_EQ(requests[0], request);
}

// Replies that misbehave on purpose; every call returns within its limit and a small grace,
// measured on the clock the call used.
TEST(HostileReplies, EveryCallReturnsWithinItsLimit)
{
    struct Case {
        const char* name;
        RawServer::Script script;
    };
    // Five scripts: silence for 20 s; one byte every 10 ms for up to 20 s; a short body under a
    // 100000-byte Content-Length; 200 header lines of about 1 KB that never reach a blank line;
    // and up to 200 blocks of 64 KiB, about 12.8 MB, far past the 512 KiB reply buffer.
    const Case cases[] = {
        {"silent, never closing", [](RawConnection& c) { c.HoldOpen(20000); }},
        {"endless trickle",
         [](RawConnection& c) {
             c.Send("HTTP/1.0 200 OK\r\n\r\n");
             for (int i = 0; i < 2000; ++i) {
                 if (!c.Send("."))
                     return;
                 c.Pause(10);
             }
         }},
        {"length never reached",
         [](RawConnection& c) {
             c.Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\nshort");
             c.HoldOpen(20000);
         }},
        {"header never ends",
         [](RawConnection& c) {
             for (int i = 0; i < 200; ++i) {
                 if (!c.Send("X-Header: " + std::string(1000, 'h') + "\r\n"))
                     return;
                 c.Pause(10);
             }
             c.HoldOpen(20000);
         }},
        {"oversized flood",
         [](RawConnection& c) {
             c.Send("HTTP/1.0 200 OK\r\n\r\n");
             const std::string block(64 * 1024, 'z');
             for (int i = 0; i < 200 && c.Send(block); ++i) {
             }
         }},
    };
    constexpr int64_t kGraceMs = 1500;  // on the fast clock: 75 ms of real time
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case runs twice on fresh servers. HttpGet is bounded by its own timeout and
            // SendRawRequest by its fixed connect and reply limits, each plus the grace.
            RawServer server(c.script);
            GrowBuffer reply = ReplyBuffer();
            const int64_t start = FastClock().NowMs();
            HttpGet("", "", "127.0.0.1", server.Port(), "/", reply, kTimeoutMs, FastClock());
            EXPECT_LT(FastClock().NowMs() - start, kTimeoutMs + kGraceMs) << "HttpGet";
        }
        {
            RawServer server(c.script);
            std::vector<char> out(kRawReplySize);
            const int64_t start = FastClock().NowMs();
            // The result is ignored; only the elapsed time matters here.
            SendRawRequest("127.0.0.1", server.Port(), "GET / HTTP/1.0\r\n\r\n", 0, out.data(), FastClock());
            EXPECT_LT(FastClock().NowMs() - start, kRawConnectLimitMs + kRawReplyLimitMs + kGraceMs)
                << "SendRawRequest";
        }
    }
}

}  // namespace
