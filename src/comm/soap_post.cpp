/*
 * A fresh session is opened and configured around a single Post, then closed. The reply buffer is
 * cleared first, so a transfer that writes nothing leaves an empty text. The transfer's result,
 * status and outcome are copied to out before Close.
 */
#include "comm/soap_post.h"

#include "comm/curl_session.h"
#include "comm/onvif_envelope.h"

uint64_t SoapPost(const char* user, const char* password, const char* serviceHost, uint16_t port, const char* url,
                  const char* actionHeader, const char* body, char* reply, size_t replySize, std::stop_token stop,
                  bool useHttps, SoapPostResult& out, Clock& clock)
{
    CurlSession session(clock);
    session.Open(serviceHost, user, password, port, useHttps, kCurlAuthDigest);
    session.IncludeHeaders();
    session.SetFollowRedirects(false);
    session.CapDeadline(kSoapDeadlineMs);
    if (reply != nullptr && replySize > 0)
        reply[0] = '\0';
    const uint64_t received =
        session.Post(url, actionHeader, kNoAcceptEncoding, body, reply, replySize, kSoapTimeoutMs, std::move(stop));
    out.result = session.Result();
    out.httpStatus = session.ResponseCode();
    out.outcome = session.LastOutcome();
    session.Close();
    // A transport failure reports 0 even if some bytes were counted.
    return out.result == static_cast<uint32_t>(kResultTransportFailure) ? 0 : received;
}
