/*
 * Builds the JSON log lines for HTTP requests, one per request. HttpEntryStart gives the common
 * keys, RawEntryStart adds what the raw ports see, and AddOnvifOutcome appends the SOAP result.
 */
#include "sim/http/http_record_entries.h"

#include <nlohmann/json.hpp>

#include "sim/core/receive_log.h"
#include "sim/core/sim_text.h"
#include "sim/http/http_auth_check.h"
#include "sim/http/ws_username_token.h"

nlohmann::ordered_json HttpEntryStart(const std::string& scheme, const std::string& source, const std::string& local,
                                      const std::string& method, const std::string& path,
                                      const std::string& authorization)
{
    // Only the kind of Authorization is logged, never the header value itself.
    return {{"timeMs", WallClockMillis()},
            {"personality", "http"},
            {"source", source},
            {"local", local},
            {"scheme", scheme},
            {"method", method},
            {"path", path},
            {"authorization", AuthorizationKind(authorization)}};
}

nlohmann::ordered_json RawEntryStart(const std::string& scheme, const std::string& source, const std::string& local,
                                     const RequestHead& head)
{
    const std::string authorization = head.Field("Authorization").value_or("");
    auto entry = HttpEntryStart(scheme, source, local, head.method, head.Path(), authorization);
    entry["target"] = head.target;
    entry["version"] = head.version;
    // The user key is added only when the Basic header yields a name.
    if (const std::string user = BasicUserOf(authorization); !user.empty())
        entry["user"] = user;
    entry["userAgent"] = head.Field("User-Agent").value_or("");
    // Covers the whole raw head, through the blank line.
    entry["headHex"] = BytesToHex(reinterpret_cast<const uint8_t*>(head.raw.data()), head.raw.size());
    return entry;
}

void AddOnvifOutcome(nlohmann::ordered_json& entry, const std::string& contentType, const OnvifOutcome& outcome)
{
    // The Content-Type value is stored under soapAction.
    entry["soapAction"] = contentType;
    entry["operation"] = outcome.operation;
    entry["security"] = outcome.security;
    // The token fields appear only when the request carried security.
    if (outcome.security) {
        entry["username"] = outcome.username;
        entry["created"] = outcome.created;
        entry["nonce"] = outcome.nonce;
    }
    entry["deviceTime"] = CreatedFromSeconds(outcome.deviceSeconds);
    entry["result"] = outcome.result;
    entry["status"] = outcome.status;
    if (outcome.newClockOffset)
        entry["clockOffsetSeconds"] = *outcome.newClockOffset;
}
