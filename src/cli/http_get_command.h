#pragma once
// tavrin-cli http-get: one GET over the scanner's own socket client, printing the raw reply.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "docs/cli11_forward.h"
#include "platform/clock.h"

struct HttpGetOptions {
    std::string url;
    std::string user;
    std::string password;
    uint32_t timeoutMs = 10000;
};

// Exit code: 0 with a reply, 1 when the device did not answer, 2 for bad input.
int RunHttpGet(const HttpGetOptions& options, std::ostream& out, std::ostream& err, Clock& clock = SystemClock());

void AddHttpGetCommand(CLI::App& app, int& exitCode);
