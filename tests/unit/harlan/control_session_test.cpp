// The control library's session against the simulator's recorder on the loopback interface,
// with short time limits: login, the blocks, and upgrades that complete, fail or go silent.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "harlan/config_blocks.h"
#include "harlan/control_session.h"
#include "harlan/harlan_net_api.h"
#include "sim/core/event_loop.h"
#include "sim/recorder/recorder_personality.h"

namespace {

using harlan::ControlSession;
using harlan::SessionLimits;

// Short limits keep the timeout tests fast; kShortLimits.replyMs bounds the elapsed times checked
// below.
constexpr SessionLimits kShortLimits{1000, 1000, 400};
// The MAC the simulated recorder reports; the network block read back must hold it.
const MacAddress kDeviceMac{0x0a, 0x7a, 0x13, 0x50, 0x00, 0x01};

// A port the kernel just gave out and took back; taken again at once, it is ours.
uint16_t FreePort(int type)
{
    // sin_port keeps its zero from the value-initialisation, so bind lets the kernel pick a free
    // port. getsockname reads that port back before the socket is closed.
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since)
{
    // Whole milliseconds on the steady clock, which changes to the wall clock do not move.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// Collects the session's upgrade events and lets the test wait for the event that ends an upgrade.
struct UpgradeEvents {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::array<uint32_t, 3>> events;  // code, status, percent

    // The sink keeps a pointer to this object, so the object must outlive every call the session
    // makes through the sink.
    harlan::UpgradeEventSink Sink()
    {
        return [this](uint32_t code, uint32_t status, uint32_t percent) {
            // The lock orders each append against the test's reads, and waiters are woken after
            // every event.
            std::lock_guard<std::mutex> guard(lock);
            events.push_back({code, status, percent});
            changed.notify_all();
        };
    }

    // The last event once the upgrade has ended, or nothing within the wait.
    std::optional<std::array<uint32_t, 3>> WaitForEnd(int ms)
    {
        std::unique_lock<std::mutex> guard(lock);
        const bool ended = changed.wait_for(guard, std::chrono::milliseconds(ms), [this] {
            // Any event other than progress ends the wait, so only a done or failed event returns
            // a value.
            return !events.empty() && events.back()[0] != HARLAN_EVENT_UPGRADE_PROGRESS;
        });
        // Returns a copy of the last event, taken while the lock is still held.
        return ended ? std::optional(events.back()) : std::nullopt;
    }
};

class RecorderOnLoopback : public ::testing::Test {
protected:
    void Start(RecorderProfile recorder)
    {
        // The control port is taken fresh each time and kept in m_port for Login.
        recorder.controlPort = FreePort(SOCK_STREAM);
        recorder.account = {"admin", "Kite5678"};
        // Upgrade steps of 10 ms keep the upgrade tests within their time bounds.
        recorder.upgrade.stepMs = 10;
        DeviceProfile device;
        device.name = "Lobby NVR";
        device.mac = kDeviceMac;
        device.ipv4Address = Ipv4Bytes{127, 0, 0, 1};
        device.recorder = recorder;
        m_port = recorder.controlPort;
        m_devices = {device};
        // The personality also gets a fresh UDP port of its own.
        m_recorder =
            std::make_unique<RecorderPersonality>(m_devices, Ipv4Bytes{127, 0, 0, 1}, m_log, FreePort(SOCK_DGRAM));
        std::string error;
        ASSERT_TRUE(m_recorder->Open(error)) << error;
        // TearDown leaves the flag at 1, so it is cleared before a new loop starts.
        m_stop = 0;
        // m_loop must not hold a running thread here. Assigning to a joinable std::thread calls
        // std::terminate, and TearDown's join prevents that.
        m_loop = std::thread([this] { RunEventLoop({m_recorder.get()}, m_stop, std::nullopt); });
    }

    void TearDown() override
    {
        // The stop flag is raised before the join so that the loop can end.
        m_stop = 1;
        // The check lets TearDown run twice: once by hand in the looping tests, then again by the
        // framework.
        if (m_loop.joinable())
            m_loop.join();
        // Deletes the last firmware file written.
        std::filesystem::remove(m_file);
    }

    int Login(ControlSession& session, const std::string& password = "Kite5678")
    {
        // Logs in as admin to the loopback device, under the profile's name "Lobby NVR".
        return session.Login("127.0.0.1", m_port, "Lobby NVR", "admin", password, 0);
    }

    // Reads the network block, as every client must before it writes.
    static int ReadNetwork(ControlSession& session)
    {
        harlan::NetworkBlockBytes network{};
        uint32_t returned = 0;
        return session.GetConfig(HARLAN_CMD_GET_NETWORK, network.data(), network.size(), &returned);
    }

    std::string FirmwareFile(size_t bytes)
    {
        // The file name carries the process id, so test processes running at the same time use
        // different files.
        m_file = std::filesystem::temp_directory_path() / ("tavrin_fw_" + std::to_string(getpid()) + ".bin");
        std::ofstream out(m_file, std::ios::binary);
        for (size_t i = 0; i < bytes; ++i)
            out.put(static_cast<char>(i * 7));
        return m_file;
    }

    uint16_t m_port = 0;

private:
    std::vector<DeviceProfile> m_devices;
    ReceiveLog m_log;
    std::unique_ptr<RecorderPersonality> m_recorder;
    // TearDown raises this flag to end the event loop.
    volatile std::sig_atomic_t m_stop = 0;
    std::thread m_loop;
    std::string m_file;
};

TEST_F(RecorderOnLoopback, LoginTakesTheAccountAndRefusesAWrongPassword)
{
    // The default profile answers every request.
    Start({});
    ControlSession good(kShortLimits);
    EXPECT_EQ(Login(good), HARLAN_OK);
    ControlSession bad(kShortLimits);
    // A password one character off is refused with a login error.
    EXPECT_EQ(Login(bad, "Kite5679"), HARLAN_ERR_LOGIN);
}

TEST_F(RecorderOnLoopback, ASilentDeviceEndsTheLoginWithinTheReplyLimit)
{
    RecorderProfile silent;
    silent.silent = true;
    Start(silent);
    ControlSession session(kShortLimits);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Login(session), HARLAN_ERR_TIMEOUT);
    // A silent device must end the login within the reply limit plus 500 ms of slack.
    EXPECT_LT(ElapsedMs(start), kShortLimits.replyMs + 500);
}

TEST_F(RecorderOnLoopback, BlocksGoToTheDeviceAndComeBack)
{
    Start({});
    ControlSession session(kShortLimits);
    ASSERT_EQ(Login(session), HARLAN_OK);

    harlan::NetworkBlockBytes network{};
    uint32_t returned = 0;
    ASSERT_EQ(session.GetConfig(HARLAN_CMD_GET_NETWORK, network.data(), network.size(), &returned), HARLAN_OK);
    // The whole network block comes back.
    EXPECT_EQ(returned, harlan::kNetworkBlockBytes);
    const harlan::NetworkBlock decoded = harlan::DecodeNetworkBlock(network);
    EXPECT_EQ(decoded.mac, kDeviceMac);
    EXPECT_EQ(decoded.address, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(decoded.controlPort, m_port);

    const harlan::NameBlock name = harlan::EncodeNameBlock("Back Door");
    ASSERT_EQ(session.SetConfig(HARLAN_CMD_SET_NAME, name.data(), name.size()), HARLAN_OK);
    harlan::NameBlock readBack{};
    ASSERT_EQ(session.GetConfig(HARLAN_CMD_GET_NAME, readBack.data(), readBack.size(), &returned), HARLAN_OK);
    EXPECT_EQ(harlan::NameFromBlock(readBack), "Back Door");

    // A name block is the wrong size for a network write, so the device refuses it.
    EXPECT_EQ(session.SetConfig(HARLAN_CMD_SET_NETWORK, name.data(), name.size()), HARLAN_ERR_REFUSED)
        << "a block of the wrong size";
    // Command 99 is unknown to the device. A name-sized buffer is too small for the network block,
    // which gives a buffer error.
    EXPECT_EQ(session.GetConfig(99, readBack.data(), readBack.size(), &returned), HARLAN_ERR_REFUSED);
    EXPECT_EQ(session.GetConfig(HARLAN_CMD_GET_NETWORK, readBack.data(), readBack.size(), &returned),
              HARLAN_ERR_BUFFER);
}

// The simulated device takes a write only in a session that has read its own MAC, so the lab
// shows a client that writes before it compares, or despite another MAC answering.
TEST_F(RecorderOnLoopback, WritesAreRefusedUntilTheSessionReadTheDevicesOwnMac)
{
    struct Case {
        const char* name;
        bool readFirst;
        bool otherMac;
        int status;
    };
    const Case cases[] = {
        {"no read", false, false, HARLAN_ERR_REFUSED},
        {"another MAC read", true, true, HARLAN_ERR_REFUSED},
        {"own MAC read", true, false, HARLAN_OK},
    };
    const harlan::NameBlock name = harlan::EncodeNameBlock("Back Door");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderProfile recorder;
        if (c.otherMac)
            recorder.otherMac = MacAddress{0x0a, 0x7a, 0x13, 0x50, 0x00, 0x99};
        Start(recorder);
        // StartUpgrade needs a file even in the cases that are refused.
        const std::string file = FirmwareFile(1024);
        ControlSession session(kShortLimits);
        ASSERT_EQ(Login(session), HARLAN_OK);
        // Reading the network block is what lets the session's writes through, and only when that
        // block holds the device's own MAC.
        if (c.readFirst) {
            ASSERT_EQ(ReadNetwork(session), HARLAN_OK);
        }
        EXPECT_EQ(session.SetConfig(HARLAN_CMD_SET_NAME, name.data(), name.size()), c.status);
        // A factory reset and an upgrade start get the same status as the name write.
        EXPECT_EQ(session.SetConfig(HARLAN_CMD_FACTORY_DEFAULT, nullptr, 0), c.status);
        UpgradeEvents events;
        EXPECT_EQ(session.StartUpgrade(HARLAN_UPGRADE_FIRMWARE, file, events.Sink()), c.status);
        // Logout and TearDown end this case, so that Start can bring up a fresh recorder for the
        // next one.
        session.Logout();
        TearDown();
    }
}

TEST_F(RecorderOnLoopback, UpgradesCompleteFailOrEndAtTheSilenceLimit)
{
    struct Case {
        const char* name;
        UpgradeBehaviour behaviour;
        uint32_t code;
        uint32_t status;
    };
    const Case cases[] = {
        {"complete", UpgradeBehaviour::Complete, HARLAN_EVENT_UPGRADE_DONE, HARLAN_OK},
        {"fail at 50 %", UpgradeBehaviour::Fail, HARLAN_EVENT_UPGRADE_FAILED, HARLAN_ERR_UPGRADE},
        {"silent at 50 %", UpgradeBehaviour::Silent, HARLAN_EVENT_UPGRADE_FAILED, HARLAN_ERR_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderProfile recorder;
        recorder.upgrade.behaviour = c.behaviour;
        recorder.upgrade.stopAtPercent = 50;
        Start(recorder);
        // 300 KiB of firmware, sent in 10 ms steps, with the device told to stop at 50 %.
        const std::string file = FirmwareFile(300 * 1024);
        ControlSession session(kShortLimits);
        ASSERT_EQ(Login(session), HARLAN_OK);
        ASSERT_EQ(ReadNetwork(session), HARLAN_OK);
        UpgradeEvents events;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(session.StartUpgrade(HARLAN_UPGRADE_FIRMWARE, file, events.Sink()), HARLAN_OK);
        // The wait allows up to 5 s for the ending event; the check below wants it within 2 s of
        // the start.
        const auto end = events.WaitForEnd(5000);
        ASSERT_TRUE(end);
        EXPECT_EQ((*end)[0], c.code);
        EXPECT_EQ((*end)[1], c.status);
        EXPECT_LT(ElapsedMs(start), 2000);
        // Progress only climbs, and exactly one event ends the upgrade.
        std::lock_guard<std::mutex> guard(events.lock);
        uint32_t last = 0;
        // Every event but the last must be a progress event; the last is the ending event the wait
        // returned.
        for (size_t i = 0; i + 1 < events.events.size(); ++i) {
            EXPECT_EQ(events.events[i][0], static_cast<uint32_t>(HARLAN_EVENT_UPGRADE_PROGRESS));
            EXPECT_GE(events.events[i][2], last);
            last = events.events[i][2];
        }
        // The last progress is 100 for a completed upgrade and 50 where the device stopped.
        EXPECT_EQ(last, c.behaviour == UpgradeBehaviour::Complete ? 100u : 50u);
        TearDown();
    }
}

// Stray frames before a reply do not stretch a request past its reply limit, and a device that
// keeps reporting progress does not keep an upgrade beyond its overall limit.
TEST_F(RecorderOnLoopback, EveryExchangeAndUpgradeEndsAtItsOverallDeadline)
{
    struct Case {
        const char* name;
        uint32_t strays;
        uint32_t gapMs;
        int status;
    };
    // Three strays 50 ms apart add 150 ms, and the login still succeeds. Sixteen strays 150 ms
    // apart would take 2400 ms, so the login must end with a timeout instead of waiting for them
    // all.
    const Case cases[] = {
        {"a few strays", 3, 50, HARLAN_OK},
        {"a flood of strays", 16, 150, HARLAN_ERR_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderProfile recorder;
        recorder.strayFrames = c.strays;
        recorder.strayGapMs = c.gapMs;
        Start(recorder);
        ControlSession session(kShortLimits);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Login(session), c.status);
        // Either way, the login returns within the reply limit plus 300 ms.
        EXPECT_LT(ElapsedMs(start), kShortLimits.replyMs + 300);
        TearDown();
    }

    RecorderProfile endless;
    endless.upgrade.behaviour = UpgradeBehaviour::Endless;
    endless.upgrade.stopAtPercent = 60;
    Start(endless);
    const std::string file = FirmwareFile(64 * 1024);
    // The fourth limit of 1500 ms ends an upgrade whose device keeps reporting progress; the check
    // below allows 2500 ms.
    ControlSession session(SessionLimits{1000, 1000, 400, 1500});
    ASSERT_EQ(Login(session), HARLAN_OK);
    ASSERT_EQ(ReadNetwork(session), HARLAN_OK);
    UpgradeEvents events;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(session.StartUpgrade(HARLAN_UPGRADE_FIRMWARE, file, events.Sink()), HARLAN_OK);
    const auto end = events.WaitForEnd(5000);
    ASSERT_TRUE(end);
    EXPECT_EQ((*end)[0], static_cast<uint32_t>(HARLAN_EVENT_UPGRADE_FAILED));
    EXPECT_EQ((*end)[1], static_cast<uint32_t>(HARLAN_ERR_TIMEOUT));
    EXPECT_LT(ElapsedMs(start), 2500);
}

TEST_F(RecorderOnLoopback, LogoutEndsARunningUpgradeAtOnceWithoutAnEvent)
{
    RecorderProfile recorder;
    recorder.upgrade.behaviour = UpgradeBehaviour::Silent;
    recorder.upgrade.stopAtPercent = 100;
    Start(recorder);
    const std::string file = FirmwareFile(64 * 1024);
    // The third limit is raised from 400 to 60000 ms, so the silent device does not end the
    // upgrade within the waits below and only Logout ends it.
    ControlSession session(SessionLimits{1000, 1000, 60000});
    ASSERT_EQ(Login(session), HARLAN_OK);
    ASSERT_EQ(ReadNetwork(session), HARLAN_OK);
    UpgradeEvents events;
    ASSERT_EQ(session.StartUpgrade(HARLAN_UPGRADE_WEB, file, events.Sink()), HARLAN_OK);
    // No ending event arrives within 300 ms, so the upgrade is still running.
    EXPECT_FALSE(events.WaitForEnd(300));
    const auto start = std::chrono::steady_clock::now();
    session.Logout();
    // Logout must return within 500 ms even while the upgrade runs.
    EXPECT_LT(ElapsedMs(start), 500);
    // No ending event follows the logout either.
    EXPECT_FALSE(events.WaitForEnd(100));
}

TEST_F(RecorderOnLoopback, AnUnreadableFileIsRefusedBeforeTheDeviceHearsOfIt)
{
    Start({});
    ControlSession session(kShortLimits);
    // No network read happens here, yet the status is the file error rather than the refusal seen
    // without a read, so the file is checked first.
    ASSERT_EQ(Login(session), HARLAN_OK);
    UpgradeEvents events;
    EXPECT_EQ(session.StartUpgrade(HARLAN_UPGRADE_FIRMWARE, "/nonexistent/fw.bin", events.Sink()), HARLAN_ERR_FILE);
    // A directory cannot be read as firmware either.
    EXPECT_EQ(session.StartUpgrade(HARLAN_UPGRADE_FIRMWARE, "/", events.Sink()), HARLAN_ERR_FILE);
}

}  // namespace
