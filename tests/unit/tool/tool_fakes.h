#pragma once
// A scripted control library and a recording outlet for the tool's tests. The library plays
// devices by address: their name and network blocks, their account, and a MAC they report for
// their first reads when another device answers at their address.

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "comm/ip_addr.h"
#include "harlan/config_blocks.h"
#include "tool/tool_service.h"

struct ScriptedDevice {
    MacBytes mac{};
    std::string password = "Kite5678";
    harlan::NetworkBlockBytes network{};
    harlan::NameBlock name{};
    // The network block names another MAC for this many reads.
    int otherMacReads = 0;
};

class ScriptedHarlanApi final : public HarlanApi {
public:
    std::map<std::string, ScriptedDevice> devices;  // by address text
    std::vector<std::string> calls;                 // one line per call, e.g. "get 21"
    std::vector<uint32_t> loginCounters;
    std::vector<std::vector<uint8_t>> setBlocks;
    int32_t upgradeStatus = 0;
    uint32_t upgradeKind = 0;
    uint32_t searchLimitMs = 0;
    int32_t searchStatus = 0;
    // Runs inside Upgrade, as a library thread reporting at once would.
    std::function<void(uint32_t handle)> onUpgrade;

    int32_t Init(HarlanEventCallback, uint32_t, void*) override { return 0; }
    int32_t Cleanup() override { return 0; }

    int32_t Login(const char* address, uint16_t, const char*, const char*, const char* password, uint32_t counter,
                  uint32_t* handle) override
    {
        calls.push_back(std::string("login ") + address);
        loginCounters.push_back(counter);
        const auto found = devices.find(address);
        if (found == devices.end())
            return HARLAN_ERR_CONNECT;
        if (found->second.password != password)
            return HARLAN_ERR_LOGIN;
        *handle = ++m_lastHandle;
        m_sessions[*handle] = address;
        return 0;
    }

    int32_t Logout(uint32_t handle) override
    {
        calls.push_back("logout " + std::to_string(handle));
        return m_sessions.erase(handle) == 1 ? 0 : HARLAN_ERR_BAD_HANDLE;
    }

    int32_t Upgrade(uint32_t handle, uint32_t kind, const char*) override
    {
        calls.push_back("upgrade " + std::to_string(kind));
        upgradeKind = kind;
        if (onUpgrade)
            onUpgrade(handle);
        return upgradeStatus;
    }

    int32_t GetConfig(uint32_t handle, uint32_t command, void* block, uint32_t size, uint32_t* returned) override
    {
        calls.push_back("get " + std::to_string(command));
        ScriptedDevice& device = devices.at(m_sessions.at(handle));
        if (command == HARLAN_CMD_GET_NAME)
            return Give(device.name.data(), device.name.size(), block, size, returned);
        harlan::NetworkBlockBytes network = device.network;
        // Set by the device on reading, so that the tool's clearing of it shows.
        network[harlan::kNetworkDhcpOffset] = 1;
        std::memcpy(&network[harlan::kNetworkMacOffset], device.mac.data(), 6);
        if (device.otherMacReads > 0) {
            --device.otherMacReads;
            network[harlan::kNetworkMacOffset] ^= 0xFF;
        }
        return Give(network.data(), network.size(), block, size, returned);
    }

    int32_t SetConfig(uint32_t, uint32_t command, const void* block, uint32_t size) override
    {
        calls.push_back("set " + std::to_string(command) + " " + std::to_string(size));
        const auto* bytes = static_cast<const uint8_t*>(block);
        setBlocks.emplace_back(bytes, bytes + (block != nullptr ? size : 0));
        return 0;
    }

    int32_t SearchDevices(uint32_t timeLimitMs, HarlanSearchCallback) override
    {
        searchLimitMs = timeLimitMs;
        return searchStatus;
    }

    // The calls since the last look, so that each step of a test sees only its own.
    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

private:
    static int32_t Give(const uint8_t* bytes, size_t n, void* block, uint32_t size, uint32_t* returned)
    {
        if (n > size)
            return HARLAN_ERR_BUFFER;
        std::memcpy(block, bytes, n);
        *returned = static_cast<uint32_t>(n);
        return 0;
    }

    uint32_t m_lastHandle = 0;
    std::map<uint32_t, std::string> m_sessions;
};

// The process that holds the caller's window in these tests.
constexpr int64_t kCallerPid = 4242;

struct SentMessage {
    uint32_t code = 0;
    std::vector<uint8_t> payload;
};

class RecordingOutlet final : public ToolOutlet {
public:
    bool callerPresent = true;
    std::vector<SentMessage> sent;
    int raises = 0;
    int batches = 0;
    int batchFailures = 0;  // the next this many batches are not taken
    int closes = 0;
    int presenceChecks = 0;

    bool CallerExists(const std::u16string&) override
    {
        ++presenceChecks;
        return callerPresent;
    }
    bool IsCallerProcess(const std::u16string&, int64_t pid) override { return pid == kCallerPid; }
    void SendToCaller(const std::u16string&, uint32_t code, std::span<const uint8_t> payload) override
    {
        sent.push_back({code, std::vector<uint8_t>(payload.begin(), payload.end())});
    }
    bool SendAllToCaller(const std::u16string& title, uint32_t code,
                         const std::vector<std::vector<uint8_t>>& payloads) override
    {
        if (batchFailures > 0) {
            --batchFailures;
            return false;
        }
        ++batches;
        for (const auto& payload : payloads)
            SendToCaller(title, code, payload);
        return true;
    }
    void RaiseCaller(const std::u16string&) override { ++raises; }
    void CloseTool() override { ++closes; }
};

inline ToolJob JobFor(const std::string& address, const MacBytes& mac)
{
    ToolJob job;
    job.deviceAddress = *ParseIpv4(address);
    job.controlPort = 7108;
    job.userName = "admin";
    job.password = "Kite5678";
    job.mac = mac;
    return job;
}
