/*
 * Checks PlanBatchIp, which turns a device list, the entered BatchIpValues and a
 * BatchIpEnvironment into either a refusal or work, without sending anything. Each case builds
 * fakes for the network, device HTTP and address probing, plus a CannedEnvironment whose flags
 * script the environment's answers and whose counters record how often it was asked. The table
 * test checks that exactly one of refusal and work is set, which refusal kind it is, how many
 * times the tool was opened, and that neither fake saw traffic. A second test checks that a
 * malformed value is quoted in the refusal message.
 */
#include "batch/batch_ip_plan.h"

#include <gtest/gtest.h>

#include "support/fake_device_http.h"
#include "support/fake_network.h"
#include "support/test_clocks.h"

namespace {

// Devices differ only in the last address octet and the last MAC byte, both set to id, so each id
// gives a distinct device; sourceKind is what the cases use to make a device a tool device or not.
DeviceRecord Device(uint8_t id, uint16_t sourceKind)
{
    DeviceRecord device{};
    const uint8_t address[4] = {10, 77, 0, id};
    std::copy(std::begin(address), std::end(address), device.ipv4Address);
    device.mac[5] = id;
    device.httpPort = 80;
    device.sourceKind = sourceKind;
    return device;
}

// Returns a default-constructed AddressPresence for every address, so no probe result varies
// between cases.
class NoProbe final : public AddressProbe {
public:
    AddressPresence Look(const Ipv4&, Clock&, const std::stop_token&) override { return {}; }
};

// Every call reports success and does nothing; it is the link behind the ToolClient that OpenTool
// builds.
class NoTool final : public ToolLink {
public:
    bool ToolProgramExists() override { return true; }
    bool ToolWindowExists() override { return true; }
    bool StartTool(const std::u16string&) override { return true; }
    bool SendToTool(uint32_t, std::span<const uint8_t>, const std::u16string&) override { return true; }
    Clock& clock() override { return FastClock(); }
};

// Canned answers, and what the plan asked.
class CannedEnvironment final : public BatchIpEnvironment {
public:
    // Counts each prompt and answers with sendLongName, which separates the "long name declined"
    // case (kDeclined) from "long name sent" (work).
    bool ConfirmLongName() override
    {
        ++longNameAsked;
        return sendLongName;
    }
    bool ToolProgramExists() override { return toolInstalled; }
    // toolOpened counts every call, including ones that return null, so the "tool reports not
    // taken" case still expects 1 while the plan reads null as kToolUnreachable.
    std::shared_ptr<ToolClient> OpenTool() override
    {
        ++toolOpened;
        return reportsTaken ? std::make_shared<ToolClient>(link, u"Batch IP Setting", u"Tavrin") : nullptr;
    }

    bool sendLongName = false;
    bool toolInstalled = true;
    bool reportsTaken = true;
    int longNameAsked = 0;
    int toolOpened = 0;
    NoTool link;
};

struct PlanCase {
    const char* name;
    std::vector<DeviceRecord> devices;
    std::function<void(BatchIpValues&, CannedEnvironment&)> setUp;
    std::optional<RefusalKind> refusal;  // none: the plan gives work
    // Expected number of OpenTool calls after planning; zero whenever the plan refuses earlier or
    // has no tool device.
    int toolOpened;
};

TEST(BatchIpPlan, RefusalsComeBeforeAnythingIsSentAndTheToolIsReachedOnlyForItsDevices)
{
    const DeviceRecord udp = Device(2, SourceKind::kUdpReply);
    const DeviceRecord tool = Device(3, SourceKind::kTool);
    // 34 characters, long enough that the plan asks ConfirmLongName before going on.
    const std::u16string longName(34, u'n');
    const PlanCase cases[] = {
        {"no devices", {}, {}, RefusalKind::kBadInput, 0},
        {"start address",
         {udp},
         [](BatchIpValues& v, CannedEnvironment&) { v.startAddress = "10.77.0.300"; },
         RefusalKind::kBadInput,
         0},
        {"long name declined",
         {udp},
         [&](BatchIpValues& v, CannedEnvironment&) { v.name = longName; },
         RefusalKind::kDeclined,
         0},
        {"long name sent",
         {udp},
         [&](BatchIpValues& v, CannedEnvironment& e) {
             v.name = longName;
             e.sendLongName = true;
         },
         std::nullopt,
         0},
        {"tool device without the account",
         {udp, tool},
         [](BatchIpValues& v, CannedEnvironment&) { v.authentication = false; },
         RefusalKind::kNeedsAuthentication,
         0},
        {"tool reports not taken",
         {udp, tool},
         [](BatchIpValues&, CannedEnvironment& e) { e.reportsTaken = false; },
         RefusalKind::kToolUnreachable,
         1},
        {"tool devices reach the tool", {udp, tool}, {}, std::nullopt, 1},
        {"tool not installed: the network CGI",
         {tool},
         [](BatchIpValues&, CannedEnvironment& e) { e.toolInstalled = false; },
         std::nullopt,
         0},
        {"no tool device: no tool", {udp}, {}, std::nullopt, 0},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetwork network(FastClock());
        FakeDeviceHttp http;
        NoProbe probe;
        CannedEnvironment environment;
        BatchIpValues values;
        // These defaults alone give work for a UDP-reply device, so each setUp changes only the
        // one value under test; for example "start address" swaps in a start whose last part is
        // 300, past the octet range.
        values.authentication = true;
        values.startAddress = "10.77.0.20";
        if (c.setUp)
            c.setUp(values, environment);
        const auto plan = PlanBatchIp(c.devices, values, {network, http, probe, {}, {}}, environment);
        // ASSERT, not EXPECT, so plan.refusal is dereferenced below only when the plan and the
        // case agree that a refusal exists.
        ASSERT_EQ(plan.refusal.has_value(), c.refusal.has_value());
        EXPECT_EQ(plan.work.has_value(), !c.refusal.has_value());
        if (c.refusal) {
            EXPECT_EQ(plan.refusal->kind, *c.refusal);
        }
        EXPECT_EQ(environment.toolOpened, c.toolOpened);
        // Planning, refused or not, must leave both fakes untouched.
        EXPECT_TRUE(http.Requests().empty());
        EXPECT_TRUE(network.Sent().empty());
    }
}

TEST(BatchIpPlan, ABadValueIsNamedInTheRefusal)
{
    FakeNetwork network(FastClock());
    FakeDeviceHttp http;
    NoProbe probe;
    CannedEnvironment environment;
    BatchIpValues values;
    // Only the gateway is made malformed; the test needs some refusal and that its message
    // contains the bad text, not a particular kind.
    values.gateway = "10.77.0.x";
    const auto plan =
        PlanBatchIp({Device(2, SourceKind::kUdpReply)}, values, {network, http, probe, {}, {}}, environment);
    ASSERT_TRUE(plan.refusal);
    EXPECT_NE(plan.refusal->message.find("10.77.0.x"), std::string::npos) << plan.refusal->message;
}

}  // namespace
