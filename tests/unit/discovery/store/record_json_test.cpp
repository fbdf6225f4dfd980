// A device as tavrin-cli scan --json prints it: the address fields of its IP version only, the
// PPPoE texts only when asked for, and what the store knows beside the record.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

#include "discovery/store/device_row_text.h"
#include "discovery/store/record_json.h"

namespace {

DeviceRecord Camera()
{
    DeviceRecord r{};
    r.flags = 0x11;
    std::strcpy(r.name, "Lobby");
    const uint8_t address[4] = {10, 77, 0, 5};
    std::memcpy(r.ipv4Address, address, 4);
    r.subnetMask[0] = r.subnetMask[1] = r.subnetMask[2] = 255;
    std::strcpy(r.pppoeAccount, "dsl-4711");
    std::strcpy(r.pppoePassword, "line-secret");
    r.sourceKind = SourceKind::kUdpReply;
    return r;
}

TEST(RecordJson, AddressFieldsFollowTheIpVersionAndSecretsOnlyWhenAsked)
{
    // Without secrets, neither PPPoE field is in the object and the password appears nowhere in
    // the printed line. Passing true adds both texts.
    const auto v4 = RecordToJson(Camera(), false);
    EXPECT_EQ(v4["ipv4Address"], "10.77.0.5");
    EXPECT_EQ(v4["subnetMask"], "255.255.255.0");
    EXPECT_FALSE(v4.contains("ipv6Address"));  // it would show the IPv4 fields' bytes
    EXPECT_FALSE(v4.contains("pppoeAccount"));
    EXPECT_FALSE(v4.contains("pppoePassword"));
    EXPECT_EQ(JsonLine(v4).find("line-secret"), std::string::npos);
    const auto withSecrets = RecordToJson(Camera(), true);
    EXPECT_EQ(withSecrets["pppoeAccount"], "dsl-4711");
    EXPECT_EQ(withSecrets["pppoePassword"], "line-secret");

    // Changing only ipVersion flips which address fields are printed, even though Camera filled
    // the IPv4 address and mask.
    DeviceRecord v6Record = Camera();
    v6Record.ipVersion = kIpVersion6;
    const uint8_t address[16] = {0xfd, 0x77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04};
    std::memcpy(v6Record.ipv6Address, address, 16);
    const auto v6 = RecordToJson(v6Record, false);
    EXPECT_EQ(v6["ipv6Address"], "fd77::4");
    EXPECT_FALSE(v6.contains("ipv4Address"));
    EXPECT_FALSE(v6.contains("subnetMask"));
    EXPECT_FALSE(v6.contains("gateway"));
}

TEST(RecordJson, TheStoresKnowledgeRoundTrips)
{
    DeviceEntryInfo info;
    info.origin = {Ipv4{10, 77, 0, 5}, HeardOn{{10, 77, 0, 1}, "lan0"}};
    DeviceRecord claim = Camera();
    claim.ipv4Address[3] = 66;
    info.conflict = AddressConflict{claim, Ipv4{10, 77, 0, 66}};
    const std::string line = JsonLine(EntryToJson(Camera(), info, false));
    EXPECT_NE(line.find(R"("heardOn":{"localAddress":"10.77.0.1","interface":"lan0"})"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("addressConflict":{"claimedAddress":"10.77.0.66","sender":"10.77.0.66"})"),
              std::string::npos)
        << line;
    // HeardOnFromJson reads the heardOn object back. It gives nothing when the line lacks that
    // object, when an octet is above 255, or when the text is not JSON.
    EXPECT_EQ(HeardOnFromJson(line), (HeardOn{{10, 77, 0, 1}, "lan0"}));
    // An empty DeviceEntryInfo adds no heardOn key.
    EXPECT_EQ(JsonLine(EntryToJson(Camera(), DeviceEntryInfo{}, false)).find("heardOn"), std::string::npos);
    EXPECT_FALSE(HeardOnFromJson(JsonLine(RecordToJson(Camera()))));
    EXPECT_FALSE(HeardOnFromJson(R"({"heardOn":{"localAddress":"10.77.0.300","interface":"lan0"}})"));
    EXPECT_FALSE(HeardOnFromJson("not json"));
}

// tavrin-cli apply reads the lines scan --json prints, also those without the PPPoE texts.
// The places a device was heard on beside its origin travel with the line, and a damaged
// note still reads as a conflict: a job must never take such a line for a plain one.
TEST(RecordJson, TheOtherInterfacesADeviceWasHeardOnRoundTrip)
{
    DeviceEntryInfo info;
    info.origin = {Ipv4{10, 77, 0, 5}, HeardOn{{10, 77, 0, 1}, "lan0"}};
    info.alsoHeardOn = {HeardOn{{10, 78, 0, 1}, "lan1"}};
    const std::string line = JsonLine(EntryToJson(Camera(), info, false));
    EXPECT_NE(line.find(R"("interfaceConflict":{"alsoHeardOn":[{"localAddress":"10.78.0.1","interface":"lan1"}]})"),
              std::string::npos)
        << line;
    // alsoHeardOn reads back equal to what was written, and idConflict is printed only once it is
    // set.
    EXPECT_EQ(AlsoHeardOnFromJson(line), info.alsoHeardOn);
    EXPECT_EQ(line.find("idConflict"), std::string::npos);
    info.origin.idConflict = true;
    // When the origin carries an IPv6 address, it is printed in compressed form as fe80::3.
    info.origin.ipv6Address = std::array<uint8_t, 16>{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    const std::string marked = JsonLine(EntryToJson(Camera(), info, false));
    EXPECT_NE(marked.find(R"("idConflict":true)"), std::string::npos) << marked;
    EXPECT_NE(marked.find(R"("ipv6Address":"fe80::3")"), std::string::npos) << marked;
    EXPECT_TRUE(AlsoHeardOnFromJson(JsonLine(EntryToJson(Camera(), DeviceEntryInfo{}, false))).empty());
    // Each damaged interfaceConflict form still reads back as one entry, so the line keeps its
    // conflict. The forms are a value that is not an object, an empty list, and an item without a
    // local address.
    for (const char* damaged : {R"({"interfaceConflict":true})", R"({"interfaceConflict":{"alsoHeardOn":[]}})",
                                R"({"interfaceConflict":{"alsoHeardOn":[{"interface":"lan1"}]}})"}) {
        SCOPED_TRACE(damaged);
        EXPECT_EQ(AlsoHeardOnFromJson(damaged).size(), 1u);
    }
}

TEST(RecordJson, ALineWithoutSecretsReadsBackWithEmptyPppoeTexts)
{
    std::string error;
    // A line printed without secrets parses, and its PPPoE texts come back empty. A line printed
    // with secrets restores the password.
    const auto read = RecordFromJson(JsonLine(EntryToJson(Camera(), DeviceEntryInfo{}, false)), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(DottedText(read->ipv4Address), "10.77.0.5");
    EXPECT_STREQ(read->pppoeAccount, "");
    EXPECT_STREQ(read->pppoePassword, "");
    const auto withSecrets = RecordFromJson(JsonLine(RecordToJson(Camera(), true)), error);
    ASSERT_TRUE(withSecrets) << error;
    EXPECT_STREQ(withSecrets->pppoePassword, "line-secret");
    // A line holding only flags is refused.
    EXPECT_FALSE(RecordFromJson(R"({"flags":1})", error));
}

}  // namespace
