#pragma once
// Whether something already answers at an address the batch IP run is about to hand out, so
// that the run never makes two hosts share one. A short TCP look (a few common ports; a
// refusal is an answer too) reaches hosts anywhere and, on a local subnet, makes the kernel
// ask ARP for the address; then an ARP lookup catches hosts that keep every port closed.

#include <optional>
#include <stop_token>

#include "discovery/store/device_record.h"
#include "platform/arp.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"

struct AddressPresence {
    bool answers = false;
    std::optional<MacAddress> mac;  // who answered, when ARP told
};

class AddressProbe {
public:
    virtual ~AddressProbe() = default;
    virtual AddressPresence Look(const Ipv4& address, Clock& clock, const std::stop_token& stop) = 0;
};

// How long the TCP look waits for its connections, all ports together.
constexpr int64_t kTcpLookBudgetMs = 300;

class SystemAddressProbe final : public AddressProbe {
public:
    explicit SystemAddressProbe(ArpResolver& arp = SystemArp()) : m_arp(arp) {}
    AddressPresence Look(const Ipv4& address, Clock& clock, const std::stop_token& stop) override;

private:
    ArpResolver& m_arp;
};

// Whether the address is held by another host than device. The device's own current address
// is its own (it answers there itself) unless ARP names another MAC there; at any other
// address an answer counts unless ARP names the device's own MAC.
bool HeldByAnother(const AddressPresence& presence, const Ipv4& address, const DeviceRecord& device);
