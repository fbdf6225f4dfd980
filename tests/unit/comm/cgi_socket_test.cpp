/*
 * Tests CCGISocket, which sends an HTTP/1.0 GET and collects the reply, against a RawServer that
 * can keep the connection open after sending. A request ends in one of three ways: when the body
 * the header announced has arrived, at kCgiRequestLimitMs, or at once when the reply grows past
 * five megabytes, in which case the reply is dropped. A failed connection gives an empty reply,
 * and destroying the socket while its worker is still reading must neither crash nor hang.
 * FastClock measures the elapsed times.
 */
#include <gtest/gtest.h>

#include <string>

#include "comm/cgi_socket.h"
#include "support/raw_server.h"
#include "support/test_clocks.h"

namespace {

TEST(CCGISocket, ReturnsAsSoonAsTheAnnouncedBodyHasArrived)
{
    const std::string full = ReplyWithLength("HTTP/1.0 200 OK", "ipaddr=192.168.1.20\r\n");
    RawServer server([&full](RawConnection& c) {
        c.Send(full);
        // The server keeps the connection open for 20 s, so only the announced length can end the
        // read early, and that is what the 5 s bound checks.
        c.HoldOpen(20000);
    });
    CCGISocket socket(FastClock());
    const int64_t start = FastClock().NowMs();
    EXPECT_EQ(socket.Request("127.0.0.1", server.Port(), "/cgi-bin/net.cgi?read"), 1);
    EXPECT_LT(FastClock().NowMs() - start, 5000);
    EXPECT_EQ(std::string(socket.Reply()), full);
    EXPECT_EQ(socket.ReplyLength(), static_cast<int32_t>(full.size()));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The exact bytes of the request: the request line, the fixed headers, and Connection: close.
    EXPECT_EQ(requests[0], "GET /cgi-bin/net.cgi?read HTTP/1.0\r\nUser-Agent: QUILL_BRAE Client\r\nHost: 127.0.0.1\r\n"
                           "Accept: */*\r\nConnection: close\r\n\r\n");
}

TEST(CCGISocket, ANeverEndingReplyEndsAtTheLimitWithWhatArrived)
{
    RawServer server([](RawConnection& c) {
        c.Send("HTTP/1.0 200 OK\r\n\r\nsome");
        c.HoldOpen(20000);
    });
    CCGISocket socket(FastClock());
    const int64_t start = FastClock().NowMs();
    socket.Request("127.0.0.1", server.Port(), "/");
    const int64_t elapsed = FastClock().NowMs() - start;
    // The request must last at least the limit but finish within 2 s after it, keeping the partial
    // reply.
    EXPECT_GE(elapsed, kCgiRequestLimitMs);
    EXPECT_LT(elapsed, kCgiRequestLimitMs + 2000);
    EXPECT_EQ(std::string(socket.Reply()), "HTTP/1.0 200 OK\r\n\r\nsome");
}

TEST(CCGISocket, AReplyPastFiveMegabytesIsDroppedWhole)
{
    RawServer server([](RawConnection& c) {
        c.Send("HTTP/1.0 200 OK\r\n\r\n");
        const std::string block(256 * 1024, 'm');
        // 24 blocks of 256 KiB make 6 MiB, past five megabytes; the loop stops early if a send
        // fails because the client has gone.
        for (int i = 0; i < 24 && c.Send(block); ++i) {
        }
        c.HoldOpen(20000);
    });
    CCGISocket socket(FastClock());
    const int64_t start = FastClock().NowMs();
    socket.Request("127.0.0.1", server.Port(), "/big");
    // The oversized reply is dropped as soon as the cap is passed, so the call ends before the
    // time limit and leaves an empty reply.
    EXPECT_LT(FastClock().NowMs() - start, kCgiRequestLimitMs) << "no reason to wait for the rest";
    EXPECT_EQ(socket.ReplyLength(), 0);
    EXPECT_STREQ(socket.Reply(), "");
}

TEST(CCGISocket, NobodyListeningGivesAnEmptyReply)
{
    uint16_t closedPort = 0;
    {
        RawServer server([](RawConnection&) {});
        closedPort = server.Port();
    }
    CCGISocket socket(FastClock());
    // Request still returns 1 when the connection fails; the failure shows only as a zero-length
    // reply.
    EXPECT_EQ(socket.Request("127.0.0.1", closedPort, "/"), 1);
    EXPECT_EQ(socket.ReplyLength(), 0);
}

TEST(CCGISocket, DestroyedWhileItsWorkerStillReads)
{
    RawServer server([](RawConnection& c) {
        c.Send("HTTP/1.0 200 OK\r\n\r\n");
        // Up to 200 small sends with 5 ms pauses keep data flowing for about a second, so the
        // worker is mid-read when the socket is destroyed.
        for (int i = 0; i < 200 && c.Send("more"); ++i)
            c.Pause(5);
    });
    for (int round = 0; round < 3; ++round) {
        auto socket = std::make_unique<CCGISocket>(FastClock());
        socket->Open("127.0.0.1", server.Port());
        socket.reset();
    }
    SUCCEED();
}

}  // namespace
