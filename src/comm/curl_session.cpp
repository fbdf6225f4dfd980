/*
 * CurlSession keeps one libcurl easy handle. Open resets all state and sets the fixed options.
 * Get, Post and UploadFile then point the reply at a caller array or a GrowBuffer, arm the
 * watchdog through StartWatch and run the transfer through Perform. During the transfer libcurl
 * calls WriteSink to store bytes and Watchdog to decide, through CheckAbort and TooSlow, whether
 * to abort; the abort reason is kept for LastOutcome. Perform wraps each transfer in an HTTPS key
 * check that compares the server key with a stored pin or learns it. Close clears m_magic and
 * m_active, so the callbacks stop storing and the watchdog aborts, then waits for Perform and
 * WriteSink before freeing the handle.
 */
#include "comm/curl_session.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "comm/device_key_pins.h"
#include "platform/tcp_socket.h"

namespace {

// Sent with every transfer until SetUserAgent replaces it.
constexpr const char* kDefaultUserAgent = "QUILL_BRAE_client";
// Close waits up to 50 × 100 ms = 5 s for a running transfer or a sink call to end.
constexpr int kCloseWaitSteps = 50;
constexpr int64_t kCloseWaitStepMs = 100;
constexpr int64_t kMsPerSecond = 1000;

// curl_global_init must run once per process before handles are made; call_once also makes
// concurrent first Opens wait until it is done.
void EnsureGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Cut(const char* text, size_t limit)
{
    // A null text becomes empty, and longer texts keep their first limit bytes; for example, a
    // 300-byte URL keeps 256 (kCurlUrlChars).
    return std::string(text != nullptr ? text : "").substr(0, limit);
}

struct HttpsDevice {
    std::string host;
    uint16_t port = 0;
};

// The device an HTTPS transfer goes to: the URL's host, and the port libcurl will use (the
// port option wins over the URL's). None for plain HTTP.
std::optional<HttpsDevice> HttpsDeviceOf(const std::string& url, bool httpsByDefault, uint16_t portOption)
{
    // A URL without a scheme gets the same scheme that Open's CURLOPT_DEFAULT_PROTOCOL gives
    // libcurl, so this parse sees the scheme the transfer will use.
    std::string text = url;
    if (text.find("://") == std::string::npos)
        text = (httpsByDefault ? "https://" : "http://") + text;
    // The unique_ptr frees the parsed URL on every return path.
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Returns an empty string for a missing part; curl_free accepts the null left behind then.
    const auto part = [&](CURLUPart which, unsigned flags) {
        char* value = nullptr;
        std::string result;
        if (curl_url_get(parsed.get(), which, &value, flags) == CURLUE_OK && value != nullptr)
            result = value;
        curl_free(value);
        return result;
    };
    if (part(CURLUPART_SCHEME, 0) != "https")  // libcurl gives schemes in lower case
        return std::nullopt;
    HttpsDevice device;
    device.host = part(CURLUPART_HOST, 0);
    // libcurl returns IPv6 hosts in brackets; they are stripped so pins are keyed by the bare
    // address. "[]" itself is left unchanged.
    if (device.host.size() > 2 && device.host.front() == '[' && device.host.back() == ']')
        device.host = device.host.substr(1, device.host.size() - 2);
    const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    device.port = portOption != 0 ? portOption : static_cast<uint16_t>(std::atoi(port.c_str()));
    return device;
}

// The key pin of the server's own certificate, from the chain libcurl collected.
std::optional<std::string> FirstCertificatePin(CURL* handle)
{
    curl_certinfo* chain = nullptr;
    // Certificate info exists only when CURLOPT_CERTINFO was on for the transfer (the learn mode
    // of PrepareKeyCheck); entry 0 is the server's own certificate.
    if (curl_easy_getinfo(handle, CURLINFO_CERTINFO, &chain) != CURLE_OK || chain == nullptr || chain->num_of_certs < 1)
        return std::nullopt;
    constexpr std::string_view kCertPrefix = "Cert:";
    // Each entry is a "Name:value" line; the PEM text after "Cert:" is passed on without the
    // prefix.
    for (const curl_slist* entry = chain->certinfo[0]; entry != nullptr; entry = entry->next) {
        const std::string_view line = entry->data != nullptr ? entry->data : "";
        if (line.substr(0, kCertPrefix.size()) == kCertPrefix)
            return PublicKeyPinOfPem(line.substr(kCertPrefix.size()));
    }
    return std::nullopt;
}

}  // namespace

CurlSession::CurlSession(Clock& clock) : m_clock(clock)
{
}

CurlSession::~CurlSession()
{
    // Close waits for a transfer still running on the handle before the handle is freed.
    Close();
}

bool CurlSession::Open(const char* url, const char* user, const char* password, uint16_t port, bool useHttps,
                       unsigned long authMask)
{
    // Reopening closes the previous handle first; every transfer field is then reset before the
    // new handle exists.
    Close();
    EnsureGlobalInit();
    m_timeoutMs = kCurlDefaultTimeoutMs;
    m_followRedirects = true;
    m_active = 0;
    m_performing = 0;
    m_stop = {};
    m_startTick = m_lastProgress = 0;
    m_stallCheck = 0;
    m_outText = nullptr;
    m_outCapacity = m_received = 0;
    m_reply = nullptr;
    m_lastCode = m_responseCode = 0;
    m_handle = curl_easy_init();
    // On failure m_magic stays 0 from Close; Get, Post and UploadFile then return 0 because the
    // handle is null.
    if (m_handle == nullptr)
        return false;
    m_magic = kLiveMarker;
    // Credentials are cut to 47 bytes (kCurlCredentialChars).
    m_url = Cut(url, kCurlUrlChars);
    m_user = Cut(user, kCurlCredentialChars);
    m_password = Cut(password, kCurlCredentialChars);
    m_port = port;
    m_useHttps = useHttps;
    curl_easy_setopt(m_handle, CURLOPT_DEFAULT_PROTOCOL, useHttps ? "https" : "http");
    // Devices carry self-signed certificates; checking them would refuse every device.
    curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYHOST, 0L);
    // An empty URL leaves CURLOPT_URL unset; Get then depends on a URL that Post set earlier on
    // this handle.
    if (!m_url.empty())
        curl_easy_setopt(m_handle, CURLOPT_URL, m_url.c_str());
    if (!m_user.empty())
        curl_easy_setopt(m_handle, CURLOPT_USERNAME, m_user.c_str());
    if (!m_password.empty())
        curl_easy_setopt(m_handle, CURLOPT_PASSWORD, m_password.c_str());
    // CURLOPT_USERPWD is set in addition only when both parts are non-empty.
    if (!m_user.empty() && !m_password.empty()) {
        const std::string userPassword = m_user + ":" + m_password;
        curl_easy_setopt(m_handle, CURLOPT_USERPWD, userPassword.c_str());
    }
    curl_easy_setopt(m_handle, CURLOPT_PORT, static_cast<long>(port));
    m_userAgent = kDefaultUserAgent;
    // With an empty user, authMask is ignored and CURLAUTH_ANY is used.
    curl_easy_setopt(m_handle, CURLOPT_HTTPAUTH, m_user.empty() ? static_cast<unsigned long>(CURLAUTH_ANY) : authMask);
    return true;
}

void CurlSession::SetUserAgent(const char* text)
{
    // Applied at the start of each later transfer, since Get, Post and UploadFile set
    // CURLOPT_USERAGENT from it; a null text clears it.
    m_userAgent = text != nullptr ? text : "";
}

void CurlSession::IncludeHeaders()
{
    // Does nothing before Open. Post and UploadFile turn headers on themselves.
    if (m_handle != nullptr)
        curl_easy_setopt(m_handle, CURLOPT_HEADER, 1L);
}

void CurlSession::StartWatch(uint32_t timeoutMs, std::stop_token stop)
{
    if (timeoutMs != 0)
        curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    // A time-out of 0 switches off the watchdog's time checks, never the deadline.
    const int64_t base = timeoutMs != 0 ? timeoutMs : kCurlDefaultTimeoutMs;
    // The deadline is four time-outs: 8000 ms gives 32000 ms, and a time-out of 0 uses base 8000
    // and also gives 32000. CapDeadline(20000) would lower this to 20000.
    m_deadlineMs = kDeadlineTimeouts * base;
    if (m_deadlineCapMs > 0)
        m_deadlineMs = std::min(m_deadlineMs, m_deadlineCapMs);
    // -1 marks the speed window as not yet open; TooSlow opens it at its first call.
    m_windowStart = -1;
    m_windowBytes = 0;
    // libcurl's own limits back the watchdog up in real time: the deadline, and a speed below
    // one byte a second for as long as the stall rule lets a transfer rest.
    curl_easy_setopt(m_handle, CURLOPT_TIMEOUT_MS, static_cast<long>(m_deadlineMs));
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounds up to whole seconds: 3 × 8000 = 24000 ms gives (24000 + 999) / 1000 = 24 s, and 3 ×
    // 2500 = 7500 ms gives 8 s.
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>((kStallTimeouts * base + kMsPerSecond - 1) / kMsPerSecond));
    // The raw value is kept, so a time-out of 0 reaches CheckAbort and switches its time checks
    // off there.
    m_timeoutMs = timeoutMs;
    // m_startTick restarts at every byte moved; m_transferStart moves only for upload body bytes,
    // and only once UploadFile sets m_uploading after this call.
    m_transferStart = m_startTick = m_clock.NowMs();
    m_abortReason = AbortReason::kNone;
    m_lastProgress = 0;
    m_lastUpload = 0;
    m_uploading = false;
    // The stop token is replaced for each transfer; m_stallCheck = 1 enables the slow and stall
    // checks in CheckAbort.
    m_stop = std::move(stop);
    m_stallCheck = 1;
}

void CurlSession::Perform(const std::string& url)
{
    // libcurl calls the transfer-info function only while NOPROGRESS is 0; the function and its
    // context are set again for every transfer.
    curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, &CurlSession::Watchdog);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);
    // The pin or certificate-info option must be in place before curl_easy_perform.
    PrepareKeyCheck(url);
    // m_performing brackets the perform call: CheckAbort aborts when it is 0, and Close waits on
    // it.
    m_performing = 1;
    m_lastCode = curl_easy_perform(m_handle);
    long code = 0;
    // The status is read only after a successful transfer; every failure leaves m_responseCode at
    // 0.
    if (m_lastCode == CURLE_OK)
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &code);
    m_responseCode = static_cast<int>(code);
    m_performing = 0;
    // Clears the per-transfer key options, so the next transfer, perhaps to another device, does
    // not inherit them.
    FinishKeyCheck();
}

void CurlSession::PrepareKeyCheck(const std::string& url)
{
    // Stays kNone when no pin store is installed, the transfer is not HTTPS, or pinning is off.
    m_keyCheck = KeyCheck::kNone;
    DeviceKeyPins* pins = InstalledDeviceKeyPins();
    if (pins == nullptr)
        return;
    const auto device = HttpsDeviceOf(url, m_useHttps, m_port);
    if (!device || !pins->Enabled())
        return;
    m_keyHost = device->host;
    m_keyPort = device->port;
    // With a known pin, libcurl itself refuses a different key with
    // CURLE_SSL_PINNEDPUBKEYNOTMATCH; without one, the certificate chain is collected so its key
    // can be learned.
    if (const auto pin = pins->Pinned(m_keyHost, m_keyPort)) {
        curl_easy_setopt(m_handle, CURLOPT_PINNEDPUBLICKEY, pin->c_str());
        m_keyCheck = KeyCheck::kCompare;
    } else {
        curl_easy_setopt(m_handle, CURLOPT_CERTINFO, 1L);
        m_keyCheck = KeyCheck::kLearn;
    }
}

void CurlSession::FinishKeyCheck()
{
    DeviceKeyPins* pins = InstalledDeviceKeyPins();
    if (m_keyCheck == KeyCheck::kCompare) {
        curl_easy_setopt(m_handle, CURLOPT_PINNEDPUBLICKEY, nullptr);
        // The mismatch is reported to the pin store under the host and port that were checked.
        if (m_lastCode == CURLE_SSL_PINNEDPUBKEYNOTMATCH && pins != nullptr)
            pins->KeyChanged(m_keyHost, m_keyPort);
    } else if (m_keyCheck == KeyCheck::kLearn) {
        // The pin is stored whenever one could be read from the collected chain, whatever
        // m_lastCode says.
        if (const auto pin = FirstCertificatePin(m_handle); pin && pins != nullptr)
            pins->Pin(m_keyHost, m_keyPort, *pin);
        curl_easy_setopt(m_handle, CURLOPT_CERTINFO, 0L);
    }
}

uint64_t CurlSession::Get(const char* requestTarget, char* outText, size_t outSize, uint32_t timeoutMs,
                          std::stop_token stop)
{
    // Returns 0 without touching the reply fields or m_lastCode.
    if (requestTarget == nullptr || m_handle == nullptr)
        return 0;
    m_outText = outSize > 0 ? outText : nullptr;
    // One byte of outSize is kept for the terminating NUL: outSize 1024 stores at most 1023 bytes.
    // outSize 0 stores nothing.
    m_outCapacity = outSize > 0 ? outSize - 1 : 0;
    m_received = 0;
    m_reply = nullptr;
    StartWatch(timeoutMs, std::move(stop));
    curl_easy_setopt(m_handle, CURLOPT_REQUEST_TARGET, requestTarget);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &CurlSession::WriteSink);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_handle, CURLOPT_USERAGENT, m_userAgent.c_str());
    // Set only after the reply fields are ready, since WriteSink stores nothing while m_active is
    // 0.
    m_active = 1;
    Perform(m_url);
    // This also terminates the array when no bytes arrived and WriteSink never ran.
    if (m_outText != nullptr && m_received < m_outCapacity)
        m_outText[m_received] = '\0';
    return m_received;
}

uint64_t CurlSession::Post(const char* url, const char* header1, const char* header2, const char* body, char* outText,
                           size_t outSize, uint32_t timeoutMs, std::stop_token stop)
{
    if (m_handle == nullptr)
        return 0;
    curl_slist* headers = nullptr;
    // Headers are sent only when header1 is given. The empty "Expect:" stops libcurl from sending
    // Expect: 100-continue and waiting for the device to answer it.
    if (header1 != nullptr) {
        headers = curl_slist_append(headers, header1);
        if (header2 != nullptr && *header2 != '\0')
            headers = curl_slist_append(headers, header2);
        headers = curl_slist_append(headers, "Connection: close");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers);
    }
    m_outText = outSize > 0 ? outText : nullptr;
    m_outCapacity = outSize > 0 ? outSize - 1 : 0;
    m_received = 0;
    m_reply = nullptr;
    curl_easy_setopt(m_handle, CURLOPT_URL, url);
    // Post always asks for the status line and headers in the reply text.
    curl_easy_setopt(m_handle, CURLOPT_HEADER, 1L);
    curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, m_followRedirects ? 1L : 0L);
    // Keeps libcurl from using signals, which matters when transfers run on several threads.
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_USERAGENT, m_userAgent.c_str());
    // StartWatch also sets the connect and overall limits, so it must run before Perform.
    StartWatch(timeoutMs, std::move(stop));
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &CurlSession::WriteSink);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_handle, CURLOPT_POST, 1L);
    if (body != nullptr) {
        // libcurl does not copy POSTFIELDS, so body must live until Perform returns; its length
        // comes from strlen, so body is a NUL-terminated text.
        curl_easy_setopt(m_handle, CURLOPT_POSTFIELDS, body);
        curl_easy_setopt(m_handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(std::strlen(body)));
    }
    m_active = 1;
    Perform(url != nullptr ? url : m_url);
    // The handle must not keep pointers to storage that is about to go away.
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_POSTFIELDS, nullptr);
    // The list is freed only after the option no longer points at it.
    curl_slist_free_all(headers);
    return m_received;
}

uint64_t CurlSession::UploadFile(const char* filePathUtf8, const char* fieldName, GrowBuffer& reply, uint32_t timeoutMs,
                                 std::stop_token stop, UploadProgress progress)
{
    if (m_handle == nullptr || filePathUtf8 == nullptr)
        return 0;
    // One mime is built per upload and freed at the end, so each upload carries exactly one part.
    if (m_mime == nullptr)
        m_mime = curl_mime_init(m_handle);
    curl_mimepart* part = curl_mime_addpart(m_mime);
    curl_mime_name(part, fieldName);
    const CURLcode attached = curl_mime_filedata(part, filePathUtf8);
    m_received = 0;
    // When the file cannot be attached nothing is sent; m_lastCode takes the attach error, so
    // Result and LastOutcome read it like a failed transfer.
    if (attached != CURLE_OK) {
        m_lastCode = attached;
        m_responseCode = 0;
    } else {
        curl_easy_setopt(m_handle, CURLOPT_HEADER, 1L);
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers);
        m_outText = nullptr;
        m_outCapacity = 0;
        // The reply goes into the GrowBuffer; m_outText is cleared so WriteSink appends there.
        m_reply = &reply;
        StartWatch(timeoutMs, std::move(stop));
        // libcurl's own overall limit would cut a large file on a slow link while it moves;
        // the watchdog's deadline counts from the body's last byte instead.
        m_uploading = true;
        // This must follow StartWatch, which set CURLOPT_TIMEOUT_MS to the deadline; 0 removes
        // libcurl's overall limit.
        curl_easy_setopt(m_handle, CURLOPT_TIMEOUT_MS, 0L);
        // NoteSocket records the socket libcurl opens, so Watchdog can subtract bytes still queued
        // in the kernel; -1 means none yet.
        m_uploadSocket = -1;
        curl_easy_setopt(m_handle, CURLOPT_SOCKOPTFUNCTION, &CurlSession::NoteSocket);
        curl_easy_setopt(m_handle, CURLOPT_SOCKOPTDATA, this);
        m_progress = std::move(progress);
        curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &CurlSession::WriteSink);
        curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(m_handle, CURLOPT_MIMEPOST, m_mime);
        m_active = 1;
        curl_easy_setopt(m_handle, CURLOPT_USERAGENT, m_userAgent.c_str());
        Perform(m_url);
        // Unhooked again so a later Get or Post neither records sockets nor reports progress.
        curl_easy_setopt(m_handle, CURLOPT_SOCKOPTFUNCTION, nullptr);
        curl_easy_setopt(m_handle, CURLOPT_SOCKOPTDATA, nullptr);
        m_uploadSocket = -1;
        curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        m_progress = nullptr;
    }
    // Runs on both paths, so a failed attach also leaves no mime on the handle.
    curl_easy_setopt(m_handle, CURLOPT_MIMEPOST, nullptr);
    curl_mime_free(m_mime);
    m_mime = nullptr;
    return m_received;
}

size_t CurlSession::WriteSink(char* data, size_t size, size_t count, void* context)
{
    auto* session = static_cast<CurlSession*>(context);
    // Returning fewer bytes than given makes libcurl end the transfer with a write error.
    if (session == nullptr)
        return 0;
    const size_t n = size * count;
    const uint32_t magic = session->m_magic;
    // After Close or a watchdog abort the bytes are counted as taken but not stored, so libcurl
    // raises no write error while it finishes.
    if ((magic != kLiveMarker && magic != 0) || session->m_active == 0)
        return n;
    // Close waits while this is 1, so storage is never freed in the middle of a copy.
    session->m_sinkBusy = 1;
    if (session->m_reply != nullptr) {
        session->m_reply->Append(data, static_cast<int32_t>(n));
        session->m_received += n;
    } else if (session->m_outText != nullptr) {
        // Copies only what still fits and drops the rest: with capacity 1023 and 1000 bytes held,
        // a 100-byte chunk copies 23, and later chunks copy 0.
        const uint64_t copied = std::min<uint64_t>(n, session->m_outCapacity - session->m_received);
        std::memcpy(session->m_outText + session->m_received, data, copied);
        session->m_received += copied;
        if (session->m_received < session->m_outCapacity)
            session->m_outText[session->m_received] = '\0';
    } else {
        session->m_received = n;
    }
    session->m_sinkBusy = 0;
    return n;
}

bool CurlSession::TooSlow(int64_t downloadNow, int64_t now)
{
    // The check runs only when a window of at least 10 s has ended, so a window may last longer.
    // The reply must have moved 4 × 10000 / 1000 = 40 bytes in it; 30 bytes counts as slow. The
    // first call only opens the window.
    if (m_windowStart < 0 || now - m_windowStart >= kSlowReplyWindowMs) {
        const bool slow =
            m_windowStart >= 0 && downloadNow - m_windowBytes < kMinReplyBytesPerSecond * kSlowReplyWindowMs / 1000;
        m_windowStart = now;
        m_windowBytes = downloadNow;
        return slow;
    }
    return false;
}

CurlSession::AbortReason CurlSession::CheckAbort(int64_t downloadNow, int64_t uploadNow)
{
    // A stop request, Close or an earlier abort (m_active 0), or a call outside Perform all end
    // the transfer as a stop.
    if (m_stop.stop_requested() || m_active == 0 || m_performing == 0)
        return AbortReason::kStop;
    const int64_t now = m_clock.NowMs();
    // The times count from the last byte moved either way: an upload that keeps moving is not
    // a device that keeps silent, however long the file takes on a slow link.
    const int64_t moved = downloadNow + uploadNow;
    if (moved != m_lastProgress) {
        m_lastProgress = moved;
        m_startTick = now;
        // While the request body still goes out, the deadline waits for its last byte.
        if (m_uploading && uploadNow != m_lastUpload) {
            m_lastUpload = uploadNow;
            m_transferStart = now;
        }
    }
    // The deadline is checked before the time-out test, so it holds even with a time-out of 0.
    if (now - m_transferStart > m_deadlineMs)
        return AbortReason::kDeadline;
    if (m_timeoutMs == 0)
        return AbortReason::kNone;
    // Before the reply's first byte, the time-out runs from the last byte moved either way; with
    // 8000 ms, 8001 ms of silence is no answer.
    if (downloadNow == 0)
        return now - m_startTick > static_cast<int64_t>(m_timeoutMs) ? AbortReason::kNoAnswer : AbortReason::kNone;
    if (m_stallCheck == 0)
        return AbortReason::kNone;
    if (TooSlow(downloadNow, now))
        return AbortReason::kTooSlow;
    // Once the reply has begun, silence may last three time-outs: 24000 ms with a time-out of
    // 8000.
    return now - m_startTick > static_cast<int64_t>(kStallTimeouts) * m_timeoutMs ? AbortReason::kStalled
                                                                                  : AbortReason::kNone;
}

int CurlSession::Watchdog(void* context, curl_off_t, curl_off_t downloadNow, curl_off_t uploadTotal,
                          curl_off_t uploadNow)
{
    // Returning nonzero makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    auto* session = static_cast<CurlSession*>(context);
    if (session == nullptr)
        return 1;
    const uint32_t magic = session->m_magic;
    if (magic != kLiveMarker && magic != 0)
        return 1;
    // Progress is reported only once libcurl knows the upload's total size.
    if (session->m_progress && uploadTotal > 0)
        session->m_progress(static_cast<uint64_t>(uploadNow), static_cast<uint64_t>(uploadTotal));
    auto sent = static_cast<int64_t>(uploadNow);
    if (session->m_uploading && sent > 0) {
        // libcurl counts bytes handed to the socket; what still waits in the kernel's send
        // queue has not moved yet, and on a slow link that queue takes long to drain.
        const int socket = session->m_uploadSocket;
        if (socket >= 0)
            sent -= std::max<int64_t>(QueuedSendBytesOf(socket), 0);
    }
    const AbortReason reason = session->CheckAbort(static_cast<int64_t>(downloadNow), sent);
    if (reason == AbortReason::kNone)
        return 0;
    // LastOutcome reads this reason to explain the abort.
    session->m_abortReason = reason;
    // Options may not change inside a transfer; the sink just stops storing instead.
    session->m_active = 0;
    return 1;
}

int CurlSession::NoteSocket(void* context, curl_socket_t socket, curlsocktype)
{
    if (auto* session = static_cast<CurlSession*>(context); session != nullptr)
        session->m_uploadSocket = socket;
    return CURL_SOCKOPT_OK;
}

void CurlSession::DetachCallbacks()
{
    // Callbacks and their contexts are removed before cleanup, so the handle holds no pointer to
    // this session while it is freed.
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_READDATA, nullptr);
}

void CurlSession::Close()
{
    // Cleared before waiting, so WriteSink stops storing and the next Watchdog call aborts through
    // CheckAbort.
    m_magic = 0;
    m_active = 0;
    for (int step = 0; step < kCloseWaitSteps && (m_performing != 0 || m_sinkBusy != 0); ++step)
        m_clock.SleepMs(kCloseWaitStepMs);
    if (m_handle != nullptr) {
        DetachCallbacks();
        curl_easy_cleanup(m_handle);
        m_handle = nullptr;
    }
    if (m_mime != nullptr) {
        curl_mime_free(m_mime);
        m_mime = nullptr;
    }
    // The credentials are cleared along with the handle.
    m_url.clear();
    m_user.clear();
    m_password.clear();
    m_userAgent.clear();
}

const char* CurlSession::ReplyText() const
{
    // The caller's array comes first, then the GrowBuffer's text; with neither the result is null,
    // which the result helpers read as an empty text.
    if (m_outText != nullptr)
        return m_outText;
    return m_reply != nullptr ? m_reply->Text() : nullptr;
}
