/*
 * Tests for the request-head reader. ParseRequestHead turns raw text into a head, which is then
 * read back through method, Path, Query, Field and ReplyVersion. BodyLengthOf derives the body
 * length from that head, and FindHeadEnd, ParseQuery, ParameterOf and HeaderParameter cover the
 * helpers around it. The cases fix which heads are accepted and which are refused, and how a
 * missing or unreadable length is reported.
 */
#include <gtest/gtest.h>

#include "sim/http/http_request_head.h"

namespace {

// The head of the firmware dialog's socket upload and of the ZEPH command post, as the
// clients build them: both must read back field for field.
TEST(RequestHead, ReadsTheHeadsOurClientsSend)
{
    const std::string upload =
        "POST /upgrade.cgi?type=upfs HTTP/1.1\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0)\r\n"
        "Content-Type: multipart/form-data; boundary=---------------------------7db271142b04f2\r\n"
        "Accept-Encoding: gzip, deflate\r\nContent-Length: 1234\r\nConnection: Keep-Alive\r\n"
        "Authorization: Basic \r\n\r\n";
    const auto head = ParseRequestHead(upload);
    ASSERT_TRUE(head);
    // raw holds the whole input, including the closing empty line.
    EXPECT_EQ(head->raw, upload);
    EXPECT_EQ(head->method, "POST");
    EXPECT_EQ(head->Path(), "/upgrade.cgi");
    EXPECT_EQ(head->Query(), "type=upfs");
    EXPECT_EQ(BodyLengthOf(*head), 1234u);
    // Field names match case-insensitively, and the value is trimmed, so "Basic " reads back as
    // "Basic".
    EXPECT_EQ(head->Field("authorization"), "Basic") << "an empty Basic text is still a field";
    EXPECT_EQ(HeaderParameter(*head->Field("Content-Type"), "boundary"), "---------------------------7db271142b04f2");

    // A method other than the standard ones is accepted, and a field with no space after its colon
    // still reads.
    const auto zeph = ParseRequestHead("DVRPOST /dvr/cmd HTTP/1.1\r\nHost: [fd77::9]:80\r\nContent-Length: 7\r\n"
                                       "Content-Type:text/xml\r\n\r\n");
    ASSERT_TRUE(zeph);
    EXPECT_EQ(zeph->method, "DVRPOST");
    EXPECT_EQ(zeph->Field("Content-Type"), "text/xml");
    // Only the first colon splits name from value, so the colons of the IPv6 host and port stay in
    // the value.
    EXPECT_EQ(zeph->Field("host"), "[fd77::9]:80");

    // A recorder's account command goes out without the leading slash.
    const auto bare = ParseRequestHead("GET systemsetup?submenu=user&cmd=setup HTTP/1.0\n\n");
    ASSERT_TRUE(bare);
    // Bare LF line ends are accepted, and the target is kept as written, with no slash added.
    EXPECT_EQ(bare->Path(), "systemsetup");
    // ReplyVersion echoes the version the request named.
    EXPECT_EQ(bare->ReplyVersion(), "HTTP/1.0");
}

TEST(RequestHead, RefusesWhatIsNoRequestAndUnreadableLengths)
{
    // Refused, in order: no version, an unknown version, an empty target, a field line without a
    // colon, and a target containing a space.
    for (const char* bad : {"GET /\r\n\r\n", "GET / HTTP/2.0\r\n\r\n", "GET  HTTP/1.1\r\n\r\n",
                            "GET / HTTP/1.1\r\nno colon here\r\n\r\n", "GET /a b HTTP/1.1\r\n\r\n"})
        EXPECT_FALSE(ParseRequestHead(bad)) << bad;
    struct Case {
        const char* fields;
        std::optional<uint64_t> length;
    };
    // No length field means a body of zero, while a negative or non-numeric length and a chunked
    // transfer give nullopt, so "no body" stays distinct from "length unreadable".
    const Case cases[] = {{"", 0},
                          {"Content-Length: 0\r\n", 0},
                          {"Content-Length: 67108864\r\n", 67108864},
                          {"Content-Length: -1\r\n", std::nullopt},
                          {"Content-Length: 12x\r\n", std::nullopt},
                          {"Transfer-Encoding: chunked\r\n", std::nullopt}};
    for (const Case& c : cases) {
        const auto head = ParseRequestHead(std::string("POST / HTTP/1.1\r\n") + c.fields + "\r\n");
        ASSERT_TRUE(head) << c.fields;
        EXPECT_EQ(BodyLengthOf(*head), c.length) << c.fields;
    }
}

TEST(RequestHead, HeadEndAndQueryParameters)
{
    // The offset points just past the empty line. With CR LF that is 16 bytes of request line plus
    // 6 of field plus 2 of blank line, 24 in all. With bare LF it is 15 + 5 + 1 = 21.
    EXPECT_EQ(FindHeadEnd("GET / HTTP/1.1\r\nA: b\r\n\r\nbody"), 24u);
    EXPECT_EQ(FindHeadEnd("GET / HTTP/1.1\nA: b\n\nbody"), 21u);
    // Without the empty line the head is not complete yet.
    EXPECT_FALSE(FindHeadEnd("GET / HTTP/1.1\r\nA: b\r\n"));

    // The empty piece between "&&" is skipped and "%20" decodes to a space.
    const QueryParameters p = ParseQuery("action=useradd&&user_seq=1&user_account=ad%20min&user_password=a%zz+b%25&x");
    EXPECT_EQ(ParameterOf(p, "user_seq"), "1");
    EXPECT_EQ(ParameterOf(p, "user_account"), "ad min");
    EXPECT_EQ(ParameterOf(p, "user_password"), "a%zz+b%") << "a bad escape and '+' stay as written";
    // A name without "=" reads as an empty value, not as absent.
    EXPECT_EQ(ParameterOf(p, "x"), "");
    // Names match whole: "user" finds neither "user_seq" nor "user_account".
    EXPECT_FALSE(ParameterOf(p, "user"));
    // A quoted value keeps the ";" inside its quotes instead of ending there.
    EXPECT_EQ(HeaderParameter("multipart/form-data; boundary=\"a;b\"", "boundary"), "a;b");
    EXPECT_FALSE(HeaderParameter("multipart/form-data", "boundary"));
}

}  // namespace
