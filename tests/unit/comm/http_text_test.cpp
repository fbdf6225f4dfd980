/*
 * Checks the text helpers beneath the HTTP client using literal inputs and no network. They cover
 * GrowBuffer's sizing and appends, case-insensitive search, status detection from reply text, the
 * rule for when a reply head is complete, URL splitting, private-address classification and GET
 * request building. Most tests are tables whose cases carry their own expected values and run
 * under SCOPED_TRACE, so a failure names its case. BuildGetRequest writes into a GrowBuffer, so
 * its results also depend on the buffer behaviour checked first.
 */
#include <gtest/gtest.h>

#include <string>

#include "comm/get_request.h"
#include "comm/grow_buffer.h"
#include "comm/reply_head.h"
#include "comm/reply_text.h"
#include "comm/url_parts.h"

namespace {

TEST(GrowBuffer, InitFallsBackToDefaultsForBadSizes)
{
    struct Case {
        int32_t initial, maximum, capacity, expectedMaximum;
    };
    const Case cases[] = {
        {4096, 512 * 1024, 4096, 512 * 1024},
        {100, 512, 1024, 512},  // the capacity never starts below one step
        {1, 512, 1024, kGrowBufferDefaultMaximum},
        {4096, 100, 1024, kGrowBufferDefaultMaximum},
        {4096, 0x40000000, 1024, kGrowBufferDefaultMaximum},
    };
    // Case by case: an initial size of 100 is raised to the 1024-byte step while its maximum of
    // 512 stands. An initial size of 1, a maximum of 100 and a maximum of 0x40000000 each reset
    // the maximum to kGrowBufferDefaultMaximum and leave a 1024-byte capacity.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.initial) + "/" + std::to_string(c.maximum));
        GrowBuffer buffer;
        buffer.Init(c.initial, c.maximum);
        EXPECT_EQ(buffer.Capacity(), c.capacity);
        EXPECT_EQ(buffer.Maximum(), c.expectedMaximum);
        EXPECT_EQ(buffer.Length(), 0);
        // A fresh buffer reads as an empty NUL-terminated string rather than a null pointer.
        EXPECT_STREQ(buffer.Text(), "");
    }
}

TEST(GrowBuffer, GrowsInStepsAndRefusesToReachItsMaximum)
{
    GrowBuffer buffer;
    buffer.Init(1024, 4000);
    const std::string chunk(1500, 'a');
    // Worked growth in 1024-byte steps: 1500 bytes plus a terminator need 1501, so the capacity
    // rounds up to 2048; after the second append, 3000 plus one rounds up to 3072.
    ASSERT_TRUE(buffer.Append(chunk.data(), 1500));
    EXPECT_EQ(buffer.Capacity(), 2048);
    ASSERT_TRUE(buffer.Append(chunk.data(), 1500));
    EXPECT_EQ(buffer.Capacity(), 3072);
    // 3000 plus 1000 equals the 4000-byte maximum, and an append whose result would reach the
    // maximum is refused whole.
    EXPECT_FALSE(buffer.Append(chunk.data(), 1000)) << "4000 bytes would reach the maximum";
    EXPECT_EQ(buffer.Length(), 3000) << "a refused append copies nothing";
    // After a refusal, smaller appends still work: 3003 bytes fit below both the maximum and the
    // current 3072 capacity.
    ASSERT_TRUE(buffer.Append("xyz", 3));
    // The last two 'a' bytes are followed directly by the new ones, so appends land right after
    // the existing content.
    EXPECT_EQ(std::string(buffer.Text() + 2998), "aaxyz");
    // AssignText replaces the contents, while AppendText adds to them.
    ASSERT_TRUE(buffer.AssignText("short"));
    EXPECT_STREQ(buffer.Text(), "short");
    ASSERT_TRUE(buffer.AppendText(" text"));
    EXPECT_STREQ(buffer.Text(), "short text");
}

// Replies are read as NUL-terminated texts (character references, phrase searches), so a reply
// that fills the buffer exactly must still leave room for the terminator.
TEST(GrowBuffer, AnAppendThatFillsTheCapacityStillEndsInANul)
{
    // 4096 is a whole number of steps and 1500 is not, so the capacity Init picks is read back
    // instead of assumed.
    for (const int32_t initial : {4096, 1500}) {
        SCOPED_TRACE(initial);
        GrowBuffer buffer;
        buffer.Init(initial, 512 * 1024);
        // The reply is exactly as long as the capacity, which leaves no byte for the terminator
        // unless the append grows the buffer.
        const std::string reply(static_cast<size_t>(buffer.Capacity()), 'r');
        ASSERT_TRUE(buffer.Append(reply.data(), static_cast<int32_t>(reply.size())));
        ASSERT_GT(buffer.Capacity(), buffer.Length());
        EXPECT_EQ(buffer.Text()[buffer.Length()], '\0');
    }
}

TEST(FindNoCase, Table)
{
    struct Case {
        const char* text;
        const char* word;
        int expected;  // -1: none
    };
    // The "aaab" case needs the search to restart after a partial match. An empty word finds
    // nothing rather than matching at the start, and a byte above 0x7F is matched as itself.
    const Case cases[] = {
        {"HTTP/1.0 200 ok", "200 OK", 9},
        {"abc", "ABC", 0},
        {"abc", "abcd", -1},
        {"", "a", -1},
        {"abc", "", -1},
        {"aaab", "aab", 1},
        {"x\xC4y", "\xC4", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.word);
        const char* found = FindNoCase(c.text, c.word);
        EXPECT_EQ(found == nullptr ? -1 : static_cast<int>(found - c.text), c.expected);
    }
    // A null text or a null word gives nullptr instead of being searched.
    EXPECT_EQ(FindNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(FindNoCase("a", nullptr), nullptr);
}

TEST(StatusFromReplyText, PhrasesAndTheirAbsence)
{
    struct Case {
        const char* text;
        int status;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200},
        {"HTTP/1.1 200\r\n", 0},
        {"http/1.0 404 not found", 404},
        {"HTTP/1.0 503 Service Unavailable", 503},
        {"HTTP/1.0 503 Forbidden", 503},
        {"HTTP/1.0 401 Unauthorized\r\nX: 200 OK", 200},  // phrases are tried in a fixed order
        {"HTTP/1.0 500 Internal Server Error", 0},
        {"", 0},
    };
    // The result follows phrases found in the text rather than the number after the version. A
    // bare 200 gives 0, lowercase phrases match, a 401 reply that later contains "200 OK" reports
    // 200, and a 500 reply gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StatusFromReplyText(c.text), c.status);
    }
}

TEST(ParseReplyHead, CompletionRule)
{
    struct Case {
        const char* name;
        std::string text;
        bool complete;
        int status;
    };
    const std::string ok10 = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
    const std::string multipartHead =
        "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n";
    // complete tells the reader to stop receiving; status stays 0 until a phrase is recognised.
    const Case cases[] = {
        {"header still arriving", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", false, 0},
        {"9 of 10 body bytes", ok10 + "123456789", false, 200},
        {"10 of 10 body bytes", ok10 + "1234567890", true, 200},
        {"200 without length", "HTTP/1.0 200 OK\r\n\r\nbody", false, 200},
        {"401 with announced body", "HTTP/1.0 401 Unauthorized\r\nContent-Length: 500\r\n\r\n", true, 401},
        {"404 with announced body", "HTTP/1.0 404 Not Found\r\nContent-Length: 500\r\n\r\n", true, 404},
        {"503 without length", "HTTP/1.0 503 Service Unavailable\r\n\r\n", true, 503},
        {"503 with length not yet there", "HTTP/1.0 503 Service Unavailable\r\nContent-Length: 5\r\n\r\n", false, 503},
        {"206 without length", "HTTP/1.0 206 Partial Content\r\n\r\n", true, 206},
        {"LF LF ends the header", "HTTP/1.0 404 Not Found\n\n", true, 404},
        {"LF LF with length", "HTTP/1.0 200 OK\nContent-Length: 2\n\nab", true, 200},
        {"no status phrase but length", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nab", true, 0},
        {"length is only read from the header", "HTTP/1.0 200 OK\r\n\r\nContent-Length: 0\r\n\r\n", false, 200},
        {"multipart first part complete",
         multipartHead + "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 3\r\n\r\nabc", true, 200},
        {"multipart first part short",
         multipartHead + "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 3\r\n\r\nab", false, 200},
        {"huge length never completes", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nab", false,
         200},
    };
    // The cases trace one rule. Nothing is complete before the header ends at CRLF CRLF or LF LF.
    // A 401, 404, 206, or a 503 without a length completes at the header. Any reply with a
    // Content-Length in its header, or in the first multipart part's header, completes once that
    // many body bytes follow. A 200 without a length never completes, nor does one whose length is
    // too large to hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length is passed separately, so the parser reads only c.text.size() bytes.
        const ReplyHead head = ParseReplyHead(c.text.c_str(), c.text.size());
        EXPECT_EQ(head.complete, c.complete);
        EXPECT_EQ(head.status, c.status);
    }
}

TEST(ParseUrl, Table)
{
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
        const char* query;
        const char* fragment;
        const char* user;
        const char* password;
        const char* rest;
        int ipv6;
    };
    // rest is everything from the path on: path, query and fragment. The scheme keeps its colon,
    // and brackets are stripped from an IPv6 host, which is flagged in ipv6. An absent port reads
    // 0, and a user without a password leaves both credential fields empty.
    const Case cases[] = {
        {"http://host:8080/login.asp", "http:", "host", 8080, "/login.asp", "", "", "", "", "/login.asp", 0},
        {"https://admin:pw@10.0.0.5/a/b?x=1&y=2#top", "https:", "10.0.0.5", 0, "/a/b", "?x=1&y=2", "#top", "admin",
         "pw", "/a/b?x=1&y=2#top", 0},
        {"rtsp://[fe80::1]:554/stream", "rtsp:", "fe80::1", 554, "/stream", "", "", "", "", "/stream", 1},
        {"http://[::1]/", "http:", "::1", 0, "/", "", "", "", "", "/", 1},
        {"192.168.1.9:81/x", "", "192.168.1.9", 81, "/x", "", "", "", "", "/x", 0},
        {"host", "", "host", 0, "", "", "", "", "", "", 0},
        {"http://user@host/", "http:", "host", 0, "/", "", "", "", "", "/", 0},
        // an "@" after the host is part of the path, not credentials
        {"http://10.1.1.1/next?to=a@evil.example", "http:", "10.1.1.1", 0, "/next", "?to=a@evil.example", "", "", "",
         "/next?to=a@evil.example", 0},
        {"file:///etc/x", "file:", "", 0, "/etc/x", "", "", "", "", "/etc/x", 0},
        {"", "", "", 0, "", "", "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UrlParts parts;
        // parts is not initialised first, so these checks rely on ParseUrl writing every field,
        // even for an empty URL.
        ParseUrl(c.text, &parts);
        EXPECT_STREQ(parts.scheme, c.scheme);
        EXPECT_STREQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_STREQ(parts.path, c.path);
        EXPECT_STREQ(parts.query, c.query);
        EXPECT_STREQ(parts.fragment, c.fragment);
        EXPECT_STREQ(parts.user, c.user);
        EXPECT_STREQ(parts.password, c.password);
        EXPECT_STREQ(parts.rest, c.rest);
        EXPECT_EQ(parts.ipv6, c.ipv6);
    }
}

TEST(ParseUrl, CutsLongFields)
{
    const std::string url =
        "http://" + std::string(400, 'h') + "/" + std::string(400, 'p') + "#" + std::string(100, 'f');
    UrlParts parts;
    ParseUrl(url.c_str(), &parts);
    // The host field holds at most 255 characters, and the 401-character path is cut to 255. The
    // fragment keeps kMaxUrlFragmentChars characters, counting its '#'.
    EXPECT_EQ(std::string(parts.host), std::string(255, 'h'));
    EXPECT_EQ(std::string(parts.path).size(), 255u);
    EXPECT_EQ(std::string(parts.fragment), "#" + std::string(kMaxUrlFragmentChars - 1, 'f'));
}

TEST(IsPrivateAddress, Table)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"192.168.0.1", true},  {"10.1.2.3", true},    {"172.16.0.1", true}, {"172.31.255.255", true},
        {"172.32.0.1", false},  {"172.15.0.1", false}, {"127.0.0.1", true},  {"127.0.0.2", false},
        {"169.254.3.4", true},  {"224.0.0.1", true},   {"8.8.8.8", false},   {"", false},
        {"fe80::1", true},      {"fc00::5", true},     {"fec0::1", true},    {"fd00::1", false},
        {"2001:db8::1", false}, {"::1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsPrivateAddress(c.text), c.expected);
    }
}

TEST(BuildGetRequest, Lines)
{
    struct Case {
        const char* name;
        const char* user;
        const char* password;
        const char* host;
        const char* path;
        bool ifModifiedSince;
        const char* expected;
    };
    // Header order is fixed: request line, User-Agent, Host, Accept, optional If-Modified-Since,
    // optional Authorization, Connection: close, then the blank line. The second case adds a
    // leading slash and percent-escapes space, CR and LF in lowercase hex, so they cannot break
    // the request line. The last case brackets a host name without a dot like an IPv6 literal.
    const Case cases[] = {
        {"plain", "", "", "192.168.1.2", "/cgi-bin/a?b=1", false,
         "GET /cgi-bin/a?b=1 HTTP/1.0\r\nUser-Agent: QUILL_BRAE Client\r\nHost: 192.168.1.2\r\nAccept: */*\r\n"
         "Connection: close\r\n\r\n"},
        {"slash added, spaces escaped", "", "", "10.0.0.1", "x y\r\n", true,
         "GET /x%20y%0d%0a HTTP/1.0\r\nUser-Agent: QUILL_BRAE Client\r\nHost: 10.0.0.1\r\nAccept: */*\r\n"
         "If-Modified-Since: 0\r\nConnection: close\r\n\r\n"},
        {"IPv6 host bracketed, admin with empty password", "admin", "", "fe80::1", "/", false,
         "GET / HTTP/1.0\r\nUser-Agent: QUILL_BRAE Client\r\nHost: [fe80::1]\r\nAccept: */*\r\n"
         "Authorization: Basic YWRtaW46\r\nConnection: close\r\n\r\n"},
        {"name without dot bracketed", "admin", "1234", "camera", "/", false,
         "GET / HTTP/1.0\r\nUser-Agent: QUILL_BRAE Client\r\nHost: [camera]\r\nAccept: */*\r\n"
         "Authorization: Basic YWRtaW46MTIzNA==\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GrowBuffer out;
        out.Init(4096, 512 * 1024);
        const int32_t length = BuildGetRequest(c.user, c.password, c.host, c.path, c.ifModifiedSince, out);
        EXPECT_EQ(std::string(out.Text()), c.expected);
        // The return value is the request's length in bytes.
        EXPECT_EQ(length, static_cast<int32_t>(std::string(c.expected).size()));
    }
}

TEST(BuildGetRequest, RefusesEmptyPathAndHostsThatWouldSplitTheHeader)
{
    GrowBuffer out;
    out.Init(4096, 512 * 1024);
    EXPECT_EQ(BuildGetRequest("", "", "10.0.0.1", "", false, out), 0);
    // A host containing CRLF would start a header line of its own, so the request is refused with
    // 0, like the empty path above.
    EXPECT_EQ(BuildGetRequest("", "", "10.0.0.1\r\nX-Injected: 1", "/", false, out), 0);
}

}  // namespace
