/*
 * Tests LeaveControl, which is polled through NextDue. OnDue marks each device with leavesOnSignal
 * as left, clears the signal flag and writes one JSON line per departure to the ReceiveLog. The
 * test checks that the flag is reset and that an unmarked device stays. It also checks that a
 * second signal logs nothing for a device that has already gone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/core/leave_control.h"

namespace {

// Outside a lab namespace the devices still leave, but the machine keeps its addresses.
TEST(LeaveControl, TheSignalTakesMarkedDevicesOffTheLan)
{
    std::vector<DeviceProfile> devices(2);
    devices[0].ipv4Address = Ipv4Bytes{127, 0, 0, 1};
    devices[0].mac = {0x02, 0x77, 0, 0, 0, 5};
    devices[0].leavesOnSignal = true;
    // The process id in the file name keeps separate test processes from writing the same log.
    const std::string path = ::testing::TempDir() + "leave_control_" + std::to_string(getpid()) + ".jsonl";
    std::remove(path.c_str());
    ReceiveLog log;
    ASSERT_TRUE(log.Open(path));
    HttpPersonality http(devices, log);
    volatile std::sig_atomic_t signalled = 0;
    LeaveControl control(devices, http, log, signalled);

    // Nothing is due until the flag is raised; after that it is due at once.
    EXPECT_FALSE(control.NextDue());
    signalled = 1;
    ASSERT_TRUE(control.NextDue());
    EXPECT_LE(*control.NextDue(), SimClock::now());
    control.OnDue(SimClock::now());
    EXPECT_EQ(signalled, 0);
    EXPECT_TRUE(devices[0].left);
    EXPECT_FALSE(devices[1].left);

    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const auto entry = nlohmann::json::parse(line);
    EXPECT_EQ(entry["event"], "left");
    EXPECT_EQ(entry["mac"], "027700000005");
    EXPECT_EQ(entry["address"], "127.0.0.1");
    EXPECT_EQ(entry["addressRemoved"], false);

    // Raising the flag again finds no device that has not left, so the log keeps its single line.
    signalled = 1;
    control.OnDue(SimClock::now());
    std::ifstream again(path);
    size_t lines = 0;
    while (std::getline(again, line))
        ++lines;
    EXPECT_EQ(lines, 1u) << "a device leaves once";
    std::remove(path.c_str());
}

}  // namespace
