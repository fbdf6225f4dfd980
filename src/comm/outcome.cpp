/*
 * Formats host and port as endpoint text for outcome details.
 */
#include "comm/outcome.h"

std::string EndpointText(const std::string& host, unsigned port)
{
    const bool ipv6 = host.find(':') != std::string::npos && host.front() != '[';
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}
