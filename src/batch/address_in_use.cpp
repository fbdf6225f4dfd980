#include "batch/address_in_use.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "discovery/store/device_row_text.h"
#include "platform/tcp_socket.h"

namespace {

// Web, secure web, streaming, remote shell and desktop, file sharing, the alternative web
// port: between them nearly every camera, recorder, computer and printer answers one.
constexpr uint16_t kLookPorts[] = {80, 443, 554, 22, 8080, 445, 3389};
constexpr int kLookSliceMs = 10;

bool RefusalIsAnAnswer(int error)
{
    // A reset comes from a host that is there; unreachable and time-outs do not.
    return error == ECONNREFUSED || error == ECONNRESET;
}

bool TcpAnswers(const Ipv4& address, Clock& clock, const std::stop_token& stop)
{
    const std::string host = DottedText(address.data());
    std::vector<std::shared_ptr<TcpSocket>> pending;
    for (uint16_t port : kLookPorts) {
        ResolvedAddress resolved;
        char numeric[kMaxNumericHostText];
        if (!LookupTcpAddress(host.c_str(), port, true, &resolved, numeric, sizeof numeric))
            return false;
        auto socket = OpenTcpSocket(&resolved);
        if (!socket || !socket->SetNonBlocking())
            continue;
        const IoResult connect = socket->Connect(resolved);
        if (connect.status == IoStatus::Done ||
            (connect.status == IoStatus::Failed && RefusalIsAnAnswer(connect.error)))
            return true;
        if (connect.status == IoStatus::WouldBlock)
            pending.push_back(std::move(socket));
    }
    const int64_t start = clock.NowMs();
    while (!pending.empty() && clock.NowMs() - start < kTcpLookBudgetMs && !stop.stop_requested()) {
        for (auto it = pending.begin(); it != pending.end();) {
            const SocketEvents events = (*it)->Wait(0, false, true);
            if (!events.writable && !events.error && !events.closed) {
                ++it;
                continue;
            }
            const int error = (*it)->PendingError();
            if (error == 0 || RefusalIsAnAnswer(error))
                return true;
            it = pending.erase(it);
        }
        clock.SleepMs(kLookSliceMs);
    }
    return false;
}

}  // namespace

AddressPresence SystemAddressProbe::Look(const Ipv4& address, Clock& clock, const std::stop_token& stop)
{
    AddressPresence presence;
    presence.answers = TcpAnswers(address, clock, stop);
    if (stop.stop_requested())
        return presence;
    // After the TCP look the kernel has asked the subnet; the lookup is quick for a host there.
    presence.mac = m_arp.LookupMac(address);
    presence.answers = presence.answers || presence.mac.has_value();
    return presence;
}

bool HeldByAnother(const AddressPresence& presence, const Ipv4& address, const DeviceRecord& device)
{
    if (!presence.answers)
        return false;
    const bool ownMac = presence.mac && std::memcmp(presence.mac->data(), device.mac, 6) == 0;
    const bool ownAddress = device.ipVersion == kIpVersion4 && std::memcmp(address.data(), device.ipv4Address, 4) == 0;
    if (ownAddress)
        return presence.mac.has_value() && !ownMac;
    return !ownMac;
}
