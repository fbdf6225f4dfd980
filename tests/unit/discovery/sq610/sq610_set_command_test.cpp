/*
 * Tests BuildSetCommand, which turns a target DeviceRecord and a SetCommandChanges into a framed
 * command. Elements parses each command back into tag and value pairs, checking the magic at the
 * front and the zero padding at the end, so that each test compares whole element lists. The
 * target's flags and model code decide how a name is encoded. The last test reads a built command
 * back through DecodeReplyRecord.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/sq610/sq610_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds only the tag and the value, since the length byte is implied by the value's size; the
// defaulted equality lets whole lists be compared.
struct Element {
    uint8_t tag;
    Bytes value;
    bool operator==(const Element&) const = default;
};

// Walks a built command back into its elements, checking the framing on the way.
std::vector<Element> Elements(const Sq610Command& command)
{
    // Every command must begin with the five magic characters, and parsing of elements starts
    // right after them.
    EXPECT_EQ(std::string(command.begin(), command.begin() + 5), "SQ610");
    std::vector<Element> elements;
    size_t pos = 5;
    // Each element is a tag byte, a one-byte length and that many value bytes, and a zero tag ends
    // the list. Example: tag 0x11 with length 4 spans six bytes, so pos moves on by 6.
    while (pos < command.size() && command[pos] != 0) {
        const size_t length = command[pos + 1];
        elements.push_back({command[pos], Bytes(command.begin() + pos + 2, command.begin() + pos + 2 + length)});
        pos += 2 + length;
    }
    // Everything from the ending zero tag to the last byte must also be zero, so a stray byte
    // after the elements fails at its position.
    for (; pos < command.size(); ++pos)
        EXPECT_EQ(command[pos], 0) << "padding byte " << pos;
    return elements;
}

Bytes Padded(const std::string& text, size_t size)
{
    Bytes b(text.begin(), text.end());
    b.resize(size, 0);
    return b;
}

// Value-initialised apart from a fixed MAC, flags and model code; the defaults give ANSI names on
// model 107.
DeviceRecord Target(uint32_t flags = RecordFlag::kValid | RecordFlag::kNameAnsi, uint16_t modelCode = 107)
{
    DeviceRecord target{};
    const uint8_t mac[6] = {0x00, 0x0F, 0xFC, 0x12, 0x34, 0x56};
    std::copy(mac, mac + 6, target.mac);
    target.flags = flags;
    target.modelCode = modelCode;
    return target;
}

const Bytes kTargetMac = {0x00, 0x0F, 0xFC, 0x12, 0x34, 0x56};

TEST(BuildSetCommand, ModeOnlyNamesTheTargetAndItsMode)
{
    const struct {
        AddressingMode mode;
        Bytes bytes;
    } cases[] = {{AddressingMode::Static, {0xFF, 0xFF, 0xFF, 0xFF}},
                 {AddressingMode::Dhcp, {0xFF, 0xFF, 0x01, 0xFF}},
                 {AddressingMode::Pppoe, {0x01, 0xFF, 0xFF, 0xFF}}};
    for (const auto& c : cases) {
        SetCommandChanges changes;
        changes.mode = c.mode;
        // With only the mode changed, the command holds the target element and the mode element
        // and nothing else.
        const std::vector<Element> expected = {{0x10, kTargetMac}, {0x1F, c.bytes}};
        EXPECT_EQ(Elements(BuildSetCommand(Target(), changes)), expected);
    }
}

TEST(BuildSetCommand, PutsEveryChangeInItsPlaceAndOrder)
{
    SetCommandChanges changes;
    changes.newMac = std::array<uint8_t, 6>{0x02, 0, 0, 0, 0, 0x01};
    changes.authUser = u"admin";
    changes.authPassword = u"s\u00e9cret";  // é is one byte in the ANSI code page
    changes.name = u"Gate";
    changes.ipv4Address = std::array<uint8_t, 4>{10, 0, 0, 9};
    changes.subnetMask = std::array<uint8_t, 4>{255, 255, 0, 0};
    changes.gateway = std::array<uint8_t, 4>{10, 0, 0, 1};
    changes.httpPort = 8080;
    changes.pppoeAccount = u"acct";
    // Forty characters against a 32-byte field, so the expected value below keeps only the first
    // 32.
    changes.pppoePassword = std::u16string(40, u'p');
    changes.udpToolPort = 65535;
    // A four-character code is sent lowered: the expected element holds lowercase bytes.
    changes.modelCode = "ABCD";
    changes.mode = AddressingMode::Dhcp;

    // Expected order: target MAC, new MAC under the same tag, user, password, name, address, mask,
    // gateway, HTTP port, PPPoE account and password, UDP tool port as its digits, model code, and
    // the mode last. Text fields are zero-padded to 40 bytes, and the PPPoE ones to 32.
    const std::vector<Element> expected = {
        {0x10, kTargetMac},
        {0x10, {0x02, 0, 0, 0, 0, 0x01}},
        {0x26, Padded("admin", 40)},
        {0x27, Padded("s\xE9"
                      "cret",
                      40)},
        {0x20, Padded("Gate", 40)},
        {0x11, {10, 0, 0, 9}},
        {0x12, {255, 255, 0, 0}},
        {0x13, {10, 0, 0, 1}},
        {0x14, {0x38, 0x30, 0x38, 0x30, 0x00}},
        {0x22, Padded("acct", 32)},
        {0x23, Padded(std::string(32, 'p'), 32)},
        {0x24, Bytes{'6', '5', '5', '3', '5'}},
        {0x25, Bytes{'a', 'b', 'c', 'd'}},
        {0x1F, {0xFF, 0xFF, 0x01, 0xFF}},
    };
    EXPECT_EQ(Elements(BuildSetCommand(Target(), changes)), expected);
}

TEST(BuildSetCommand, ModelCodeOfOtherLengthsSendsThreeBytes)
{
    // A code that is not four long is cut or zero-padded to three bytes and lowered: 12345 sends
    // 123, 12 sends 1, 2 and a zero, and an empty code sends three zeros.
    const struct {
        std::string code;
        Bytes value;
    } cases[] = {{"12345", {'1', '2', '3'}}, {"12", {'1', '2', 0}}, {"", {0, 0, 0}}, {"Ab1", {'a', 'b', '1'}}};
    for (const auto& c : cases) {
        SetCommandChanges changes;
        changes.modelCode = c.code;
        // Index 0 is the target's MAC element, so the model code is the second element.
        EXPECT_EQ(Elements(BuildSetCommand(Target(), changes))[1], (Element{0x25, c.value})) << c.code;
    }
}

// One name case: the record flags and model code that describe the target, the name to set, and
// the name element expected back.
struct NameCase {
    const char* what;
    uint32_t flags;
    uint16_t modelCode;
    std::u16string name;
    Element element;
};

TEST(BuildSetCommand, EncodesTheNameTheWayTheDeviceReportedIt)
{
    const uint32_t utf8 = RecordFlag::kValid | RecordFlag::kNameFromUtf8Element;
    const uint32_t utf16 = RecordFlag::kValid | RecordFlag::kNameUtf16Bom;
    const uint32_t ansi = RecordFlag::kValid | RecordFlag::kNameAnsi;
    const std::u16string fortyOne(41, u'n');
    const std::u16string cafe = u"Caf\u00e9";
    // With the UTF-8 element flag the name goes as UTF-8 under tag 0x40, except on model 362,
    // which falls back to the plain element; exactly 40 characters become 36 plus three dots, and
    // more than 40 leave the field all zeros. The UTF-16 flag sends a byte order mark and
    // low-byte-first units, at most 18 of them. ANSI sends ASCII unchanged up to 39 bytes, and
    // anything else as UTF-8 behind its three-byte mark, up to 37 bytes after the mark.
    const NameCase cases[] = {
        {"UTF-8 element on a model that takes it", utf8, 63, cafe, {0x40, Padded("Caf\xC3\xA9", 40)}},
        {"UTF-8 element on model 362 falls back to Name", utf8, 362, u"Cam", {0x20, Padded("Cam", 40)}},
        {"UTF-8 name of 40 characters goes cut",
         utf8,
         300,
         std::u16string(40, u'n'),
         {0x40, Padded(std::string(36, 'n') + "...", 40)}},
        {"UTF-8 name of more than 40 characters is empty", utf8, 300, fortyOne, {0x40, Bytes(40, 0)}},
        {"UTF-16 mark",
         utf16,
         107,
         u"AB",
         {0x20, Padded(std::string("\xFF\xFE"
                                   "A\0B\0",
                                   6),
                       40)}},
        {"UTF-16 keeps 18 units",
         utf16,
         107,
         std::u16string(20, u'x'),
         {0x20,
          [] {
              // Two mark bytes and 18 two-byte units fill 38 of the 40 bytes, so the 20-unit name
              // loses its last two units.
              Bytes b = {0xFF, 0xFE};
              for (int i = 0; i < 18; ++i) {
                  b.push_back('x');
                  b.push_back(0);
              }
              b.resize(40, 0);
              return b;
          }()}},
        {"plain ASCII", ansi, 107, u"Cam", {0x20, Padded("Cam", 40)}},
        {"plain ASCII keeps 39 bytes", ansi, 107, fortyOne, {0x20, Padded(std::string(39, 'n'), 40)}},
        {"non-ASCII gets the UTF-8 mark",
         ansi,
         107,
         cafe,
         {0x20, Padded("\xEF\xBB\xBF"
                       "Caf\xC3\xA9",
                       40)}},
        {"marked UTF-8 keeps 37 bytes",
         ansi,
         107,
         u"\u00e9" + std::u16string(40, u'n'),
         {0x20, Padded("\xEF\xBB\xBF\xC3\xA9" + std::string(35, 'n'), 40)}},
    };
    for (const NameCase& c : cases) {
        SetCommandChanges changes;
        changes.name = c.name;
        const auto elements = Elements(BuildSetCommand(Target(c.flags, c.modelCode), changes));
        // There are three elements, with the name between the target element and one more, so
        // index 1 is the name.
        ASSERT_EQ(elements.size(), 3u) << c.what;
        EXPECT_EQ(elements[1], c.element) << c.what;
    }
}

TEST(BuildSetCommand, WhatItBuildsDecodesToTheSameSettings)
{
    SetCommandChanges changes;
    changes.name = u"Dock";
    changes.ipv4Address = std::array<uint8_t, 4>{172, 16, 5, 5};
    changes.httpPort = 81;
    const Sq610Command command = BuildSetCommand(Target(), changes);

    DeviceRecord seen;
    // The command carries the same magic and elements as a reply, so the reply decoder reads it
    // back.
    ASSERT_TRUE(DecodeReplyRecord(command.data(), command.size(), &seen));
    EXPECT_STREQ(seen.name, "Dock");
    EXPECT_EQ(Bytes(seen.mac, seen.mac + 6), kTargetMac);
    EXPECT_EQ(Bytes(seen.ipv4Address, seen.ipv4Address + 4), (Bytes{172, 16, 5, 5}));
    EXPECT_EQ(seen.httpPort, '8' | ('1' << 8));  // replies carry the port as a number, commands as text
    // No mode was set in the changes, and the decoded record reads as static.
    EXPECT_STREQ(NetworkModeText(seen.networkMode), "Static IP");
}

}  // namespace
