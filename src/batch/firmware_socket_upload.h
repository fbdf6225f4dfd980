#pragma once
// The firmware upload over our own socket: the multipart POST with the exact head, part head
// and tail the devices expect, the file streamed in 256 KiB chunks paced by the socket (the
// kernel's 512 KiB send buffer takes what the link can carry; nothing waits a fixed time), and
// the "200 OK" search over the accumulated reply, at most 51 rounds of 2 s.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "comm/outcome.h"
#include "platform/clock.h"

struct FirmwareUploadRequest {
    std::string host;  // numeric address text
    uint16_t port = 80;
    std::string requestPath;
    std::string user;  // our ANSI code page; empty: an empty Basic line
    std::string password;
    std::string filePath;  // the file system's bytes (UTF-8)
};

struct FirmwareUploadResult {
    bool ok = false;
    int networkError = 0;  // FirmwareError's number; 0 for a wait without "200 OK"
    Outcome outcome;
};

// The status line of this upload as it moves (percentages, the wait rounds).
using FirmwareStatus = std::function<void(const std::string& line, int percent)>;

constexpr char kFirmwareBoundary[] = "---------------------------7db271142b04f2";
constexpr size_t kFirmwareChunkBytes = 256 * 1024;
constexpr int kFirmwareSendBufferBytes = 512 * 1024;
constexpr int kFirmwareReceiveBufferBytes = 256 * 1024;
constexpr size_t kFirmwareReplyBytes = 16384;
constexpr int kFirmwareWaitRounds = 51;
constexpr int64_t kFirmwareWaitRoundMs = 2000;
// A send that moves no byte this long counts as one failed send; the tenth failed send of a
// chunk ends the upload (error 30), so a link that stops entirely is given up after 150 s.
constexpr int64_t kFirmwareSendStallMs = 15000;
constexpr int kFirmwareChunkTries = 10;
constexpr int64_t kFirmwareSendRetryPauseMs = 100;
constexpr int kFirmwareConnectMs = 20000;

std::string FirmwarePartHead(const std::string& filePath);
std::string FirmwareTail();
std::string FirmwareRequestHead(const std::string& requestPath, uint64_t contentLength, const std::string& user,
                                const std::string& password);
// A reply that says the device took the file: "200 OK", "200 Ok" or "200 ok".
bool FirmwareReplyOk(const std::string& reply);

FirmwareUploadResult SocketFirmwareUpload(const FirmwareUploadRequest& request, Clock& clock,
                                          const std::stop_token& stop, const FirmwareStatus& status);
