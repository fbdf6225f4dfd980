#include "harlan/search_answers.h"

#include <utility>

namespace harlan {

SearchAnswers::SearchAnswers(uint32_t requestId, size_t maxDevices, SearchAddressFilter filter)
    : m_requestId(requestId), m_maxDevices(maxDevices), m_filter(std::move(filter))
{
}

void SearchAnswers::Take(std::span<const uint8_t> datagram, const Ipv4Octets& source)
{
    const auto answer = ParseSearchAnswer(datagram);
    if (!answer || answer->requestId != m_requestId)
        return;
    // Devices answer from the address they report; an answer that claims another was made for
    // someone else's address (or none at all).
    if (answer->address != source || (m_filter && !m_filter(answer->address))) {
        ++m_refusedAddresses;
        return;
    }
    if (m_macs.count(answer->mac) != 0)
        return;  // the same device again, as the resent request asks it
    if (m_answers.size() >= m_maxDevices) {
        ++m_overCap;
        return;
    }
    m_macs.insert(answer->mac);
    m_answers.push_back(*answer);
}

}  // namespace harlan
