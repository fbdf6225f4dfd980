#pragma once
// Connecting with a time-out and sending a whole request, for the socket clients.

#include <cstddef>
#include <cstdint>
#include <stop_token>

#include "comm/reply_receiver.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"

// Time-outs outside (kMinConnectTimeoutMs, kMaxConnectTimeoutMs] become the default.
constexpr int kMinConnectTimeoutMs = 1000;
constexpr int kMaxConnectTimeoutMs = 59999;
constexpr int kDefaultConnectTimeoutMs = 8000;
constexpr int kConnectPassWaitMs = 200;

// Switches the socket to non-blocking and connects: 1 connected, -1 failed. A stop requested
// on the caller's token abandons the attempt. stillPending (optional) tells a connect that
// was still under way when time ran out from one that was refused.
int ConnectWithTimeout(TcpSocket& socket, const std::stop_token& stop, const ResolvedAddress& address, int timeoutMs,
                       Clock& clock, bool pump, bool* stillPending = nullptr);

constexpr size_t kSendPieceBytes = 64 * 1024;
constexpr int kMaxSendRetries = 100;
constexpr size_t kLargeSendBytes = 2 * 1024 * 1024;

// Sends everything while the receiver runs and the caller's stop is not requested. A full
// send queue is retried with growing pauses, at most kMaxSendRetries times in a row.
bool SendAll(TcpSocket& socket, const uint8_t* bytes, size_t length, ReceiverContext& context);
