#pragma once
// PostZephCommand: an XML command document posted to a ZEPH recorder with the recorders' own
// DVRPOST method, the document right after the head, over a plain socket.

#include <cstdint>
#include <string>
#include <string_view>

#include "comm/device_http.h"

// The host as the Host line and the URL want it: an IPv4 text as it is, anything else (IPv6)
// in square brackets.
std::string ZephHostText(const std::string& address);

// The request head for a document of documentLength bytes; without a user name it carries no
// Authorization line.
std::string ZephRequestHead(const std::string& user, const std::string& password, const std::string& address,
                            uint16_t port, size_t documentLength);

// Sends head and document; the reply is the recorder's raw answer (at most 16383 bytes).
DeviceReply PostZephCommand(DeviceHttp& http, const std::string& user, const std::string& password,
                            const std::string& address, uint16_t port, std::string_view document);

// A ZEPH reply that says the recorder took the command: "200 Ok" in any letter case.
bool ZephReplyOk(const DeviceReply& reply);
