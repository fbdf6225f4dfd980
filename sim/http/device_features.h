#pragma once
// The CGIs a camera or recorder of the maker serves and the batch jobs talk to: factory
// defaults, the server page, the clock, the OSD and SDDP switches, the first account, the
// network CGI, firmware uploads and the ZEPH command post. This file knows which request is
// which and what the device answers; the bytes on the wire are device_exchange's. No I/O.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/http/device_http_state.h"
#include "sim/http/http_endpoint_reply.h"
#include "sim/http/http_request_head.h"
#include "sim/http/http_settings.h"

enum class Feature { Firmware, Defaults, ServerPage, Clock, Osd, Sddp, Accounts, NetworkCgi, Zeph };
const char* FeatureText(Feature feature);
const char* FeatureReplyText(FeatureReply reply);
std::optional<FeatureReply> FeatureReplyFromText(const std::string& text);

struct FeatureRoute {
    Feature feature;
    std::string request;  // which request of the feature: "upfs", "camera-reset", "A"...
};

// The built-in CGI a request is for; nothing when none takes it.
std::optional<FeatureRoute> RouteFeature(const RequestHead& head);

const FeatureScenario& ScenarioOf(const DeviceFeatureSettings& features, Feature feature);

// What a device does with one request of a feature: the answer it gives when it answers,
// what the record adds, and whether it goes away afterwards.
struct FeatureOutcome {
    PlannedReply reply;
    FeatureReply mode = FeatureReply::Answer;
    uint32_t delayMs = 0;
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    uint32_t awayMs = 0;  // refuse connections this long once the answer is out
    bool awayForGood = false;
};

struct FeatureContext {
    const HttpDeviceSettings& settings;
    DeviceHttpState& state;
    const std::string& nonce;  // of Digest challenges
};

// The HTTP authentication a feature wants (settings, else its default), checked against
// the device's account or credentials. A refusal is the 401 to send; nothing when it passed.
std::optional<PlannedReply> CheckFeatureAuth(const FeatureRoute& route, const RequestHead& head,
                                             const FeatureContext& context);

// Every feature but Firmware and Zeph: body is the request body (small). The state changes
// (account, identity) only when the device does the work, which it does when it answers,
// answers split or stays silent.
FeatureOutcome AnswerFeature(const FeatureRoute& route, const RequestHead& head, const std::string& body,
                             const FeatureContext& context);

// The answer to a well-formed upload, by the firmware scenario.
FeatureOutcome AnswerUpload(const RequestHead& head, const FeatureContext& context);

// A ZEPH command document: what it asks, and the answer.
FeatureOutcome AnswerZephCommand(const RequestHead& head, const std::string& document, const FeatureContext& context);

// The plain answer of a CGI: status 200, text body, the version the client spoke.
PlannedReply TextReply(const RequestHead& head, int status, std::string body);
