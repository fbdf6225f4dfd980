/*
 * Checks the drag payload built from device records. BuildDragBlock produces a binary block: a
 * header, then one fixed-size entry per device. DragFamily maps model codes to the family numbers
 * written into those entries, and the devices also come out as plain text and as a URI list. Small
 * readers decode little-endian integers, zero-ended UTF-16 and zero-ended byte strings at given
 * offsets, and every expected offset counts from the start of the block.
 */
#include "features/drag_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Builds a zeroed record at 10.77.0.last. Byte 2 of the address keeps its zero from the
// value-initialisation, so Device(2, ...) reads as 10.77.0.2.
DeviceRecord Device(uint8_t last, uint16_t modelCode, const char* name, uint16_t port = 80)
{
    DeviceRecord device{};
    // Copying at most one byte less than the field leaves the record's last zero byte in place to
    // end the name.
    std::memcpy(device.name, name, std::min(std::strlen(name), sizeof device.name - 1));
    device.ipv4Address[0] = 10;
    device.ipv4Address[1] = 77;
    device.ipv4Address[3] = last;
    device.httpPort = port;
    device.modelCode = modelCode;
    return device;
}

uint32_t U32(const std::vector<uint8_t>& block, size_t at)
{
    // Reads four bytes little-endian. The top byte is widened to uint32_t first, because shifting
    // a promoted int left by 24 could reach the sign bit for bytes of 128 or more.
    return block[at] | block[at + 1] << 8 | block[at + 2] << 16 | static_cast<uint32_t>(block[at + 3]) << 24;
}

uint16_t U16(const std::vector<uint8_t>& block, size_t at)
{
    return static_cast<uint16_t>(block[at] | block[at + 1] << 8);
}

std::u16string Utf16At(const std::vector<uint8_t>& block, size_t at)
{
    std::u16string text;
    // Steps two bytes at a time, reading UTF-16LE code units, and stops at the first zero unit.
    for (; U16(block, at) != 0; at += 2)
        text += static_cast<char16_t>(U16(block, at));
    return text;
}

std::string BytesAt(const std::vector<uint8_t>& block, size_t at)
{
    // Takes the bytes from the offset up to the first zero byte.
    return std::string(reinterpret_cast<const char*>(&block[at]));
}

const DragLogin kLogin{"admin", "Kite5678"};

TEST(DragBlock, ThreeDevicesHeaderAndEntries)
{
    // A name as long as a record holds (39 bytes) stays whole: the entry's field takes 47 characters.
    const std::string longName = "Camera-with-a-very-long-name-0123456789";
    const std::vector<DeviceRecord> devices = {Device(2, 100, longName.c_str()), Device(3, 300, "Rekorder S\u00fcd"),
                                               Device(4, 9995, "Nine", 8080)};
    const std::vector<uint8_t> block = BuildDragBlock(devices, kLogin);
    // Three entries of 5532 bytes plus 7264 make 23860. The first entry starts at 6240, so 7264 −
    // 6240 leaves 1024 bytes after the last entry.
    ASSERT_EQ(block.size(), 3u * 5532 + 7264);
    EXPECT_EQ(Utf16At(block, 0), u"QUILL Data Private Exchange");
    EXPECT_EQ(U32(block, 64), 0x12345678u);
    EXPECT_EQ(U32(block, 68), 6652u);
    EXPECT_EQ(U32(block, 72), 6556u);
    EXPECT_EQ(U32(block, 76), 5u);
    EXPECT_EQ(U32(block, 80), 3u);
    // This header word holds the offset of the first entry, the 6240 used below.
    EXPECT_EQ(U32(block, 96), 6240u);
    EXPECT_EQ(U32(block, 100), 0u) << "no address of the sending process";

    const size_t first = 6240;
    EXPECT_EQ(U32(block, first + 0), 1u);
    EXPECT_EQ(U32(block, first + 100), 36u);
    EXPECT_EQ(U32(block, first + 180) & 0x2, 0x2u);
    // Model code 100 is written as family 107, as in the Families table.
    EXPECT_EQ(U32(block, first + 184), 107u);
    // The name is all ASCII, so widening each char gives the expected UTF-16 text.
    EXPECT_EQ(Utf16At(block, first + 188), std::u16string(longName.begin(), longName.end()));
    EXPECT_EQ(BytesAt(block, first + 280), "admin");
    EXPECT_EQ(BytesAt(block, first + 376), "10.77.0.2");
    // U32 reads the bytes 10, 77, 0, 2 here, which is the IPv4 address in its stored byte order.
    EXPECT_EQ(U32(block, first + 688), 0x02004D0Au);
    EXPECT_EQ(BytesAt(block, first + 700), "Kite5678");
    EXPECT_EQ(BytesAt(block, first + 748), "RTP/TCP");
    EXPECT_EQ(U16(block, first + 1752), 80);
    EXPECT_EQ(U16(block, first + 1756), 554);
    EXPECT_EQ(U32(block, first + 1976), 4u);

    // Entries follow one another with no gap, 5532 bytes apart.
    const size_t second = first + 5532;
    EXPECT_EQ(U32(block, second + 184), 109u);
    // The name was given as a narrow string; here it comes back as UTF-16, with the non-ASCII
    // letter as a single code unit.
    EXPECT_EQ(Utf16At(block, second + 188), u"Rekorder S\u00fcd");
    // For this recorder entry, the text at +748 is empty and the port at +1756 is zero, where the
    // first entry had RTP/TCP and 554.
    EXPECT_EQ(BytesAt(block, second + 748), "");
    EXPECT_EQ(U16(block, second + 1756), 0);

    const size_t third = second + 5532;
    EXPECT_EQ(U32(block, third + 184), 9995u);
    EXPECT_EQ(U16(block, third + 1752), 8080);
    // The HTTP port is the record's 8080, and for this model code the port at +1756 is 8021.
    EXPECT_EQ(U16(block, third + 1756), 8021);
    // The tail after the last entry stays zero.
    for (size_t at = third + 5532; at < block.size(); ++at)
        ASSERT_EQ(block[at], 0) << at;
}

TEST(DragBlock, Families)
{
    struct Case {
        uint16_t modelCode;
        uint32_t family;
    } cases[] = {{100, 107},   {1000, 107},    {300, 109}, {9982, 9992}, {9988, 9992}, {9992, 9992},
                 {9995, 9995}, {10001, 10001}, {9986, 0},  {362, 0},     {9981, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DragFamily(c.modelCode), c.family) << c.modelCode;
}

TEST(DragBlock, TextAndUriForms)
{
    DeviceRecord ipv6 = Device(0, 100, "v6", 443);
    ipv6.ipVersion = kIpVersion6;
    std::memset(ipv6.ipv6Address, 0, sizeof ipv6.ipv6Address);
    ipv6.ipv6Address[0] = 0xfe;
    ipv6.ipv6Address[1] = 0x80;
    ipv6.ipv6Address[15] = 1;
    const std::vector<DeviceRecord> devices = {Device(2, 100, "a"), Device(3, 100, "b", 8080), ipv6};
    // Each line ends in \n and always carries the port; an IPv6 address is bracketed.
    EXPECT_EQ(DragAddressLines(devices), "10.77.0.2:80\n10.77.0.3:8080\n[fe80::1]:443\n");
    // URIs are joined by CRLF. Port 80 is left out under http, and 443 switches the scheme to
    // https and is also left out. Any other port stays after the host.
    EXPECT_EQ(DragUriList(devices), "http://10.77.0.2\r\nhttp://10.77.0.3:8080\r\nhttps://[fe80::1]\r\n");
    const std::vector<uint8_t> block = BuildDragBlock({ipv6}, kLogin);
    // The 16 IPv6 bytes sit at +768 in their stored order.
    EXPECT_EQ(block[6240 + 768], 0xfe);
    EXPECT_EQ(block[6240 + 768 + 15], 1);
    // For an IPv6 record, the IPv4 word at +688 stays zero and the text field at +376 holds the
    // IPv6 text without brackets.
    EXPECT_EQ(U32(block, 6240 + 688), 0u);
    EXPECT_EQ(BytesAt(block, 6240 + 376), "fe80::1");
}

}  // namespace
