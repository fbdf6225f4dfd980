#pragma once
// The SOAP texts of the ONVIF device-service requests.

#include <string>

#include "comm/utc_time.h"

constexpr const char* kOnvifServicePath = "/onvif/device_service";

// The operations by name, as messages name them.
constexpr const char* kGetSystemDateAndTimeOperation = "GetSystemDateAndTime";
constexpr const char* kSetSystemDateAndTimeOperation = "SetSystemDateAndTime";
constexpr const char* kGetNetworkProtocolsOperation = "GetNetworkProtocols";

constexpr const char* kGetSystemDateAndTimeElement =
    "<GetSystemDateAndTime xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/>";
constexpr const char* kGetNetworkProtocolsElement =
    "<GetNetworkProtocols xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/>";

constexpr const char* kGetSystemDateAndTimeAction = "Content-Type: application/soap+xml; charset=utf-8; action= "
                                                    "\"http://www.onvif.org/ver10/device/wsdl/GetSystemDateAndTime\"";
constexpr const char* kSetSystemDateAndTimeAction = "Content-Type: application/soap+xml; charset=utf-8; action= "
                                                    "\"http://www.onvif.org/ver10/device/wsdl/SetSystemDateAndTime\"";
constexpr const char* kGetNetworkProtocolsAction = "Content-Type: application/soap+xml; charset=utf-8; action= "
                                                   "\"http://www.onvif.org/ver10/device/wsdl/GetNetworkProtocols\"";
// No value: libcurl then sends no Accept-Encoding header at all.
constexpr const char* kNoAcceptEncoding = "Accept-Encoding:";

// A manual clock setting to utc (month 0-11, year from 1900 as in BrokenDownUtc).
std::string SetSystemDateAndTimeElement(bool daylightSavings, const BrokenDownUtc& utc);

// securityHeader may be empty.
std::string BuildEnvelope(const std::string& securityHeader, const std::string& operation);

std::string SecurityHeaderText(const char* user, const std::string& digest, const std::string& nonceText,
                               const std::string& created);
