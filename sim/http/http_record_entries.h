#pragma once
// The record lines of the HTTP side: one per request, whichever server took it.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "sim/http/http_request_head.h"
#include "sim/http/onvif_device_service.h"

// timeMs, personality, source, local, scheme, method, path, authorization: the keys every
// HTTP line starts with.
nlohmann::ordered_json HttpEntryStart(const std::string& scheme, const std::string& source, const std::string& local,
                                      const std::string& method, const std::string& path,
                                      const std::string& authorization);

// The start of a line of the hand-written ports: the keys above, then the target, version,
// Basic user name, User-Agent and the head's bytes as hex, so that tests can compare what
// a client sent byte for byte.
nlohmann::ordered_json RawEntryStart(const std::string& scheme, const std::string& source, const std::string& local,
                                     const RequestHead& head);

void AddOnvifOutcome(nlohmann::ordered_json& entry, const std::string& contentType, const OnvifOutcome& outcome);
