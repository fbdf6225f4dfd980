/*
 * Runs a real window message endpoint in a runtime folder and drives it as its owner's poll loop
 * would: Pump hands the listening socket to OnListenReadable and each ready connection to
 * OnConnectionReadable. Messages reach the test through the endpoint's callback, which also
 * records the peer process reported for the delivering connection, while a connection watcher
 * counts connections opened and closed. Senders are the library's send calls, forked children, or
 * RawClient for partial or malformed streams. The tests cover delivery and order, one listener per
 * title, ownership of the socket file, the connection limit with its deadline, and peers of other
 * users.
 */
#include "app/window_message_endpoint.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "app/window_file_names.h"
#include "app/window_message_codes.h"
#include "app/window_message_send.h"
#include "app/window_presence.h"
#include "support/runtime_folder_fixture.h"
#include "support/test_clocks.h"

namespace {

// Pump and ClosedByEndpoint wait at most kMaxPollSteps polls of kPollStepMs each, about two
// seconds.
constexpr int kPollStepMs = 20;
constexpr int kMaxPollSteps = 100;

struct Received {
    uint32_t code;
    std::u16string sender;
    std::vector<uint8_t> payload;
    int32_t senderPid = 0;
};

// A client connection made by hand, for byte streams no well-behaved sender would produce.
class RawClient {
public:
    explicit RawClient(const std::string& path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A one-second send timeout keeps Write from blocking the test when the endpoint stops
        // reading.
        const timeval limit{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        // connect can succeed before the endpoint accepts, because the kernel queues the
        // connection on the listening socket. This lets tests connect many clients first and pump
        // afterwards.
        m_connected = connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawClient() { close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_connected; }
    bool Write(const std::vector<uint8_t>& bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, instead of a
        // SIGPIPE that would end the test process. A partial write counts as failure.
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The endpoint closed its end: reading sees the end or a reset at once.
    bool ClosedByEndpoint()
    {
        pollfd entry{m_fd, POLLIN, 0};
        // If the socket does not become readable within about two seconds, the endpoint has kept
        // the connection open.
        if (poll(&entry, 1, kPollStepMs * kMaxPollSteps) != 1) {
            return false;
        }
        uint8_t byte = 0;
        // MSG_DONTWAIT is used because poll has already reported readiness. A result of zero means
        // the endpoint closed, a negative one means a reset, and a data byte means the connection
        // is still open.
        return recv(m_fd, &byte, 1, MSG_DONTWAIT) <= 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

class WindowMessageEndpointTest : public RuntimeFolderTest {
protected:
    WindowMessageEndpointTest()
    {
        // Each opened connection adds to m_opened and each closed one to m_closed. Tests that need
        // the descriptors themselves replace this watcher.
        m_endpoint.SetConnectionWatcher([this](int, bool opened) { ++(opened ? m_opened : m_closed); });
    }

    WindowMessageEndpoint m_endpoint{
        [this](uint32_t code, const std::u16string& sender, const std::vector<uint8_t>& payload) {
            // DeliveringPeerPid is read inside the callback, while a delivery is under way;
            // outside one the tests expect it to be 0.
            m_received.push_back({code, sender, payload, m_endpoint.DeliveringPeerPid()});
        }};
    std::vector<Received> m_received;
    int m_opened = 0;
    int m_closed = 0;

    // Runs the endpoint as its owner's event loop would until done() or about two seconds.
    static bool Pump(WindowMessageEndpoint& endpoint, const std::function<bool()>& done)
    {
        for (int step = 0; step < kMaxPollSteps && !done(); ++step) {
            // The poll set is rebuilt each step, because accepting and closing connections change
            // ConnectionFds between steps.
            std::vector<pollfd> fds{{endpoint.ListenFd(), POLLIN, 0}};
            for (const int fd : endpoint.ConnectionFds()) {
                fds.push_back({fd, POLLIN, 0});
            }
            // On a timeout or a poll error the step simply passes, and done() is checked again at
            // the top.
            if (poll(fds.data(), fds.size(), kPollStepMs) <= 0) {
                continue;
            }
            for (const pollfd& entry : fds) {
                if (entry.revents == 0) {
                    continue;
                }
                // A ready listening socket means a pending connection. Any other ready descriptor,
                // including one that only reports a hang-up, goes to OnConnectionReadable.
                if (entry.fd == endpoint.ListenFd()) {
                    endpoint.OnListenReadable();
                } else {
                    endpoint.OnConnectionReadable(entry.fd);
                }
            }
        }
        return done();
    }

    bool PumpUntilReceived(size_t count)
    {
        return Pump(m_endpoint, [&] { return m_received.size() >= count; });
    }

    static std::vector<uint8_t> Frame(uint32_t code, std::u16string_view title, const std::vector<uint8_t>& payload)
    {
        // An encoding the encoder refuses becomes an empty vector instead of an exception.
        return EncodeWindowMessageFrame(code, title, payload).value_or(std::vector<uint8_t>{});
    }
};

// The title a sender writes is its own say; the process behind it is the kernel's, on both ends.
TEST_F(WindowMessageEndpointTest, TheSendingAndTheListeningProcessAreKnown)
{
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    EXPECT_EQ(WindowOwnerPid(u"Tavrin"), std::optional<int32_t>(getpid()));
    EXPECT_FALSE(WindowOwnerPid(u"Nobody Listens"));
    // The child connects, sends and exits before the parent pumps. Its connection and frame wait
    // in the kernel until the endpoint accepts and reads them.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(SendWindowMessage(u"Tavrin", 0x8002, {}, u"Morvel") ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(PumpUntilReceived(1));
    EXPECT_EQ(m_received[0].sender, u"Morvel");
    // The sender title is only what the child wrote, but the pid is the child's own, as the kernel
    // reports it.
    EXPECT_EQ(m_received[0].senderPid, child);
    EXPECT_EQ(m_endpoint.DeliveringPeerPid(), 0);
}

// A burst far beyond the connection limit arrives whole, in order, over one connection.
TEST_F(WindowMessageEndpointTest, ManyMessagesAtOnceAllArriveInOrder)
{
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    // Twenty times the connection limit, so a connection per message would run into the limit. At
    // most one opened connection shows that the whole burst went over one.
    constexpr size_t kMessages = 20 * kMaxWindowMessageConnections;
    std::vector<WindowMessage> messages;
    // Each payload is filled with its own index byte, so a swap of neighbouring messages shows up
    // in the comparison below.
    for (size_t i = 0; i < kMessages; ++i)
        messages.push_back({0x8001, std::vector<uint8_t>(96, static_cast<uint8_t>(i))});
    ASSERT_TRUE(SendWindowMessages(u"Tavrin", messages, u"Morvel"));
    ASSERT_TRUE(PumpUntilReceived(kMessages));
    ASSERT_EQ(m_received.size(), kMessages);
    for (size_t i = 0; i < kMessages; ++i)
        EXPECT_EQ(m_received[i].payload, messages[i].payload) << i;
    EXPECT_LE(m_opened, 1);
}

TEST_F(WindowMessageEndpointTest, MessagesArriveWithCodeSenderAndPayload)
{
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    EXPECT_TRUE(SendWindowMessage(u"Tavrin", kCloseRequestMessage, CloseRequestPayload(7), u"Caller"));
    EXPECT_TRUE(SendWindowMessage(u"Tavrin", kRaiseWindowMessage, {}, u"Tavrin"));
    ASSERT_TRUE(PumpUntilReceived(2));
    EXPECT_EQ(m_received[0].code, kCloseRequestMessage);
    EXPECT_EQ(m_received[0].sender, u"Caller");
    EXPECT_EQ(CloseRequestParam(m_received[0].payload), 7);
    EXPECT_EQ(m_received[1].code, kRaiseWindowMessage);
    EXPECT_TRUE(m_received[1].payload.empty());

    // Several frames on one connection, the last one split across writes.
    RawClient client(WindowSocketPath(u"Tavrin"));
    ASSERT_TRUE(client.connected());
    std::vector<uint8_t> stream = Frame(0x8001, u"Morvel", {1, 2, 3});
    const std::vector<uint8_t> second = Frame(kCloseWindowMessage, u"Morvel", {});
    // The second frame's first ten bytes ride along with the first frame, which leaves the second
    // frame cut inside its header.
    stream.insert(stream.end(), second.begin(), second.begin() + 10);
    ASSERT_TRUE(client.Write(stream));
    // The third delivery is the first raw frame. The cut frame can only complete once its
    // remaining bytes are written.
    ASSERT_TRUE(PumpUntilReceived(3));
    ASSERT_TRUE(client.Write(std::vector<uint8_t>(second.begin() + 10, second.end())));
    ASSERT_TRUE(PumpUntilReceived(4));
    EXPECT_EQ(m_received[2].payload, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(m_received[3].code, kCloseWindowMessage);
}

TEST_F(WindowMessageEndpointTest, NobodyListeningMeansNotDelivered)
{
    EXPECT_FALSE(SendWindowMessage(u"Tavrin", kRaiseWindowMessage, {}, u"Tavrin"));
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    EXPECT_FALSE(SendWindowMessage(u"Tavrin 2", kRaiseWindowMessage, {}, u"Tavrin"));
    // Stop removes the socket file, as the access check below confirms, so a later sender finds
    // nobody.
    m_endpoint.Stop();
    EXPECT_FALSE(SendWindowMessage(u"Tavrin", kRaiseWindowMessage, {}, u"Tavrin"));
    EXPECT_NE(access(WindowSocketPath(u"Tavrin").c_str(), F_OK), 0);
}

TEST_F(WindowMessageEndpointTest, OversizedFrameDropsItsConnectionOnly)
{
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    RawClient client(WindowSocketPath(u"Tavrin"));
    ASSERT_TRUE(client.connected());
    std::vector<uint8_t> header = Frame(kCloseRequestMessage, u"Big", {});
    header[4] = 0x01;
    header[6] = 0x01;  // 65537 bytes announced
    ASSERT_TRUE(client.Write(header));
    // The watcher's close is the signal that the endpoint dropped the connection after reading
    // only the header.
    ASSERT_TRUE(Pump(m_endpoint, [&] { return m_closed == 1; }));
    EXPECT_TRUE(m_endpoint.ConnectionFds().empty());
    EXPECT_TRUE(client.ClosedByEndpoint());
    EXPECT_TRUE(m_received.empty());

    // Only that connection was dropped: a new sender is still delivered.
    EXPECT_TRUE(SendWindowMessage(u"Tavrin", kRaiseWindowMessage, {}, u"Tavrin"));
    EXPECT_TRUE(PumpUntilReceived(1));
}

TEST_F(WindowMessageEndpointTest, SecondListenerOfATitleIsRefusedAndCannotTakeTheSocketAway)
{
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    WindowMessageEndpoint second([](uint32_t, const std::u16string&, const std::vector<uint8_t>&) {});
    // The second endpoint cannot listen while the first is live, and its Stop must leave the first
    // one's socket file in place.
    EXPECT_FALSE(second.Listen(u"Tavrin"));
    second.Stop();
    EXPECT_TRUE(SendWindowMessage(u"Tavrin", kRaiseWindowMessage, {}, u"Tavrin"));
    EXPECT_TRUE(PumpUntilReceived(1));

    m_endpoint.Stop();
    // Once the first endpoint has stopped and removed its file, the title is free again.
    EXPECT_TRUE(second.Listen(u"Tavrin"));
}

TEST_F(WindowMessageEndpointTest, LeftOverSocketFileIsTakenOverButNoOtherFile)
{
    const std::string path = WindowSocketPath(u"Tavrin");
    {
        // A program that ended without removing its socket file.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        // Binding creates the socket file, and closing without an unlink leaves a file that no
        // process listens on.
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
    }
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    EXPECT_TRUE(SendWindowMessage(u"Tavrin", kRaiseWindowMessage, {}, u"Tavrin"));
    EXPECT_TRUE(PumpUntilReceived(1));

    const std::string other = WindowSocketPath(u"Notes");
    std::ofstream(other) << "keep";
    // A regular file at the socket path is not a leftover socket: Listen fails and the file stays.
    EXPECT_FALSE(m_endpoint.Listen(u"Notes"));
    EXPECT_EQ(access(other.c_str(), F_OK), 0);
}

TEST_F(WindowMessageEndpointTest, StoppingLeavesANewerEndpointsSocketAlone)
{
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    // Removing the file lets newer bind the same path while m_endpoint still listens on its old,
    // unlinked socket.
    ASSERT_EQ(unlink(WindowSocketPath(u"Tavrin").c_str()), 0);
    std::vector<uint32_t> codes;
    WindowMessageEndpoint newer(
        [&](uint32_t code, const std::u16string&, const std::vector<uint8_t>&) { codes.push_back(code); });
    ASSERT_TRUE(newer.Listen(u"Tavrin"));
    // Stopping the old endpoint must not unlink the path, which now belongs to newer.
    m_endpoint.Stop();
    EXPECT_TRUE(SendWindowMessage(u"Tavrin", kRaiseWindowMessage, {}, u"Tavrin"));
    EXPECT_TRUE(Pump(newer, [&] { return !codes.empty(); }));
}

TEST_F(WindowMessageEndpointTest, ConnectionsBeyondTheLimitAreClosedAndWatchersSeeEachOne)
{
    std::vector<int> open;
    int closed = 0;
    m_endpoint.SetConnectionWatcher([&](int fd, bool opened) {
        if (opened) {
            open.push_back(fd);
        } else {
            std::erase(open, fd);
            ++closed;
        }
    });
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    std::vector<std::unique_ptr<RawClient>> clients;
    // Connects one client more than kMaxWindowMessageConnections; every connect succeeds through
    // the kernel's queue before the endpoint accepts.
    for (size_t i = 0; i <= kMaxWindowMessageConnections; ++i) {
        clients.push_back(std::make_unique<RawClient>(WindowSocketPath(u"Tavrin")));
        ASSERT_TRUE(clients.back()->connected());
    }
    ASSERT_TRUE(Pump(m_endpoint, [&] { return open.size() == kMaxWindowMessageConnections; }));
    // The client past the limit is the one closed. The watcher's list matches the endpoint's
    // descriptors in the same order.
    EXPECT_TRUE(clients.back()->ClosedByEndpoint());
    EXPECT_EQ(m_endpoint.ConnectionFds(), open);

    // Closing the first client frees a place once the endpoint reads its end, and only then is a
    // new sender expected to get through.
    clients.front().reset();
    ASSERT_TRUE(Pump(m_endpoint, [&] { return closed == 1; }));
    EXPECT_TRUE(SendWindowMessage(u"Tavrin", kRaiseWindowMessage, {}, u"Tavrin"));
    EXPECT_TRUE(PumpUntilReceived(1));
    m_endpoint.Stop();
    // Stop reports a close for every remaining connection, so the watcher's list ends empty.
    EXPECT_TRUE(open.empty());
}

// Connections that never bring a frame (a stuck or hostile program of the same user) must not
// fill the table for good: once their deadline has passed, the next connection takes a place.
TEST_F(WindowMessageEndpointTest, IdleConnectionsGiveWayToACloseRequestAfterTheirDeadline)
{
    FakeClock clock;
    std::vector<uint32_t> codes;
    // This endpoint measures its frame deadline on clock, which the test moves forward itself.
    WindowMessageEndpoint endpoint(
        [&](uint32_t code, const std::u16string&, const std::vector<uint8_t>&) { codes.push_back(code); }, clock);
    ASSERT_TRUE(endpoint.Listen(u"Tavrin"));
    std::vector<std::unique_ptr<RawClient>> idle;
    for (size_t i = 0; i < kMaxWindowMessageConnections; ++i) {
        idle.push_back(std::make_unique<RawClient>(WindowSocketPath(u"Tavrin")));
        ASSERT_TRUE(idle.back()->connected());
    }
    ASSERT_TRUE(Pump(endpoint, [&] { return endpoint.ConnectionFds().size() == kMaxWindowMessageConnections; }));

    // The clock is moved one millisecond past the deadline, so every idle connection is overdue.
    clock.SleepMs(kWindowMessageFrameDeadlineMs + 1);
    // The table is full of idle connections, so this sender only gets a place if overdue ones are
    // closed to make room.
    EXPECT_TRUE(SendWindowMessage(u"Tavrin", kCloseRequestMessage, CloseRequestPayload(0), u"Caller"));
    ASSERT_TRUE(Pump(endpoint, [&] { return !codes.empty(); }));
    EXPECT_EQ(codes[0], kCloseRequestMessage);
    for (const auto& client : idle)
        EXPECT_TRUE(client->ClosedByEndpoint());
}

TEST_F(WindowMessageEndpointTest, PeerOfAnotherUserIsNotHeard)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a peer under another user id";
    }
    ASSERT_TRUE(m_endpoint.Listen(u"Tavrin"));
    // Opened up for this test only, so that the other user can reach the socket at all.
    const std::string path = WindowSocketPath(u"Tavrin");
    // The folder gets search permission for others and the socket write permission, which a Unix
    // socket connect needs. Without these, the child could not connect and the test would prove
    // nothing.
    ASSERT_EQ(chmod(m_root.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group must change first, because once the user id is no longer root, setgid is no
        // longer permitted.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(2);
        }
        RawClient client(path);
        const bool sent =
            client.connected() && client.Write(Frame(kCloseRequestMessage, u"Other", CloseRequestPayload(0)));
        _exit(sent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child's connect and write both succeeded, so whatever is refused below is refused by the
    // endpoint, not by the file system.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int rounds = 0;
    // Pumps exactly five rounds, since no expected message could end the wait early.
    Pump(m_endpoint, [&] { return ++rounds > 5; });
    EXPECT_TRUE(m_received.empty());
    // The watcher never saw an open, so the connection was refused without ever being reported as
    // opened.
    EXPECT_EQ(m_opened, 0);
}

}  // namespace
