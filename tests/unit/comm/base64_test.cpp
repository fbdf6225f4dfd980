/*
 * Tests the base64 helpers: Base64EncodeText and Base64Encode write a NUL-terminated string into a
 * buffer the caller sizes, Base64Decode fills a fixed kBase64DecodeOutSize buffer and zeroes what
 * it does not use, and CBase64Coder keeps both forms inside the object. Buffers are pre-filled
 * with 'x' or 0xEE, so a missing terminator or a write past the end shows up. The coder's output
 * is checked against Base64Encode for every tail length, and binary data is round-tripped through
 * it.
 */
#include "comm/base64.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// i * 7 + 3 wraps modulo 256, so the bytes differ from their positions and a shifted or dropped
// byte changes the result.
std::vector<uint8_t> Sequence(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

TEST(Base64EncodeText, EncodesCredentialsWithPadding)
{
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = {
        {"admin:", "YWRtaW46"},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"admin:Kite5678", "YWRtaW46S2l0ZTU2Nzg="},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64];
        // Filled with 'x' so that a missing terminator makes EXPECT_STREQ fail.
        std::memset(out, 'x', sizeof(out));
        Base64EncodeText(c.text, out, sizeof(out));
        EXPECT_STREQ(out, c.encoded);
    }
}

TEST(Base64EncodeText, SmallOutputKeepsWholeGroupsOnly)
{
    char out[11];
    // The full encoding is 20 characters, but 11 bytes hold only 10 characters and a NUL; whole
    // 4-character groups are kept, which gives 8.
    Base64EncodeText("admin:Kite5678", out, sizeof(out));
    EXPECT_STREQ(out, "YWRtaW46");
}

TEST(Base64Encode, NeedsRoomForPaddingAndTerminator)
{
    const std::vector<uint8_t> bytes = Sequence(16);
    std::array<char, 32> out{};
    out.fill('x');
    // Sixteen bytes become 6 groups of 4, that is 24 characters, and the NUL needs a 25th byte. So
    // 24 fails with 1 and nothing is written.
    EXPECT_EQ(Base64Encode(bytes.data(), bytes.size(), out.data(), 24), 1);
    EXPECT_EQ(out[0], 'x') << "nothing may be written when the output is too small";

    std::vector<uint8_t> counting(16);
    for (size_t i = 0; i < counting.size(); ++i) {
        counting[i] = static_cast<uint8_t>(i);
    }
    ASSERT_EQ(Base64Encode(counting.data(), counting.size(), out.data(), 25), 0);
    EXPECT_STREQ(out.data(), "AAECAwQFBgcICQoLDA0ODw==");

    char empty[1] = {'x'};
    // Empty input still writes the terminator.
    EXPECT_EQ(Base64Encode(nullptr, 0, empty, sizeof(empty)), 0);
    EXPECT_EQ(empty[0], 0);
}

TEST(Base64Decode, Table)
{
    struct Case {
        std::string text;
        size_t expectedLength;
        std::string expected;
    };
    // 'A' is the zero digit, so the longest accepted text decodes to 126 zero bytes; one more
    // character makes the call return 0.
    const std::string longest(kBase64DecodeMaxText, 'A');
    // An unpadded "YQ" and a stray '=' still give "a". 0xD9 with its high bit cleared is 0x59,
    // which is 'Y'. A '*' or a space makes the whole decode return 0.
    const Case cases[] = {
        {"AAECAwQFBgcICQoLDA0ODw==", 16,
         std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16)},
        {"YWRtaW46", 6, "admin:"},
        {"YQ==", 1, "a"},
        {"YQ", 1, "a"},
        {"Y=Q", 1, "a"},
        {"\xD9Q==", 1, "a"},  // high bit cleared before the look-up
        {"YW*u", 0, ""},
        {"YW u", 0, ""},
        {"", 0, ""},
        {longest, 126, std::string(126, '\0')},
        {longest + "A", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        std::array<uint8_t, kBase64DecodeOutSize + 1> out{};
        out.fill(0xEE);
        const size_t length = Base64Decode(c.text.c_str(), out.data());
        ASSERT_EQ(length, c.expectedLength);
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length)), c.expected);
        // Every byte after the decoded length up to kBase64DecodeOutSize must be zero, and the
        // sentinel just past that must stay 0xEE.
        for (size_t i = length; i < kBase64DecodeOutSize; ++i) {
            ASSERT_EQ(out[i], 0) << "position " << i << " not zero-filled";
        }
        EXPECT_EQ(out[kBase64DecodeOutSize], 0xEE) << "wrote past the output";
    }
}

TEST(CBase64Coder, NewObjectIsEmpty)
{
    CBase64Coder coder;
    EXPECT_STREQ(coder.GetEncoded(), "");
    EXPECT_EQ(coder.GetEncodedLength(), 0u);
    EXPECT_EQ(coder.GetDecodedLength(), 0u);
    // A null text leaves the coder empty.
    coder.EncodeText(nullptr);
    EXPECT_EQ(coder.GetEncodedLength(), 0u);
}

TEST(CBase64Coder, EncodeMatchesBase64EncodeForEveryTailLength)
{
    // Lengths 0 to 10 cover each remainder modulo 3 several times, so every padding form is
    // compared.
    for (size_t n = 0; n <= 10; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::vector<uint8_t> bytes = Sequence(n);
        char expected[32];
        ASSERT_EQ(Base64Encode(bytes.data(), n, expected, sizeof(expected)), 0);
        CBase64Coder coder;
        coder.Encode(bytes.data(), static_cast<uint32_t>(n));
        EXPECT_STREQ(coder.GetEncoded(), expected);
        EXPECT_EQ(coder.GetEncodedLength(), std::strlen(expected));
        EXPECT_EQ(coder.GetDecodedLength(), n);
    }
}

TEST(CBase64Coder, ReuseAfterLargerInputLeavesNoOldCharacters)
{
    CBase64Coder coder;
    const std::vector<uint8_t> large = Sequence(10000);
    coder.Encode(large.data(), static_cast<uint32_t>(large.size()));
    // 10000 bytes make 3334 groups (the last one partial), and 3334 × 4 = 13336 characters.
    EXPECT_EQ(coder.GetEncodedLength(), 13336u);
    EXPECT_EQ(std::strlen(coder.GetEncoded()), 13336u);

    // A shorter second encode must end its string at its own length; strlen would show characters
    // left over from the first.
    coder.EncodeText("admin:");
    EXPECT_STREQ(coder.GetEncoded(), "YWRtaW46");
    EXPECT_EQ(coder.GetEncodedLength(), 8u);
    EXPECT_EQ(coder.GetDecodedLength(), 6u);
    EXPECT_EQ(std::memcmp(coder.GetDecoded(), "admin:", 6), 0);
}

// DecodeText skips spaces, tabs and line breaks, and accepts missing padding as in "YWI".
TEST(CBase64Coder, DecodeSkipsLineBreaksAndSpaces)
{
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"YWRtaW46", "admin:"},
        {"YWRt\r\naW46", "admin:"},
        {" Y W R t a W 4 6 \t", "admin:"},
        {"YWRtaW46S2l0ZTU2Nzg=", "admin:Kite5678"},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWI", "ab"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CBase64Coder coder;
        coder.DecodeText(c.text);
        ASSERT_EQ(coder.GetDecodedLength(), c.expected.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(coder.GetDecoded()), coder.GetDecodedLength()), c.expected);
        // The decoded bytes are followed by a zero byte, so text results can be read as C strings.
        EXPECT_EQ(coder.GetDecoded()[coder.GetDecodedLength()], 0);
    }
}

TEST(CBase64Coder, RoundTripOfBinaryData)
{
    // Includes NUL, 0xFF and CR LF, bytes that text handling would be likely to mangle.
    const std::vector<uint8_t> bytes = Bytes(std::string("\x00\xff\x10 binary\r\n", 11));
    CBase64Coder encoder;
    encoder.Encode(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CBase64Coder decoder;
    decoder.DecodeText(encoder.GetEncoded());
    ASSERT_EQ(decoder.GetDecodedLength(), bytes.size());
    EXPECT_EQ(std::memcmp(decoder.GetDecoded(), bytes.data(), bytes.size()), 0);
}

}  // namespace
