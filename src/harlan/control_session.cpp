/*
 * Runs one client connection of the control protocol over m_stream. Login connects, reads the
 * device's Hello and answers with a proof built from the password and both nonces; later requests
 * go through Exchange, which matches each reply by its sequence number under m_callLock.
 * StartUpgrade announces the file and hands it to a background thread, RunUpgrade, which streams
 * chunks, sends the CRC in UpgradeEnd and waits for UpgradeDone, reporting through the sink; while
 * m_upgrading is set Exchange answers HARLAN_ERR_BUSY. Logout, also run by the destructor, stops
 * any upgrade and any waiting call, sends Logout unless m_stop is set, and closes the stream.
 */
#include "harlan/control_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "harlan/harlan_net_api.h"
#include "harlan/login_proof.h"

namespace harlan {

namespace {

// Frames of another request that a reply may follow before the device counts as confused.
constexpr int kMaxStrayFrames = 16;
// The largest block GetConfig asks for and SetConfig accepts.
constexpr uint32_t kMaxConfigBlockBytes = 16 * 1024;
constexpr int kLogoutSendMs = 1000;

int64_t SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Clamped at 0 so callers treat 0 as an expired deadline.
int MsLeft(int64_t deadlineMs)
{
    const int64_t left = deadlineMs - SteadyNowMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string BaseName(const std::string& path)
{
    // Only '/' counts as a separator.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The device's own status when it gave one, else the protocol's word for an odd answer.
int StatusOf(const Frame& frame)
{
    const auto status = ParseU32(frame.payload);
    // A refusal carrying 0 or a malformed payload becomes HARLAN_ERR_REFUSED, so a refusal is
    // never reported with status 0.
    return status && *status != 0 ? static_cast<int>(*status) : HARLAN_ERR_REFUSED;
}

}  // namespace

ControlSession::~ControlSession()
{
    Logout();
}

int ControlSession::Login(const std::string& address, uint16_t port, const std::string& deviceName,
                          const std::string& user, const std::string& password, uint32_t sessionCounter)
{
    // Not published yet: nothing else can reach the stream.
    if (user.size() > kMaxUserBytes || deviceName.size() > kMaxDeviceNameBytes)
        return HARLAN_ERR_BAD_ARGUMENT;
    // Any failure below returns early without closing the stream; Logout, run by the destructor,
    // closes it.
    int status = m_stream.Connect(address, port, m_limits.connectMs);
    if (status != HARLAN_OK)
        return status;
    Frame frame;
    status = m_stream.Receive(frame, m_limits.replyMs);
    if (status != HARLAN_OK)
        return status;
    const auto hello = ParseHello(frame.payload);
    // The Hello must be the first frame, parse exactly and carry kProtocolVersion; anything else
    // is a protocol error.
    if (frame.type != static_cast<uint16_t>(FrameType::Hello) || !hello || hello->version != kProtocolVersion)
        return HARLAN_ERR_PROTOCOL;
    LoginRequest login;
    login.sessionCounter = sessionCounter;
    if (!FillRandom(login.clientNonce))
        return HARLAN_ERR_CONNECT;
    login.proof = MakeLoginProof(password, hello->nonce, login.clientNonce, sessionCounter, user);
    login.user = user;
    login.deviceName = deviceName;
    const auto payload = EncodeLogin(login);
    if (!payload)
        return HARLAN_ERR_BAD_ARGUMENT;
    Frame reply;
    // Goes through Exchange, so the login takes the next sequence number and the same reply
    // matching as later requests.
    status = Exchange(FrameType::Login, *payload, FrameType::LoginReply, reply);
    if (status != HARLAN_OK)
        return status;
    const auto answer = ParseLoginReply(reply.payload);
    if (!answer)
        return HARLAN_ERR_PROTOCOL;
    // The device's login status is returned unchanged.
    return static_cast<int>(answer->status);
}

int ControlSession::Exchange(FrameType request, std::span<const uint8_t> payload, FrameType replyType, Frame& reply)
{
    // Held for the whole send and reply wait, so at most one request waits on the stream at a
    // time.
    std::lock_guard<std::mutex> guard(m_callLock);
    if (m_upgrading)
        return HARLAN_ERR_BUSY;
    const uint32_t sequence = ++m_sequence;
    // The deadline is taken before sending, so time spent sending counts against the reply wait.
    const int64_t deadline = SteadyNowMs() + m_limits.replyMs;
    int status = m_stream.Send(request, sequence, payload, m_limits.replyMs);
    if (status != HARLAN_OK)
        return status;
    // Seventeen receives in all: up to sixteen frames with another sequence may precede the reply,
    // and a seventeenth stray frame gives a protocol error.
    for (int stray = 0; stray <= kMaxStrayFrames; ++stray) {
        const int left = MsLeft(deadline);
        if (left == 0)
            return HARLAN_ERR_TIMEOUT;
        status = m_stream.Receive(reply, left);
        if (status != HARLAN_OK)
            return status;
        if (reply.sequence != sequence)
            continue;
        if (reply.type == static_cast<uint16_t>(replyType))
            return HARLAN_OK;
        if (reply.type == static_cast<uint16_t>(FrameType::Refused))
            return StatusOf(reply);
        // The right sequence with a type that is neither the expected reply nor Refused means the
        // device is out of step.
        return HARLAN_ERR_PROTOCOL;
    }
    return HARLAN_ERR_PROTOCOL;
}

int ControlSession::GetConfig(uint32_t command, void* block, uint32_t size, uint32_t* returned)
{
    if (block == nullptr && size != 0)
        return HARLAN_ERR_BAD_ARGUMENT;
    // maxBytes is capped: a 64 KiB buffer still asks for at most 16384 bytes.
    const std::vector<uint8_t> payload = EncodeGetConfig({command, std::min(size, kMaxConfigBlockBytes)});
    Frame reply;
    const int status = Exchange(FrameType::GetConfig, payload, FrameType::GetConfigReply, reply);
    if (status != HARLAN_OK)
        return status;
    const auto answer = ParseStatusWithBlock(reply.payload);
    if (!answer)
        return HARLAN_ERR_PROTOCOL;
    if (answer->status != 0)
        return static_cast<int>(answer->status);
    // Checked against the caller's size, not the cap, so a block longer than asked for is refused
    // before any copy.
    if (answer->block.size() > size)
        return HARLAN_ERR_BUFFER;
    if (!answer->block.empty())
        std::memcpy(block, answer->block.data(), answer->block.size());
    if (returned != nullptr)
        *returned = static_cast<uint32_t>(answer->block.size());
    return HARLAN_OK;
}

int ControlSession::SetConfig(uint32_t command, const void* block, uint32_t size)
{
    // Unlike GetConfig, a size over the cap is refused rather than clipped.
    if ((block == nullptr && size != 0) || size > kMaxConfigBlockBytes)
        return HARLAN_ERR_BAD_ARGUMENT;
    SetConfigRequest request{command, {}};
    if (size != 0) {
        const auto* bytes = static_cast<const uint8_t*>(block);
        request.block.assign(bytes, bytes + size);
    }
    Frame reply;
    const int status = Exchange(FrameType::SetConfig, EncodeSetConfig(request), FrameType::SetConfigReply, reply);
    if (status != HARLAN_OK)
        return status;
    const auto answer = ParseU32(reply.payload);
    return answer ? static_cast<int>(*answer) : HARLAN_ERR_PROTOCOL;
}

int ControlSession::StartUpgrade(uint32_t kind, const std::string& path, UpgradeEventSink sink)
{
    if ((kind != HARLAN_UPGRADE_FIRMWARE && kind != HARLAN_UPGRADE_WEB) || path.empty() || !sink)
        return HARLAN_ERR_BAD_ARGUMENT;
    // The e mode letter is the glibc flag for close-on-exec.
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    struct stat info {};
    if (file == nullptr)
        return HARLAN_ERR_FILE;
    // Only a non-empty regular file up to kMaxUpgradeFileBytes is accepted; its size goes into
    // UpgradeBegin.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > kMaxUpgradeFileBytes) {
        std::fclose(file);
        return HARLAN_ERR_FILE;
    }
    const auto payload = EncodeUpgradeBegin({kind, static_cast<uint64_t>(info.st_size), BaseName(path)});
    Frame reply;
    int status = payload ? Exchange(FrameType::UpgradeBegin, *payload, FrameType::UpgradeBeginReply, reply)
                         : HARLAN_ERR_BAD_ARGUMENT;
    const auto answer = status == HARLAN_OK ? ParseUpgradeBeginReply(reply.payload) : std::nullopt;
    if (status == HARLAN_OK && !answer)
        status = HARLAN_ERR_PROTOCOL;
    if (status == HARLAN_OK && answer->status != 0)
        status = static_cast<int>(answer->status);
    // chunkBytes must lie in 1..kMaxUpgradeChunkBytes, as it sizes the thread's read buffer.
    if (status == HARLAN_OK && (answer->chunkBytes == 0 || answer->chunkBytes > kMaxUpgradeChunkBytes))
        status = HARLAN_ERR_PROTOCOL;
    // Taken only after the announcement, because Exchange takes the lock itself; m_upgrading is
    // checked again under it because another StartUpgrade may have started an upgrade meanwhile.
    std::lock_guard<std::mutex> guard(m_callLock);
    if (status == HARLAN_OK && m_upgrading)
        status = HARLAN_ERR_BUSY;
    // The file is closed on every failure; on success it passes to the thread, which closes it.
    if (status != HARLAN_OK) {
        std::fclose(file);
        return status;
    }
    // The earlier, finished upgrade thread is joined first, as assigning to a joinable std::thread
    // terminates the program.
    if (m_upgrade.joinable())
        m_upgrade.join();
    // Set under the lock before the thread starts, so Exchange refuses requests from this point
    // on.
    m_upgrading = true;
    m_upgrade = std::thread(&ControlSession::RunUpgrade, this, file, answer->chunkBytes, std::move(sink));
    return HARLAN_OK;
}

void ControlSession::RunUpgrade(std::FILE* file, uint32_t chunkBytes, UpgradeEventSink sink)
{
    uint32_t percent = 0;
    bool done = false;
    // One deadline of upgradeTotalMs covers both streaming and waiting for the end.
    const int64_t deadline = SteadyNowMs() + m_limits.upgradeTotalMs;
    int status = StreamFile(file, chunkBytes, sink, percent, done, deadline);
    std::fclose(file);
    // When UpgradeDone already arrived while streaming, no wait for the end follows.
    if (status == HARLAN_OK && !done)
        status = AwaitEnd(sink, percent, deadline);
    // Once Logout has asked for a stop, the sink hears nothing more.
    if (!m_stop) {
        if (status == HARLAN_OK)
            sink(HARLAN_EVENT_UPGRADE_DONE, HARLAN_OK, 100);
        else
            sink(HARLAN_EVENT_UPGRADE_FAILED, static_cast<uint32_t>(status), percent);
    }
    // Cleared last, after the sink has run, so Exchange stays refused until the outcome is
    // reported.
    m_upgrading = false;
}

int ControlSession::HandleUpgradeFrame(const Frame& frame, const UpgradeEventSink& sink, uint32_t& percent, bool& done)
{
    switch (static_cast<FrameType>(frame.type)) {
    case FrameType::UpgradeProgress: {
        const auto value = ParseU32(frame.payload);
        if (!value)
            return HARLAN_ERR_PROTOCOL;
        // Values above 100 are clamped: a reported 130 becomes 100.
        percent = std::min<uint32_t>(*value, 100);
        sink(HARLAN_EVENT_UPGRADE_PROGRESS, HARLAN_OK, percent);
        return HARLAN_OK;
    }
    case FrameType::UpgradeDone: {
        const auto value = ParseU32(frame.payload);
        if (!value)
            return HARLAN_ERR_PROTOCOL;
        done = true;
        // The device's own status ends the upgrade: a non-zero value is reported as the failure.
        return static_cast<int>(*value);
    }
    case FrameType::Refused:
        return StatusOf(frame);
    default:
        return HARLAN_ERR_PROTOCOL;
    }
}

int ControlSession::UpgradeWaitMs(int64_t deadlineMs) const
{
    // The shorter of the silence limit and the time left overall; 0 once the overall deadline has
    // passed.
    return std::min(m_limits.upgradeSilenceMs, MsLeft(deadlineMs));
}

int ControlSession::StreamFile(std::FILE* file, uint32_t chunkBytes, const UpgradeEventSink& sink, uint32_t& percent,
                               bool& done, int64_t deadlineMs)
{
    std::vector<uint8_t> chunk(chunkBytes);
    uint32_t crc = 0;
    while (!done) {
        // A short read is sent as a smaller chunk; a read of 0 ends the loop at end of file or on
        // error, which ferror tells apart below.
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        if (got == 0)
            break;
        crc = Crc32(crc, std::span<const uint8_t>(chunk.data(), got));
        // What the device said meanwhile first: it may have given up already.
        Frame frame;
        int status = HARLAN_OK;
        // Frames the device sent meanwhile are handled before each chunk goes out; when
        // ReceiveWaiting returns false, status holds any error it reported.
        while (!done && m_stream.ReceiveWaiting(frame, status)) {
            status = HandleUpgradeFrame(frame, sink, percent, done);
            if (status != HARLAN_OK)
                return status;
        }
        if (status != HARLAN_OK)
            return status;
        if (done)
            return HARLAN_OK;
        const int waitMs = UpgradeWaitMs(deadlineMs);
        if (waitMs == 0)
            return HARLAN_ERR_TIMEOUT;
        // Data frames carry sequence 0, and each send waits at most the silence limit.
        status = m_stream.Send(FrameType::UpgradeData, 0, std::span<const uint8_t>(chunk.data(), got), waitMs);
        if (status != HARLAN_OK)
            return status;
    }
    if (std::ferror(file))
        return HARLAN_ERR_FILE;
    if (done)
        return HARLAN_OK;
    const int waitMs = UpgradeWaitMs(deadlineMs);
    // UpgradeEnd carries the CRC-32 of the whole file, built piece by piece above.
    return waitMs == 0 ? HARLAN_ERR_TIMEOUT : m_stream.Send(FrameType::UpgradeEnd, 0, EncodeU32(crc), waitMs);
}

int ControlSession::AwaitEnd(const UpgradeEventSink& sink, uint32_t& percent, int64_t deadlineMs)
{
    bool done = false;
    // Each wait is bounded by the silence limit, so a device quiet for longer ends the upgrade
    // with Receive's error; progress frames keep the loop going until UpgradeDone.
    while (!done) {
        const int waitMs = UpgradeWaitMs(deadlineMs);
        if (waitMs == 0)
            return HARLAN_ERR_TIMEOUT;
        Frame frame;
        int status = m_stream.Receive(frame, waitMs);
        if (status == HARLAN_OK)
            status = HandleUpgradeFrame(frame, sink, percent, done);
        if (status != HARLAN_OK)
            return status;
    }
    return HARLAN_OK;
}

void ControlSession::Logout()
{
    // A running upgrade is told to stop and its thread joined first; m_stop also keeps the
    // thread's final sink call from running.
    if (m_upgrading) {
        m_stop = true;
        m_stream.RequestStop();
    }
    if (m_upgrade.joinable())
        m_upgrade.join();
    // A call still waiting on the device is cut short rather than waited for.
    std::unique_lock<std::mutex> guard(m_callLock, std::try_to_lock);
    if (!guard.owns_lock()) {
        m_stop = true;
        m_stream.RequestStop();
        // RequestStop makes the waiting Exchange return and release the lock, which lock() then
        // waits for.
        guard.lock();
    }
    // Skipped whenever m_stop is set, whether by the upgrade stop or by the interrupted call.
    if (!m_stop)
        m_stream.Send(FrameType::Logout, ++m_sequence, {}, kLogoutSendMs);
    m_stream.Close();
}

}  // namespace harlan
