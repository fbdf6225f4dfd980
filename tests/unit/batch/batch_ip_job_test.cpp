/*
 * Drives the batch IP job through BatchRun. MakeBatchIpWork builds a step and settle from a fake
 * network, a fake device HTTP, a fake address probe, an optional heard-on callback and an optional
 * list of named interfaces. A single counter numbers devices in list order from a start address up
 * to .254 and passes over addresses another host answers at. UDP-reply devices get an SQ610 set
 * command, tool devices get a tool job, and when the tool is missing they get the network CGI
 * instead. Tool jobs are answered from the test thread through run.Report, keyed by MAC, so
 * results arrive while the run is still going. The last tests cover input checks made before a run
 * and the settle countdown, which gates first the account dialog and then the summary.
 */
#include "batch/batch_ip_job.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "comm/code_pages.h"
#include "discovery/sq610/sq610_codec.h"
#include "discovery/store/device_row_text.h"
#include "support/fake_device_http.h"
#include "support/fake_network.h"
#include "support/test_clocks.h"

namespace {

// Short names for the source kinds that choose the route. A UDP reply gets a set command, a tool
// device gets a tool job, and the first test expects ONVIF to end as kNotSupported.
constexpr uint16_t kUdp = SourceKind::kUdpReply;
constexpr uint16_t kTool = SourceKind::kTool;
constexpr uint16_t kOnvif = SourceKind::kOnvif;
// eth0's address in the fixture. Every test device sits on 10.77.0.x behind it.
const Ipv4 kLocal{10, 77, 0, 1};

DeviceRecord Device(uint8_t id, uint16_t sourceKind, uint8_t last = 0)
{
    DeviceRecord device{};
    const uint8_t address[4] = {10, 77, 0, static_cast<uint8_t>(last == 0 ? id : last)};
    std::copy(std::begin(address), std::end(address), device.ipv4Address);
    device.mac[0] = 0x0a;
    device.mac[5] = id;
    device.httpPort = 80;
    device.sourceKind = sourceKind;
    device.modelCode = 100;
    device.deviceKind = 7;
    return device;
}

// Answers where told: with a MAC (ARP) or without (a TCP port only).
class FakeProbe final : public AddressProbe {
public:
    // Records each address looked at and returns the configured presence. An address missing from
    // answering gets a default-constructed AddressPresence.
    AddressPresence Look(const Ipv4& address, Clock&, const std::stop_token&) override
    {
        std::lock_guard<std::mutex> guard(lock);
        looked.push_back(DottedText(address.data()));
        const auto found = answering.find(DottedText(address.data()));
        return found == answering.end() ? AddressPresence{} : found->second;
    }
    // The lock guards looked and answering, because Look runs inside the batch run while the test
    // thread may read them.
    std::mutex lock;
    std::map<std::string, AddressPresence> answering;
    std::vector<std::string> looked;
};

// Stands in for the external tool. installed feeds ToolProgramExists, and every set-network
// payload is decoded and kept so the test can answer it by MAC.
class ToolWindow final : public ToolLink {
public:
    bool installed = true;
    bool ToolProgramExists() override { return installed; }
    bool ToolWindowExists() override { return true; }
    bool StartTool(const std::u16string&) override { return true; }
    bool SendToTool(uint32_t code, std::span<const uint8_t> payload, const std::u16string&) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Only set-network messages are collected. Any other code is acknowledged and dropped.
        if (code == TOOL_SET_NETWORK)
            jobs.push_back(*DecodeToolJob(payload));
        return true;
    }
    Clock& clock() override { return FastClock(); }
    std::mutex lock;
    std::vector<ToolJob> jobs;
};

class BatchIpTest : public ::testing::Test {
protected:
    BatchIpTest()
    {
        network.interfaces = std::vector<Ipv4InterfaceAddress>{InterfaceAddress("eth0", kLocal),
                                                               InterfaceAddress("docker0", {172, 17, 0, 1})};
        values.authentication = true;
        values.credentials = {u"admin", u"Kite5678"};
        values.startAddress = "10.77.0.250";
        values.settleMs = [](size_t) { return int64_t{0}; };
    }

    BatchIpWork Work()
    {
        // The tool client is rebuilt on each call so that a changed tool.installed takes effect.
        // The two empty members leave out the heard-on callback and the named interfaces.
        values.tool = std::make_shared<ToolClient>(tool, u"Batch IP Setting", u"Tavrin");
        values.toolInstalled = tool.installed;
        return MakeBatchIpWork({network, http, probe, {}, {}}, values);
    }

    // Runs to the summary, answering every tool job with status (by MAC) as it comes.
    std::optional<BatchSummary> RunToSummary(BatchRun& run, const std::vector<DeviceRecord>& devices,
                                             const BatchIpWork& work, uint32_t toolStatus = 0)
    {
        // Starts past the jobs left in the tool by earlier runs, so only this run's jobs get
        // reported.
        size_t answered = 0;
        {
            std::lock_guard<std::mutex> guard(tool.lock);
            answered = tool.jobs.size();
        }
        if (!run.Start(devices, work.step, work.settle))
            return std::nullopt;
        for (int i = 0; i < 5000; ++i) {
            std::vector<ToolJob> jobs;
            {
                std::lock_guard<std::mutex> guard(tool.lock);
                // Copies the jobs under the lock and reports outside it, so the run's SendToTool
                // is not kept waiting on the lock while Report runs.
                jobs = tool.jobs;
            }
            // Each new job is answered exactly once with toolStatus. Report accepts the MAC
            // because the job came from a device in this run.
            for (; answered < jobs.size(); ++answered) {
                uint8_t mac[6];
                std::copy(jobs[answered].mac.begin(), jobs[answered].mac.end(), mac);
                EXPECT_TRUE(run.Report(mac, toolStatus));
            }
            if (auto summary = run.TakeSummary())
                return summary;
            FastClock().SleepMs(20);
        }
        return std::nullopt;
    }

    FakeNetwork network{FastClock()};
    FakeDeviceHttp http;
    FakeProbe probe;
    ToolWindow tool;
    BatchIpValues values;
};

// Yields "-" for a device that was given no address, so the expectations can be written as plain
// strings.
std::string Given(const BatchIpRecord& record, size_t index)
{
    return record.GivenAddress(index).value_or("-");
}

TEST_F(BatchIpTest, OneCounterNumbersEveryDeviceInListOrderAndNoneIsGivenAnAddressPast254)
{
    // Starting at .250 leaves five addresses (.250 to .254) for one counter shared by every kind.
    // In the mixed case the ONVIF record takes no number, so the tool device after it gets .252
    // and the sixth device gets .254. The one failure is then the ONVIF record, not a device past
    // .254.
    const struct {
        const char* what;
        std::vector<uint16_t> kinds;
        std::vector<std::string> given;  // "-": none
        size_t failed;
    } cases[] = {
        {"five UDP devices and a sixth",
         {kUdp, kUdp, kUdp, kUdp, kUdp, kUdp},
         {"10.77.0.250", "10.77.0.251", "10.77.0.252", "10.77.0.253", "10.77.0.254", "-"},
         1},
        {"tool and UDP devices mixed, an ONVIF record among them",
         {kTool, kUdp, kOnvif, kTool, kUdp, kUdp},
         {"10.77.0.250", "10.77.0.251", "-", "10.77.0.252", "10.77.0.253", "10.77.0.254"},
         1},
        {"a tool device past .254",
         {kUdp, kUdp, kUdp, kUdp, kUdp, kTool},
         {"10.77.0.250", "10.77.0.251", "10.77.0.252", "10.77.0.253", "10.77.0.254", "-"},
         1},
    };
    for (const auto& c : cases) {
        // Each case gets its own network and tool, so Sent() and jobs count only that case. The
        // shared probe has no answers here, so nothing is skipped.
        FakeNetwork caseNetwork{FastClock()};
        caseNetwork.interfaces = network.interfaces;
        ToolWindow caseTool;
        values.tool = std::make_shared<ToolClient>(caseTool, u"Batch IP Setting", u"Tavrin");
        values.toolInstalled = true;
        const BatchIpWork work = MakeBatchIpWork({caseNetwork, http, probe, {}, {}}, values);
        std::vector<DeviceRecord> devices;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            devices.push_back(Device(static_cast<uint8_t>(i + 1), c.kinds[i]));
        BatchRun run(FastClock(), 1);
        ASSERT_TRUE(run.Start(devices, work.step, work.settle)) << c.what;
        std::optional<BatchSummary> summary;
        size_t answered = 0;
        // The same polling as RunToSummary, written inline because the case uses its own tool
        // object.
        for (int i = 0; i < 5000 && !summary; ++i) {
            std::lock_guard<std::mutex> guard(caseTool.lock);
            for (; answered < caseTool.jobs.size(); ++answered) {
                uint8_t mac[6];
                std::copy(caseTool.jobs[answered].mac.begin(), caseTool.jobs[answered].mac.end(), mac);
                EXPECT_TRUE(run.Report(mac, 0));
            }
            summary = run.TakeSummary();
            FastClock().SleepMs(20);
        }
        ASSERT_TRUE(summary) << c.what << ": every device is counted, so the summary comes";
        EXPECT_EQ(summary->total, c.kinds.size()) << c.what;
        EXPECT_EQ(summary->failed, c.failed) << c.what;
        size_t udpGiven = 0;
        size_t toolGiven = 0;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(Given(*work.record, i), c.given[i]) << c.what << ", device " << i;
            if (c.given[i] == "-")
                continue;
            (c.kinds[i] == kUdp ? udpGiven : toolGiven)++;
        }
        EXPECT_EQ(caseNetwork.Sent().size(), udpGiven) << c.what << ": one set command per numbered UDP device";
        ASSERT_EQ(caseTool.jobs.size(), toolGiven) << c.what << ": nothing is sent to a device past .254";
        size_t toolJob = 0;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            if (c.kinds[i] == kTool && c.given[i] != "-") {
                // Tool jobs arrive in list order, so the k-th numbered tool device's job carries
                // its given address.
                EXPECT_EQ(DottedText(caseTool.jobs[toolJob++].newAddress.data()), c.given[i]) << c.what;
            }
        }
        const std::vector<Outcome> outcomes = run.Outcomes();
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            if (c.kinds[i] == kOnvif) {
                EXPECT_EQ(outcomes[i].code, OutcomeCode::kNotSupported) << c.what;
            }
        }
    }
}

TEST_F(BatchIpTest, AnAddressAnotherHostAnswersAtIsSkippedButADevicesOwnIsNot)
{
    // .251 answers with a foreign MAC, so it is skipped. .253 is device 3's own address and
    // answers with no MAC, so it is kept. .254 is device 4's own address but ARP names the
    // stranger, so it is skipped. Trace: device 1 gets .250, device 2 passes .251 and gets .252,
    // device 3 keeps .253, and device 4 has nothing left and fails.
    const MacAddress stranger{0x0a, 0, 0, 0, 0, 0x99};
    probe.answering["10.77.0.251"] = {true, stranger};
    probe.answering["10.77.0.253"] = {true, std::nullopt};  // device 3's own address, a port answers
    probe.answering["10.77.0.254"] = {true, stranger};      // device 4's own address, but ARP names another
    const std::vector<DeviceRecord> devices{Device(1, kUdp), Device(2, kUdp), Device(3, kUdp, 253),
                                            Device(4, kUdp, 254)};
    const BatchIpWork work = Work();
    BatchRun run(FastClock(), 1);
    const auto summary = RunToSummary(run, devices, work);
    ASSERT_TRUE(summary);
    EXPECT_EQ(Given(*work.record, 0), "10.77.0.250");
    EXPECT_EQ(Given(*work.record, 1), "10.77.0.252");
    EXPECT_EQ(Given(*work.record, 2), "10.77.0.253");
    EXPECT_EQ(Given(*work.record, 3), "-") << ".254 is held by another host and no address is left";
    EXPECT_EQ(work.record->Skipped(), (std::vector<std::string>{"10.77.0.251", "10.77.0.254"}));
    // SkippedBefore(1) lists only the addresses passed over before device 1's number was chosen.
    EXPECT_EQ(work.record->SkippedBefore(1), std::vector<std::string>{"10.77.0.251"});
    EXPECT_EQ(summary->failed, 1u);
    // Three devices succeeded, and the skipped addresses are joined by spaces after the in-use
    // line.
    EXPECT_EQ(BatchIpSummaryText(summary->succeeded, work.record->Skipped()),
              "Update finish! \nTotal Update 3 devices.\nIn use, not given: 10.77.0.251 10.77.0.254");

    // Without the check nothing is looked at and nothing skipped; a re-run passes over what
    // the earlier runs gave out.
    FakeProbe unused;
    // In the second run the check is off and .250 counts as given earlier, so numbering starts at
    // .251. The untouched probe proves that no address was looked at.
    values.inUseCheck = false;
    values.givenBefore = {Ipv4{10, 77, 0, 250}};
    FakeNetwork quiet{FastClock()};
    quiet.interfaces = network.interfaces;
    const BatchIpWork unchecked = MakeBatchIpWork({quiet, http, unused, {}, {}}, values);
    BatchRun again(FastClock(), 1);
    ASSERT_TRUE(RunToSummary(again, devices, unchecked));
    EXPECT_EQ(Given(*unchecked.record, 0), "10.77.0.251");
    EXPECT_EQ(Given(*unchecked.record, 1), "10.77.0.252");
    EXPECT_TRUE(unused.looked.empty());
}

TEST_F(BatchIpTest, TheSetCommandCarriesTheCheckedFieldsAndTheModeAndGoesOutWhereTheDeviceWasHeard)
{
    network.interfaces->push_back(InterfaceAddress("eth1", {192, 168, 5, 9}));
    values.subnetMask = "255.255.0.0";
    values.gateway = "10.77.0.254";
    values.httpPort = "8080";
    values.name = u"Lobby";
    // Both modes are compared byte for byte against BuildSetCommand with the same fields. This
    // pins which fields the job fills in, including the addressing mode.
    for (const bool dhcp : {true, false}) {
        values.dhcp = dhcp;
        FakeNetwork caseNetwork{FastClock()};
        caseNetwork.interfaces = network.interfaces;
        const DeviceRecord device = Device(1, kUdp);
        const BatchIpWork work = MakeBatchIpWork({caseNetwork,
                                                  http,
                                                  probe,
                                                  [](const DeviceRecord&) {
                                                      return HeardOn{{192, 168, 5, 9}, "eth1"};
                                                  },
                                                  {}},
                                                 values);
        BatchRun run(FastClock(), 1);
        ASSERT_TRUE(RunToSummary(run, {device}, work));
        SetCommandChanges expected;
        expected.authUser = u"admin";
        expected.authPassword = u"Kite5678";
        expected.name = u"Lobby";
        expected.ipv4Address = std::array<uint8_t, 4>{10, 77, 0, 250};
        expected.subnetMask = std::array<uint8_t, 4>{255, 255, 0, 0};
        expected.gateway = std::array<uint8_t, 4>{10, 77, 0, 254};
        expected.httpPort = 8080;
        expected.mode = dhcp ? AddressingMode::Dhcp : AddressingMode::Static;
        const Sq610Command command = BuildSetCommand(device, expected);
        const auto sent = caseNetwork.Sent();
        ASSERT_EQ(sent.size(), 1u) << "only from the heard-on address";
        EXPECT_EQ(sent[0].from, (Ipv4{192, 168, 5, 9}));
        // Set commands go to the limited broadcast on UDP port 4000 from the chosen interface's
        // address.
        EXPECT_EQ(sent[0].to, kIpv4LimitedBroadcast);
        EXPECT_EQ(sent[0].port, 4000);
        EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>(command.begin(), command.end())) << "dhcp " << dhcp;
        // The account dialog gets the device at its new address and port.
        const auto accounts = work.record->AccountList();
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(AddressText(accounts[0]), "10.77.0.250");
        EXPECT_EQ(accounts[0].httpPort, 8080);
    }
}

// A device heard on two interfaces may be a look-alike on one of them: it gets no set command
// (with the password) and no address until the interface is named; then it goes from there.
TEST_F(BatchIpTest, ADeviceHeardOnTwoInterfacesGetsNothingUntilTheInterfaceIsNamed)
{
    network.interfaces->push_back(InterfaceAddress("eth1", {10, 78, 0, 1}));
    const DeviceRecord twin = Device(1, kUdp);
    const DeviceRecord plain = Device(2, kUdp);
    const auto heardOn = [](const DeviceRecord&) { return HeardOn{kLocal, "eth0"}; };
    const auto alsoHeardOn = [&twin](const DeviceRecord& device) {
        return device.mac[5] == twin.mac[5] ? std::vector<HeardOn>{{{10, 78, 0, 1}, "eth1"}} : std::vector<HeardOn>{};
    };
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "eth1 named" : "no interface named");
        FakeNetwork caseNetwork{FastClock()};
        caseNetwork.interfaces = network.interfaces;
        const std::vector<std::string> interfaces =
            named ? std::vector<std::string>{"eth1"} : std::vector<std::string>{};
        // The sixth member is alsoHeardOn, and interfaces is the list of named interfaces. In the
        // named pass it names eth1.
        const BatchIpWork work = MakeBatchIpWork({caseNetwork, http, probe, heardOn, interfaces, alsoHeardOn}, values);
        BatchRun run(FastClock(), 1);
        ASSERT_TRUE(RunToSummary(run, {twin, plain}, work));
        const std::vector<Outcome> outcomes = run.Outcomes();
        const auto sent = caseNetwork.Sent();
        if (named) {
            // With eth1 named, the twin succeeds and its command leaves first, from 10.78.0.1. The
            // plain device's command is the second datagram.
            EXPECT_TRUE(outcomes[0].ok());
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[0].from, (Ipv4{10, 78, 0, 1}));
        } else {
            // With nothing named, the twin fails as invalid input, its detail lists both
            // interfaces, and it takes no number.
            EXPECT_EQ(outcomes[0].code, OutcomeCode::kInvalidInput);
            EXPECT_NE(outcomes[0].detail.find("eth0 (10.77.0.1), eth1 (10.78.0.1)"), std::string::npos)
                << outcomes[0].detail;
            EXPECT_EQ(Given(*work.record, 0), "-");
            EXPECT_EQ(Given(*work.record, 1), "10.77.0.250");  // the next device takes the first address
            ASSERT_EQ(sent.size(), 1u) << "only the other device's command";
            EXPECT_EQ(sent[0].from, kLocal);
        }
    }
}

TEST_F(BatchIpTest, ToolDevicesGetTheirJobOrTheNetworkCgiWhenTheToolIsMissing)
{
    // The gateway is empty so the test can check that it reaches the tool job as 0.0.0.0.
    values.subnetMask = "255.255.255.0";
    values.gateway = "";
    values.httpPort = "81";
    values.name = u"Rack";
    const std::vector<DeviceRecord> devices{Device(1, kTool), Device(2, kTool)};
    {
        const BatchIpWork work = Work();
        BatchRun run(FastClock(), 1);
        // Every tool job is answered with status 5, which fails both devices.
        const auto summary = RunToSummary(run, devices, work, 5);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->failed, 2u) << "a report with status 5 fails its device";
        ASSERT_EQ(tool.jobs.size(), 2u);
        // The second job belongs to device 2, whose MAC ends in 02 and which was numbered .251.
        const ToolJob& job = tool.jobs[1];
        EXPECT_EQ(DottedText(job.newAddress.data()), "10.77.0.251");
        EXPECT_EQ(DottedText(job.newSubnetMask.data()), "255.255.255.0");
        EXPECT_EQ(DottedText(job.newGateway.data()), "0.0.0.0") << "an empty gateway stays unchanged";
        EXPECT_EQ(job.newHttpPort, 81);
        EXPECT_EQ(job.newDeviceName, "Rack");
        EXPECT_EQ(job.userName, "admin");
        EXPECT_EQ(job.mac[5], 2);
    }
    const struct {
        const char* reply;
        size_t failed;
    } replies[] = {{"HTTP/1.0 200 OK\r\n\r\nOK", 0}, {"HTTP/1.0 401 Unauthorized\r\n\r\nRequest failed", 2}};
    for (const auto& r : replies) {
        FakeDeviceHttp cgi;
        cgi.replyText = r.reply;
        tool.installed = false;
        values.tool = std::make_shared<ToolClient>(tool, u"Batch IP Setting", u"Tavrin");
        values.toolInstalled = false;
        const BatchIpWork work = MakeBatchIpWork({network, cgi, probe, {}, {}}, values);
        BatchRun run(FastClock(), 1);
        const auto summary = RunToSummary(run, devices, work);
        ASSERT_TRUE(summary) << "network CGI devices are counted too";
        EXPECT_EQ(summary->failed, r.failed) << r.reply;
        const auto requests = cgi.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].request.host, "10.77.0.1");
        EXPECT_EQ(requests[0].request.target,
                  "/cgi-bin/network_cgi?action=set&user=admin&pwd=Kite5678&IPAddress=10.77.0.250"
                  "&SubnetMask=255.255.255.0&DefaultRouter=0.0.0.0&HostName=Rack&WebPort=81");
    }
}

TEST_F(BatchIpTest, WhatIsRefusedBeforeTheRun)
{
    const std::vector<DeviceRecord> mixed{Device(1, kUdp), Device(2, kTool)};
    // With authentication on, the mixed list needs nothing more. With it off, the list with a tool
    // device is flagged, and a UDP-only list never is.
    EXPECT_FALSE(BatchIpNeedsAuthentication(mixed, values));
    values.authentication = false;
    EXPECT_TRUE(BatchIpNeedsAuthentication(mixed, values)) << "Please CHECK the authentication";
    EXPECT_FALSE(BatchIpNeedsAuthentication({Device(1, kUdp)}, values));

    const struct {
        // nullopt means the field was not given. An empty mask and port 65535 are accepted. A
        // three-part address, a three-part mask, port 65536 and the non-numeric "8o" are refused.
        std::optional<std::string> start, mask, port;
        bool refused;
    } inputs[] = {
        {"10.77.0.250", "255.255.255.0", "80", false},    {"10.77.0", std::nullopt, std::nullopt, true},
        {"10.77.0.250", "255.255.0", std::nullopt, true}, {"10.77.0.250", "", "65535", false},
        {"10.77.0.250", std::nullopt, "65536", true},     {std::nullopt, std::nullopt, "8o", true},
    };
    for (const auto& in : inputs) {
        BatchIpValues v;
        v.startAddress = in.start;
        v.subnetMask = in.mask;
        v.httpPort = in.port;
        EXPECT_EQ(BatchIpInputProblem(v).has_value(), in.refused)
            << in.start.value_or("-") << " " << in.mask.value_or("-") << " " << in.port.value_or("-");
    }
    BatchIpValues named;
    // The limit is counted in encoded bytes. é takes two bytes, so é plus 31 letters is 33 and
    // accepted, while é plus 32 letters is 34 and refused.
    named.name = u"\u00e9" + std::u16string(31, u'a');  // 33 bytes
    EXPECT_FALSE(BatchIpNameTooLong(named));
    named.name = u"\u00e9" + std::u16string(32, u'a');  // 34 bytes
    EXPECT_TRUE(BatchIpNameTooLong(named));
}

// 25 s for up to ten devices, 10 s above, a status line a second, on the run's clock; then
// the account dialog's turn, and only after it the summary.
TEST_F(BatchIpTest, TheSettleWaitCountsDownAndTheSummaryWaitsForTheAccountDialog)
{
    EXPECT_EQ(BatchIpSettleMs(10), 25000);
    EXPECT_EQ(BatchIpSettleMs(11), 10000);
    // Clearing settleMs lets the real rule apply, and three devices get the 25 s wait.
    values.settleMs = {};
    values.accountAfterRun = true;
    values.httpPort = "8080";
    std::vector<DeviceRecord> devices;
    for (uint8_t i = 1; i <= 3; ++i)
        devices.push_back(Device(i, kUdp));
    // Only this device should keep port 80 in the account list, while the other two take 8080.
    devices[2].deviceKind = 9983;  // HTTPS: the account dialog keeps its port
    values.startAddress = "10.77.0.240";
    const BatchIpWork work = Work();

    // Collects only the progress steps that start with "Waiting", which are the countdown lines.
    struct Lines final : BatchObserver {
        void DeviceProgress(size_t, const JobProgress& progress) override
        {
            std::lock_guard<std::mutex> guard(lock);
            if (progress.step.rfind("Waiting", 0) == 0)
                lines.push_back(progress.step);
        }
        std::mutex lock;
        std::vector<std::string> lines;
    };
    auto lines = std::make_shared<Lines>();
    ScaledClock clock(100);
    BatchRun run(clock, 1);
    // The start time is taken from the same clock the run uses, so waited measures the run's own
    // settle.
    const int64_t start = clock.NowMs();
    ASSERT_TRUE(run.Start(devices, work.step, work.settle, lines));
    // Polls until the account dialog's turn comes. The 25000–29000 ms window allows for the settle
    // plus the run's own steps.
    while (!work.record->TakeAccountDialogTurn())
        clock.SleepMs(50);
    const int64_t waited = clock.NowMs() - start;
    EXPECT_GE(waited, 25000);
    EXPECT_LT(waited, 29000);
    {
        std::lock_guard<std::mutex> guard(lines->lock);
        // There are 25 lines, one a second, counting from 25 s down to 1 s.
        ASSERT_EQ(lines->lines.size(), 25u);
        EXPECT_EQ(lines->lines.front(), "Waiting for the devices to take their new addresses... 25 s");
        EXPECT_EQ(lines->lines.back(), "Waiting for the devices to take their new addresses... 1 s");
    }
    clock.SleepMs(1000);
    // Even a second after the dialog's turn, the summary is still held back.
    EXPECT_FALSE(run.TakeSummary()) << "the summary waits while the account dialog is open";
    const auto accounts = work.record->AccountList();
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(AddressText(accounts[0]), "10.77.0.240");
    EXPECT_EQ(AddressText(accounts[2]), "10.77.0.242");
    EXPECT_EQ(accounts[0].httpPort, 8080);
    EXPECT_EQ(accounts[2].httpPort, 80);
    // Closing the dialog releases the summary, which is then polled for up to 200 times.
    work.record->AccountDialogDone();
    std::optional<BatchSummary> summary;
    for (int i = 0; i < 200 && !summary; ++i) {
        summary = run.TakeSummary();
        clock.SleepMs(50);
    }
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->failed, 0u);
}

}  // namespace

namespace {

// A refused connection is an answer too: on loopback every look port either listens or
// refuses at once.
TEST(SystemAddressProbe, ARefusedPortIsAnAnswer)
{
    SystemAddressProbe probe;
    // Looks at loopback on the real clock. Every port looked at either listens or refuses at once,
    // so the address must count as answering, and no MAC is reported.
    const AddressPresence presence = probe.Look({127, 0, 0, 1}, RealSpeedClock(), {});
    EXPECT_TRUE(presence.answers);
    EXPECT_FALSE(presence.mac) << "no ARP on loopback";
}

}  // namespace
