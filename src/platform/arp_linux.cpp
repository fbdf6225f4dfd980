#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/arp.h"
#include "platform/clock.h"

namespace {

constexpr const char* kArpTablePath = "/proc/net/arp";
constexpr size_t kArpTableMaxBytes = 1024 * 1024;
constexpr int kResolveBudgetMs = 1000;
// A reply on the lab or a LAN comes within a millisecond or two; the first looks come soon so
// that a scan resolving hundreds of devices one after another is not held up, later ones
// settle at 50 ms.
constexpr int kResolvePollsMs[] = {2, 5, 10, 20, 50};
// The discard service: the datagram only has to make the kernel ask who has the address.
constexpr uint16_t kNudgePort = 9;
constexpr unsigned kArpFlagComplete = 0x2;

std::string ReadArpTable()
{
    std::ifstream file(kArpTablePath, std::ios::binary);
    std::string text(kArpTableMaxBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return text;
}

std::optional<MacAddress> ReadMac(const std::string& text)
{
    unsigned bytes[6];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5], &tail) != 6)
        return std::nullopt;
    MacAddress mac{};
    for (size_t i = 0; i < mac.size(); ++i)
        mac[i] = static_cast<uint8_t>(bytes[i]);
    if (mac == MacAddress{})
        return std::nullopt;
    return mac;
}

void NudgeKernel(const Ipv4& address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(kNudgePort);
    std::memcpy(&target.sin_addr.s_addr, address.data(), 4);
    ::sendto(fd, "", 0, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    ::close(fd);
}

class LinuxArp final : public ArpResolver {
public:
    explicit LinuxArp(Clock& clock) : m_clock(clock) {}

    std::optional<MacAddress> LookupMac(const Ipv4& address) override
    {
        if (auto mac = FindMacInArpTable(ReadArpTable(), address))
            return mac;
        NudgeKernel(address);
        size_t poll = 0;
        for (int waited = 0; waited < kResolveBudgetMs;) {
            const int pause = kResolvePollsMs[poll];
            poll = std::min(poll + 1, std::size(kResolvePollsMs) - 1);
            m_clock.SleepMs(pause);
            waited += pause;
            if (auto mac = FindMacInArpTable(ReadArpTable(), address))
                return mac;
        }
        return std::nullopt;
    }

private:
    Clock& m_clock;
};

}  // namespace

std::optional<MacAddress> FindMacInArpTable(const std::string& table, const Ipv4& address)
{
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ip, type, flags, mac;
        if (!(fields >> ip >> type >> flags >> mac) || ip != wanted)
            continue;
        if ((std::strtoul(flags.c_str(), nullptr, 16) & kArpFlagComplete) == 0)
            continue;
        if (auto found = ReadMac(mac))
            return found;
    }
    return std::nullopt;
}

ArpResolver& SystemArp()
{
    static LinuxArp arp(SystemClock());
    return arp;
}
