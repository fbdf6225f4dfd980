#pragma once
// A list scanned earlier can name a device that no longer holds its address (a batch IP run,
// a swap): before a request changes a device, the device that answers at the address must be
// the one in the list. Only addresses on our own subnets can be checked: a device behind a
// router has no neighbour entry of its own, and is not checked.

#include <cstdint>
#include <stop_token>
#include <string>

#include "comm/device_http.h"

// A failure naming the other device's MAC when another MAC answers at host; success when the
// device's own MAC answers or nothing speaks against it.
Outcome CheckAddressHolder(DeviceHttp& http, const std::string& host, uint16_t port, const uint8_t (&mac)[6],
                           const std::stop_token& stop);
