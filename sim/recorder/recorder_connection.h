#pragma once
// One control connection to a simulated recorder, as the device plays it: login, the name and
// network blocks, factory default and the firmware upgrade with its scenario. No I/O: bytes in,
// bytes out, timed work, and an entry for the receive log per request.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "harlan/control_protocol.h"
#include "sim/core/device_profile.h"
#include "sim/core/outgoing_datagram.h"

// What a device keeps across its connections.
struct RecorderDeviceState {
    DeviceProfile factory;  // as configured at start: what factory default returns to
    uint32_t networkReads = 0;
    uint32_t nextSessionId = 1;
};

using RecorderLogSink = std::function<void(nlohmann::ordered_json entry)>;

class RecorderConnection {
public:
    struct Output {
        std::vector<uint8_t> bytes;
        bool close = false;
    };

    RecorderConnection(DeviceProfile& device, RecorderDeviceState& state, const std::array<uint8_t, 16>& nonce,
                       RecorderLogSink log);

    // The greeting, empty for a silent device.
    Output Start();
    Output OnBytes(std::span<const uint8_t> bytes, SimClock::time_point now);
    std::optional<SimClock::time_point> NextDue() const;
    Output OnDue(SimClock::time_point now);
    // False once the device stopped taking bytes (a silent scenario).
    bool Reading() const { return m_phase != Phase::Stopped; }

private:
    enum class Phase { AwaitLogin, Ready, Receiving, Writing, Failed, Stopped, Silent };

    void Handle(const harlan::Frame& frame, SimClock::time_point now, Output& out);
    void HandleLogin(const harlan::Frame& frame, Output& out);
    void HandleGetConfig(const harlan::Frame& frame, Output& out);
    void HandleSetConfig(const harlan::Frame& frame, Output& out);
    void HandleUpgradeBegin(const harlan::Frame& frame, Output& out);
    void HandleUpgradeData(const harlan::Frame& frame, Output& out);
    void HandleUpgradeEnd(const harlan::Frame& frame, SimClock::time_point now, Output& out);
    // Reports a new percent; the scenario may end the upgrade there.
    void Progress(uint32_t percent, Output& out);
    void Finish(uint32_t status, const char* result, Output& out);
    void Send(Output& out, harlan::FrameType type, uint32_t sequence, std::span<const uint8_t> payload);
    // The answer to a request: sent at once, or behind the profile's stray frames.
    void Reply(Output& out, harlan::FrameType type, uint32_t sequence, std::span<const uint8_t> payload);
    void SendDueStrays(SimClock::time_point now, Output& out);
    nlohmann::ordered_json Entry(const char* kind) const;

    DeviceProfile& m_device;
    RecorderDeviceState& m_state;
    std::array<uint8_t, 16> m_nonce;
    RecorderLogSink m_log;
    harlan::FrameReader m_reader;
    Phase m_phase = Phase::AwaitLogin;
    // The last network block this session read named this device's own MAC; writes need it.
    bool m_ownMacShown = false;

    // The upgrade under way.
    uint32_t m_kind = 0;
    uint64_t m_fileBytes = 0;
    uint64_t m_received = 0;
    uint32_t m_crc = 0;
    uint32_t m_percent = 0;
    std::optional<SimClock::time_point> m_nextStep;

    // Replies held behind stray frames.
    SimClock::time_point m_now{};
    std::deque<std::vector<uint8_t>> m_heldReplies;
    uint32_t m_straysLeft = 0;
    std::optional<SimClock::time_point> m_nextStray;
};

// The device's name in GBK (empty when it cannot be converted), and back.
std::string Utf8ToGbkText(const std::string& utf8);
std::string GbkToUtf8Text(const std::string& gbk);
