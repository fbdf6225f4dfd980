/*
 * Reads the "http" JSON object of a device into HttpDeviceSettings. Each key maps to a KeyReader,
 * a closure that checks one JSON value, writes it into a field captured by reference, and sets an
 * error text when it refuses. ReadObject runs these closures. Nested objects such as onvif, its
 * protocols and each endpoint build their own reader maps the same way. Feature keys are added by
 * AddFeatureReaders before the single top-level ReadObject call. Checks that involve several keys,
 * such as the TLS files or an endpoint's path, run only after every key has been read.
 */
#include "sim/http/http_config.h"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "sim/core/json_object_reader.h"
#include "sim/http/http_feature_config.h"
#include "sim/http/onvif_device_service.h"

namespace {

using nlohmann::json;
using Reader = KeyReader;

// out is captured by reference, so the closure must run while that field still exists. The limit
// counts bytes of the JSON string, 256 by default.
Reader Text(std::string& out, size_t max = 256)
{
    return [&out, max](const json& v, std::string& error) {
        if (!v.is_string() || v.get<std::string>().size() > max) {
            error = "expected a text of at most " + std::to_string(max) + " bytes";
            return false;
        }
        out = v.get<std::string>();
        return true;
    };
}

Reader Offset(int64_t& out)
{
    return [&out](const json& v, std::string& error) {
        // The bound is 100 years of 366 days on either side of real time, 3,162,240,000 seconds. A
        // fractional number such as 1.5 fails is_number_integer and is refused.
        if (!v.is_number_integer() || v.get<int64_t>() < -kMaxClockOffsetSeconds ||
            v.get<int64_t>() > kMaxClockOffsetSeconds) {
            error = "expected whole seconds within " + std::to_string(kMaxClockOffsetSeconds) + " of real time";
            return false;
        }
        out = v.get<int64_t>();
        return true;
    };
}

Reader CredentialsOf(std::optional<HttpCredentials>& out)
{
    return [&out](const json& v, std::string& error) {
        // The object is read into a local first, so out is set only after ReadObject passes; a
        // failing object leaves out as it was.
        HttpCredentials c;
        if (!ReadObject(v, {{"user", Text(c.user)}, {"password", Text(c.password)}}, "credentials", error))
            return false;
        out = c;
        return true;
    };
}

Reader Auth(HttpAuthScheme& out)
{
    return [&out](const json& v, std::string& error) {
        static const std::map<std::string, HttpAuthScheme> schemes = {
            {"none", HttpAuthScheme::None}, {"basic", HttpAuthScheme::Basic}, {"digest", HttpAuthScheme::Digest}};
        // Non-string values take the same not-found path. Matching is case-sensitive, so "Basic"
        // is refused.
        const auto it = v.is_string() ? schemes.find(v.get<std::string>()) : schemes.end();
        if (it == schemes.end()) {
            error = "expected none, basic or digest";
            return false;
        }
        out = it->second;
        return true;
    };
}

bool IsHeaderToken(const std::string& text)
{
    // A name must be non-empty and free of colons and line ends, so it cannot break the "name:
    // value" line that ReplyHead writes.
    return !text.empty() && text.find_first_of(":\r\n") == std::string::npos;
}

Reader Headers(std::vector<std::pair<std::string, std::string>>& out)
{
    return [&out](const json& v, std::string& error) {
        // nlohmann::json keeps object keys sorted, so the headers are appended to out in
        // alphabetical order of name, not in file order.
        if (!v.is_object() || v.size() > kMaxEndpointHeaders) {
            error = "expected an object of at most " + std::to_string(kMaxEndpointHeaders) + " headers";
            return false;
        }
        for (const auto& [name, value] : v.items()) {
            if (!IsHeaderToken(name) || !value.is_string() ||
                value.get<std::string>().find_first_of("\r\n") != std::string::npos) {
                error = "header \"" + name + "\" needs a name and a one-line text";
                return false;
            }
            out.emplace_back(name, value.get<std::string>());
        }
        return true;
    };
}

Reader Parts(std::vector<std::string>& out)
{
    return [&out](const json& v, std::string& error) {
        // Multipart parts share the header cap of 32 entries. Each part may be up to 64 KiB,
        // checked through Text.
        if (!v.is_array() || v.size() > kMaxEndpointHeaders) {
            error = "expected an array of at most " + std::to_string(kMaxEndpointHeaders) + " texts";
            return false;
        }
        for (const auto& part : v) {
            std::string text;
            if (!Text(text, kMaxEndpointText)(part, error))
                return false;
            out.push_back(std::move(text));
        }
        return true;
    };
}

Reader Protocols(OnvifServiceSettings& s)
{
    return [&s](const json& v, std::string& error) {
        return ReadObject(v,
                          {{"http", Number(s.httpPort, 65535)},
                           {"https", Number(s.httpsPort, 65535)},
                           {"rtsp", Number(s.rtspPort, 65535)}},
                          "protocols", error);
    };
}

Reader FaultStatus(std::optional<uint16_t>& out)
{
    return [&out](const json& v, std::string& error) {
        uint16_t status = 0;
        // Number caps the value at 599 and the lower bound is checked here. Any failure, including
        // Number's own, ends with this one message.
        if (!Number(status, 599)(v, error) || status < 100) {
            error = "expected an HTTP status from 100 to 599";
            return false;
        }
        out = status;
        return true;
    };
}

Reader Operations(std::vector<std::string>& out)
{
    return [&out](const json& v, std::string& error) {
        if (!v.is_array()) {
            error = "expected a list of operation names";
            return false;
        }
        for (const json& item : v) {
            // IsOnvifOperation decides which names are valid; the same name may appear more than
            // once.
            if (!item.is_string() || !IsOnvifOperation(item.get<std::string>())) {
                error = "expected GetSystemDateAndTime, SetSystemDateAndTime or GetNetworkProtocols";
                return false;
            }
            out.push_back(item.get<std::string>());
        }
        return true;
    };
}

Reader Onvif(OnvifServiceSettings& s)
{
    return [&s](const json& v, std::string& error) {
        // protocols writes the three ports straight into s rather than into a nested field.
        return ReadObject(v,
                          {{"credentials", CredentialsOf(s.credentials)},
                           {"clockOffsetSeconds", Offset(s.clockOffsetSeconds)},
                           {"skewSeconds", Number(s.skewSeconds, 86400u * 366)},
                           {"dateTimeNeedsAuth", Flag(s.dateTimeNeedsAuth)},
                           {"protocols", Protocols(s)},
                           {"faultStatus", FaultStatus(s.faultStatus)},
                           {"unsupported", Operations(s.unsupported)},
                           {"rejectReplayedNonce", Flag(s.rejectReplayedNonce)}},
                          "onvif", error);
    };
}

bool ReadEndpoint(const json& v, EndpointScenario& e, std::string& error)
{
    // Set only when the "status" key is present, so that the default 301 below applies only to a
    // location with no explicit status.
    bool statusGiven = false;
    Reader status = [&e, &statusGiven](const json& s, std::string& err) {
        statusGiven = true;
        if (!Number(e.status, 999)(s, err))
            return false;
        // 99 is refused. The cap of 999 lets nonstandard codes through, and ReasonPhrase gives
        // them "Status".
        if (e.status < 100) {
            err = "expected a status from 100 to 999";
            return false;
        }
        return true;
    };
    // location is optional, so it is set only after its text passes the 2048-byte limit.
    Reader location = [&e](const json& s, std::string& err) {
        std::string text;
        if (!Text(text, 2048)(s, err))
            return false;
        e.location = text;
        return true;
    };
    // bodyBytes is read through a local because the field is optional; its cap is 64 MiB.
    Reader bodyBytes = [&e](const json& s, std::string& err) {
        uint64_t n = 0;
        if (!Number(n, kMaxEndpointBodyBytes)(s, err))
            return false;
        e.bodyBytes = n;
        return true;
    };
    const bool ok = ReadObject(v,
                               {{"path", Text(e.path, 1024)},
                                {"status", status},
                                {"reason", Text(e.reason)},
                                {"headers", Headers(e.headers)},
                                {"body", Text(e.body, kMaxEndpointText)},
                                {"bodyBytes", bodyBytes},
                                {"location", location},
                                {"auth", Auth(e.auth)},
                                {"multipart", Parts(e.multipart)},
                                {"delayMs", Number(e.delayMs, 600000)},
                                {"pieceBytes", Number(e.pieceBytes, 1u << 20)},
                                {"pieceDelayMs", Number(e.pieceDelayMs, 600000)},
                                {"contentLength", Flag(e.contentLength)},
                                {"neverClose", Flag(e.neverClose)},
                                {"endless", Flag(e.endless)}},
                               "endpoint", error);
    if (!ok)
        return false;
    // Checked after reading, because the path reader only limits length. "/cgi-bin/x" passes;
    // "cgi" and "/a b" fail.
    if (e.path.empty() || e.path.front() != '/' || e.path.find_first_of(" \r\n") != std::string::npos) {
        error = "endpoint.path must start with / and hold no spaces or line ends";
        return false;
    }
    // {"path":"/old","location":"/new"} yields a 301; adding "status":302 keeps it at 302.
    if (e.location && !statusGiven)
        e.status = 301;
    return true;
}

Reader Endpoints(std::vector<EndpointScenario>& out)
{
    return [&out](const json& v, std::string& error) {
        if (!v.is_array() || v.size() > kMaxEndpoints) {
            error = "expected an array of at most " + std::to_string(kMaxEndpoints) + " endpoints";
            return false;
        }
        for (size_t i = 0; i < v.size(); ++i) {
            EndpointScenario e;
            if (!ReadEndpoint(v[i], e, error)) {
                // The index goes in front of the nested message, as in "[2] endpoint.path must
                // start with /…".
                error = "[" + std::to_string(i) + "] " + error;
                return false;
            }
            out.push_back(std::move(e));
        }
        return true;
    };
}

}  // namespace

bool ReadHttpSettings(const json& j, HttpDeviceSettings& s, std::string& error)
{
    // The readers write straight into s, so when reading fails s may already hold some of the
    // values read.
    std::map<std::string, Reader> readers = {{"address", Text(s.address, 64)},
                                             {"port", Number(s.port, 65535)},
                                             {"httpsPort", Number(s.httpsPort, 65535)},
                                             {"certFile", Text(s.certFile, 4096)},
                                             {"keyFile", Text(s.keyFile, 4096)},
                                             {"rawPort", Number(s.rawPort, 65535)},
                                             {"credentials", CredentialsOf(s.credentials)},
                                             {"realm", Text(s.realm)},
                                             {"onvif", Onvif(s.onvif)},
                                             {"endpoints", Endpoints(s.endpoints)}};
    // Feature keys go into the same map, so one ReadObject call covers every key of the block.
    AddFeatureReaders(readers, s);
    if (!ReadObject(j, readers, "http", error))
        return false;
    // Either kind of TLS listener needs both files; httpsPort 443 with only certFile set is
    // refused.
    if ((s.httpsPort != 0 || !s.rawTlsPorts.empty()) && (s.certFile.empty() || s.keyFile.empty())) {
        error = "http.httpsPort and http.rawTlsPorts need certFile and keyFile";
        return false;
    }
    return true;
}
