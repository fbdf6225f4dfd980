#include "discovery/onvif/onvif_log_lines.h"

namespace {

std::string LogLine(const char* prefix, const std::string& host, uint16_t port, const std::string& name)
{
    return std::string(prefix) + "_ip=" + host + "_port=" + std::to_string(port) + "_name=" + name + "\n";
}

}  // namespace

std::string OnvifMapLogLine(const std::string& host, uint16_t port, const std::string& name)
{
    return LogLine("on2", host, port, name);
}

std::string OnvifDeepLogLine(const std::string& host, uint16_t port, const std::string& name)
{
    return LogLine("on1", host, port, name);
}

std::string WsdLogLine(const std::string& host, uint16_t port, const std::string& name)
{
    return LogLine("ws", host, port, name);
}
