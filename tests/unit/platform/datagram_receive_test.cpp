// The receive path of the scan's sockets on the system's own sockets, over loopback only: a
// batch takes what waits with where each datagram came from and arrived, and what the kernel
// dropped on a full buffer is counted.
#include <gtest/gtest.h>

#include "platform/datagram_network.h"

namespace {

constexpr Ipv4 kLoopback = {127, 0, 0, 1};

uint16_t BoundPort(DatagramSocket& socket, uint16_t first)
{
    for (uint16_t port = first; port < first + 200; ++port) {
        if (socket.Bind(kLoopback, port))
            return port;
    }
    return 0;
}

TEST(DatagramReceive, ABatchTakesWhatWaitsWithItsOriginAndDropsAreCounted)
{
    auto receiver = SystemNetwork().OpenUdpSocket();
    auto sender = SystemNetwork().OpenUdpSocket();
    ASSERT_TRUE(receiver && sender);
    ASSERT_TRUE(receiver->EnableArrivalInfo());
    // The smallest buffer the kernel allows holds a few datagrams of this size, not 400.
    receiver->SetReceiveBuffer(1);
    const uint16_t port = BoundPort(*receiver, 47100);
    ASSERT_NE(port, 0);
    const uint16_t from = BoundPort(*sender, 47400);
    ASSERT_NE(from, 0);
    const std::vector<uint8_t> payload(1000, 0x5A);
    for (int i = 0; i < 400; ++i)
        sender->SendTo(payload.data(), payload.size(), kLoopback, port);

    ASSERT_EQ(receiver->WaitReadable(1000), WaitResult::Readable);
    DatagramBatch batch(8, 2048);
    const long got = receiver->ReceiveBatch(batch);
    ASSERT_GE(got, 1);
    EXPECT_EQ(batch.size(0), payload.size());
    EXPECT_EQ(batch.origin(0).sender, kLoopback);
    EXPECT_EQ(batch.origin(0).senderPort, from);
    EXPECT_EQ(batch.origin(0).localAddress, kLoopback);
    EXPECT_NE(batch.origin(0).interfaceIndex, 0);
    EXPECT_GT(receiver->KernelDrops(), 0u);
    while (receiver->ReceiveBatch(batch) > 0) {
    }
    EXPECT_EQ(receiver->ReceiveBatch(batch), 0);  // nothing waits: not an error
}

}  // namespace
