#pragma once
// tavrin-cli onvif: the ONVIF device-service operations the scanner uses.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "docs/cli11_forward.h"
#include "platform/clock.h"

struct HostAndPort {
    std::string host;
    uint16_t port = 0;
};

// "HOST", "HOST:PORT", "[IPV6]:PORT" or a bare IPv6 address; nothing (and error set) for
// text that is none of these.
std::optional<HostAndPort> ParseHostAndPort(const std::string& text, uint16_t defaultPort, std::string& error);

struct OnvifOptions {
    std::string device;
    std::string user;
    std::string password;
    bool https = false;
};

// Exit code: 0 when the device answered as expected, 1 when not, 2 for bad input.
int RunOnvifPorts(const OnvifOptions& options, std::ostream& out, std::ostream& err, Clock& clock = SystemClock());
int RunOnvifSetTime(const OnvifOptions& options, std::ostream& out, std::ostream& err, Clock& clock = SystemClock());

void AddOnvifCommand(CLI::App& app, int& exitCode);
