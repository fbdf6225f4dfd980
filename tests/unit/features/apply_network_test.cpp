/*
 * Exercises RunApply. For UDP-found devices it turns the panel's edited fields into one SQ610 set
 * command per source address. For tool devices it sends one network CGI request, and ONVIF devices
 * only get a queued row. Each test starts from StaticCamera and InputsShowing, so the inputs match
 * the record until a test edits one field. Elements, Tags and ValueOf read a sent datagram back as
 * tag-length-value elements. Results are read from FakeNetwork's datagrams and sockets, the shared
 * FakeClock, and RecordingEnvironment's counters. The field checks for name length, MAC text, IPv4
 * text and ports are tested at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "apply_fakes.h"
#include "comm/utf8.h"
#include "discovery/sq610/sq610_tag.h"
#include "discovery/sq610/udp_scan_pass.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/device_store.h"
#include "features/detail_panel.h"
#include "features/panel_ids.h"
#include "support/test_devices.h"

namespace {

DeviceRecord StaticCamera()
{
    // The only flag is kValid and the firmware text is empty, so tests start from a plain
    // static-mode UDP reply record.
    DeviceRecord r = TestCamera(SourceKind::kUdpReply, 100, kStaticMode);
    r.flags = RecordFlag::kValid;
    r.firmwareVersion[0] = '\0';
    return r;
}

std::u16string Wide(const std::string& ascii)
{
    // Widens each byte to one char16_t, which gives the right UTF-16 text only for ASCII input.
    return std::u16string(ascii.begin(), ascii.end());
}

AddressingMode ModeShown(const DeviceRecord& r)
{
    // Reads the mode back from its display text; any text other than DHCP or PPPOE counts as
    // static.
    const std::string text = NetworkModeText(r.networkMode);
    if (text == "DHCP")
        return AddressingMode::Dhcp;
    if (text == "PPPOE")
        return AddressingMode::Pppoe;
    return AddressingMode::Static;
}

// The fields as the panel fills them for the record.
PanelInputs InputsShowing(const DeviceRecord& r)
{
    // authentication and the credentials keep their defaults, so an unedited panel asks for no
    // authentication.
    PanelInputs inputs;
    inputs.name = Utf8ToUtf16(r.name);
    inputs.address = Wide(DottedText(r.ipv4Address));
    inputs.subnetMask = Wide(DottedText(r.subnetMask));
    inputs.gateway = Wide(DottedText(r.gateway));
    inputs.httpPort = Wide(std::to_string(r.httpPort));
    inputs.udpToolPort = Wide(std::to_string(r.udpToolPort));
    inputs.pppoeAccount = Wide(r.pppoeAccount);
    inputs.pppoePassword = Wide(r.pppoePassword);
    inputs.modelCode = Wide(std::to_string(r.modelCode));
    inputs.mac = Wide(MacText(r.mac));
    inputs.mode = ModeShown(r);
    return inputs;
}

struct Element {
    Sq610Tag tag;
    std::vector<uint8_t> value;
};

// Skips the magic, then reads tag byte, length byte and value. For example, 0x01 0x06 followed by
// six bytes is one element of length 6. Reading stops at a zero tag or at an element whose stated
// length runs past the end.
std::vector<Element> Elements(const std::vector<uint8_t>& command)
{
    std::vector<Element> elements;
    size_t pos = kSq610MagicSize;
    while (pos + 2 <= command.size() && command[pos] != 0) {
        const size_t length = command[pos + 1];
        if (pos + 2 + length > command.size())
            break;
        elements.push_back(
            {static_cast<Sq610Tag>(command[pos]),
             {command.begin() + static_cast<long>(pos + 2), command.begin() + static_cast<long>(pos + 2 + length)}});
        pos += 2 + length;
    }
    return elements;
}

std::vector<Sq610Tag> Tags(const std::vector<uint8_t>& command)
{
    std::vector<Sq610Tag> tags;
    for (const Element& e : Elements(command))
        tags.push_back(e.tag);
    return tags;
}

// Returns the first element with the tag, or an empty vector when the tag is absent, which is how
// tests show that a field was not sent.
std::vector<uint8_t> ValueOf(const std::vector<uint8_t>& command, Sq610Tag tag)
{
    for (const Element& e : Elements(command)) {
        if (e.tag == tag)
            return e.value;
    }
    return {};
}

std::vector<uint8_t> Bytes(const uint8_t* bytes, size_t n)
{
    return {bytes, bytes + n};
}

class ApplyTest : public ::testing::Test {
protected:
    Outcome Apply() { return RunApply(record, heardOn, inputs, environment); }
    std::vector<SentDatagram> Sent() { return network.Sent(); }

    FakeClock clock;
    // The network shares the fixture clock, so each sent datagram's atMs and each pause are read
    // from the same FakeClock.
    FakeNetwork network{clock};
    RecordingEnvironment environment{network, clock};
    DeviceRecord record = StaticCamera();
    std::optional<HeardOn> heardOn;
    PanelInputs inputs = InputsShowing(record);
};

TEST_F(ApplyTest, NameOnlyChangeSendsMacNameAndModeThroughTheLocalAddress)
{
    inputs.name = u"Front door";
    Apply();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The single default local is the source, and the destination is the limited broadcast on the
    // device port.
    EXPECT_EQ(sent[0].from, (Ipv4{10, 77, 0, 100}));
    EXPECT_EQ(sent[0].to, kIpv4LimitedBroadcast);
    EXPECT_EQ(sent[0].port, kSq610DevicePort);
    EXPECT_EQ(sent[0].bytes.size(), kSq610CommandSize);
    ASSERT_EQ(network.sockets.size(), 1u);
    EXPECT_TRUE(network.sockets[0]->broadcast);
    EXPECT_EQ(network.sockets[0]->boundPort, kSq610LocalPort);
    // The socket is expected to be closed when Apply returns.
    EXPECT_TRUE(network.sockets[0]->closed);

    // Mac comes first and NetworkMode last in every expected list, with only the changed fields
    // between them.
    const std::vector<Sq610Tag> expected = {Sq610Tag::Mac, Sq610Tag::Name, Sq610Tag::NetworkMode};
    EXPECT_EQ(Tags(sent[0].bytes), expected);
    EXPECT_EQ(ValueOf(sent[0].bytes, Sq610Tag::Mac), Bytes(record.mac, 6));
    const std::vector<uint8_t> name = ValueOf(sent[0].bytes, Sq610Tag::Name);
    // Compares the ten characters plus the terminating NUL, 11 bytes, and leaves the rest of the
    // field unchecked.
    EXPECT_EQ(std::string(name.begin(), name.begin() + 11), std::string("Front door\0", 11));
    EXPECT_EQ(ValueOf(sent[0].bytes, Sq610Tag::NetworkMode), Bytes(kStaticMode, 4));

    ASSERT_EQ(environment.queued.size(), 1u);
    EXPECT_STREQ(environment.queued[0].name, "Front door");
    EXPECT_EQ(environment.refreshHints, 0);
    EXPECT_TRUE(environment.failureCodes.empty());
}

TEST_F(ApplyTest, OnlyChangedFieldsBecomeElements)
{
    struct ChangeCase {
        const char* what;
        std::function<void(PanelInputs&)> change;
        std::vector<Sq610Tag> expected;
    };
    using T = Sq610Tag;
    // Even an unchanged panel sends Mac and NetworkMode. An empty address means "keep", and "080"
    // parses to the same port as 80, so neither adds an element.
    const ChangeCase cases[] = {
        {"nothing", [](PanelInputs&) {}, {T::Mac, T::NetworkMode}},
        {"authentication",
         [](PanelInputs& i) { i.authentication = true; },
         {T::Mac, T::AuthUser, T::AuthPassword, T::NetworkMode}},
        {"mask and gateway",
         [](PanelInputs& i) {
             i.subnetMask = u"255.255.0.0";
             i.gateway = u"10.77.0.254";
         },
         {T::Mac, T::SubnetMask, T::Gateway, T::NetworkMode}},
        {"empty address keeps the address", [](PanelInputs& i) { i.address = u""; }, {T::Mac, T::NetworkMode}},
        {"ports",
         [](PanelInputs& i) {
             i.httpPort = u"8080";
             i.udpToolPort = u"4002";
         },
         {T::Mac, T::HttpPort, T::UdpToolPort, T::NetworkMode}},
        {"same port written differently", [](PanelInputs& i) { i.httpPort = u"080"; }, {T::Mac, T::NetworkMode}},
        {"PPPoE texts",
         [](PanelInputs& i) {
             i.pppoeAccount = u"user@isp";
             i.pppoePassword = u"pw";
         },
         {T::Mac, T::PppoeAccount, T::PppoePassword, T::NetworkMode}},
        {"model code", [](PanelInputs& i) { i.modelCode = u"101"; }, {T::Mac, T::ModelCode, T::NetworkMode}},
    };
    // A fresh network and environment per case keep the sent lists apart; only the clock is
    // shared.
    for (const ChangeCase& c : cases) {
        FakeNetwork caseNetwork(clock);
        RecordingEnvironment caseEnvironment(caseNetwork, clock);
        PanelInputs changed = inputs;
        c.change(changed);
        RunApply(record, std::nullopt, changed, caseEnvironment);
        const auto sent = caseNetwork.Sent();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(Tags(sent[0].bytes), c.expected) << c.what;
    }
}

TEST_F(ApplyTest, StaticAddressChangeQueuesTheUpdatedCopy)
{
    inputs.address = u"10.77.0.50";
    inputs.httpPort = u"8080";
    Apply();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ValueOf(sent[0].bytes, Sq610Tag::Ipv4Address), (std::vector<uint8_t>{10, 77, 0, 50}));
    ASSERT_EQ(environment.queued.size(), 1u);
    const DeviceRecord& updated = environment.queued[0];
    EXPECT_EQ(AddressText(updated), "10.77.0.50");
    EXPECT_EQ(updated.httpPort, 8080);
    // The mask was not edited, so the queued copy keeps the record's value.
    EXPECT_EQ(DottedText(updated.subnetMask), "255.255.255.0");
    EXPECT_EQ(std::memcmp(updated.mac, record.mac, 6), 0);
    EXPECT_EQ(environment.refreshHints, 0);
}

TEST_F(ApplyTest, ChangedModeAsksForARefreshAndAnUnchangedOneUpdatesTheRow)
{
    struct ModeCase {
        const char* what;
        const uint8_t* reported;
        AddressingMode chosen;
        std::vector<uint8_t> commandBytes;
        bool hint;
    };
    // The table fixes the mode bytes for each choice. A hint is expected only when the chosen mode
    // differs from the reported one, and the mode is sent even when it stays the same.
    const ModeCase cases[] = {
        {"DHCP to static", kDhcpMode, AddressingMode::Static, {0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"static to DHCP", kStaticMode, AddressingMode::Dhcp, {0xFF, 0xFF, 0x01, 0xFF}, true},
        {"static to PPPoE", kStaticMode, AddressingMode::Pppoe, {0x01, 0xFF, 0xFF, 0xFF}, true},
        {"DHCP stays", kDhcpMode, AddressingMode::Dhcp, {0xFF, 0xFF, 0x01, 0xFF}, false},
        {"PPPoE stays", kPppoeMode, AddressingMode::Pppoe, {0x01, 0xFF, 0xFF, 0xFF}, false},
        {"static stays", kStaticMode, AddressingMode::Static, {0xFF, 0xFF, 0xFF, 0xFF}, false},
    };
    for (const ModeCase& c : cases) {
        FakeNetwork caseNetwork(clock);
        RecordingEnvironment caseEnvironment(caseNetwork, clock);
        DeviceRecord device = record;
        std::memcpy(device.networkMode, c.reported, 4);
        // Filling both PPPoE texts keeps a PPPoE choice from being refused for missing data.
        std::memcpy(device.pppoeAccount, "user@isp", 8);
        std::memcpy(device.pppoePassword, "pw", 2);
        PanelInputs changed = InputsShowing(device);
        changed.mode = c.chosen;
        RunApply(device, std::nullopt, changed, caseEnvironment);
        const auto sent = caseNetwork.Sent();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(ValueOf(sent[0].bytes, Sq610Tag::NetworkMode), c.commandBytes) << c.what;
        EXPECT_EQ(caseEnvironment.refreshHints, c.hint ? 1 : 0) << c.what;
        EXPECT_EQ(caseEnvironment.queued.size(), c.hint ? 0u : 1u) << c.what;
        // An unchanged mode queues the row with the reported mode bytes, not the command bytes.
        if (!caseEnvironment.queued.empty()) {
            EXPECT_EQ(Bytes(caseEnvironment.queued[0].networkMode, 4), Bytes(c.reported, 4)) << c.what;
        }
    }
}

TEST_F(ApplyTest, EveryLocalAddressSendsOnceWithAPauseAfterEach)
{
    environment.locals = std::vector<Ipv4>{{10, 77, 0, 100}, {192, 168, 5, 9}};
    inputs.address = u"10.77.0.51";
    Apply();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].from, (Ipv4{10, 77, 0, 100}));
    EXPECT_EQ(sent[1].from, (Ipv4{192, 168, 5, 9}));
    // The two datagrams are exactly one pause apart and carry the same bytes.
    EXPECT_EQ(sent[1].atMs - sent[0].atMs, kSetCommandPauseMs);
    EXPECT_EQ(sent[0].bytes, sent[1].bytes);
    // The clock also advances after the last send: 2 addresses give 2 pauses.
    EXPECT_EQ(clock.NowMs(), 2 * kSetCommandPauseMs);
    ASSERT_EQ(environment.queued.size(), 1u);
    EXPECT_EQ(AddressText(environment.queued[0]), "10.77.0.51");
}

// The command carries the device password: it goes out only where the device was heard, and
// never into a container's or a VPN's network when that is not known.
TEST_F(ApplyTest, TheCommandGoesOutWhereTheDeviceWasHeardElseFromTheScansInterfaces)
{
    // docker0 and tun0 are present so the "not known" case can show that they are left out.
    const std::vector<Ipv4InterfaceAddress> interfaces{
        InterfaceAddress("eth0", {10, 77, 0, 100}), InterfaceAddress("wlan0", {192, 168, 5, 9}),
        InterfaceAddress("docker0", {172, 17, 0, 1}), InterfaceAddress("tun0", {10, 8, 0, 2})};
    const struct {
        const char* what;
        std::optional<HeardOn> heardOn;
        std::vector<Ipv4> from;
    } cases[] = {
        {"heard on wlan0", HeardOn{{192, 168, 5, 9}, "wlan0"}, {{192, 168, 5, 9}}},
        {"not known", std::nullopt, {{10, 77, 0, 100}, {192, 168, 5, 9}}},
    };
    for (const auto& c : cases) {
        FakeNetwork caseNetwork{clock};
        caseNetwork.interfaces = interfaces;
        RecordingEnvironment caseEnvironment{caseNetwork, clock};
        // nullopt hands source selection to ApplyEnvironment's own SetCommandSources.
        caseEnvironment.locals = std::nullopt;
        EXPECT_TRUE(RunApply(record, c.heardOn, inputs, caseEnvironment).ok()) << c.what;
        std::vector<Ipv4> from;
        for (const SentDatagram& d : caseNetwork.Sent())
            from.push_back(d.from);
        EXPECT_EQ(from, c.from) << c.what;
    }
}

TEST_F(ApplyTest, MissingPppoeDataSendsNothingAndSaysSoForEveryAddress)
{
    environment.locals = std::vector<Ipv4>{{10, 77, 0, 100}, {192, 168, 5, 9}};
    // Besides an empty account or an empty password, the test expects these two account texts to
    // count as missing as well.
    const std::pair<std::u16string, std::u16string> missing[] = {
        {u"", u"pw"},
        {u"user@isp", u""},
        {u"admin@example.net", u"pw"},
        {u"admin@example.net.other", u"pw"},
    };
    for (const auto& [account, password] : missing) {
        FakeNetwork caseNetwork(clock);
        RecordingEnvironment caseEnvironment(caseNetwork, clock);
        caseEnvironment.locals = environment.locals;
        PanelInputs pppoe = inputs;
        pppoe.mode = AddressingMode::Pppoe;
        pppoe.pppoeAccount = account;
        pppoe.pppoePassword = password;
        // Even with nothing sent, the clock advances one pause per address: 2 addresses give 2
        // pauses.
        const int64_t before = clock.NowMs();
        RunApply(record, std::nullopt, pppoe, caseEnvironment);
        EXPECT_EQ(caseEnvironment.pppoeMissingMessages, 2);
        EXPECT_TRUE(caseNetwork.Sent().empty());
        EXPECT_EQ(clock.NowMs() - before, 2 * kSetCommandPauseMs);
        // Nothing reached the device, so the row keeps what it shows.
        EXPECT_EQ(caseEnvironment.refreshHints, 0);
        ASSERT_EQ(caseEnvironment.queued.size(), 1u);
        EXPECT_TRUE(SameContents(caseEnvironment.queued[0], record));
    }
}

TEST(ApplySendFailure, EachStepHasItsCode)
{
    struct FailureCase {
        FailingNetwork::Step step;
        int code;
        bool counted;
    };
    const FailureCase cases[] = {
        {FailingNetwork::Step::Open, ApplySendCode::kSocketFailed, false},
        {FailingNetwork::Step::Broadcast, ApplySendCode::kBroadcastFailed, false},
        {FailingNetwork::Step::Bind, ApplySendCode::kBindFailed, false},
        {FailingNetwork::Step::Send, ApplySendCode::kSendFailed, true},
    };
    const DeviceRecord record = StaticCamera();
    for (const FailureCase& c : cases) {
        FailingNetwork network(c.step);
        // The direct call with an empty command must already map the failing step to its code,
        // before RunApply is tried.
        EXPECT_EQ(ApplySendCodeOf(SendSetCommandFrom(network, {10, 77, 0, 100}, Sq610Command{})), c.code);

        FakeClock clock;
        RecordingEnvironment environment(network, clock);
        environment.locals = std::vector<Ipv4>{{10, 77, 0, 100}, {192, 168, 5, 9}};
        const Outcome result = RunApply(record, std::nullopt, InputsShowing(record), environment);
        EXPECT_EQ(ApplySendCodeOf(result), c.code);  // no address took it: the Apply failed, and why
        // One failure is reported per address: two locals give two identical codes.
        EXPECT_EQ(environment.failureCodes, (std::vector<int>{c.code, c.code}));
        // Only an address whose socket was set up counts; without one the row stays as it is.
        EXPECT_EQ(environment.queued.size(), c.counted ? 1u : 0u);
        // The clock advances only when the socket was set up and the send was attempted: 2
        // addresses give 2 pauses in the Send case and 0 for the earlier steps.
        EXPECT_EQ(clock.NowMs(), c.counted ? 2 * kSetCommandPauseMs : 0);
        EXPECT_EQ(environment.refreshHints, 0);
    }
}

// The window's closing (or a cancelled job) ends the Apply in its pause: no further address.
TEST_F(ApplyTest, AStopEndsTheApplyInItsPause)
{
    environment.locals = std::vector<Ipv4>{{10, 77, 0, 100}, {192, 168, 5, 9}};
    inputs.name = u"Front door";
    EXPECT_TRUE(RunApply(record, std::nullopt, inputs, environment).ok());
    EXPECT_EQ(Sent().size(), 2u);
    environment.stop.request_stop();
    // The stop is requested before this Apply. The first address still sends (2 + 1 = 3
    // datagrams), then the pause ends the Apply as cancelled without queuing another row.
    EXPECT_EQ(RunApply(record, std::nullopt, inputs, environment).code, OutcomeCode::kCancelled);
    EXPECT_EQ(Sent().size(), 3u);
    EXPECT_EQ(environment.queued.size(), 1u);
}

TEST_F(ApplyTest, LongNameIsAskedAboutOnceAndNoAbandonsTheApply)
{
    environment.locals = std::vector<Ipv4>{{10, 77, 0, 100}, {192, 168, 5, 9}};
    // This is over the limit, since NameLength shows 33 bytes allowed and 34 refused.
    inputs.name = u"Camera above the north loading bay 1";  // 36 bytes
    // The mode also changes to DHCP, so the accepted Apply is expected to give a refresh hint.
    inputs.mode = AddressingMode::Dhcp;

    environment.longNameAnswer = false;
    Apply();
    EXPECT_EQ(environment.longNameQuestions, 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(environment.queued.empty());
    EXPECT_EQ(environment.refreshHints, 0);

    environment.longNameAnswer = true;
    environment.longNameQuestions = 0;
    Apply();
    // The question is asked once per Apply, not once per address, although two datagrams are sent.
    EXPECT_EQ(environment.longNameQuestions, 1);
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(environment.refreshHints, 1);
}

// A name of 39 bytes shows cut to 38 characters in the field; Apply of another field must
// neither send that cut name nor ask about its length.
TEST_F(ApplyTest, AnUneditedLongNameIsNeitherSentNorAskedAbout)
{
    std::memset(record.name, 0, sizeof record.name);
    // The name field is zeroed first, so the 39 bytes copied without a NUL still end in one.
    std::memcpy(record.name, "Camera above the north loading bay 1234", 39);
    inputs = InputsShowing(record);
    // The field shows the cut 38-character text, which must count as unchanged rather than as a
    // new name.
    inputs.name = PanelNameText(record);
    ASSERT_EQ(inputs.name.size(), 38u);
    inputs.httpPort = u"8080";
    Apply();
    ASSERT_EQ(Sent().size(), 1u);
    // An empty vector means no Name element was sent.
    EXPECT_EQ(ValueOf(Sent()[0].bytes, Sq610Tag::Name), std::vector<uint8_t>{});
    EXPECT_EQ(environment.longNameQuestions, 0);
    ASSERT_EQ(environment.queued.size(), 1u);
    EXPECT_STREQ(environment.queued[0].name, record.name);
}

// An IPv6 device keeps its address (the command has IPv4 fields only) and takes the rest.
TEST_F(ApplyTest, AnIpv6DeviceTakesItsOtherFieldsAndKeepsItsAddress)
{
    record.ipVersion = kIpVersion6;
    const uint8_t v6[16] = {0xfd, 0x77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
    std::memcpy(record.ipv6Address, v6, sizeof v6);
    inputs.address = u"fd77::20";
    inputs.subnetMask = u"";
    inputs.gateway = u" ";
    inputs.name = u"Hall";
    // Blank mask and gateway pass the IPv6 check; under IPv4 rules the address is the first field
    // refused.
    EXPECT_EQ(FirstUnusableField(inputs, kIpVersion6), 0);
    EXPECT_EQ(FirstUnusableField(inputs, kIpVersion4), PanelId::kAddress);
    Apply();
    ASSERT_EQ(Sent().size(), 1u);
    // There is no address element, although the address field holds text.
    const std::vector<Sq610Tag> expected = {Sq610Tag::Mac, Sq610Tag::Name, Sq610Tag::NetworkMode};
    EXPECT_EQ(Tags(Sent()[0].bytes), expected);
    ASSERT_EQ(environment.queued.size(), 1u);
    EXPECT_EQ(std::memcmp(environment.queued[0].ipv6Address, v6, sizeof v6), 0);
}

TEST(NameLength, CountsUtf8BytesOfTheFieldsFirst63Characters)
{
    // The limit is 33 UTF-8 bytes. U+4E2D takes 3 bytes, so 11 give 33 (allowed) and 12 give 36
    // (refused).
    EXPECT_FALSE(NameTooLongForDevice(std::u16string(33, u'a')));
    EXPECT_TRUE(NameTooLongForDevice(std::u16string(34, u'a')));
    EXPECT_FALSE(NameTooLongForDevice(std::u16string(11, u'\u4e2d')));  // 33 bytes
    EXPECT_TRUE(NameTooLongForDevice(std::u16string(12, u'\u4e2d')));
}

TEST(PlanSetCommand, UpdatedNameIsCutOnACharacterBoundary)
{
    const DeviceRecord record = StaticCamera();
    PanelInputs inputs = InputsShowing(record);
    // Each é takes 2 bytes, so the queued copy is cut to 38 bytes, which is 19 whole characters
    // with none split. The change itself keeps the full 25.
    inputs.name = std::u16string(25, u'\u00e9');  // 50 bytes in UTF-8
    const SetCommandPlan plan = PlanSetCommand(record, inputs);
    ASSERT_TRUE(plan.changes.name.has_value());
    EXPECT_EQ(*plan.changes.name, inputs.name);
    EXPECT_EQ(std::strlen(plan.updated.name), 38u);
    EXPECT_EQ(Utf8ToUtf16(plan.updated.name), std::u16string(19, u'\u00e9'));

    inputs.name = std::u16string(70, u'b');
    // The change text is cut to 63 characters: 70 'b' become 63.
    EXPECT_EQ(*PlanSetCommand(record, inputs).changes.name, std::u16string(63, u'b'));
}

TEST_F(ApplyTest, NothingHappensForLaterModelsOrWithoutLocalAddresses)
{
    // An unknown model code must open no socket; the second Apply then gets its sources from the
    // base choice over this fixture's network.
    record.modelCode = 9991;
    inputs.name = u"Front door";
    Apply();
    record.modelCode = 100;
    environment.locals = std::nullopt;
    Apply();
    EXPECT_TRUE(network.sockets.empty());
    EXPECT_TRUE(environment.queued.empty());
    EXPECT_EQ(environment.refreshHints, 0);
}

TEST_F(ApplyTest, OnvifDeviceOnlyCountsItsAddresses)
{
    record.sourceKind = SourceKind::kOnvif;
    Apply();
    // ONVIF devices get no datagram; only an unchanged copy of the record is queued.
    EXPECT_TRUE(network.sockets.empty());
    ASSERT_EQ(environment.queued.size(), 1u);
    EXPECT_TRUE(SameContents(environment.queued[0], record));
}

TEST_F(ApplyTest, ToolDeviceNeedsAuthentication)
{
    record.sourceKind = SourceKind::kTool;
    record.modelCode = kModelCodeRecorderFamily;
    inputs = InputsShowing(record);
    Apply();
    EXPECT_EQ(environment.authenticationMessages, 1);
    // Without authentication only the message is shown; no HTTP request goes out and no row is
    // queued.
    EXPECT_TRUE(environment.http.Requests().empty());
    EXPECT_TRUE(environment.queued.empty());
    EXPECT_EQ(environment.refreshHints, 0);
}

TEST_F(ApplyTest, ToolDeviceGetsOneNetworkCgiRequestPerApply)
{
    record.sourceKind = SourceKind::kTool;
    record.modelCode = kModelCodeRecorderFamily;
    record.httpPort = 8000;
    environment.locals = std::vector<Ipv4>{{10, 77, 0, 100}, {192, 168, 5, 9}};
    inputs = InputsShowing(record);
    inputs.authentication = true;
    inputs.userName = u"admin";
    // The password holds characters with meaning in a URL; the expected target is built by
    // NetworkCgiSetTarget, so this test does not fix their encoding.
    inputs.password = u"a&b#c";
    inputs.address = u"10.77.0.60";

    environment.http.replyText = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    Apply();
    const auto requests = environment.http.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request.host, "10.77.0.20");
    EXPECT_EQ(requests[0].request.port, 8000);
    EXPECT_EQ(requests[0].request.target, NetworkCgiSetTarget(inputs));
    // HttpGet's shape: our socket client, no credentials, 8 s, the first 1023 bytes judged.
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].request.transport, DeviceTransport::kSocket);
    EXPECT_TRUE(requests[0].request.user.empty());
    EXPECT_EQ(requests[0].request.timeoutMs, 8000u);
    EXPECT_EQ(requests[0].request.replyLimit, 1023u);
    EXPECT_EQ(environment.requestResults, std::vector<bool>{true});
    // Even with two local addresses, a tool device gets no UDP socket.
    EXPECT_TRUE(network.sockets.empty());
    EXPECT_EQ(environment.queued.size(), 1u);

    // A 200 status whose body is not "ok" counts as a failed request.
    environment.http.replyText = "HTTP/1.1 200 OK\r\n\r\nset failed";
    Apply();
    EXPECT_EQ(environment.requestResults, (std::vector<bool>{true, false}));

    // Another device holds the address now: it is sent nothing.
    environment.http.holders["10.77.0.20"] = MacAddress{0x0a, 0, 0, 0, 0, 0x99};
    // When another MAC holds the address, no request is sent (the count stays 2), yet a false
    // result is still recorded.
    EXPECT_EQ(Apply().code, OutcomeCode::kOtherDevice);
    EXPECT_EQ(environment.http.Requests().size(), 2u);
    EXPECT_EQ(environment.requestResults, (std::vector<bool>{true, false, false}));
}

// A mistyped value is refused for a tool device as for an SQ610 one, before its network CGI
// hears anything; devices that take no network settings are not held to the fields.
TEST_F(ApplyTest, ToolDeviceRefusesAnUnusableField)
{
    const std::pair<std::function<void(PanelInputs&)>, int> cases[] = {
        {[](PanelInputs& in) { in.address = u"10.77.0"; }, PanelId::kAddress},
        {[](PanelInputs& in) { in.subnetMask = u"255.255.255"; }, PanelId::kSubnetMask},
        {[](PanelInputs& in) { in.gateway = u"10.77.0.1x"; }, PanelId::kGateway},
        {[](PanelInputs& in) { in.httpPort = u"80800"; }, PanelId::kHttpPort},
    };
    record.sourceKind = SourceKind::kTool;
    record.modelCode = kModelCodeRecorderFamily;
    environment.http.replyText = "HTTP/1.1 200 OK\r\n\r\nok";
    // The environment is shared across cases, so the empty lists checked in each iteration show
    // that no earlier case sent anything.
    for (const auto& [mistype, field] : cases) {
        inputs = InputsShowing(record);
        inputs.authentication = true;
        inputs.userName = u"admin";
        mistype(inputs);
        EXPECT_EQ(FirstUnusableFieldFor(record, inputs), field);
        EXPECT_FALSE(Apply().ok()) << field;
        EXPECT_TRUE(environment.http.Requests().empty()) << field;
        EXPECT_TRUE(environment.requestResults.empty()) << field;
    }
    record.sourceKind = SourceKind::kOnvif;
    // ONVIF devices are not held to the fields, so the last case's bad port is ignored for them.
    EXPECT_EQ(FirstUnusableFieldFor(record, inputs), 0);
}

TEST(MacField, TwelveHexDigitsHyphensOrX)
{
    // Length counts characters: 12 characters made of hex digits, hyphens or x/X pass, while
    // colons and spaces are refused as bad characters.
    const std::pair<std::u16string, MacFieldProblem> cases[] = {
        {u"000ffc0102ab", MacFieldProblem::None},         {u"000FFC0102AB", MacFieldProblem::None},
        {u"00-0f-fc-xX-", MacFieldProblem::None},         {u"000ffc0102a", MacFieldProblem::WrongLength},
        {u"000ffc0102abc", MacFieldProblem::WrongLength}, {u"", MacFieldProblem::WrongLength},
        {u"000ffc0102ag", MacFieldProblem::BadCharacter}, {u"00:0f:fc:01:", MacFieldProblem::BadCharacter},
        {u"000ffc0102a ", MacFieldProblem::BadCharacter},
    };
    for (const auto& [mac, problem] : cases)
        EXPECT_EQ(CheckMacField(mac), problem) << Utf16ToUtf8(mac);
}

TEST(UnusableField, AddressesMustBeDottedIpv4AndPortsFitSixteenBits)
{
    PanelInputs usable;
    usable.address = u"10.77.0.20";
    usable.subnetMask = u"255.255.255.0";
    usable.gateway = u"0.0.0.0";
    usable.httpPort = u"65535";
    usable.udpToolPort = u"0";
    EXPECT_EQ(FirstUnusableField(usable), 0);

    // Each case spoils one field of the usable inputs, and the check must name that field: too few
    // or too many parts, an octet over 255, IPv6 text, an empty or blank address, a port over 16
    // bits, a letter in a port, or a negative port.
    const std::pair<std::function<void(PanelInputs&)>, int> cases[] = {
        {[](PanelInputs& in) { in.address = u"10.77.0"; }, PanelId::kAddress},
        {[](PanelInputs& in) { in.address = u"10.77.0.256"; }, PanelId::kAddress},
        {[](PanelInputs& in) { in.address = u"10.77.0.1.2"; }, PanelId::kAddress},
        {[](PanelInputs& in) { in.address = u"fd77::1"; }, PanelId::kAddress},
        {[](PanelInputs& in) { in.subnetMask = u""; }, PanelId::kSubnetMask},
        {[](PanelInputs& in) { in.gateway = u" "; }, PanelId::kGateway},
        {[](PanelInputs& in) { in.httpPort = u"65536"; }, PanelId::kHttpPort},
        {[](PanelInputs& in) { in.httpPort = u"8o"; }, PanelId::kHttpPort},
        {[](PanelInputs& in) { in.udpToolPort = u"-1"; }, PanelId::kUdpToolPort},
    };
    for (const auto& [spoil, field] : cases) {
        PanelInputs inputs = usable;
        spoil(inputs);
        EXPECT_EQ(FirstUnusableField(inputs), field);
    }
}

}  // namespace
