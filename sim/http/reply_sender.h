#pragma once
// Puts a device's answer onto its connection: whole, split across two writes, as a 500, not
// at all, or in the shapes of the configured endpoints (pieces with pauses, no
// Content-Length, a body without end, a connection held open).

#include <atomic>
#include <cstdint>
#include <string>

#include "sim/http/device_connection.h"
#include "sim/http/http_endpoint_reply.h"

// A reply that never ends still stops here, so that a forgotten client does not run forever.
constexpr uint64_t kMaxEndlessBytes = 1ull << 30;
constexpr int kMaxHoldOpenSeconds = 600;

// Sleeps ms in short steps; false when the simulator stops meanwhile.
bool PauseUnlessStopping(uint32_t ms, const std::atomic<bool>& stop);

// mode Answer, Split, Error500, Silence or Close (NotFound has become a 404 reply by now).
void SendFeatureReply(DeviceConnection& connection, const PlannedReply& reply, FeatureReply mode, uint32_t splitPauseMs,
                      const std::atomic<bool>& stop);

// Where a split answer is cut: after the first letter of the status line's phrase ("HTTP/1.1
// 200 O" | "K"), so that no single read holds the whole "200 OK".
size_t SplitPoint(const std::string& bytes);

// A configured endpoint's reply in its shape; true when it went out whole.
bool SendShapedReply(DeviceConnection& connection, const PlannedReply& reply, const EndpointScenario& shape,
                     const std::atomic<bool>& stop);
