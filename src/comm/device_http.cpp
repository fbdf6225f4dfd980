/*
 * Sends HTTP requests to devices over one of two transports and shapes every result into a
 * DeviceReply. A socket Get goes through HttpGet into a GrowBuffer. Post, Upload and a Get that
 * asks for libcurl each open a fresh CurlSession through Open and read it back through Finish. Raw
 * hands caller-built bytes to SendRawRequest with a fixed-size buffer. Every path ends in ReplyOf.
 * Buffers and sessions are made per call, so the clock reference is the only state an instance
 * keeps.
 */
#include "comm/device_http.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "comm/curl_session.h"
#include "comm/grow_buffer.h"
#include "comm/http_get.h"
#include "comm/raw_request.h"
#include "comm/reply_text.h"

namespace {

// Starting size of the socket reply buffer, which grows from here in kGrowBufferStep steps.
constexpr int32_t kReplyInitialBytes = 4096;
// Floor on the socket reply maximum. Even a small replyLimit lets a reply of up to 512 KiB be
// collected before it counts as too large.
constexpr int32_t kReplySmallestMaximum = 512 * 1024;
// Upload replies stay tiny: GrowBuffer raises the 128-byte start to one 1024-byte step, and the
// 1024 maximum then holds at most 1023 bytes.
constexpr int32_t kUploadReplyInitial = 128;
constexpr int32_t kUploadReplyMaximum = 1024;

// A reply cut to the request's limit, with the status of its status line.
DeviceReply ReplyOf(Outcome outcome, const char* text, size_t length, const DeviceRequest& request)
{
    // received keeps the full length while text is cut. For example, length 600000 with replyLimit
    // 524288 gives received 600000 and 524288 bytes of text.
    DeviceReply reply;
    reply.outcome = std::move(outcome);
    reply.received = length;
    if (text != nullptr)
        reply.text.assign(text, std::min(length, request.replyLimit));
    // The status is read from the kept text only, so with a null text it comes from an empty
    // string.
    reply.status = StatusFromReplyText(reply.text);
    return reply;
}

class SystemHttp final : public DeviceHttp {
public:
    explicit SystemHttp(Clock& clock) : m_clock(clock) {}

    DeviceReply Get(const DeviceRequest& request, std::stop_token stop) override
    {
        if (request.transport == DeviceTransport::kCurl)
            return CurlGet(request, std::move(stop));
        GrowBuffer reply;
        // One byte past the limit, because GrowBuffer holds at most maximum - 1 bytes. The clamp
        // keeps the int32 cast and Init's range valid. The default limit 524288 gives a maximum of
        // 524289; a limit of 1000 gives 1001, which the floor raises to 524288.
        const auto wanted = static_cast<int32_t>(std::min<size_t>(request.replyLimit + 1, kGrowBufferLargestMaximum));
        reply.Init(kReplyInitialBytes, std::max(wanted, kReplySmallestMaximum));
        Outcome outcome;
        const int32_t length =
            HttpGet(request.user.c_str(), request.password.c_str(), request.host.c_str(), request.port,
                    request.target.c_str(), reply, request.timeoutMs, m_clock, std::move(stop), &outcome);
        // Length 0 covers both failures and replies that reached the maximum, and their text is
        // dropped. An outcome still kOk here means nothing arrived, so it becomes kNoReply naming
        // the endpoint.
        if (length <= 0)
            return ReplyOf(outcome.ok() ? Failure(OutcomeCode::kNoReply, EndpointText(request.host, request.port))
                                        : outcome,
                           nullptr, 0, request);
        return ReplyOf(outcome, reply.Text(), static_cast<size_t>(reply.Length()), request);
    }

    DeviceReply Post(const DeviceRequest& request, const std::string& url, const std::string& header1,
                     const std::string& header2, std::string_view body, std::stop_token stop) override
    {
        CurlSession session(m_clock);
        if (!Open(session, request))
            return ReplyOf(Failure(OutcomeCode::kTransferFailed, "no libcurl handle"), nullptr, 0, request);
        // Zero-filled and one byte longer than the limit; ReplyOf keeps at most replyLimit of
        // whatever the session reports.
        std::vector<char> out(request.replyLimit + 1, '\0');
        // Copied into a std::string so the session gets NUL-terminated text, which a string_view
        // need not provide.
        const std::string text(body);
        // Empty header strings are passed as null rather than as empty text.
        const uint64_t received = session.Post(url.c_str(), header1.empty() ? nullptr : header1.c_str(),
                                               header2.empty() ? nullptr : header2.c_str(), text.c_str(), out.data(),
                                               out.size(), request.timeoutMs, std::move(stop));
        return Finish(session, out.data(), static_cast<size_t>(received), request);
    }

    DeviceReply Upload(const DeviceRequest& request, const std::string& filePathUtf8, const std::string& fieldName,
                       const UploadProgress& progress, std::stop_token stop) override
    {
        CurlSession session(m_clock);
        if (!Open(session, request))
            return ReplyOf(Failure(OutcomeCode::kTransferFailed, "no libcurl handle"), nullptr, 0, request);
        GrowBuffer reply;
        reply.Init(kUploadReplyInitial, kUploadReplyMaximum);
        session.UploadFile(filePathUtf8.c_str(), fieldName.c_str(), reply, request.timeoutMs, std::move(stop),
                           progress);
        // A negative length is taken as 0 before the cast to size_t.
        return Finish(session, reply.Text(), static_cast<size_t>(std::max(reply.Length(), 0)), request);
    }

    DeviceReply Raw(const std::string& host, uint16_t port, std::string_view requestBytes) override
    {
        std::vector<char> out(kRawReplySize, '\0');
        Outcome outcome;
        const std::string bytes(requestBytes);
        const int32_t received = SendRawRequest(host.c_str(), port, bytes.c_str(), static_cast<int32_t>(bytes.size()),
                                                out.data(), m_clock, &outcome);
        // A request made only to carry the limit, so ReplyOf cuts the text at kRawReplySize - 1
        // bytes.
        DeviceRequest shape;
        shape.replyLimit = kRawReplySize - 1;
        DeviceReply reply =
            ReplyOf(outcome, out.data(), std::min<size_t>(std::max(received, 0), kRawReplySize - 1), shape);
        // Replaces ReplyOf's value with the uncut count reported by SendRawRequest, negative taken
        // as 0.
        reply.received = static_cast<uint64_t>(std::max(received, 0));
        return reply;
    }

private:
    DeviceReply CurlGet(const DeviceRequest& request, std::stop_token stop)
    {
        CurlSession session(m_clock);
        if (!Open(session, request))
            return ReplyOf(Failure(OutcomeCode::kTransferFailed, "no libcurl handle"), nullptr, 0, request);
        std::vector<char> out(request.replyLimit + 1, '\0');
        const uint64_t received =
            session.Get(request.target.c_str(), out.data(), out.size(), request.timeoutMs, std::move(stop));
        return Finish(session, out.data(), static_cast<size_t>(received), request);
    }

    // Setup shared by every libcurl request: endpoint, credentials, HTTPS, and Any or Basic
    // authentication. The user agent is set only when one is given. Headers are included so the
    // reply text keeps its head, as DeviceReply::text promises.
    static bool Open(CurlSession& session, const DeviceRequest& request)
    {
        if (!session.Open(request.host.c_str(), request.user.c_str(), request.password.c_str(), request.port,
                          request.https, request.anyAuthentication ? kCurlAuthAny : kCurlAuthBasic))
            return false;
        if (!request.userAgent.empty())
            session.SetUserAgent(request.userAgent.c_str());
        session.IncludeHeaders();
        return true;
    }

    static DeviceReply Finish(const CurlSession& session, const char* text, size_t received,
                              const DeviceRequest& request)
    {
        // A nonzero response code from libcurl takes precedence over the status parsed from the
        // text.
        DeviceReply reply = ReplyOf(session.LastOutcome(), text, received, request);
        if (session.ResponseCode() != 0)
            reply.status = session.ResponseCode();
        // An HTTP failure status still brought a reply for the caller to judge.
        if (reply.outcome.code == OutcomeCode::kHttpStatus)
            reply.outcome = {};
        return reply;
    }

    // Not owned; the clock must outlive this object.
    Clock& m_clock;
};

}  // namespace

// Each call makes a new, independent front waiting on the given clock.
std::unique_ptr<DeviceHttp> MakeSystemDeviceHttp(Clock& clock)
{
    return std::make_unique<SystemHttp>(clock);
}

DeviceHttp& SystemDeviceHttp()
{
    // Built on first use; C++ makes that construction thread-safe, and the object lives until the
    // process ends.
    static SystemHttp front(SystemClock());
    return front;
}
