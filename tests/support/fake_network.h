/*
 * Simulates the datagram network on a fake clock. FakeNetwork keeps the shared state behind one
 * mutex: a queue of scheduled replies, every datagram sent, and one notes record per opened
 * socket. Each FakeSocket writes the settings it is given into its notes, appends its sends to the
 * network's list and takes replies from the one shared queue. Waits never block on real time: they
 * advance the injected clock to the front reply's time or by the whole timeout.
 */
#pragma once
// A scripted network and clock for the UDP engine: sockets note what was done to them,
// replies arrive at set times, and waits advance the fake clock instead of real time.

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/datagram_network.h"
#include "support/test_clocks.h"

// One IPv4 address of an interface as getifaddrs gives it; a plain card's unless told.
inline Ipv4InterfaceAddress InterfaceAddress(const char* name, Ipv4 address, int prefixLength = 24, bool up = true,
                                             bool loopback = false)
{
    Ipv4InterfaceAddress entry;
    entry.interfaceName = name;
    entry.up = up;
    entry.loopback = loopback;
    entry.address = address;
    entry.prefixLength = prefixLength;
    return entry;
}

// A record of one SendTo: from is the sending socket's bound address at that moment (its default
// value if never bound), and atMs is the fake clock's time.
struct SentDatagram {
    Ipv4 from;
    Ipv4 to;
    uint16_t port;
    std::vector<uint8_t> bytes;
    int64_t atMs;
};

// What was done to one socket; it outlives the socket.
struct SocketNotes {
    bool bound = false;
    Ipv4 boundAddress{};
    uint16_t boundPort = 0;
    int receiveBuffer = 0;
    bool reuseAddress = false;
    bool broadcast = false;
    int multicastTtl = 0;
    bool multicastLoop = false;
    std::optional<Ipv4> multicastInterface;
    std::vector<Ipv4> joined;
    std::vector<Ipv4> left;
    bool closed = false;
};

class FakeNetwork final : public DatagramNetwork {
public:
    explicit FakeNetwork(Clock& clock) : m_clock(clock) {}

    // Returns whatever the test stored in interfaces, which starts empty.
    std::optional<std::vector<Ipv4InterfaceAddress>> Ipv4Interfaces() override { return interfaces; }
    std::unique_ptr<DatagramSocket> OpenUdpSocket() override;
    // The first socket hears the next reply when it falls within the wait.
    WaitResult WaitAnyReadable(const std::vector<DatagramSocket*>& waitList, int timeoutMs,
                               std::vector<size_t>& readable) override;

    // A datagram every listener hears once, at or after the time given, from where origin says.
    void ScheduleReply(int64_t atMs, std::vector<uint8_t> bytes, const DatagramOrigin& origin = {})
    {
        std::lock_guard<std::mutex> guard(lock);
        replies.push_back({atMs, std::move(bytes), origin});
    }

    std::vector<SentDatagram> Sent()
    {
        std::lock_guard<std::mutex> guard(lock);
        return sent;
    }

    std::optional<std::vector<Ipv4InterfaceAddress>> interfaces;
    std::mutex lock;
    struct Reply {
        int64_t atMs;
        std::vector<uint8_t> bytes;
        DatagramOrigin origin;
    };
    // Taken from the front by whichever socket receives first, and only the front entry's time is
    // ever checked, so replies should be scheduled in time order: a later-due entry at the front
    // holds back every entry behind it.
    std::deque<Reply> replies;
    // What every listening socket says the kernel dropped.
    uint64_t kernelDrops = 0;
    std::vector<SentDatagram> sent;
    // Shared with each socket, so the notes can still be read after the socket is destroyed.
    std::vector<std::shared_ptr<SocketNotes>> sockets;

    // Looks only at the front reply. For example, at now 1000 with a 500 ms timeout, a reply due
    // at 1200 moves the clock 200 and reports Readable; one due at 1600, or an empty queue, moves
    // it the full 500 and reports TimedOut; one already past due moves it 0.
    WaitResult WaitForReply(int timeoutMs)
    {
        const int64_t now = m_clock.NowMs();
        int64_t due = -1;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!replies.empty())
                due = replies.front().atMs;
        }
        if (due >= 0 && due <= now + timeoutMs) {
            m_clock.SleepMs(std::max<int64_t>(0, due - now));
            return WaitResult::Readable;
        }
        m_clock.SleepMs(timeoutMs);
        return WaitResult::TimedOut;
    }

private:
    Clock& m_clock;
};

class FakeSocket final : public DatagramSocket {
public:
    FakeSocket(FakeNetwork& network, Clock& clock, std::shared_ptr<SocketNotes> notes)
        : m_network(network), m_clock(clock), m_notes(std::move(notes))
    {
    }
    // Marks the shared notes so a test can check that the socket was released.
    ~FakeSocket() override { m_notes->closed = true; }

    // Bind and every setter only record the value and report success.
    bool Bind(const Ipv4& address, uint16_t port) override
    {
        m_notes->bound = true;
        m_notes->boundAddress = address;
        m_notes->boundPort = port;
        return true;
    }
    bool SetReceiveBuffer(int bytes) override { return Set(m_notes->receiveBuffer, bytes); }
    bool SetReuseAddress(bool on) override { return Set(m_notes->reuseAddress, on); }
    bool SetBroadcast(bool on) override { return Set(m_notes->broadcast, on); }
    bool SetMulticastTtl(int ttl) override { return Set(m_notes->multicastTtl, ttl); }
    bool SetMulticastLoop(bool on) override { return Set(m_notes->multicastLoop, on); }
    bool SetMulticastInterface(const Ipv4& local) override { return Set(m_notes->multicastInterface, local); }
    bool JoinGroup(const Ipv4& group, const Ipv4&) override
    {
        m_notes->joined.push_back(group);
        return true;
    }
    bool LeaveGroup(const Ipv4& group, const Ipv4&) override
    {
        m_notes->left.push_back(group);
        return true;
    }

    // Copies the payload and stamps it with the current fake time, under the same lock that Sent
    // takes.
    bool SendTo(const uint8_t* data, size_t size, const Ipv4& address, uint16_t port) override
    {
        std::lock_guard<std::mutex> guard(m_network.lock);
        m_network.sent.push_back({m_notes->boundAddress, address, port, {data, data + size}, m_clock.NowMs()});
        return true;
    }

    // Jumps the clock to the next reply when it falls within the wait.
    WaitResult WaitReadable(int timeoutMs) override { return m_network.WaitForReply(timeoutMs); }

    // Takes the front reply without checking whether it is due; the origin is discarded.
    long Receive(uint8_t* buffer, size_t size) override
    {
        DatagramOrigin ignored;
        return TakeReply(buffer, size, ignored);
    }

    // The replies that are due, as many as the batch holds, each with its origin.
    long ReceiveBatch(DatagramBatch& batch) override
    {
        long taken = 0;
        // The due check and the take each lock separately. The loop stops at the first reply not
        // yet due, so a batch holds only replies whose time has come, in queue order.
        for (size_t i = 0; i < batch.capacity(); ++i) {
            {
                std::lock_guard<std::mutex> guard(m_network.lock);
                if (m_network.replies.empty() || m_network.replies.front().atMs > m_clock.NowMs())
                    break;
            }
            DatagramOrigin origin;
            const long n = TakeReply(batch.slot(i), batch.slotBytes(), origin);
            if (n < 0)
                break;
            batch.Set(i, static_cast<size_t>(n), origin);
            ++taken;
        }
        // An empty batch reports -1, as Receive does on an empty queue.
        return taken == 0 ? -1 : taken;
    }

    uint64_t KernelDrops() override { return m_network.kernelDrops; }

private:
    // Pops the front reply and copies at most size bytes of it; the rest of a longer payload is
    // lost, and an empty queue gives -1.
    long TakeReply(uint8_t* buffer, size_t size, DatagramOrigin& origin)
    {
        std::lock_guard<std::mutex> guard(m_network.lock);
        if (m_network.replies.empty())
            return -1;
        std::vector<uint8_t> bytes = std::move(m_network.replies.front().bytes);
        origin = m_network.replies.front().origin;
        m_network.replies.pop_front();
        const size_t n = std::min(size, bytes.size());
        std::copy(bytes.begin(), bytes.begin() + static_cast<long>(n), buffer);
        return static_cast<long>(n);
    }

    template <typename T, typename V> static bool Set(T& field, const V& value)
    {
        field = value;
        return true;
    }

    FakeNetwork& m_network;
    Clock& m_clock;
    std::shared_ptr<SocketNotes> m_notes;
};

// The notes are registered before the socket exists, so sockets lists every socket ever opened, in
// order, closed or not.
inline std::unique_ptr<DatagramSocket> FakeNetwork::OpenUdpSocket()
{
    auto notes = std::make_shared<SocketNotes>();
    {
        std::lock_guard<std::mutex> guard(lock);
        sockets.push_back(notes);
    }
    return std::make_unique<FakeSocket>(*this, m_clock, notes);
}

// Only index 0 is ever marked readable, since all sockets share one reply queue. An empty wait
// list still advances the clock but reports TimedOut.
inline WaitResult FakeNetwork::WaitAnyReadable(const std::vector<DatagramSocket*>& waitList, int timeoutMs,
                                               std::vector<size_t>& readable)
{
    readable.clear();
    const WaitResult result = WaitForReply(timeoutMs);
    if (result == WaitResult::Readable && !waitList.empty())
        readable.push_back(0);
    return waitList.empty() ? WaitResult::TimedOut : result;
}
