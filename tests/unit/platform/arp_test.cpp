// ARP as the scan asks it: the request it sends, the answers it takes, and which of the
// kernel's neighbour entries count as fresh.
#include "platform/arp.h"

#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

namespace {

constexpr MacAddress kOurs = {0x02, 0x77, 0, 0, 0, 0x01};
constexpr MacAddress kCamera = {0x0a, 0x7a, 0x10, 0, 0, 0x05};
constexpr Ipv4 kOurAddress = {10, 77, 0, 1};
constexpr Ipv4 kCameraAddress = {10, 77, 0, 5};

// Builds a real request, then overwrites bytes 6 and 7, the big-endian ARP operation, so replies
// and other codes share the same sender MAC and address; operation 2 gives p[6] = 0 and p[7] = 2,
// and the target is always our address.
std::vector<uint8_t> Packet(uint16_t operation, const MacAddress& mac, const Ipv4& from)
{
    auto p = BuildArpRequest(mac, from, kOurAddress);
    p[6] = static_cast<uint8_t>(operation >> 8);
    p[7] = static_cast<uint8_t>(operation);
    return {p.begin(), p.end()};
}

TEST(Arp, RequestAndAnswers)
{
    const auto request = BuildArpRequest(kOurs, kOurAddress, kCameraAddress);
    // Twenty-eight bytes: hardware type 1, protocol 0x0800, lengths 6 and 4, operation 1, our MAC
    // and address, an all-zero target MAC, then the camera's address.
    const std::vector<uint8_t> expected = {0,  1,  8, 0, 6, 4, 0, 1, 0x02, 0x77, 0,  0,  0, 0x01,
                                           10, 77, 0, 1, 0, 0, 0, 0, 0,    0,    10, 77, 0, 5};
    EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.end()), expected);

    const auto reply = Packet(2, kCamera, kCameraAddress);
    // The sender MAC is taken only when the sender address is the one asked about.
    EXPECT_EQ(MacFromArpPacket(reply.data(), reply.size(), kCameraAddress), kCamera);
    // A host asking says where it is too; anything else says nothing of the camera.
    const auto asking = Packet(1, kCamera, kCameraAddress);
    EXPECT_EQ(MacFromArpPacket(asking.data(), asking.size(), kCameraAddress), kCamera);
    EXPECT_FALSE(MacFromArpPacket(reply.data(), reply.size(), {10, 77, 0, 6}));
    // One byte short is refused, so the length is checked before the fields are read.
    EXPECT_FALSE(MacFromArpPacket(reply.data(), reply.size() - 1, kCameraAddress));
    const auto group = Packet(2, {0x01, 0, 0x5e, 0, 0, 1}, kCameraAddress);
    // A sender MAC with the group bit set in its first octet is refused even from the right
    // address.
    EXPECT_FALSE(MacFromArpPacket(group.data(), group.size(), kCameraAddress));
    const auto other = Packet(3, kCamera, kCameraAddress);
    // Operation 3 is neither request nor reply, so it says nothing.
    EXPECT_FALSE(MacFromArpPacket(other.data(), other.size(), kCameraAddress));
}

// One RTM_NEWNEIGH message as a dump gives it.
void AppendNeighbour(std::vector<uint8_t>& out, uint16_t state, const Ipv4& address, const MacAddress& mac)
{
    // Marks where this message begins so its total length can be written into its header once
    // every part is appended.
    const size_t start = out.size();
    nlmsghdr header{};
    header.nlmsg_type = RTM_NEWNEIGH;
    ndmsg body{};
    body.ndm_family = AF_INET;
    body.ndm_state = state;
    auto append = [&out](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
        // Pads to the 4-byte netlink alignment after each piece, so the body and each attribute
        // start aligned; the MAC attribute has rta_len 4 + 6 = 10 and takes 12 bytes.
        out.resize((out.size() + 3) / 4 * 4, 0);
    };
    append(&header, sizeof header);
    append(&body, sizeof body);
    const auto attribute = [&](uint16_t type, const void* value, size_t size) {
        rtattr a{};
        a.rta_type = type;
        a.rta_len = static_cast<unsigned short>(sizeof a + size);
        std::vector<uint8_t> bytes(sizeof a + size);
        std::memcpy(bytes.data(), &a, sizeof a);
        std::memcpy(bytes.data() + sizeof a, value, size);
        append(bytes.data(), bytes.size());
    };
    attribute(NDA_DST, address.data(), 4);
    attribute(NDA_LLADDR, mac.data(), 6);
    const auto length = static_cast<uint32_t>(out.size() - start);
    // nlmsg_len is the first field of nlmsghdr, so copying to the start fills it; the length
    // counts the padding too.
    std::memcpy(out.data() + start, &length, sizeof length);
}

TEST(Arp, NeighbourEntriesCountByTrust)
{
    const struct {
        uint16_t state;
        bool confirmed;
        bool known;
    } cases[] = {{NUD_REACHABLE, true, true},   {NUD_PERMANENT, true, true}, {NUD_STALE, false, true},
                 {NUD_DELAY, false, true},      {NUD_PROBE, false, true},    {NUD_FAILED, false, false},
                 {NUD_INCOMPLETE, false, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> dump;
        // A reachable entry for another address comes first, so the lookup must match NDA_DST
        // rather than take the first entry.
        AppendNeighbour(dump, NUD_REACHABLE, {10, 77, 0, 9}, kOurs);
        AppendNeighbour(dump, c.state, kCameraAddress, kCamera);
        const auto mac = ConfirmedNeighbour(dump.data(), dump.size(), kCameraAddress);
        EXPECT_EQ(mac.has_value(), c.confirmed) << "state " << c.state;
        // Whenever a MAC comes back it is the camera's, never the first entry's.
        EXPECT_EQ(mac.value_or(kCamera), kCamera);
        // Known trust also takes stale, delay and probe entries; failed and incomplete are refused
        // at either trust.
        const auto known = ConfirmedNeighbour(dump.data(), dump.size(), kCameraAddress, NeighbourTrust::Known);
        EXPECT_EQ(known.has_value(), c.known) << "state " << c.state;
        // A dump cut anywhere is read as far as it goes.
        for (size_t cut = 0; cut < dump.size(); cut += 7)
            ConfirmedNeighbour(dump.data(), cut, kCameraAddress);
    }
}

}  // namespace
