#pragma once
// The hand-made WS-Discovery 2005/04 Probe that ONVIF devices answer, built from a fixed
// template by text replacement so that its bytes never change with a library version.

#include <cstdint>
#include <string>

constexpr size_t kProbeTemplateLength = 895;
const std::string& ProbeTemplate();

// Every occurrence of each placeholder is replaced, in the order PREFIX, NS_URL,
// UUID_HERE, TYPE_HERE.
std::string BuildProbeText(const std::string& prefix, const std::string& nsUrl, const std::string& messageId,
                           const std::string& type);

// "uuid:4421369a-%04x-43fb-8dea-%08x" of a number below 65535 and the time in seconds.
std::string ProbeMessageId(unsigned random, int64_t wallSeconds);

struct ProbeKind {
    const char* prefix;
    const char* nsUrl;
    const char* type;
};

// The two probes of every burst, in sending order.
constexpr ProbeKind kOnvifProbeKinds[2] = {
    {"tds", "http://www.onvif.org/ver10/device/wsdl", "Device"},
    {"dn", "http://www.onvif.org/ver10/network/wsdl", "NetworkVideoTransmitter"},
};
