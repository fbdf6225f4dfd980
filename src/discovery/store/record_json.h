#pragma once
// DeviceRecord as one JSON object whose keys are the record's field names, in field order.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "discovery/store/device_record.h"
#include "discovery/store/device_store.h"

// The address fields follow ipVersion: ipv4Address, subnetMask and gateway for IPv4,
// ipv6Address for IPv6 (the two share their bytes, so the other form would be noise). The
// PPPoE account and password, which devices send in every reply, only with withPppoe.
nlohmann::ordered_json RecordToJson(const DeviceRecord& record, bool withPppoe = false);

// A device as tavrin-cli scan prints it: the record's keys, then what the store knows beside
// it: "heardOn" ({"localAddress", "interface"}) when the path tells, "addressConflict"
// ({"claimedAddress", "sender"}) when another sender claimed another address for it, and
// "interfaceConflict" ({"alsoHeardOn": [heardOn...]}) when it was heard on other interfaces too,
// "idConflict" (true) when another ONVIF device answers with its discovery id, and for an IPv4
// record of a dual-stack device its "ipv6Address".
nlohmann::ordered_json EntryToJson(const DeviceRecord& record, const DeviceEntryInfo& info, bool withPppoe);

// The "heardOn" of a line EntryToJson printed; nothing when it has none or it is bad.
std::optional<HeardOn> HeardOnFromJson(const std::string& line);
// The "alsoHeardOn" places of its "interfaceConflict"; none when it has none. A bad place
// counts as one too (as an empty HeardOn), so a damaged line never looks free of conflict.
std::vector<HeardOn> AlsoHeardOnFromJson(const std::string& line);

// One line of JSON text; invalid UTF-8 in texts is replaced, never dropped.
std::string JsonLine(const nlohmann::ordered_json& value);

// Takes mac, flags and modelCode of a record printed by RecordToJson: what a set command
// needs to know of its target. Sets error and returns nothing when one is missing or bad.
std::optional<DeviceRecord> TargetFromJson(const std::string& line, std::string& error);

// The record a line printed by RecordToJson describes: the identity, addresses, mode, ports,
// kinds and texts (a device list for a job). Sets error and returns nothing when a key is
// missing or its value bad; extendedTail, extendedText and receivedAt are not read back. The
// PPPoE texts may be missing (scan --json leaves them out unless asked), and so may the IPv4
// fields of an IPv6 record.
std::optional<DeviceRecord> RecordFromJson(const std::string& line, std::string& error);

// Twelve hex digits, optionally in pairs separated by ':' or '-'.
bool ParseMac(const std::string& text, uint8_t* mac6);
