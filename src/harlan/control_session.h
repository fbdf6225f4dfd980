#pragma once
// One logged-in session with a device: configuration calls one at a time, and a firmware
// upgrade that streams the file from a thread of its own and reports by events.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "harlan/tcp_stream.h"

namespace harlan {

struct SessionLimits {
    int connectMs = 3000;  // the TCP connection
    int replyMs = 5000;    // each answer to a request
    // During an upgrade: the device must take bytes or report within this long; devices send
    // progress at least every 2 s while they work.
    int upgradeSilenceMs = 10000;
    // The whole upgrade, however lively the device keeps it: a file of the largest size the
    // protocol takes is written well within this on the family's devices.
    int upgradeTotalMs = 20 * 60 * 1000;
};

// (event code, status, percent); called on the upgrade's thread.
using UpgradeEventSink = std::function<void(uint32_t eventCode, uint32_t status, uint32_t percent)>;

class ControlSession {
public:
    explicit ControlSession(SessionLimits limits = {}) : m_limits(limits) {}
    ~ControlSession();
    ControlSession(const ControlSession&) = delete;
    ControlSession& operator=(const ControlSession&) = delete;

    int Login(const std::string& address, uint16_t port, const std::string& deviceName, const std::string& user,
              const std::string& password, uint32_t sessionCounter);
    int GetConfig(uint32_t command, void* block, uint32_t size, uint32_t* returned);
    int SetConfig(uint32_t command, const void* block, uint32_t size);
    // Opens the file and asks the device to take it; with 0 the rest runs on and reports
    // through sink: progress, then done or failed, exactly one of those two.
    int StartUpgrade(uint32_t kind, const std::string& path, UpgradeEventSink sink);
    // Ends an upgrade that still runs (without an event), says goodbye when the device is idle,
    // and closes the connection.
    void Logout();

private:
    // One request and its reply within replyMs in all, however many stray frames come first.
    int Exchange(FrameType request, std::span<const uint8_t> payload, FrameType replyType, Frame& reply);
    void RunUpgrade(std::FILE* file, uint32_t chunkBytes, UpgradeEventSink sink);
    int StreamFile(std::FILE* file, uint32_t chunkBytes, const UpgradeEventSink& sink, uint32_t& percent, bool& done,
                   int64_t deadlineMs);
    int AwaitEnd(const UpgradeEventSink& sink, uint32_t& percent, int64_t deadlineMs);
    // The silence limit, cut to what is left before deadlineMs; 0 once it has passed.
    int UpgradeWaitMs(int64_t deadlineMs) const;
    // A frame the device sent during the upgrade; done is set by its end.
    int HandleUpgradeFrame(const Frame& frame, const UpgradeEventSink& sink, uint32_t& percent, bool& done);

    SessionLimits m_limits;
    std::mutex m_callLock;  // one request at a time on the stream
    TcpStream m_stream;
    uint32_t m_sequence = 0;
    std::thread m_upgrade;
    std::atomic<bool> m_upgrading{false};
    std::atomic<bool> m_stop{false};
};

}  // namespace harlan
