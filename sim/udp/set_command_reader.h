#pragma once
// Reads an SQ610 set command back into the settings it carries and applies them to the
// device it names, as a device's firmware does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/device_profile.h"

// What a set command carries. Texts are UTF-8 (the command's ANSI texts converted);
// ports keep the raw text when it is not a port number.
struct SetCommand {
    MacAddress targetMac{};
    std::optional<MacAddress> newMac;
    std::optional<std::string> authUser;  // as sent, in the ANSI code page
    std::optional<std::string> authPassword;
    std::optional<std::string> name;
    std::optional<NameEncoding> nameEncoding;  // how the name came
    std::optional<Ipv4Bytes> ipv4Address;
    std::optional<Ipv4Bytes> subnetMask;
    std::optional<Ipv4Bytes> gateway;
    std::optional<uint16_t> httpPort;
    std::optional<uint16_t> udpToolPort;
    std::vector<std::string> badPorts;  // hex of port values that are not decimal text
    std::optional<std::string> pppoeAccount;
    std::optional<std::string> pppoePassword;
    std::optional<std::string> modelCode;
    std::optional<std::array<uint8_t, 4>> networkMode;
    std::vector<uint8_t> otherTags;  // element types a set command does not carry
};

enum class DatagramKind { Request, Set, Other };
const char* DatagramKindText(DatagramKind kind);

// A set command starts with a Mac element naming its target; a request asks with zero values.
DatagramKind ClassifyDatagram(const uint8_t* data, size_t length);

// Nothing when the datagram is not a set command.
std::optional<SetCommand> ReadSetCommand(const uint8_t* data, size_t length);

enum class SetOutcome { Applied, UnknownDevice, BadCredentials };
const char* SetOutcomeText(SetOutcome outcome);

struct SetResult {
    SetOutcome outcome = SetOutcome::UnknownDevice;
    std::optional<size_t> deviceIndex;
};

// The first device whose MAC is the target takes every setting the command carries (the
// mode as the device reports it: kReportedDhcp for FF FF 01 FF); a device with credentials
// takes nothing unless both texts match.
SetResult ApplySetCommand(const SetCommand& command, std::vector<DeviceProfile>& devices);
