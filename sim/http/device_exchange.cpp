/*
 * Serves one request on a simulated device's raw HTTP port: it refuses the connection when the
 * device is away, runs the TLS handshake when the port has one, reads and parses the head, then
 * chooses a handler and sends the answer. The handler is chosen in order: configured endpoints by
 * path, the ONVIF device service, then feature routes, where firmware uploads and Zeph commands
 * have their own handlers. Exchange builds one JSON log entry in m_entry as it goes and passes it
 * to the context's record callback before any reply, so the log shows a request even when the
 * reply is delayed or never sent. BodyReader supplies the body, which most handlers read to its
 * end before they answer.
 */
#include "sim/http/device_exchange.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "sim/core/receive_log.h"
#include "sim/core/sim_text.h"
#include "sim/http/device_features.h"
#include "sim/http/http_record_entries.h"
#include "sim/http/multipart_stream.h"
#include "sim/http/reply_sender.h"

namespace {

using nlohmann::ordered_json;

std::string Hex(std::string_view bytes)
{
    // Raw request bytes go into the log as hex, so binary or malformed input is kept as it came.
    return BytesToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The body after the head: what came with the head first, then the connection, up to the
// announced length. Every body is read to its end before the answer, since closing a
// socket with unread bytes resets it and the client would lose the answer.
class BodyReader {
public:
    BodyReader(DeviceConnection& connection, std::string start, uint64_t length)
        : m_connection(connection), m_start(std::move(start)), m_length(length)
    {
    }

    // Hands the body on in the pieces it comes in; false when it ended early.
    template <typename Sink> bool Stream(Sink&& sink)
    {
        // m_start may hold more than this body; only the first m_length bytes count. For example,
        // 300 bytes after the head and a length of 120 hand on just 120.
        const size_t first = static_cast<size_t>(std::min<uint64_t>(m_start.size(), m_length));
        if (first > 0)
            sink(std::string_view(m_start).substr(0, first));
        m_received = first;
        // One buffer is reused for every read of the connection.
        std::string buffer(kUploadReadBytes, '\0');
        while (m_received < m_length) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), m_length - m_received));
            const ssize_t n = m_connection.Read(buffer.data(), want, kBodyIdleTimeoutMs);
            // A peer close, a timeout or a failure all count as an early end; the timeout applies
            // to each read, so a slowly trickling body may take much longer in all.
            if (n <= 0)
                return false;
            m_received += static_cast<uint64_t>(n);
            sink(std::string_view(buffer.data(), static_cast<size_t>(n)));
        }
        return true;
    }

    // The whole body when it came and is at most limit bytes.
    std::optional<std::string> ReadSmall(size_t limit, bool& whole)
    {
        std::string body;
        bool tooLong = false;
        whole = Stream([&](std::string_view piece) {
            // Once the limit is passed, later pieces are dropped, but the stream still reads to
            // the end so that the connection is drained. With a limit of 100, pieces of 60 and 60
            // set tooLong on the second.
            if (body.size() + piece.size() > limit)
                tooLong = true;
            else
                body.append(piece);
        });
        if (tooLong)
            return std::nullopt;
        return body;
    }

    // Counts the bytes of the first chunk and of the connection, also after an early end.
    uint64_t Received() const { return m_received; }

private:
    DeviceConnection& m_connection;
    std::string m_start;
    uint64_t m_length;
    uint64_t m_received = 0;
};

class Exchange {
public:
    Exchange(DeviceConnection& connection, const RawConnectionInfo& info, DeviceServerContext& context,
             const std::atomic<bool>& stop)
        : m_connection(connection), m_info(info), m_context(context),
          m_stop(stop), m_feature{context.settings, context.state, context.nonce}
    {
    }

    void Serve();

private:
    const char* Scheme() const { return m_info.tls != nullptr ? "raw-tls" : "raw"; }
    bool ReadHead(std::string& buffer, size_t& headEnd);
    void Refuse(Refusal refusal);
    void ServeEndpoint(const RequestHead& head, BodyReader& body, const EndpointScenario& endpoint);
    void ServeOnvif(const RequestHead& head, BodyReader& body);
    void ServeFeature(const FeatureRoute& route, const RequestHead& head, BodyReader& body);
    void ServeUpload(const FeatureRoute& route, const RequestHead& head, BodyReader& body);
    void ServeZeph(const RequestHead& head, BodyReader& body);
    void ServePlain(const RequestHead& head, int status, const char* result);
    // Records, waits, answers in the outcome's mode, then goes away when it says so.
    void Finish(const FeatureOutcome& outcome);
    // The flags are passed unchanged to the context's record callback.
    void Record(bool refused, bool onvif = false, bool clockSet = false)
    {
        m_context.record(m_entry, refused, onvif, clockSet);
    }
    // A plain answer: mode Answer with no split pause.
    void Send(const PlannedReply& reply) { SendFeatureReply(m_connection, reply, FeatureReply::Answer, 0, m_stop); }
    // A 401 or other refusal of a request whose body has been read.
    void SendRefusal(const PlannedReply& reply)
    {
        m_entry["result"] = reply.result;
        m_entry["status"] = reply.status;
        Record(true);
        Send(reply);
    }

    DeviceConnection& m_connection;
    const RawConnectionInfo& m_info;
    DeviceServerContext& m_context;
    const std::atomic<bool>& m_stop;
    FeatureContext m_feature;
    ordered_json m_entry;
};

void Exchange::Serve()
{
    // A device that is away or gone refuses the connection before any handshake.
    if (const Refusal refusal = m_context.state.Refusing(std::chrono::steady_clock::now()); refusal != Refusal::None)
        return Refuse(refusal);
    // The handshake fails before any head is read, so the entry has empty request fields.
    if (m_info.tls != nullptr && !m_connection.StartTls(*m_info.tls, kTlsHandshakeTimeoutMs)) {
        m_entry = HttpEntryStart(Scheme(), m_info.source, m_info.local, "", "", "");
        m_entry["result"] = "tls-failed";
        Record(false);
        return;
    }
    std::string buffer;
    size_t headEnd = 0;
    if (!ReadHead(buffer, headEnd)) {
        // A client that connects and sends nothing leaves no entry at all; the logged hex is
        // capped at kMaxRequestHeadBytes.
        if (!buffer.empty()) {
            m_entry = HttpEntryStart(Scheme(), m_info.source, m_info.local, "", "", "");
            m_entry["headHex"] = Hex(std::string_view(buffer).substr(0, kMaxRequestHeadBytes));
            m_entry["result"] = "incomplete-head";
            Record(false);
        }
        return;
    }
    // Everything in buffer after headEnd is the start of the body.
    const auto head = ParseRequestHead(std::string_view(buffer).substr(0, headEnd));
    if (!head) {
        m_entry = HttpEntryStart(Scheme(), m_info.source, m_info.local, "", "", "");
        m_entry["headHex"] = Hex(std::string_view(buffer).substr(0, headEnd));
        m_entry["result"] = "bad-request";
        m_entry["status"] = 400;
        Record(false);
        Send(TextReply(RequestHead{}, 400, "400 Bad Request"));
        return;
    }
    m_entry = RawEntryStart(Scheme(), m_info.source, m_info.local, *head);
    const auto length = BodyLengthOf(*head);
    // When BodyLengthOf gives nothing, the answer is 411 and the body is never read.
    if (!length)
        return ServePlain(*head, 411, "no-length");
    BodyReader body(m_connection, buffer.substr(headEnd), *length);
    // Configured endpoints win over every built-in route; the first one whose path matches serves
    // the request, whatever the method.
    for (const EndpointScenario& e : m_context.settings.endpoints) {
        if (e.path == head->Path())
            return ServeEndpoint(*head, body, e);
    }
    if (head->method == "POST" && head->Path() == "/onvif/device_service")
        return ServeOnvif(*head, body);
    const auto route = RouteFeature(*head);
    if (!route) {
        // The body is drained before the 404 is sent.
        body.Stream([](std::string_view) {});
        return ServePlain(*head, 404, "not-found");
    }
    if (route->feature == Feature::Firmware)
        return ServeUpload(*route, *head, body);
    if (route->feature == Feature::Zeph)
        return ServeZeph(*head, body);
    ServeFeature(*route, *head, body);
}

bool Exchange::ReadHead(std::string& buffer, size_t& headEnd)
{
    char chunk[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestHeadTimeoutMs);
    // Reading stops once the buffer reaches kMaxRequestHeadBytes, and a head that ends in the last
    // chunk past that limit is rejected as well.
    while (buffer.size() < kMaxRequestHeadBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // One deadline covers the whole head, however many reads it takes.
        if (left <= 0)
            return false;
        const ssize_t n = m_connection.Read(chunk, sizeof chunk, static_cast<int>(left));
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
        if (const auto end = FindHeadEnd(buffer)) {
            headEnd = *end;
            return headEnd <= kMaxRequestHeadBytes;
        }
    }
    return false;
}

void Exchange::Refuse(Refusal refusal)
{
    m_entry = HttpEntryStart(Scheme(), m_info.source, m_info.local, "", "", "");
    m_entry["result"] = refusal == Refusal::Away ? "away" : "left";
    Record(true);
    // Serve calls this before StartTls, so even a TLS port answers with a bare RST.
    m_connection.Reset();
}

void Exchange::ServePlain(const RequestHead& head, int status, const char* result)
{
    m_entry["result"] = result;
    m_entry["status"] = status;
    Record(false);
    Send(TextReply(head, status, std::to_string(status) + " " + ReasonPhrase(status)));
}

void Exchange::ServeEndpoint(const RequestHead& head, BodyReader& body, const EndpointScenario& endpoint)
{
    // The body is drained and discarded; the reply never depends on it.
    body.Stream([](std::string_view) {});
    const std::string authorization = head.Field("Authorization").value_or("");
    PlannedReply reply = PlanEndpointReply(endpoint, m_context.settings, m_context.nonce, {head.method, authorization});
    m_entry["result"] = reply.result;
    m_entry["status"] = reply.status;
    // Only a 401 counts as refused.
    Record(reply.status == 401);
    // When a stop cuts the pause short, the request is logged but nothing is sent.
    if (PauseUnlessStopping(endpoint.delayMs, m_stop))
        SendShapedReply(m_connection, reply, endpoint, m_stop);
}

void Exchange::ServeOnvif(const RequestHead& head, BodyReader& body)
{
    bool whole = false;
    const auto envelope = body.ReadSmall(kMaxSmallBody, whole);
    // A whole body over the limit gives 413 too-long; a body that ended early gives 413
    // short-body, even when it also passed the limit.
    if (!whole || !envelope)
        return ServePlain(head, 413, whole ? "too-long" : "short-body");
    // The handler is given the wall clock in seconds.
    const OnvifOutcome outcome = m_context.onvif.Handle(*envelope, WallClockMillis() / 1000);
    AddOnvifOutcome(m_entry, head.Field("Content-Type").value_or(""), outcome);
    // Anything but answered or clock-set counts as refused; the clock flag follows whether the
    // outcome carries a new offset.
    Record(outcome.result != "answered" && outcome.result != "clock-set", true, outcome.newClockOffset.has_value());
    PlannedReply reply = TextReply(head, outcome.status, outcome.body);
    // The assignment replaces any headers TextReply set, leaving only the SOAP content type.
    reply.headers = {{"Content-Type", kSoapContentType}};
    Send(reply);
}

void Exchange::ServeFeature(const FeatureRoute& route, const RequestHead& head, BodyReader& body)
{
    m_entry["feature"] = FeatureText(route.feature);
    m_entry["request"] = route.request;
    bool whole = false;
    const auto text = body.ReadSmall(kMaxSmallBody, whole);
    if (!whole || !text)
        return ServePlain(head, 413, whole ? "too-long" : "short-body");
    // Authorization is checked only after the body has been read, so a refusal never leaves unread
    // bytes on the socket.
    if (const auto refusal = CheckFeatureAuth(route, head, m_feature))
        return SendRefusal(*refusal);
    Finish(AnswerFeature(route, head, *text, m_feature));
}

void Exchange::ServeZeph(const RequestHead& head, BodyReader& body)
{
    m_entry["feature"] = FeatureText(Feature::Zeph);
    bool whole = false;
    // Zeph bodies have their own limit, kMaxZephBody, and are logged in full as hex.
    const auto document = body.ReadSmall(kMaxZephBody, whole);
    if (!whole || !document)
        return ServePlain(head, 413, whole ? "too-long" : "short-body");
    m_entry["bodyBytes"] = document->size();
    m_entry["bodyHex"] = Hex(*document);
    if (const auto refusal = CheckFeatureAuth({Feature::Zeph, "command"}, head, m_feature))
        return SendRefusal(*refusal);
    Finish(AnswerZephCommand(head, *document, m_feature));
}

void Exchange::ServeUpload(const FeatureRoute& route, const RequestHead& head, BodyReader& body)
{
    m_entry["feature"] = FeatureText(Feature::Firmware);
    m_entry["upload"] = route.request;
    const std::string contentType = head.Field("Content-Type").value_or("");
    m_entry["contentType"] = contentType;
    // Serve returns early when BodyLengthOf gives nothing, so the dereference holds here.
    m_entry["contentLength"] = *BodyLengthOf(head);
    const auto refusal = CheckFeatureAuth(route, head, m_feature);
    // Only HTTP/1.1 with Expect exactly 100-continue; a missing field compares unequal.
    const bool expectsContinue = head.version == "HTTP/1.1" && head.Field("Expect") == "100-continue";
    // The refusal goes out before any body is read, since the client is still holding the body
    // back.
    if (refusal && expectsContinue)
        return SendRefusal(*refusal);  // the client holds the body back until told to go on
    if (expectsContinue)
        m_connection.Write("HTTP/1.1 100 Continue\r\n\r\n");
    const std::string boundary = HeaderParameter(contentType, "boundary").value_or("");
    MultipartStream parts(boundary);
    const bool whole = body.Stream([&](std::string_view piece) {
        // A refused upload without Expect is still read to its end to drain the connection, but it
        // is not parsed.
        if (!refusal)
            parts.Feed(piece);
    });
    m_entry["bodyBytes"] = body.Received();
    // A short upload is logged and gets no reply; the connection just closes.
    if (!whole) {
        m_entry["result"] = "short-body";
        Record(false);
        return;
    }
    if (refusal)
        return SendRefusal(*refusal);
    // Called only after every byte was fed, so the last part is completed.
    parts.Finish();
    m_entry["boundary"] = boundary;
    m_entry["preambleBytes"] = parts.PreambleBytes();
    m_entry["partCount"] = parts.PartCount();
    ordered_json list = ordered_json::array();
    for (const MultipartPart& p : parts.Parts()) {
        list.push_back({{"headHex", Hex(p.head)},
                        {"name", p.name},
                        {"fileName", p.fileName},
                        {"contentType", p.contentType},
                        {"bytes", p.bytes},
                        {"sha256", p.sha256}});
    }
    m_entry["parts"] = list;
    if (const MultipartPart* file = parts.FilePart()) {
        m_entry["fileName"] = file->fileName;
        m_entry["fileBytes"] = file->bytes;
        m_entry["fileSha256"] = file->sha256;
    }
    m_entry["closed"] = parts.Closed();
    m_entry["tailHex"] = Hex(parts.Tail());
    // A multipart body that parses but has no file part is rejected too.
    if (!parts.Error().empty() || parts.FilePart() == nullptr) {
        m_entry["multipartError"] = parts.Error().empty() ? "no part names a file" : parts.Error();
        return ServePlain(head, 400, "bad-multipart");
    }
    Finish(AnswerUpload(head, m_feature));
}

void Exchange::Finish(const FeatureOutcome& outcome)
{
    m_entry.update(outcome.fields);
    m_entry["result"] = outcome.reply.result;
    m_entry["status"] = outcome.reply.status;
    m_entry["reply"] = FeatureReplyText(outcome.mode);
    // Refused when the status is 400 or more, or when the mode is Error500 whatever the status.
    Record(outcome.reply.status >= 400 || outcome.mode == FeatureReply::Error500);
    // A stop during the delay leaves the request logged, with no reply and no change to the
    // device's state.
    if (!PauseUnlessStopping(outcome.delayMs, m_stop))
        return;
    const auto away = [&] {
        // awayForGood uses time_point::max, so the device never comes back; awayMs of 0 keeps it
        // present.
        if (outcome.awayForGood)
            m_context.state.GoAway(std::chrono::steady_clock::time_point::max());
        else if (outcome.awayMs != 0)
            m_context.state.GoAway(std::chrono::steady_clock::now() + std::chrono::milliseconds(outcome.awayMs));
    };
    // A silent device is rebooting already while the client still waits.
    if (outcome.mode == FeatureReply::Silence)
        away();
    SendFeatureReply(m_connection, outcome.reply, outcome.mode, m_context.settings.features.splitPauseMs, m_stop);
    // Any other mode sends the reply first, so the client gets it before the device starts
    // refusing new connections.
    if (outcome.mode != FeatureReply::Silence)
        away();
}

}  // namespace

void ServeDeviceConnection(DeviceConnection& connection, const RawConnectionInfo& info, DeviceServerContext& context,
                           const std::atomic<bool>& stop)
{
    // The Exchange is a temporary that lives only for this call.
    Exchange(connection, info, context, stop).Serve();
}
