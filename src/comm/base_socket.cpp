/*
 * Runs one TCP connection per CBaseSocket on a jthread. Open resolves the host, opens the socket
 * and starts RunWorker, which connects, calls OnConnected and then ReadLoop; ReadLoop passes
 * received text to OnReceive and gives OnIdle a turn each wait slice. The thread and the object
 * share a Worker held by shared_ptr, and every call into the object goes through WithOwner under
 * the Worker's mutex. StopWorker clears the owner pointer, so a thread left running never reaches
 * the object again. Open always stops the previous worker first.
 */
#include "comm/base_socket.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

#include "comm/message_pump.h"
#include "comm/resolve_host.h"
#include "comm/socket_io.h"
#include "comm/text_copy.h"
#include "comm/url_parts.h"

namespace {

constexpr int64_t kAfterConnectPauseMs = 10;
constexpr int64_t kReadFailurePauseMs = 10;

}  // namespace

struct CBaseSocket::Worker {
    Worker(Clock& clockIn, std::shared_ptr<TcpSocket> socketIn) : clock(clockIn), socket(std::move(socketIn)) {}

    Clock& clock;
    const std::shared_ptr<TcpSocket> socket;
    ResolvedAddress address;
    bool privateAddress = false;
    int receiveChunk = kBaseReceiveChunk;
    int waitSliceMs = 100;
    std::atomic<int> running{0};
    std::atomic<int> finished{0};

    std::mutex lock;
    CBaseSocket* owner = nullptr;  // null once the worker has been left behind

    // The object's callbacks, made only while it still listens.
    template <typename Call> bool WithOwner(Call call)
    {
        std::lock_guard<std::mutex> guard(lock);
        // The lock is held during the call, so StopWorker's clearing of owner waits for a callback
        // in progress. m_magic, zeroed first in the destructor, refuses calls once destruction has
        // begun.
        if (owner == nullptr || owner->m_magic != kLiveMarker)
            return false;
        call(*owner);
        return true;
    }
};

CBaseSocket::CBaseSocket(Clock& clock) : m_clock(clock)
{
}

CBaseSocket::~CBaseSocket()
{
    m_magic = 0;
    StopWorker();
}

void CBaseSocket::OnReceive(const char*, int32_t)
{
}

bool CBaseSocket::WorkerFinished() const
{
    // While a worker exists, its own flag counts; otherwise the object's flag does, which
    // StopWorker or a failed thread start sets.
    return m_worker ? m_worker->finished.load() != 0 : m_finished.load() != 0;
}

const char* CBaseSocket::HostAddressText()
{
    // Resolution is tried once per Open. On failure the host text is copied into m_hostAddress,
    // and because that is now non-empty, later calls do not retry.
    if (m_resolved == 0 && m_hostAddress[0] == '\0') {
        if (ResolveHost(m_host, static_cast<uint16_t>(m_port), m_hostAddress, &m_address))
            m_resolved = 1;
        else
            std::snprintf(m_hostAddress, sizeof m_hostAddress, "%s", m_host);
    }
    return m_hostAddress[0] != '\0' ? m_hostAddress : m_host;
}

void CBaseSocket::SetRequestText(const std::string& text)
{
    m_requestText = text;
    m_requestPending = text.empty() ? 0 : 1;
}

void CBaseSocket::OnConnected(TcpSocket& socket)
{
    // The request goes out only when sending on connect is enabled, and at most once, because the
    // text is cleared after the send. This runs on the worker thread under the Worker's lock.
    if (m_sendOnConnect == 0 || m_requestText.empty())
        return;
    socket.Send(reinterpret_cast<const uint8_t*>(m_requestText.data()), m_requestText.size());
    m_requestText.clear();
    m_requestPending = 0;
}

void CBaseSocket::Open(const char* host, int port)
{
    StopWorker();
    CopyTextCut(m_host, host);
    m_port = port;
    m_hostAddress[0] = '\0';
    m_address = ResolvedAddress{};
    m_resolved = 0;
    const char* addressText = HostAddressText();
    // An unresolved host opens with no address, and a null socket leaves no worker at all.
    auto socket = OpenTcpSocket(m_resolved != 0 ? &m_address : nullptr);
    if (!socket)
        return;
    auto worker = std::make_shared<Worker>(m_clock, socket);
    worker->address = m_address;
    worker->privateAddress = IsPrivateAddress(addressText);
    worker->receiveChunk = m_receiveChunk;
    worker->waitSliceMs = m_waitSliceMs;
    worker->owner = this;
    m_finished = 0;
    try {
        // A failed thread start marks the object finished and leaves m_worker empty.
        m_thread = std::jthread(RunWorker, worker);
    } catch (const std::system_error&) {
        m_finished = 1;
        return;
    }
    m_worker = worker;
    // Waits, pumping messages, until the thread reports running or finished, for at most
    // kWorkerStartSteps steps; a thread that has not started by then is stopped.
    for (int step = 0; step < kWorkerStartSteps && worker->running == 0 && worker->finished == 0; ++step)
        WaitPumping(m_clock, kWorkerStepMs);
    if (worker->running == 0 && worker->finished == 0)
        StopWorker();
}

void CBaseSocket::StopWorker()
{
    if (!m_worker) {
        m_finished = 1;
        return;
    }
    // Requesting stop and shutting the socket down make a blocking wait return; the thread then
    // gets up to kWorkerStopSteps steps to finish.
    m_thread.request_stop();
    m_worker->socket->Shutdown();
    for (int step = 0; step < kWorkerStopSteps && m_worker->finished == 0; ++step)
        WaitPumping(m_clock, kWorkerStepMs);
    {
        std::lock_guard<std::mutex> guard(m_worker->lock);
        m_worker->owner = nullptr;
    }
    // A thread that is still running is detached instead of joined. It keeps its own shared_ptr to
    // the Worker, and with owner cleared it cannot call back.
    if (m_thread.joinable()) {
        if (m_worker->finished != 0)
            m_thread.join();
        else
            m_thread.detach();
    }
    m_worker.reset();
    m_finished = 1;
}

void CBaseSocket::RunWorker(std::stop_token stop, std::shared_ptr<Worker> worker)
{
    worker->running = 1;
    auto buffer = std::make_unique<char[]>(static_cast<size_t>(worker->receiveChunk));
    bool pending = false;
    bool connected = false;
    // A connect that returns 1 counts as connected after a short pause. One still pending is also
    // treated as connected, after a pause whose length depends on whether the address is private.
    if (ConnectWithTimeout(*worker->socket, stop, worker->address, kWorkerConnectTimeoutMs, worker->clock, false,
                           &pending) == 1) {
        worker->clock.SleepMs(kAfterConnectPauseMs);
        connected = true;
    } else if (pending) {
        worker->clock.SleepMs(worker->privateAddress ? kPendingPrivateConnectMs : kPendingOtherConnectMs);
        connected = true;
    }
    if (connected && !stop.stop_requested()) {
        TcpSocket& socket = *worker->socket;
        worker->WithOwner([&socket](CBaseSocket& owner) { owner.OnConnected(socket); });
        ReadLoop(*worker, buffer.get(), stop);
    }
    worker->socket->Shutdown();
    worker->running = 0;
    // finished is set last, so a join in StopWorker comes after all of the thread's socket use.
    worker->finished = 1;
}

void CBaseSocket::ReadLoop(Worker& worker, char* buffer, const std::stop_token& stop)
{
    // One byte of the chunk is kept for the terminator written after each read.
    const auto readSize = static_cast<size_t>(worker.receiveChunk - 1);
    int failures = 0;
    while (!stop.stop_requested()) {
        const SocketEvents events = worker.socket->Wait(worker.waitSliceMs, true, false);
        if (events.waitFailed)
            return;
        if (events.readable && !events.error) {
            for (;;) {
                const IoResult got = worker.socket->Receive(reinterpret_cast<uint8_t*>(buffer), readSize);
                if (got.status == IoStatus::Closed)
                    return;
                if (got.status != IoStatus::Done) {
                    worker.clock.SleepMs(kReadFailurePauseMs);
                    // WouldBlock is not counted. Other failures end the loop after more than
                    // kMaxReadFailures in a row, since any successful read resets the count.
                    if (got.status != IoStatus::WouldBlock && ++failures > kMaxReadFailures)
                        return;
                    break;
                }
                failures = 0;
                buffer[got.bytes] = '\0';
                bool complete = false;
                const bool listening = worker.WithOwner([&](CBaseSocket& owner) {
                    owner.OnReceive(buffer, static_cast<int32_t>(got.bytes));
                    complete = owner.m_replyComplete != 0;
                });
                // The loop ends once the object no longer listens or marks the reply complete
                // during OnReceive.
                if (!listening || complete)
                    return;
                // A full chunk may mean more is waiting, so reading repeats; a short read ends the
                // burst.
                if (got.bytes < readSize)
                    break;
            }
        } else if (events.error) {
            return;
        }
        // A closed connection with nothing left to read ends the loop; otherwise OnIdle runs once
        // per wait slice, and the loop stops if the object no longer listens.
        if (events.closed && !events.readable)
            return;
        if (!worker.WithOwner([](CBaseSocket& owner) { owner.OnIdle(); }))
            return;
    }
}
