/*
 * Tests the window message frame format and its incremental reader. A frame is a fixed header of
 * kFrameHeaderBytes, holding the message code, the payload size and a zero-filled UTF-16 title,
 * followed by the payload. The encoder refuses what the reader would reject. The reader assembles
 * whole frames from pieces of any size, and after one invalid header it refuses the rest of the
 * stream.
 */
#include "app/window_message_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "app/window_message_codes.h"

namespace {

std::vector<uint8_t> Encode(uint32_t code, std::u16string_view title, const std::vector<uint8_t>& payload)
{
    // EXPECT is used because ASSERT cannot return from a function that returns a value. A refused
    // encoding fails the test but still hands back an empty vector.
    auto frame = EncodeWindowMessageFrame(code, title, payload);
    EXPECT_TRUE(frame.has_value());
    return frame.value_or(std::vector<uint8_t>{});
}

// Encodes a frame with an empty payload, then overwrites bytes 4 to 7, the little-endian size
// field. This builds headers the encoder itself would refuse.
std::vector<uint8_t> Header(uint32_t code, uint32_t payloadBytes, std::u16string_view title)
{
    std::vector<uint8_t> header = Encode(code, title, {});
    header[4] = static_cast<uint8_t>(payloadBytes);
    header[5] = static_cast<uint8_t>(payloadBytes >> 8);
    header[6] = static_cast<uint8_t>(payloadBytes >> 16);
    header[7] = static_cast<uint8_t>(payloadBytes >> 24);
    return header;
}

// Feeds the stream in pieces of chunk bytes.
std::vector<WindowMessageFrame> ReadInPieces(const std::vector<uint8_t>& stream, size_t chunk,
                                             WindowMessageFrameReader& reader)
{
    std::vector<WindowMessageFrame> frames;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        // The last piece takes whatever is left, so a chunk size that does not divide the stream
        // still feeds every byte exactly once.
        reader.Feed(stream.data() + at, std::min(chunk, stream.size() - at), frames);
    }
    return frames;
}

TEST(WindowMessageFrame, LayoutIsCodeSizeZeroFilledTitleAndPayloadLittleEndian)
{
    const std::vector<uint8_t> frame = Encode(kCloseRequestMessage, u"A\u53F0", CloseRequestPayload(-2));
    // The four payload bytes follow the header directly. In two's complement, little-endian, -2 is
    // FE FF FF FF.
    ASSERT_EQ(frame.size(), kFrameHeaderBytes + 4);
    const std::vector<uint8_t> start(frame.begin(), frame.begin() + 12);
    // Bytes 0 to 3 hold the code, and 4 to 7 hold the payload size, 4. The title follows as UTF-16
    // with the low byte first: 'A' then 0x53F0 as F0 53. Everything after it, up to the end of the
    // header, is zero.
    EXPECT_EQ(start, (std::vector<uint8_t>{0x01, 0x05, 0, 0, 4, 0, 0, 0, 'A', 0, 0xF0, 0x53}));
    EXPECT_TRUE(std::all_of(frame.begin() + 12, frame.begin() + kFrameHeaderBytes, [](uint8_t b) { return b == 0; }));
    const std::vector<uint8_t> payload(frame.begin() + kFrameHeaderBytes, frame.end());
    EXPECT_EQ(payload, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(WindowMessageFrame, EncoderRefusesWhatNoReaderWouldTake)
{
    const std::vector<uint8_t> small(4);
    EXPECT_FALSE(EncodeWindowMessageFrame(1, std::u16string(kMaxWindowTitleUnits + 1, u'x'), small));
    // A zero unit inside the title would end it early on the reader's side, so the encoder refuses
    // such a title.
    EXPECT_FALSE(EncodeWindowMessageFrame(1, std::u16string(u"a\0b", 3), small));
    EXPECT_FALSE(EncodeWindowMessageFrame(1, u"T", std::vector<uint8_t>(kMaxFramePayloadBytes + 1)));
    EXPECT_TRUE(EncodeWindowMessageFrame(1, std::u16string(kMaxWindowTitleUnits, u'x'), small));
    // Both limits are inclusive: a title of exactly kMaxWindowTitleUnits units and a payload of
    // exactly kMaxFramePayloadBytes bytes both encode.
    EXPECT_TRUE(EncodeWindowMessageFrame(1, u"", std::vector<uint8_t>(kMaxFramePayloadBytes)));
}

TEST(WindowMessageFrameReader, FramesComeOutWholeWhateverPiecesTheBytesArriveIn)
{
    std::vector<uint8_t> largest(kMaxFramePayloadBytes);
    for (size_t i = 0; i < largest.size(); ++i) {
        // i*7 taken modulo 256 changes the byte at every step, so a dropped or shifted byte in the
        // largest payload is caught.
        largest[i] = static_cast<uint8_t>(i * 7);
    }
    const std::vector<WindowMessageFrame> sent = {
        {kCloseWindowMessage, u"", {}},
        {0x8002, std::u16string(kMaxWindowTitleUnits, u'\u53F0'), largest},
        {kCloseRequestMessage, u"Caller", CloseRequestPayload(7)},
    };
    std::vector<uint8_t> stream;
    for (const WindowMessageFrame& frame : sent) {
        const auto bytes = Encode(frame.code, frame.senderTitle, frame.payload);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    // Covers single bytes, odd 7-byte pieces, pieces of exactly one header, 1000-byte pieces, and
    // the whole stream at once.
    for (const size_t chunk : {size_t{1}, size_t{7}, kFrameHeaderBytes, size_t{1000}, stream.size()}) {
        SCOPED_TRACE(chunk);
        WindowMessageFrameReader reader;
        const std::vector<WindowMessageFrame> got = ReadInPieces(stream, chunk, reader);
        ASSERT_EQ(got.size(), sent.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(got[i].code, sent[i].code);
            EXPECT_EQ(got[i].senderTitle, sent[i].senderTitle);
            EXPECT_EQ(got[i].payload, sent[i].payload);
        }
        EXPECT_FALSE(reader.broken());
        // After the last frame, no partial frame is left pending.
        EXPECT_FALSE(reader.midFrame());
    }
}

TEST(WindowMessageFrameReader, BrokenHeaderStopsTheStreamForGoodAfterTheFramesBeforeIt)
{
    const std::vector<uint8_t> good = Encode(kRaiseWindowMessage, u"Tavrin", {});
    std::vector<uint8_t> unterminatedTitle = Header(1, 0, u"");
    // From byte 8 to the end of the header, the title field is all 'x', so no zero unit ends the
    // title.
    std::fill(unterminatedTitle.begin() + 8, unterminatedTitle.end(), uint8_t{'x'});
    struct Case {
        const char* name;
        std::vector<uint8_t> badHeader;
    };
    const Case cases[] = {
        {"payload one byte over the limit", Header(1, kMaxFramePayloadBytes + 1, u"T")},
        {"payload size near 4 GiB", Header(1, 0xFFFFFFFF, u"T")},
        {"title field without its zero", unterminatedTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stream = good;
        stream.insert(stream.end(), c.badHeader.begin(), c.badHeader.end());
        stream.insert(stream.end(), good.begin(), good.end());
        WindowMessageFrameReader reader;
        std::vector<WindowMessageFrame> frames;
        // The break shows at the header: the reader does not wait for the announced payload.
        EXPECT_EQ(reader.Feed(stream.data(), good.size() + kFrameHeaderBytes, frames),
                  WindowMessageFrameReader::Status::Broken);
        // The good frame ahead of the bad header is still delivered, even though the feed as a
        // whole is reported Broken.
        EXPECT_EQ(frames.size(), 1u);
        // A broken reader stays broken: a well-formed frame fed later is not delivered.
        EXPECT_EQ(reader.Feed(good.data(), good.size(), frames), WindowMessageFrameReader::Status::Broken);
        EXPECT_EQ(frames.size(), 1u);
    }
}

TEST(WindowMessageFrameReader, PaddingAfterTheTitleIsNotPartOfIt)
{
    std::vector<uint8_t> frame = Header(5, 0, u"Ab");
    // Byte 8 + 2*10 is the low byte of the title's eleventh unit, well past the zero at unit 2
    // that ends "Ab".
    frame[8 + 2 * 10] = 'z';
    WindowMessageFrameReader reader;
    std::vector<WindowMessageFrame> frames;
    reader.Feed(frame.data(), frame.size(), frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].senderTitle, u"Ab");
}

TEST(CloseRequestPayload, CarriesTheSignedFirstParameter)
{
    // The extreme values check that the sign and all four bytes survive the round trip.
    for (const int32_t param : {0, 7, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(CloseRequestParam(CloseRequestPayload(param)), param);
    }
    // The payload must be exactly four bytes; three or five give no parameter.
    EXPECT_EQ(CloseRequestParam(std::vector<uint8_t>{1, 0, 0}), std::nullopt);
    EXPECT_EQ(CloseRequestParam(std::vector<uint8_t>{1, 0, 0, 0, 0}), std::nullopt);
}

}  // namespace
