#pragma once
// The device search behind NetSearchDevices: the request goes out of every IPv4 interface a
// scan uses (up, not loopback, no virtual machine's, container's or VPN's) to the limited
// broadcast (and again after kSearchResendMs, for a lost datagram); answers that pass the
// address checks are collected until the time limit, one per MAC, and then reported.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "harlan/harlan_net_api.h"

namespace harlan {

constexpr uint32_t kMinSearchMs = 100;
constexpr uint32_t kMaxSearchMs = 60000;
constexpr int kSearchResendMs = 1000;
constexpr size_t kMaxSearchDevices = 1024;
constexpr size_t kMaxSearchInterfaces = 64;

class DeviceSearch {
public:
    DeviceSearch() = default;
    ~DeviceSearch();
    DeviceSearch(const DeviceSearch&) = delete;
    DeviceSearch& operator=(const DeviceSearch&) = delete;

    // HARLAN_ERR_BUSY while a search runs.
    int Start(uint32_t timeLimitMs, HarlanSearchCallback callback);
    // Ends a running search without reporting; returns within about one wait slice.
    void Stop();

private:
    void Run(uint32_t timeLimitMs, HarlanSearchCallback callback);

    std::mutex m_lock;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
};

}  // namespace harlan
