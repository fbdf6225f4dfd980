/*
 * Sends one firmware file to one device as a single multipart POST over a raw TCP socket and reads
 * back whether the device took it. SocketFirmwareUpload checks the file, resolves and connects,
 * then sends the request head, the part head, the file chunk by chunk through SendFrom, and the
 * tail, in that order, since the Content-Length in the head already counts the part head and tail.
 * AwaitVerdict then polls for the reply. Each failing step returns its own FirmwareError number
 * with an Outcome, and the stop token is checked in every wait, so a cancel ends the upload at the
 * next slice.
 */
#include "batch/firmware_socket_upload.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "batch/firmware_paths.h"
#include "comm/base64.h"
#include "comm/socket_io.h"
#include "platform/tcp_socket.h"

namespace {

constexpr size_t kMaxPartFileName = 1023;
constexpr int kSocketSliceMs = 50;
// Progress lines after chunks 1, 6, 11, ...
constexpr uint64_t kProgressEveryChunks = 5;

// Bundles the installer-facing error number with the Outcome; ok stays false.
FirmwareUploadResult Fail(int error, OutcomeCode code, const std::string& detail)
{
    return {false, error, Failure(code, detail)};
}

// Owns the FILE handle and closes it on every return path of the upload; copying is deleted so
// only one owner can close it.
class FileReader {
public:
    explicit FileReader(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {}
    ~FileReader()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool open() const { return m_file != nullptr; }
    // Measures by seeking to the end and back to the start, so a later Read begins at byte 0; it
    // is called only after open() succeeded. Nothing comes back when ftell fails or either seek
    // fails.
    std::optional<uint64_t> Size()
    {
        if (std::fseek(m_file, 0, SEEK_END) != 0)
            return std::nullopt;
        const long size = std::ftell(m_file);
        if (size < 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
            return std::nullopt;
        return static_cast<uint64_t>(size);
    }
    // Bytes read into buffer, or nothing on a read error.
    std::optional<size_t> Read(uint8_t* buffer, size_t size)
    {
        const size_t got = std::fread(buffer, 1, size, m_file);
        // A short count without ferror is end of file and is returned as is; the caller treats 0
        // as a read failure.
        if (got < size && std::ferror(m_file) != 0)
            return std::nullopt;
        return got;
    }

private:
    std::FILE* m_file;
};

// Sent: every byte went; Stalled: no progress within the stall limit, which the caller may retry;
// Broken: the socket failed or closed; Stopped: a cancel was asked.
enum class SendEnd { Sent, Stalled, Broken, Stopped };

// Sends bytes, waiting on the socket for room. Resumes at *offset, so a retried chunk goes on
// where it stopped.
SendEnd SendFrom(TcpSocket& socket, const uint8_t* bytes, size_t length, size_t* offset, Clock& clock,
                 const std::stop_token& stop)
{
    int64_t lastMove = clock.NowMs();
    // The clock bounds the stall; the pass count bounds it in real time should the clock stand.
    for (int64_t pass = 0; *offset < length; ++pass) {
        if (stop.stop_requested())
            return SendEnd::Stopped;
        // With kFirmwareSendStallMs 15000 and 50 ms slices, the pass bound is 15000 / 50 * 4 =
        // 1200 waits without a moved byte. pass resets on every Done, so only consecutive idle
        // waits count.
        if (clock.NowMs() - lastMove > kFirmwareSendStallMs || pass > kFirmwareSendStallMs / kSocketSliceMs * 4)
            return SendEnd::Stalled;
        const IoResult result = socket.Send(bytes + *offset, length - *offset);
        if (result.status == IoStatus::Done) {
            *offset += result.bytes;
            lastMove = clock.NowMs();
            pass = 0;
            continue;
        }
        // Any status other than Done or WouldBlock counts as broken at once; only WouldBlock waits
        // for the socket to become writable.
        if (result.status != IoStatus::WouldBlock)
            return SendEnd::Broken;
        const SocketEvents events = socket.Wait(kSocketSliceMs, false, true);
        if (events.closed || events.error || events.waitFailed)
            return SendEnd::Broken;
    }
    return SendEnd::Sent;
}

bool SendWhole(TcpSocket& socket, const std::string& text, Clock& clock, const std::stop_token& stop)
{
    // Starts at offset 0 with no retry loop, so a stall while sending the head, part head or tail
    // ends the upload, unlike a stall on a file chunk.
    size_t offset = 0;
    return SendFrom(socket, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &offset, clock, stop) ==
           SendEnd::Sent;
}

// Waits for the device's verdict: rounds of 2 s; the reply accumulates, so a "200 OK" split
// across pieces still counts. Ends at success, when the device closes, when the reply no
// longer fits, or after the last round.
bool AwaitVerdict(TcpSocket& socket, Clock& clock, const std::stop_token& stop, const FirmwareStatus& status)
{
    std::string reply;
    // The reply keeps at most kFirmwareReplyBytes - 1 = 16383 bytes; a piece that would take it
    // past that ends the wait as failed.
    uint8_t buffer[4096];
    for (int round = 1; round <= kFirmwareWaitRounds && !stop.stop_requested(); ++round) {
        if (status)
            status(FirmwareWaitText(round), -1);
        const int64_t roundEnd = clock.NowMs() + kFirmwareWaitRoundMs;
        // A round ends at its 2000 ms deadline or after 2000 / 50 + 1 = 41 waits, whichever comes
        // first, so a clock that stands still cannot hold a round forever.
        for (int pass = 0; clock.NowMs() < roundEnd && pass <= kFirmwareWaitRoundMs / kSocketSliceMs; ++pass) {
            if (stop.stop_requested())
                return false;
            const SocketEvents events = socket.Wait(kSocketSliceMs, true, false);
            if (events.waitFailed)
                return false;
            // Nothing arrived: yield and wait again. A close or error flag still goes on to
            // Receive, so the last bytes, or the close itself, are read.
            if (!events.readable && !events.closed && !events.error) {
                clock.SleepMs(0);
                continue;
            }
            const IoResult got = socket.Receive(buffer, sizeof buffer);
            if (got.status == IoStatus::WouldBlock)
                continue;
            if (got.status != IoStatus::Done)
                return false;  // closed without the phrase
            if (reply.size() + got.bytes > kFirmwareReplyBytes - 1)
                return false;
            reply.append(reinterpret_cast<const char*>(buffer), got.bytes);
            if (FirmwareReplyOk(reply))
                return true;
        }
    }
    return false;
}

}  // namespace

std::string FirmwarePartHead(const std::string& filePath)
{
    // The form's filename is the whole path as given, cut to its first 1023 bytes.
    const std::string name = filePath.substr(0, kMaxPartFileName);
    return std::string("--") + kFirmwareBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
           name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}

std::string FirmwareTail()
{
    return std::string("\r\n--") + kFirmwareBoundary + "--\r\n";
}

std::string FirmwareRequestHead(const std::string& requestPath, uint64_t contentLength, const std::string& user,
                                const std::string& password)
{
    std::string credentials;
    if (!user.empty()) {
        const std::string pair = user + ":" + password;
        // Sized for Base64's 4 output bytes per 3 input bytes plus room for padding and a
        // terminator; "admin:1234" (10 bytes) gets 21 bytes while its encoding takes 16. The
        // resize then keeps the text up to its first NUL.
        credentials.assign(pair.size() * 4 / 3 + 8, '\0');
        Base64EncodeText(pair.c_str(), credentials.data(), credentials.size());
        credentials.resize(std::char_traits<char>::length(credentials.c_str()));
    }
    // An empty user still sends an "Authorization: Basic " line with nothing after it.
    return "POST " + requestPath + " HTTP/1.1\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0)\r\n" +
           "Content-Type: multipart/form-data; boundary=" + kFirmwareBoundary +
           "\r\nAccept-Encoding: gzip, deflate\r\nContent-Length: " + std::to_string(contentLength) +
           "\r\nConnection: Keep-Alive\r\nAuthorization: Basic " + credentials + "\r\n\r\n";
}

bool FirmwareReplyOk(const std::string& reply)
{
    // The phrase may appear anywhere in the accumulated reply, in the status line or the body.
    return reply.find("200 OK") != std::string::npos || reply.find("200 Ok") != std::string::npos ||
           reply.find("200 ok") != std::string::npos;
}

FirmwareUploadResult SocketFirmwareUpload(const FirmwareUploadRequest& request, Clock& clock,
                                          const std::stop_token& stop, const FirmwareStatus& status)
{
    const std::string endpoint = EndpointText(request.host, request.port);
    // An empty path reports kTail (32) rather than kFileOpen, the number given for it in
    // FirmwareError.
    if (request.filePath.empty())
        return Fail(FirmwareError::kTail, OutcomeCode::kFileUnreadable, "no file");
    FileReader file(request.filePath);
    if (!file.open())
        return Fail(FirmwareError::kFileOpen, OutcomeCode::kFileUnreadable, request.filePath);
    const auto size = file.Size();
    // A size that cannot be measured and an empty file both report kFileEmpty.
    if (!size || *size == 0)
        return Fail(FirmwareError::kFileEmpty, OutcomeCode::kFileUnreadable, request.filePath);

    const std::string partHead = FirmwarePartHead(request.filePath);
    const std::string tail = FirmwareTail();
    ResolvedAddress address;
    char numeric[kMaxNumericHostText];
    // A failed lookup and a failed socket both report kSocket (26); only the Outcome code tells
    // them apart.
    if (!LookupTcpAddress(request.host.c_str(), request.port, true, &address, numeric, sizeof numeric))
        return Fail(FirmwareError::kSocket, OutcomeCode::kNotResolved, endpoint);
    const std::shared_ptr<TcpSocket> socket = OpenTcpSocket(&address);
    if (!socket)
        return Fail(FirmwareError::kSocket, OutcomeCode::kSocketFailed, endpoint);
    socket->SetBufferSizes(kFirmwareSendBufferBytes, kFirmwareReceiveBufferBytes);
    // Only a return of 1 counts as connected; when the token was stopped, the failure is reported
    // as cancelled.
    if (ConnectWithTimeout(*socket, stop, address, kFirmwareConnectMs, clock, false) != 1)
        return Fail(FirmwareError::kConnect,
                    stop.stop_requested() ? OutcomeCode::kCancelled : OutcomeCode::kConnectFailed, endpoint);

    // Content-Length covers the part head, the file and the tail, but not the request head itself.
    const uint64_t contentLength = *size + partHead.size() + tail.size();
    if (!SendWhole(*socket, FirmwareRequestHead(request.requestPath, contentLength, request.user, request.password),
                   clock, stop))
        return Fail(FirmwareError::kHead, OutcomeCode::kSendFailed, endpoint);
    if (!SendWhole(*socket, partHead, clock, stop))
        return Fail(FirmwareError::kPartHead, OutcomeCode::kSendFailed, endpoint);

    std::vector<uint8_t> chunk(kFirmwareChunkBytes);
    uint64_t sent = 0;
    for (uint64_t number = 1; sent < *size; ++number) {
        // Each read asks for at most the bytes still owed, so the last chunk is short and sent
        // never passes *size; a file that shrank since Size() yields 0 and fails with kFileRead.
        const auto got = file.Read(chunk.data(), std::min<uint64_t>(chunk.size(), *size - sent));
        if (!got || *got == 0)
            return Fail(FirmwareError::kFileRead, OutcomeCode::kFileUnreadable, request.filePath);
        size_t offset = 0;
        SendEnd end = SendEnd::Stalled;
        // Up to 10 tries per chunk with a 100 ms pause after each stall; offset survives the
        // retries, so a retry resumes mid-chunk rather than resending bytes.
        for (int tries = 0; tries < kFirmwareChunkTries; ++tries) {
            end = SendFrom(*socket, chunk.data(), *got, &offset, clock, stop);
            if (end != SendEnd::Stalled)
                break;
            clock.SleepMs(kFirmwareSendRetryPauseMs);
        }
        if (end == SendEnd::Stopped)
            return Fail(FirmwareError::kChunk, OutcomeCode::kCancelled, endpoint);
        if (end != SendEnd::Sent)
            return Fail(FirmwareError::kChunk, OutcomeCode::kSendFailed, endpoint);
        sent += *got;
        // With kProgressEveryChunks 5 the line comes after chunks 1, 6, 11 and so on; a 1 MiB file
        // is 4 chunks of 256 KiB and reports only 25% after chunk 1.
        if (status && number % kProgressEveryChunks == 1) {
            const auto percent = static_cast<long long>(sent * 100 / *size);
            status(FirmwareProgressText(request.host, percent), static_cast<int>(percent));
        }
    }
    if (!SendWhole(*socket, tail, clock, stop))
        return Fail(FirmwareError::kTail, OutcomeCode::kSendFailed, endpoint);
    if (AwaitVerdict(*socket, clock, stop, status))
        return {true, 0, {}};
    // networkError 0 marks a complete send whose reply never held the phrase; a cancel during the
    // wait is reported as cancelled, anything else as refused.
    return Fail(0, stop.stop_requested() ? OutcomeCode::kCancelled : OutcomeCode::kRefused, endpoint);
}
