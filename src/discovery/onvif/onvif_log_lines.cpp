/*
 * Builds one line per address for the ONVIF and WS-Discovery search logs; the three forms differ
 * only in their prefix. Host and name pass through VisibleText before they are joined.
 */
#include "discovery/onvif/onvif_log_lines.h"

#include "comm/visible_text.h"

namespace {

std::string LogLine(const char* prefix, const std::string& host, uint16_t port, const std::string& name)
{
    // The port is written in decimal, and the line ends in a newline so that lines can be appended
    // one after another.
    return std::string(prefix) + "_ip=" + VisibleText(host) + "_port=" + std::to_string(port) +
           "_name=" + VisibleText(name) + "\n";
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
