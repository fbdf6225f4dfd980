#pragma once
// The ONVIF port a recorder shows on its network page "/netbasic.asp", for the hand-back of a
// device the maintenance tool reported.

#include <string_view>

#include "discovery/store/device_record.h"
#include "platform/clock.h"

inline constexpr char kNetbasicPagePath[] = "/netbasic.asp";
inline constexpr std::string_view kOnvifPortAssignment = "document.outcfg_frm.onvifport.value=";

// The decimal number after the last assignment and its opening quote, up to the next "'";
// -1 when there is none or it is not a port number.
int OnvifPortFromNetbasicPage(std::string_view page);

// GETs the page from the record's address and httpPort with the CGI socket request; -1 on any
// failure (no reply, a reply over the CGI limit, no port on the page).
int ReadOnvifPortFromPage(const DeviceRecord& record, Clock& clock = SystemClock());
