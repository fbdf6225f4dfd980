// The control protocol's frames and payloads, the search datagrams and the configuration
// blocks: what goes out comes back, and what breaks the forms is refused.
#include <gtest/gtest.h>

#include "harlan/config_blocks.h"
#include "harlan/control_protocol.h"
#include "harlan/login_proof.h"
#include "harlan/search_protocol.h"

namespace {

using namespace harlan;

// Turns a brace list into a vector so that byte sequences can be compared.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes)
{
    return bytes;
}

TEST(ControlFrames, HeaderLayoutAndParseOutcomes)
{
    const std::vector<uint8_t> frame = EncodeFrame(FrameType::GetConfig, 0x01020304, Bytes({7, 8, 9}));
    // The 16-byte header: the magic HNC1, byte 4 set to 0x10 for this frame, bytes 5 to 7 zero,
    // the sequence 0x01020304 little-endian, then the payload length 3 little-endian.
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 16),
              Bytes({'H', 'N', 'C', '1', 0x10, 0, 0, 0, 4, 3, 2, 1, 3, 0, 0, 0}));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ParseStatus status;
    };
    std::vector<uint8_t> reserved = frame;
    // A nonzero byte 6, one of the zero bytes after byte 4, makes the frame bad.
    reserved[6] = 1;
    std::vector<uint8_t> oversized = EncodeFrame(FrameType::Hello, 0, {});
    oversized[12] = 0x01;
    // Length bytes 12 and 14 set to 1 give the little-endian length 0x00010001.
    oversized[14] = 0x01;  // 65537 bytes
    const Case cases[] = {
        {"whole", frame, ParseStatus::Good},
        {"with the next frame's start",
         [&] {
             auto b = frame;
             b.push_back('H');
             return b;
         }(),
         ParseStatus::Good},
        {"header only", std::vector<uint8_t>(frame.begin(), frame.begin() + 16), ParseStatus::NeedMore},
        {"half a magic", Bytes({'H', 'N'}), ParseStatus::NeedMore},
        {"empty", {}, ParseStatus::NeedMore},
        {"wrong magic", Bytes({'H', 'N', 'X'}), ParseStatus::Bad},
        {"reserved bits", reserved, ParseStatus::Bad},
        {"payload over the limit", oversized, ParseStatus::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameParse parse = ParseFrame(c.bytes);
        EXPECT_EQ(parse.status, c.status);
        if (c.status == ParseStatus::Good) {
            EXPECT_EQ(parse.consumed, frame.size());
            EXPECT_EQ(parse.frame.sequence, 0x01020304u);
            EXPECT_EQ(parse.frame.payload, Bytes({7, 8, 9}));
        }
    }
}

TEST(ControlFrames, ReaderTakesAStreamInAnyPiecesAndStaysBrokenAfterGarbage)
{
    std::vector<uint8_t> stream = EncodeFrame(FrameType::Hello, 0, EncodeHello({}));
    const std::vector<uint8_t> second = EncodeFrame(FrameType::UpgradeProgress, 0, EncodeU32(40));
    stream.insert(stream.end(), second.begin(), second.end());
    // The same two-frame stream is fed in pieces of 1, 5 and 17 bytes and in one piece; the last
    // piece is cut to what remains.
    for (const size_t piece : {size_t{1}, size_t{5}, size_t{17}, stream.size()}) {
        SCOPED_TRACE(piece);
        FrameReader reader;
        std::vector<Frame> frames;
        for (size_t at = 0; at < stream.size(); at += piece)
            ASSERT_TRUE(reader.Feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)), frames));
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(ParseU32(frames[1].payload), 40u);
    }
    FrameReader reader;
    std::vector<Frame> frames;
    // Bytes that are no magic break the reader. After that it refuses even a valid frame and
    // yields nothing.
    EXPECT_FALSE(reader.Feed(Bytes({'G', 'E', 'T', ' '}), frames));
    EXPECT_FALSE(reader.Feed(second, frames));
    EXPECT_TRUE(frames.empty());
}

TEST(ControlPayloads, RoundTripsAndExactForms)
{
    LoginRequest login;
    login.sessionCounter = 3;
    login.clientNonce.fill(0xAB);
    login.proof.fill(0xCD);
    login.user = "admin";
    // Two non-ASCII bytes, to check that the device name passes through as bytes.
    login.deviceName = "\xC2\xBC";
    const auto encoded = EncodeLogin(login);
    ASSERT_TRUE(encoded);
    const auto parsed = ParseLogin(*encoded);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->user, "admin");
    EXPECT_EQ(parsed->deviceName, login.deviceName);
    EXPECT_EQ(parsed->proof, login.proof);

    auto longer = *encoded;
    longer.push_back(0);
    EXPECT_FALSE(ParseLogin(longer)) << "bytes left over";
    // Dropping the last byte of the encoding leaves a text incomplete.
    EXPECT_FALSE(ParseLogin(std::span(*encoded).first(encoded->size() - 1))) << "a text cut short";
    login.user = std::string(kMaxUserBytes + 1, 'u');
    // A user one byte over kMaxUserBytes cannot be encoded.
    EXPECT_FALSE(EncodeLogin(login));

    // A file size of 2^33 survives the round trip, so the size is not held in 32 bits.
    EXPECT_EQ(ParseUpgradeBegin(*EncodeUpgradeBegin({40, 1ull << 33, "Web.bin"}))->fileBytes, 1ull << 33);
    EXPECT_EQ(ParseStatusWithBlock(EncodeStatusWithBlock({0, Bytes({1, 2})}))->block, Bytes({1, 2}));
    EXPECT_FALSE(ParseU32(Bytes({1, 2, 3})));
    // Two bytes are too few for a hello, and a nonzero byte 2 in a hello is refused.
    EXPECT_FALSE(ParseHello(Bytes({1, 0})));
    auto reserved = EncodeHello({});
    reserved[2] = 1;
    EXPECT_FALSE(ParseHello(reserved));
}

TEST(ControlPayloads, Crc32IsTheIeeeOneContinuedOverPieces)
{
    const std::string text = "123456789";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // 0xCBF43926 is the standard CRC-32 check value of "123456789".
    EXPECT_EQ(Crc32(0, bytes), 0xCBF43926u);
    // Passing the CRC of the first four bytes as the start value for the rest gives the same
    // result as a single pass.
    EXPECT_EQ(Crc32(Crc32(0, bytes.first(4)), bytes.subspan(4)), 0xCBF43926u);
}

TEST(LoginProof, DependsOnEveryInput)
{
    std::array<uint8_t, kNonceBytes> device{}, client{};
    device.fill(1);
    client.fill(2);
    // Each call below changes one input: the password, the device nonce (given the client's), the
    // session counter, the user.
    const LoginProof proof = MakeLoginProof("Kite5678", device, client, 0, "admin");
    EXPECT_TRUE(SameProof(proof, MakeLoginProof("Kite5678", device, client, 0, "admin")));
    EXPECT_FALSE(SameProof(proof, MakeLoginProof("Kite5679", device, client, 0, "admin")));
    EXPECT_FALSE(SameProof(proof, MakeLoginProof("Kite5678", client, client, 0, "admin")));
    EXPECT_FALSE(SameProof(proof, MakeLoginProof("Kite5678", device, client, 1, "admin")));
    EXPECT_FALSE(SameProof(proof, MakeLoginProof("Kite5678", device, client, 0, "root")));
}

TEST(SearchDatagrams, AnswerRoundTripAndRefusals)
{
    SearchAnswer answer;
    answer.requestId = 77;
    answer.mac = {1, 2, 3, 4, 5, 6};
    answer.address = {10, 77, 0, 2};
    answer.controlPort = 7108;
    answer.firmwareVersion = 0x00A10203;
    answer.name = "NVR";
    const auto bytes = EncodeSearchAnswer(answer);
    ASSERT_TRUE(bytes);
    const auto back = ParseSearchAnswer(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->address, answer.address);
    EXPECT_EQ(back->firmwareVersion, answer.firmwareVersion);
    EXPECT_EQ(back->name, "NVR");

    // A search request carries only its id, 9 here.
    EXPECT_EQ(ParseSearchRequest(EncodeSearchRequest(9)), 9u);
    // A request does not parse as an answer, nor an answer as a request.
    EXPECT_FALSE(ParseSearchAnswer(EncodeSearchRequest(9))) << "a request is no answer";
    EXPECT_FALSE(ParseSearchRequest(*bytes));
    auto trailing = *bytes;
    trailing.push_back(0);
    // An answer with a trailing byte is refused.
    EXPECT_FALSE(ParseSearchAnswer(trailing));
    answer.name = std::string(kMaxSearchTextBytes + 1, 'n');
    // A name over kMaxSearchTextBytes cannot be encoded.
    EXPECT_FALSE(EncodeSearchAnswer(answer));
}

TEST(ConfigBlocks, AddressesAreNumbersWithTheFirstOctetHighStoredLittleEndian)
{
    NetworkBlock block;
    block.address = {10, 77, 0, 9};
    block.httpPort = 8081;
    block.mac = {1, 2, 3, 4, 5, 6};
    block.dhcp = true;
    const NetworkBlockBytes bytes = EncodeNetworkBlock(block);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), Bytes({9, 0, 77, 10}));
    // The HTTP port is little-endian at bytes 14 and 15, the MAC at bytes 22 to 27 and the DHCP
    // flag at byte 28.
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 8081);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 22, bytes.begin() + 28), Bytes({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(bytes[28], 1);
    EXPECT_EQ(DecodeNetworkBlock(bytes).address, block.address);

    // A 40-character name is cut to kMaxBlockNameBytes.
    EXPECT_EQ(NameFromBlock(EncodeNameBlock(std::string(40, 'n'))), std::string(kMaxBlockNameBytes, 'n'));
}

}  // namespace
