#pragma once
// Line forms of the ONVIF and WS-Discovery search log files ("tavrin_o.txt", "tavrin_ws.txt").

#include <cstdint>
#include <string>

constexpr const char* kOnvifLogName = "tavrin_o.txt";
constexpr const char* kWsdLogName = "tavrin_ws.txt";

// "on2_ip=HOST_port=PORT_name=NAME\n": an address of the device map the record step looks at.
std::string OnvifMapLogLine(const std::string& host, uint16_t port, const std::string& name);
// "on1_ip=HOST_port=PORT_name=NAME\n": a deep-scan match that reached the record step.
std::string OnvifDeepLogLine(const std::string& host, uint16_t port, const std::string& name);
// "ws_ip=HOST_port=PORT_name=NAME\n": a candidate of the WS-Discovery search.
std::string WsdLogLine(const std::string& host, uint16_t port, const std::string& name);
