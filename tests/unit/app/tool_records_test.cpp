// The three payload records byte for byte, their text rule and the firmware text.
#include <gtest/gtest.h>

#include "app/tool_records.h"

namespace {

// Every field differs from its neighbours and from zero, so a field written at the wrong offset
// shows in the offset test. The ports 0x1BC4 and 0x1F91 have two distinct bytes each, which
// exposes the byte order.
ToolJob FullJob()
{
    ToolJob job;
    job.deviceAddress = {10, 77, 0, 2};
    job.controlPort = 0x1BC4;
    job.userName = "admin";
    job.password = "Kite5678";
    job.deviceName = "NVR";
    job.mac = {0x0a, 0x7a, 0x13, 0x50, 0x00, 0x01};
    job.newAddress = {10, 77, 0, 9};
    job.newHttpPort = 0x1F91;
    job.newGateway = {10, 77, 0, 254};
    job.newSubnetMask = {255, 255, 0, 0};
    job.newDeviceName = "Lobby";
    job.firmwarePath = "/fw/Web.bin";
    return job;
}

// Copies expected.size() bytes starting at offset, so each check compares only a field's leading
// bytes. The caller must keep offset plus that size within bytes.
std::vector<uint8_t> At(std::span<const uint8_t> bytes, size_t offset, std::initializer_list<uint8_t> expected)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + expected.size()));
}

TEST(ToolRecords, ToolJobFieldsSitAtTheirOffsets)
{
    const auto bytes = EncodeToolJob(FullJob());
    static_assert(std::tuple_size_v<decltype(bytes)> == 414);
    struct Field {
        size_t offset;
        std::initializer_list<uint8_t> expected;
    };
    // The offsets give the layout: 32-byte text fields for the user name (6), password (38),
    // device name (70) and new device name (122); two-byte ports stored low byte first; and the
    // firmware path running from 154 to the record's end, 260 bytes.
    const Field fields[] = {
        {0, {10, 77, 0, 2}},
        {4, {0xC4, 0x1B}},
        {6, {'a', 'd', 'm', 'i', 'n', 0}},
        {38, {'K', 'i', 't', 'e'}},
        {70, {'N', 'V', 'R', 0}},
        {102, {0x0a, 0x7a, 0x13, 0x50, 0x00, 0x01}},
        {108, {10, 77, 0, 9}},
        {112, {0x91, 0x1F}},
        {114, {10, 77, 0, 254}},
        {118, {255, 255, 0, 0}},
        {122, {'L', 'o', 'b', 'b', 'y', 0}},
        {154, {'/', 'f', 'w', '/', 'W', 'e', 'b'}},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(At(bytes, f.offset, f.expected), std::vector<uint8_t>(f.expected));
    }
    // The last byte belongs to the firmware path field, and the 11-character path leaves it zero.
    EXPECT_EQ(bytes[413], 0);
}

TEST(ToolRecords, EveryRecordComesBackAsItWent)
{
    const ToolJob job = FullJob();
    const auto decoded = DecodeToolJob(EncodeToolJob(job));
    ASSERT_TRUE(decoded);
    // Comparing the re-encoded bytes checks every field at once, including those with no separate
    // check here.
    EXPECT_EQ(EncodeToolJob(*decoded), EncodeToolJob(job));
    EXPECT_EQ(decoded->firmwarePath, job.firmwarePath);

    const ToolResult result{{1, 2, 3, 4, 5, 6}, 200};
    // The result record is six MAC bytes, two zero bytes, then the status as a four-byte
    // little-endian number: 12 bytes in all.
    const auto resultBytes = EncodeToolResult(result);
    EXPECT_EQ(std::vector<uint8_t>(resultBytes.begin(), resultBytes.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 200, 0, 0, 0}));
    EXPECT_EQ(DecodeToolResult(resultBytes)->status, 200u);

    ToolDeviceInfo info;
    info.address = "10.77.0.2";
    info.httpPort = 80;
    info.controlPort = 7108;
    info.name = "NVR";
    info.gateway = "10.77.0.254";
    info.subnetMask = "255.255.255.0";
    info.mac = {1, 2, 3, 4, 5, 6};
    info.firmwareVersion = 0x00A10203;
    const auto infoBytes = EncodeToolDeviceInfo(info);
    // In the 96-byte device info, the gateway text starts at 52 and the mask text at 68, both as
    // zero-ended dotted text. The firmware number at 92 is little-endian, so 0x00A10203 reads 03
    // 02 A1 00.
    EXPECT_EQ(At(infoBytes, 52, {'1', '0', '.', '7', '7', '.', '0', '.', '2', '5', '4', 0}),
              (std::vector<uint8_t>{'1', '0', '.', '7', '7', '.', '0', '.', '2', '5', '4', 0}));
    EXPECT_EQ(At(infoBytes, 68, {'2', '5', '5'}), (std::vector<uint8_t>{'2', '5', '5'}));
    EXPECT_EQ(At(infoBytes, 92, {3, 2, 0xA1, 0}), (std::vector<uint8_t>{3, 2, 0xA1, 0}));
    const auto back = DecodeToolDeviceInfo(infoBytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->gateway, info.gateway);
    EXPECT_EQ(back->subnetMask, info.subnetMask);
    EXPECT_EQ(back->mac, info.mac);
    EXPECT_EQ(back->controlPort, 7108);
}

TEST(ToolRecords, ATextThatDoesNotFitItsFieldTravelsEmpty)
{
    ToolJob job;
    // A text needs one byte for its zero, so a 32-byte field takes at most 31 characters and the
    // 260-byte path at most 259. A longer text is not cut; it is sent empty.
    job.userName = std::string(31, 'u');       // fits with its terminator
    job.password = std::string(32, 'p');       // does not
    job.firmwarePath = std::string(260, 'f');  // does not
    const auto decoded = DecodeToolJob(EncodeToolJob(job));
    EXPECT_EQ(decoded->userName, job.userName);
    EXPECT_EQ(decoded->password, "");
    EXPECT_EQ(decoded->firmwarePath, "");

    // A field a sender filled to its end without a terminator reads as empty.
    auto bytes = EncodeToolJob(ToolJob{});
    // A 32-byte field filled with 'x' has no zero in it, and it decodes as an empty text rather
    // than as 32 characters.
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(tool_job_layout::kDeviceName), 32, 'x');
    EXPECT_EQ(DecodeToolJob(bytes)->deviceName, "");
}

TEST(ToolRecords, PayloadsOfAnotherSizeAreNotRecords)
{
    const std::vector<uint8_t> bytes(500, 1);
    // The records have fixed sizes of 414, 12 and 96 bytes. Zero, and one byte under or over each
    // size, are refused by all three decoders.
    for (const size_t size : {size_t{0}, size_t{11}, size_t{13}, size_t{95}, size_t{97}, size_t{413}, size_t{415}}) {
        SCOPED_TRACE(size);
        const std::span<const uint8_t> payload(bytes.data(), size);
        EXPECT_FALSE(DecodeToolJob(payload));
        EXPECT_FALSE(DecodeToolResult(payload));
        EXPECT_FALSE(DecodeToolDeviceInfo(payload));
    }
}

TEST(ToolRecords, FirmwareTextTakesFourBitsForEachOfTheFirstTwoNumbers)
{
    // The top byte is dropped, and the next byte gives two numbers, one per four-bit half. For
    // 0x00A10203 the halves A and 1 give "10.1", then 02 and 03 follow as whole bytes. In
    // 0x01020304 the top 0x01 is lost.
    EXPECT_EQ(FirmwareTextFromVersion(0x00A10203), "10.1.2.3");
    EXPECT_EQ(FirmwareTextFromVersion(0x01020304), "0.2.3.4");
    EXPECT_EQ(FirmwareTextFromVersion(0xFFFFFFFF), "15.15.255.255");
    EXPECT_EQ(FirmwareTextFromVersion(0), "0.0.0.0");
}

}  // namespace
