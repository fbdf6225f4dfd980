#pragma once
// The answers of one device search, one per MAC. An answer counts only once it has passed the
// address checks, so that answers that cannot be a device of the LAN never take the place of
// one under the cap; what was left out is counted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <vector>

#include "harlan/search_protocol.h"

namespace harlan {

using Ipv4Octets = std::array<uint8_t, 4>;
// Where addresses no device of ours can hold (this computer's own, loopback, multicast and the
// like) are refused: true lets the answer through.
using SearchAddressFilter = std::function<bool(const Ipv4Octets& claimed)>;

class SearchAnswers {
public:
    SearchAnswers(uint32_t requestId, size_t maxDevices, SearchAddressFilter filter = {});

    // A datagram that arrived from source.
    void Take(std::span<const uint8_t> datagram, const Ipv4Octets& source);

    const std::vector<SearchAnswer>& answers() const { return m_answers; }
    // Answers of this search left out: claiming an address they did not come from or one the
    // filter refuses, or of a new device beyond the cap.
    size_t refusedAddresses() const { return m_refusedAddresses; }
    size_t overCap() const { return m_overCap; }

private:
    uint32_t m_requestId;
    size_t m_maxDevices;
    SearchAddressFilter m_filter;
    std::set<std::array<uint8_t, 6>> m_macs;
    std::vector<SearchAnswer> m_answers;
    size_t m_refusedAddresses = 0;
    size_t m_overCap = 0;
};

}  // namespace harlan
