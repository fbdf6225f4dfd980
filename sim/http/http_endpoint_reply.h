#pragma once
// What a CGI endpoint answers to one request, before any transport shapes it: status,
// headers and body, after the endpoint's authorization check. Both the cpp-httplib
// servers and the raw listener send from this.

#include <string>
#include <utility>
#include <vector>

#include "sim/http/http_settings.h"

struct PlannedReply {
    std::string version = "HTTP/1.1";
    int status = 200;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;  // without Content-Length
    std::string body;
    std::string result;  // "answered", "redirected", "challenged", "bad-credentials", "wrong-scheme"
};

struct EndpointRequest {
    std::string method;
    std::string authorization;  // the header's value, empty when absent
};

PlannedReply PlanEndpointReply(const EndpointScenario& endpoint, const HttpDeviceSettings& device,
                               const std::string& nonce, const EndpointRequest& request);
// The 401 that asks for the scheme again; result names why (AuthCheckText).
PlannedReply ChallengeReply(HttpAuthScheme scheme, const HttpDeviceSettings& device, const std::string& nonce,
                            const char* result);
// The usual phrase of a status ("Moved Permanently"); "Status" for one without.
const char* ReasonPhrase(int status);
// A body of size bytes of readable filler text.
std::string FillerBody(size_t size);
// The status line and header block, ending in the blank line.
std::string ReplyHead(const PlannedReply& reply, bool withContentLength);
