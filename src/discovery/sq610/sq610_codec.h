#pragma once
// The SQ610 datagrams: the discovery request, reply records and the set command that
// changes a device's network identity by naming it with its MAC address.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "discovery/sq610/network_mode.h"
#include "discovery/sq610/sq610_tag.h"
#include "discovery/store/device_record.h"

using Sq610Command = std::array<uint8_t, kSq610CommandSize>;

// The constant request every device answers with a reply describing itself.
const Sq610Command& BuildDiscoveryRequest();

// Finds the records in one received datagram and hands each to the visitor, in order.
using Sq610RecordVisitor = std::function<void(const uint8_t* record, size_t length)>;
void SplitReplyRecords(const uint8_t* data, size_t length, const Sq610RecordVisitor& visitor);

// Fills out from one record. False when the record has no address a device can have
// (discovery/lan_address.h: no loopback, multicast, unspecified or broadcast address); out is
// then to be discarded.
bool DecodeReplyRecord(const uint8_t* record, size_t length, DeviceRecord* out);

// What a set command changes; an element is sent only when its value is present. Texts
// come as the user interface's wide text and are converted as each element needs.
struct SetCommandChanges {
    std::optional<std::array<uint8_t, 6>> newMac;
    std::optional<std::u16string> authUser;
    std::optional<std::u16string> authPassword;
    std::optional<std::u16string> name;
    std::optional<std::array<uint8_t, 4>> ipv4Address;
    std::optional<std::array<uint8_t, 4>> subnetMask;
    std::optional<std::array<uint8_t, 4>> gateway;
    std::optional<uint16_t> httpPort;
    std::optional<std::u16string> pppoeAccount;
    std::optional<std::u16string> pppoePassword;
    std::optional<uint16_t> udpToolPort;
    std::optional<std::string> modelCode;  // decimal text
    AddressingMode mode = AddressingMode::Static;
};

// The 512-byte command for the device described by target (its mac, flags and
// modelCode choose how the name is encoded).
Sq610Command BuildSetCommand(const DeviceRecord& target, const SetCommandChanges& changes);
