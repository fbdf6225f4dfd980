/*
 * Test doubles for the ONVIF engines. FakeArp answers MAC lookups from a table the test fills and
 * records each address asked. FakeDeepProbe records each probe target, replays the scripted
 * matches for it and then sleeps the fake clock through the quiet time. TempFolderTest gives each
 * test a fresh folder under the system temporary directory and removes it afterwards.
 */
#pragma once
// Stand-ins for the ONVIF engines' outside world: the neighbour table, the deep-scan client,
// and a folder for the log files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "discovery/onvif/deep_probe_client.h"
#include "platform/arp.h"
#include "platform/clock.h"
#include "support/test_clocks.h"

class FakeArp final : public ArpResolver {
public:
    // Every lookup is recorded, found or not; an address missing from table gives an empty result.
    std::optional<MacAddress> LookupMac(const Ipv4& address) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        asked.push_back(address);
        const auto found = table.find(address);
        return found == table.end() ? std::nullopt : std::optional<MacAddress>(found->second);
    }
    void Set(const Ipv4& address, const MacAddress& mac)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        table[address] = mac;
    }

    std::map<Ipv4, MacAddress> table;
    std::vector<Ipv4> asked;

private:
    std::mutex m_lock;
};

struct ScriptedMatch {
    const char* xaddrs;
    const char* scopes;
    const char* messageId;
};

// Every probe is noted; the matches script answers each probe sent to its target, and the
// client then listens out its quiet time as the real one does.
class FakeDeepProbe final : public DeepProbeClient {
public:
    explicit FakeDeepProbe(Clock& clock) : m_clock(clock) {}

    // Matches are delivered on the calling thread in script order, before the quiet time, and the
    // call always reports success.
    bool Probe(const Ipv4& target, const Handlers& handlers) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            targets.push_back(target);
        }
        const auto found = answers.find(target);
        if (found != answers.end()) {
            for (const ScriptedMatch& match : found->second)
                handlers.onMatch(match.xaddrs, match.scopes, match.messageId);
        }
        // Sleeps in 50 ms steps until the quiet time is used up or keepListening turns false. A
        // quiet time that is not a multiple of 50 is rounded up: 120 gives three steps.
        for (int waited = 0; waited < kDeepProbeQuietMs && handlers.keepListening(); waited += kQuietStepMs)
            m_clock.SleepMs(kQuietStepMs);
        return true;
    }
    std::vector<Ipv4> Targets()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return targets;
    }

    std::map<Ipv4, std::vector<ScriptedMatch>> answers;
    std::vector<Ipv4> targets;

private:
    static constexpr int kQuietStepMs = 50;
    Clock& m_clock;
    std::mutex m_lock;
};

// The maker's and the recorder family's MACs of the shipped table.
constexpr MacAddress kMakerMac = {0x0A, 0x7A, 0x10, 0x00, 0x00, 0x01};
constexpr MacAddress kRecorderMac = {0x0A, 0x7A, 0x13, 0x50, 0x00, 0x01};
constexpr MacAddress kOtherVendorMac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep the folders of parallel runs and of different
        // tests apart.
        m_folder =
            std::filesystem::temp_directory_path() / ("tavrin-onvif-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    // Removes the folder and everything the test wrote in it.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string PathOf(const char* name) const { return (m_folder / name).string(); }

    // Reads the whole file as bytes, with no line-ending translation.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path m_folder;
};
