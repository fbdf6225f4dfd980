#pragma once
// tavrin-devsim probe: a scanner in miniature for tests and debugging. Sends one datagram
// (the discovery request unless told otherwise) and prints what comes back on the reply
// port as JSON lines.

#include <csignal>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/core/device_profile.h"

constexpr uint16_t kScannerPort = 3566;
constexpr double kMaxListenSeconds = 600;

struct ProbeOptions {
    Ipv4Bytes to{};
    uint16_t port = 4000;
    Ipv4Bytes from{};
    uint16_t fromPort = kScannerPort;
    uint16_t listenPort = 8864;
    double listenSeconds = 2;
    std::optional<std::vector<uint8_t>> payload;  // the request when not given
    bool summaryOnly = false;
};

// Exit status: 0 when it ran, 1 when a socket could not be set up (error says why).
int RunProbe(const ProbeOptions& options, std::ostream& out, const volatile std::sig_atomic_t& stop,
             std::string& error);
