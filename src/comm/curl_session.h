#pragma once
// One libcurl easy handle with the options the scanner always wants, the reply captured in
// a caller's array or a GrowBuffer, and a watchdog that ends stalled transfers and
// transfers the application no longer wants. Transfers run on the calling thread.
//
// Every transfer also has an overall deadline (kDeadlineTimeouts time-outs), so a device that
// trickles a byte now and then cannot hold the caller: the stall rule alone restarts with
// every byte. The waits count from the last byte moved in either direction, and an upload's
// deadline from the last byte of its body, so a large file on a slow link is never cut while
// it moves.
//
// Transfers are kept quiet: libcurl's verbose trace would print request headers, the
// Authorization header among them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

#include <functional>

#include "comm/grow_buffer.h"
#include "comm/live_marker.h"
#include "comm/outcome.h"
#include "platform/clock.h"

#include <curl/curl.h>

constexpr int32_t kResultSuccess = 0;
constexpr int32_t kResultChannelOff = 0xFF9;
constexpr int32_t kResultVideoLoss = 0xFFFA;
constexpr int32_t kResultServiceUnavailable = 0xFFF8;
constexpr int32_t kResultHttpStatusBit = 0x100000;
constexpr int32_t kResultTransportFailure = 0x10000;
constexpr uint32_t kResultAborted = 0xC2000000;
constexpr uint32_t kResultEmptyReply = 0xC1000000;

constexpr unsigned long kCurlAuthBasic = 1;
// Digest and nothing else that could carry the password. Given one method alone, libcurl opens
// every POST with an empty probe body, which devices that want no HTTP login answer as a broken
// request; given more than one, it sends the whole request first and answers the challenge with
// the best method allowed. Bearer is the second one because it can never be used: no token is
// ever set.
constexpr unsigned long kCurlAuthDigest = CURLAUTH_DIGEST | CURLAUTH_BEARER;
constexpr unsigned long kCurlAuthAny = 0xFFFFFFEF;

constexpr uint32_t kCurlDefaultTimeoutMs = 8000;
constexpr size_t kCurlUrlChars = 256;
constexpr size_t kCurlCredentialChars = 47;
// Once data flows, a transfer may stay without progress this many time-outs long.
constexpr int kStallTimeouts = 3;
// No transfer lasts longer than this many time-outs, however its bytes trickle in: the reply
// may take one time-out to begin and stall once for the longest the stall rule allows.
constexpr int kDeadlineTimeouts = kStallTimeouts + 1;
// Once a reply has begun, it must move at least this many bytes a second over every window of
// this length: a device that trickles a byte now and then would otherwise hold the caller
// until the deadline.
constexpr int64_t kMinReplyBytesPerSecond = 4;
constexpr int64_t kSlowReplyWindowMs = 10000;

class CurlSession {
public:
    explicit CurlSession(Clock& clock = SystemClock());
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    // url may be empty (no URL is set then). authMask is a libcurl mask: kCurlAuthBasic or
    // kCurlAuthAny; with an empty user any method is allowed.
    bool Open(const char* url, const char* user, const char* password, uint16_t port, bool useHttps,
              unsigned long authMask);
    void SetUserAgent(const char* text);
    // Reply texts start with the status line and headers.
    void IncludeHeaders();
    // Whether Post follows a redirect the device answers with (it does unless told not to).
    void SetFollowRedirects(bool follow) { m_followRedirects = follow; }
    // No transfer of this session lasts longer than ms, whatever its time-out makes the
    // deadline (0: the time-out's deadline alone).
    void CapDeadline(int64_t ms) { m_deadlineCapMs = ms; }

    // requestTarget: path and query; the URL of Open gives scheme, host and port.
    // Returns the bytes received (only the last chunk's size when outText is absent). A stop
    // requested on stop ends the transfer at the watchdog's next look.
    uint64_t Get(const char* requestTarget, char* outText, size_t outSize, uint32_t timeoutMs,
                 std::stop_token stop = {});
    uint64_t Post(const char* url, const char* header1, const char* header2, const char* body, char* outText,
                  size_t outSize, uint32_t timeoutMs, std::stop_token stop = {});
    // A multipart form with the file under fieldName. progress (may be empty) hears the bytes
    // sent so far and the total from the watchdog; a stop requested on stop ends the upload.
    using UploadProgress = std::function<void(uint64_t sent, uint64_t total)>;
    uint64_t UploadFile(const char* filePathUtf8, const char* fieldName, GrowBuffer& reply, uint32_t timeoutMs,
                        std::stop_token stop = {}, UploadProgress progress = {});

    // The outcome of the last transfer as one number (kResult... values, or an HTTP status
    // with kResultHttpStatusBit).
    uint32_t Result() const;
    // The same with its reason: libcurl's failure, the HTTP status, or a stop.
    Outcome LastOutcome() const;
    void Close();

    int LastCode() const { return m_lastCode; }
    int ResponseCode() const { return m_responseCode; }

private:
    static size_t WriteSink(char* data, size_t size, size_t count, void* context);
    static int NoteSocket(void* context, curl_socket_t socket, curlsocktype purpose);
    static int Watchdog(void* context, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                        curl_off_t uploadNow);
    // Why the watchdog ended the last transfer.
    enum class AbortReason { kNone, kStop, kNoAnswer, kStalled, kTooSlow, kDeadline };
    AbortReason CheckAbort(int64_t downloadNow, int64_t uploadNow);
    // The reply has begun and moved too few bytes over the window just ended.
    bool TooSlow(int64_t downloadNow, int64_t now);
    void StartWatch(uint32_t timeoutMs, std::stop_token stop);
    // url: the transfer's URL, for the device key check (device_key_pins.h).
    void Perform(const std::string& url);
    void PrepareKeyCheck(const std::string& url);
    void FinishKeyCheck();
    void DetachCallbacks();
    const char* ReplyText() const;

    Clock& m_clock;
    std::atomic<uint32_t> m_magic{0};
    std::atomic<int> m_active{0};
    std::atomic<int> m_performing{0};
    std::stop_token m_stop;
    UploadProgress m_progress;
    uint32_t m_timeoutMs = kCurlDefaultTimeoutMs;
    int64_t m_transferStart = 0;
    int64_t m_deadlineMs = 0;
    int64_t m_deadlineCapMs = 0;
    int64_t m_windowStart = -1;  // of the reply's speed window; -1 before the reply's first byte
    int64_t m_windowBytes = 0;   // reply bytes when the window began
    AbortReason m_abortReason = AbortReason::kNone;
    int64_t m_startTick = 0;
    int64_t m_lastProgress = 0;  // bytes moved either way at the last look
    int64_t m_lastUpload = 0;
    bool m_uploading = false;
    // The upload's connection, for the bytes still queued in the kernel.
    std::atomic<int> m_uploadSocket{-1};
    int m_stallCheck = 0;
    char* m_outText = nullptr;
    uint64_t m_outCapacity = 0;
    uint64_t m_received = 0;
    GrowBuffer* m_reply = nullptr;
    CURL* m_handle = nullptr;
    std::string m_url;
    std::string m_user;
    std::string m_password;
    std::string m_userAgent;
    uint16_t m_port = 0;
    int m_lastCode = 0;
    int m_responseCode = 0;
    curl_mime* m_mime = nullptr;
    bool m_followRedirects = true;
    bool m_useHttps = false;
    // The HTTPS key check of the running transfer: the device, and whether its key is being
    // compared with a pin or learnt at first contact.
    enum class KeyCheck { kNone, kCompare, kLearn };
    KeyCheck m_keyCheck = KeyCheck::kNone;
    std::string m_keyHost;
    uint16_t m_keyPort = 0;
    std::atomic<int> m_sinkBusy{0};
};
