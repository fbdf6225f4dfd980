#include "comm/soap_post.h"

#include "comm/curl_session.h"
#include "comm/onvif_envelope.h"

uint64_t SoapPost(const char* user, const char* password, const char* serviceHost, uint16_t port, const char* url,
                  const char* actionHeader, const char* body, char* reply, size_t replySize, std::stop_token stop,
                  bool useHttps, uint32_t* outResult, Clock& clock, Outcome* outcome)
{
    CurlSession session(clock);
    session.Open(serviceHost, user, password, port, useHttps, kCurlAuthAny);
    session.IncludeHeaders();
    if (reply != nullptr && replySize > 0)
        reply[0] = '\0';
    const uint64_t received =
        session.Post(url, actionHeader, kNoAcceptEncoding, body, reply, replySize, kSoapTimeoutMs, std::move(stop));
    const uint32_t result = session.Result();
    if (outResult != nullptr)
        *outResult = result;
    if (outcome != nullptr)
        *outcome = session.LastOutcome();
    session.Close();
    return result == static_cast<uint32_t>(kResultTransportFailure) ? 0 : received;
}
