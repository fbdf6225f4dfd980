/*
 * Plays the device side of one control connection as a state machine over Phase, with no socket of
 * its own. The caller passes received bytes and the current time to OnBytes, asks NextDue for
 * timed work, calls OnDue then, and sends whatever bytes come back, closing when close is set. The
 * FrameReader splits bytes into frames, and Handle dispatches each one by phase: login first; then
 * config reads, config writes and the start of an upgrade; during an upgrade only data and end
 * frames. Answers to requests go through Reply, which may queue them behind stray frames, while
 * progress and done frames go out at once. Session ids, the network-read count and the factory
 * copy live in the referenced RecorderDeviceState, which every connection to the same device
 * shares.
 */
#include "sim/recorder/recorder_connection.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "comm/code_pages.h"
#include "comm/utf8.h"
#include "harlan/config_blocks.h"
#include "harlan/harlan_net_api.h"
#include "harlan/login_proof.h"
#include "sim/core/receive_log.h"
#include "sim/core/sim_text.h"

using harlan::Frame;
using harlan::FrameType;

namespace {

// While receiving, the file counts for the first half of the progress; writing it the rest.
constexpr uint32_t kReceivedShare = 50;

// Every stray frame carries this one sequence, whichever reply it delays.
constexpr uint32_t kStraySequence = 0xFFFFFFF0;

// A write in a session that has not been shown this device's own MAC (command 21): the client
// cannot have checked that it talks to the device its job names.
constexpr const char* kUncheckedWrite = "mac-unchecked";

std::string DeviceNameText(const std::string& gbk)
{
    return GbkToUtf8Text(gbk);
}

bool IsType(const Frame& frame, FrameType type)
{
    return frame.type == static_cast<uint16_t>(type);
}

}  // namespace

// When ConvertFromUtf16 gives no value the result is the empty string, never part of the text.
std::string Utf8ToGbkText(const std::string& utf8)
{
    const auto gbk = ConvertFromUtf16(CodePage::kGbk, Utf8ToUtf16(utf8));
    return gbk.value_or(std::string());
}

std::string GbkToUtf8Text(const std::string& gbk)
{
    const auto wide = ConvertToUtf16(CodePage::kGbk, gbk);
    return wide ? Utf16ToUtf8(*wide) : std::string();
}

// Device and state are kept as references and must outlive the connection. Set-config writes go
// straight into the shared profile, so search answers and other connections see them.
RecorderConnection::RecorderConnection(DeviceProfile& device, RecorderDeviceState& state,
                                       const std::array<uint8_t, 16>& nonce, RecorderLogSink log)
    : m_device(device), m_state(state), m_nonce(nonce), m_log(std::move(log))
{
}

// Every log entry starts with these fields; handlers add their own, and a "kind" set later
// overwrites this one.
nlohmann::ordered_json RecorderConnection::Entry(const char* kind) const
{
    nlohmann::ordered_json entry;
    entry["timeMs"] = WallClockMillis();
    entry["personality"] = "recorder";
    entry["device"] = MacToText(m_device.mac);
    entry["kind"] = kind;
    return entry;
}

// With strayFrames 0 the reply goes out at once. Otherwise it is encoded into its own buffer and
// queued. For example, with 3 strays 200 ms apart, a lone reply gets strays at +0, +200 and +400
// ms and goes out at +600 ms. A reply queued behind it waits another 600 ms after that.
void RecorderConnection::Reply(Output& out, FrameType type, uint32_t sequence, std::span<const uint8_t> payload)
{
    const RecorderProfile& recorder = *m_device.recorder;
    if (recorder.strayFrames == 0) {
        Send(out, type, sequence, payload);
        return;
    }
    // Held back behind the strays, which OnDue sends one gap apart.
    Output held;
    Send(held, type, sequence, payload);
    // A countdown runs already while replies wait. Only the first reply on an empty queue arms
    // one, starting at m_now, the time of the bytes being handled, so the first stray goes out in
    // the same OnBytes call.
    if (m_heldReplies.empty()) {
        m_straysLeft = recorder.strayFrames;
        m_nextStray = m_now;
    }
    m_heldReplies.push_back(std::move(held.bytes));
}

void RecorderConnection::SendDueStrays(SimClock::time_point now, Output& out)
{
    const RecorderProfile& recorder = *m_device.recorder;
    while (!m_heldReplies.empty() && m_nextStray && *m_nextStray <= now) {
        if (m_straysLeft > 0) {
            --m_straysLeft;
            // Another sequence than any request's: a frame the client must pass over.
            Send(out, FrameType::UpgradeProgress, kStraySequence, harlan::EncodeU32(0));
            m_nextStray = *m_nextStray + std::chrono::milliseconds(recorder.strayGapMs);
            continue;
        }
        // nextStray is not advanced here, so the next held reply's first stray goes out in this
        // same pass.
        out.bytes.insert(out.bytes.end(), m_heldReplies.front().begin(), m_heldReplies.front().end());
        m_heldReplies.pop_front();
        m_straysLeft = recorder.strayFrames;
    }
    // Clearing the time stops NextDue from reporting stray work once nothing is held.
    if (m_heldReplies.empty())
        m_nextStray.reset();
}

void RecorderConnection::Send(Output& out, FrameType type, uint32_t sequence, std::span<const uint8_t> payload)
{
    const std::vector<uint8_t> frame = harlan::EncodeFrame(type, sequence, payload);
    out.bytes.insert(out.bytes.end(), frame.begin(), frame.end());
}

RecorderConnection::Output RecorderConnection::Start()
{
    Output out;
    auto entry = Entry("connect");
    // Silent still counts as Reading, so the caller keeps draining bytes that OnBytes then drops
    // without answering. The greeting below uses sequence 0.
    if (m_device.recorder->silent) {
        m_phase = Phase::Silent;
        entry["result"] = "silent";
    } else {
        Send(out, FrameType::Hello, 0, harlan::EncodeHello({harlan::kProtocolVersion, m_nonce}));
        entry["result"] = "greeted";
    }
    m_log(entry);
    return out;
}

RecorderConnection::Output RecorderConnection::OnBytes(std::span<const uint8_t> bytes, SimClock::time_point now)
{
    Output out;
    if (m_phase == Phase::Silent || m_phase == Phase::Stopped)
        return out;
    // Reply reads m_now to arm the stray countdown, so it is set before any frame is handled.
    m_now = now;
    std::vector<Frame> frames;
    // When the stream breaks, the frames decoded before the break are still handled, and the
    // connection is closed afterwards.
    const bool intact = m_reader.Feed(bytes, frames);
    for (const Frame& frame : frames) {
        Handle(frame, now, out);
        // Frames after a close or a stop are dropped unhandled.
        if (out.close || m_phase == Phase::Stopped)
            return out;
    }
    if (!intact) {
        m_log(Entry("broken-frame"));
        out.close = true;
    }
    // Runs after handling so that strays due now, including the first one for a reply just queued,
    // leave in this call.
    SendDueStrays(now, out);
    return out;
}

void RecorderConnection::Handle(const Frame& frame, SimClock::time_point now, Output& out)
{
    if (m_phase == Phase::Failed)
        return;  // the device gave up and only swallows what still comes
    // Before login, any frame other than Login is refused and ends the connection.
    if (m_phase == Phase::AwaitLogin) {
        if (IsType(frame, FrameType::Login)) {
            HandleLogin(frame, out);
        } else {
            Send(out, FrameType::Refused, frame.sequence, harlan::EncodeU32(HARLAN_ERR_LOGIN));
            out.close = true;
        }
        return;
    }
    // During an upgrade every other request is answered busy; in Writing even data and end frames
    // are.
    if (m_phase == Phase::Receiving || m_phase == Phase::Writing) {
        if (m_phase == Phase::Receiving && IsType(frame, FrameType::UpgradeData))
            HandleUpgradeData(frame, out);
        else if (m_phase == Phase::Receiving && IsType(frame, FrameType::UpgradeEnd))
            HandleUpgradeEnd(frame, now, out);
        else
            Send(out, FrameType::Refused, frame.sequence, harlan::EncodeU32(HARLAN_ERR_BUSY));
        return;
    }
    switch (static_cast<FrameType>(frame.type)) {
    case FrameType::GetConfig:
        HandleGetConfig(frame, out);
        return;
    case FrameType::SetConfig:
        HandleSetConfig(frame, out);
        return;
    case FrameType::UpgradeBegin:
        HandleUpgradeBegin(frame, out);
        return;
    case FrameType::Logout:
        m_log(Entry("logout"));
        out.close = true;
        return;
    // An unknown frame type is refused, but the connection stays open.
    default:
        Send(out, FrameType::Refused, frame.sequence, harlan::EncodeU32(HARLAN_ERR_REFUSED));
    }
}

void RecorderConnection::HandleLogin(const Frame& frame, Output& out)
{
    const auto login = harlan::ParseLogin(frame.payload);
    auto entry = Entry("login");
    if (!login) {
        entry["result"] = "malformed";
        m_log(entry);
        Send(out, FrameType::Refused, frame.sequence, harlan::EncodeU32(HARLAN_ERR_PROTOCOL));
        out.close = true;
        return;
    }
    const RecorderAccount& account = m_device.recorder->account;
    const std::string user = Utf8ToAnsiText(account.user);
    // The proof is built from the configured password in ANSI text, both nonces, the session
    // counter and the user name the client sent. Login is accepted only if that name equals the
    // configured one and the proofs match.
    const auto expected = harlan::MakeLoginProof(Utf8ToAnsiText(account.password), m_nonce, login->clientNonce,
                                                 login->sessionCounter, login->user);
    const bool accepted = login->user == user && harlan::SameProof(expected, login->proof);
    entry["user"] = AnsiToUtf8Text(login->user);
    entry["deviceName"] = DeviceNameText(login->deviceName);
    entry["sessionCounter"] = login->sessionCounter;
    entry["result"] = accepted ? "ok" : "bad-credentials";
    m_log(entry);
    if (!accepted) {
        // A failed login is answered with a LoginReply carrying the error and session id 0, not
        // with a Refused frame, and then the connection closes.
        Send(out, FrameType::LoginReply, frame.sequence, harlan::EncodeLoginReply({HARLAN_ERR_LOGIN, 0}));
        out.close = true;
        return;
    }
    m_phase = Phase::Ready;
    // Session ids come from the device-wide state, so they rise across all connections to one
    // device, starting at 1.
    Reply(out, FrameType::LoginReply, frame.sequence, harlan::EncodeLoginReply({0, m_state.nextSessionId++}));
}

void RecorderConnection::HandleGetConfig(const Frame& frame, Output& out)
{
    const auto request = harlan::ParseGetConfig(frame.payload);
    harlan::StatusWithBlock reply;
    auto entry = Entry("get-config");
    if (!request) {
        reply.status = HARLAN_ERR_PROTOCOL;
    } else if (request->command == HARLAN_CMD_GET_NAME) {
        const harlan::NameBlock block = harlan::EncodeNameBlock(Utf8ToGbkText(m_device.name));
        reply.block.assign(block.begin(), block.end());
    } else if (request->command == HARLAN_CMD_GET_NETWORK) {
        harlan::NetworkBlock network;
        network.address = m_device.ipv4Address.value_or(Ipv4Bytes{});
        network.subnetMask = m_device.subnetMask;
        network.gateway = m_device.gateway;
        network.controlPort = m_device.recorder->controlPort;
        network.httpPort = m_device.httpPort;
        network.dhcp = m_device.networkMode == kReportedDhcp;
        const RecorderProfile& recorder = *m_device.recorder;
        // networkReads counts reads over every connection to this device. With otherMacReads 2,
        // the first two network reads report otherMac and the third onward the device's own MAC.
        const bool other =
            recorder.otherMac && (!recorder.otherMacReads || m_state.networkReads < *recorder.otherMacReads);
        network.mac = other ? *recorder.otherMac : m_device.mac;
        // Only the latest read counts: a later read that shows the other MAC takes write
        // permission away again.
        m_ownMacShown = !other;
        ++m_state.networkReads;
        entry["reportedMac"] = MacToText(network.mac);
        const harlan::NetworkBlockBytes block = harlan::EncodeNetworkBlock(network);
        reply.block.assign(block.begin(), block.end());
    } else {
        reply.status = HARLAN_ERR_REFUSED;
    }
    // The block is built, and for network reads counted, before this size check. A block larger
    // than maxBytes becomes a buffer error with no block.
    if (request && reply.block.size() > request->maxBytes) {
        reply.status = HARLAN_ERR_BUFFER;
        reply.block.clear();
    }
    entry["command"] = request ? request->command : 0;
    entry["status"] = reply.status;
    m_log(entry);
    Reply(out, FrameType::GetConfigReply, frame.sequence, harlan::EncodeStatusWithBlock(reply));
}

void RecorderConnection::HandleSetConfig(const Frame& frame, Output& out)
{
    const auto request = harlan::ParseSetConfig(frame.payload);
    uint32_t status = HARLAN_OK;
    auto entry = Entry("set-config");
    entry["command"] = request ? request->command : 0;
    if (!request) {
        status = HARLAN_ERR_PROTOCOL;
    } else if (!m_ownMacShown) {
        status = HARLAN_ERR_REFUSED;
        entry["result"] = kUncheckedWrite;
    } else if (request->command == HARLAN_CMD_FACTORY_DEFAULT && request->block.empty()) {
        // The device keeps its address, so that the lab still reaches it.
        m_device.name = m_state.factory.name;
        m_device.httpPort = m_state.factory.httpPort;
        m_device.networkMode = m_state.factory.networkMode;
        entry["kind"] = "factory-default";
    } else if (request->command == HARLAN_CMD_SET_NAME && request->block.size() == harlan::kNameBlockBytes) {
        m_device.name = GbkToUtf8Text(harlan::NameFromBlock(
            std::span<const uint8_t, harlan::kNameBlockBytes>(request->block.data(), harlan::kNameBlockBytes)));
        entry["name"] = m_device.name;
    } else if (request->command == HARLAN_CMD_SET_NETWORK && request->block.size() == harlan::kNetworkBlockBytes) {
        // Only address, mask, gateway, HTTP port and mode are applied. The block's MAC is only
        // logged, and its control port is not used.
        const harlan::NetworkBlock network = harlan::DecodeNetworkBlock(
            std::span<const uint8_t, harlan::kNetworkBlockBytes>(request->block.data(), harlan::kNetworkBlockBytes));
        m_device.ipv4Address = network.address;
        m_device.subnetMask = network.subnetMask;
        m_device.gateway = network.gateway;
        m_device.httpPort = network.httpPort;
        m_device.networkMode = network.dhcp ? kReportedDhcp : kReportedStatic;
        entry["ipv4Address"] = Ipv4ToDotted(network.address.data());
        entry["subnetMask"] = Ipv4ToDotted(network.subnetMask.data());
        entry["gateway"] = Ipv4ToDotted(network.gateway.data());
        entry["httpPort"] = network.httpPort;
        entry["dhcp"] = network.dhcp;
        entry["blockMac"] = MacToText(network.mac);
    } else {
        status = HARLAN_ERR_REFUSED;
    }
    entry["status"] = status;
    m_log(entry);
    Reply(out, FrameType::SetConfigReply, frame.sequence, harlan::EncodeU32(status));
}

void RecorderConnection::HandleUpgradeBegin(const Frame& frame, Output& out)
{
    const auto request = harlan::ParseUpgradeBegin(frame.payload);
    auto entry = Entry("upgrade-begin");
    harlan::UpgradeBeginReply reply;
    // Only firmware and web kinds with 1 to kMaxUpgradeFileBytes bytes are taken. The chunkBytes
    // sent back tells the client the largest data payload accepted.
    if (!request || (request->kind != HARLAN_UPGRADE_FIRMWARE && request->kind != HARLAN_UPGRADE_WEB) ||
        request->fileBytes == 0 || request->fileBytes > harlan::kMaxUpgradeFileBytes) {
        reply.status = HARLAN_ERR_REFUSED;
    } else if (!m_ownMacShown) {
        reply.status = HARLAN_ERR_REFUSED;
        entry["result"] = kUncheckedWrite;
    } else {
        reply.chunkBytes = m_device.recorder->upgrade.chunkBytes;
        m_kind = request->kind;
        m_fileBytes = request->fileBytes;
        // Starting clears every upgrade counter. A finished upgrade returns to Ready, so a new one
        // can begin, while a failed one leaves the connection in Failed.
        m_received = 0;
        m_crc = 0;
        m_percent = 0;
        m_phase = Phase::Receiving;
        entry["upgradeKind"] = request->kind;
        entry["fileBytes"] = request->fileBytes;
        entry["fileName"] = request->fileName;
    }
    entry["status"] = reply.status;
    m_log(entry);
    Reply(out, FrameType::UpgradeBeginReply, frame.sequence, harlan::EncodeUpgradeBeginReply(reply));
}

void RecorderConnection::HandleUpgradeData(const Frame& frame, Output& out)
{
    // A payload over the chunk size, or one that would pass the announced file size, ends the
    // upgrade and puts the connection into Failed.
    if (frame.payload.size() > m_device.recorder->upgrade.chunkBytes ||
        m_received + frame.payload.size() > m_fileBytes) {
        Finish(HARLAN_ERR_PROTOCOL, "too-much-data", out);
        return;
    }
    m_received += frame.payload.size();
    m_crc = harlan::Crc32(m_crc, frame.payload);
    // Receiving covers 0 to 50 percent. For example, 300 KiB of a 1 MiB file gives
    // 300×1024×50/1048576 = 14 after truncation.
    const auto percent = static_cast<uint32_t>(m_received * kReceivedShare / m_fileBytes);
    // A percent is reported once it has grown by stepPercent since the last report, or once it has
    // grown and reached stopAtPercent. With step 10 and stop 25, a jump from 20 to 26 is still
    // reported, so a scenario can end during receiving.
    if (percent >= m_percent + m_device.recorder->upgrade.stepPercent ||
        (percent > m_percent && percent >= m_device.recorder->upgrade.stopAtPercent))
        Progress(percent, out);
}

void RecorderConnection::HandleUpgradeEnd(const Frame& frame, SimClock::time_point now, Output& out)
{
    const auto crc = harlan::ParseU32(frame.payload);
    auto entry = Entry("upgrade-end");
    entry["bytes"] = m_received;
    entry["crcOk"] = crc && *crc == m_crc;
    m_log(entry);
    // Success sends no frame; the client next hears progress after stepMs. The CRC must match and
    // every announced byte must have come.
    if (!crc || *crc != m_crc || m_received != m_fileBytes) {
        Finish(HARLAN_ERR_UPGRADE, "bad-image", out);
        return;
    }
    m_phase = Phase::Writing;
    m_nextStep = now + std::chrono::milliseconds(m_device.recorder->upgrade.stepMs);
}

std::optional<SimClock::time_point> RecorderConnection::NextDue() const
{
    // The result is the earlier of the next write step, which counts only in Writing, and the next
    // stray.
    std::optional<SimClock::time_point> next = m_phase == Phase::Writing ? m_nextStep : std::nullopt;
    if (m_nextStray && (!next || *m_nextStray < *next))
        next = m_nextStray;
    return next;
}

RecorderConnection::Output RecorderConnection::OnDue(SimClock::time_point now)
{
    Output out;
    SendDueStrays(now, out);
    if (m_phase != Phase::Writing || !m_nextStep || *m_nextStep > now)
        return out;
    const UpgradeScenario& upgrade = m_device.recorder->upgrade;
    // Writing starts from at least 50, whatever was last reported, and the value is capped at 100.
    // For example, 40 with step 20 gives 70, and 90 with step 20 gives 100.
    Progress(std::min<uint32_t>(100, std::max(m_percent, kReceivedShare) + upgrade.stepPercent), out);
    // Progress may already have ended the upgrade or stopped the connection, hence the phase
    // check. An endless scenario whose stopAtPercent is 100 leaves m_percent at 100 and therefore
    // finishes here.
    if (m_phase == Phase::Writing && m_percent >= 100)
        Finish(HARLAN_OK, "done", out);
    if (m_phase == Phase::Writing)
        m_nextStep = now + std::chrono::milliseconds(upgrade.stepMs);
    return out;
}

void RecorderConnection::Progress(uint32_t percent, Output& out)
{
    m_percent = percent;
    // Progress frames use sequence 0 and bypass Reply, so they are never held behind strays.
    Send(out, FrameType::UpgradeProgress, 0, harlan::EncodeU32(percent));
    const UpgradeScenario& upgrade = m_device.recorder->upgrade;
    if (upgrade.behaviour == UpgradeBehaviour::Complete || percent < upgrade.stopAtPercent)
        return;
    if (upgrade.behaviour == UpgradeBehaviour::Endless) {
        // Reports stopAtPercent again every stepMs, for ever.
        m_percent = upgrade.stopAtPercent;
        return;
    }
    if (upgrade.behaviour == UpgradeBehaviour::Fail) {
        Finish(upgrade.failStatus, "failed", out);
        return;
    }
    auto entry = Entry("upgrade-silent");
    entry["percent"] = percent;
    m_log(entry);
    // Stopped makes Reading false, and OnBytes drops everything from now on.
    m_phase = Phase::Stopped;
}

void RecorderConnection::Finish(uint32_t status, const char* result, Output& out)
{
    auto entry = Entry("upgrade-done");
    entry["upgradeKind"] = m_kind;
    entry["status"] = status;
    entry["percent"] = m_percent;
    entry["result"] = result;
    m_log(entry);
    Send(out, FrameType::UpgradeDone, 0, harlan::EncodeU32(status));
    // Clearing the step stops NextDue from reporting write work.
    m_nextStep.reset();
    // Only status decides the phase: a failStatus equal to HARLAN_OK also returns to Ready.
    m_phase = status == HARLAN_OK ? Phase::Ready : Phase::Failed;
}
