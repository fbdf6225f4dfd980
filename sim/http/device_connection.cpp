/*
 * Implements reads and writes on a device connection's non-blocking socket, plain or wrapped in an
 * OpenSSL session, and the loading of the TLS certificate and key. Every wait goes through
 * WaitFor, which polls in steps of at most kPollStepMs and checks the shared stop flag between
 * steps, so a stop ends a Read, Write, handshake or hold within about one step. TlsContext
 * computes a stamp of both files on each NewSession and rebuilds its SSL_CTX when the stamp
 * changes, swapping the pointer under a mutex so that sessions can be created while a reload
 * happens.
 */
#include "sim/http/device_connection.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

// The longest a single poll blocks, and so about how late a stop is noticed.
constexpr int kPollStepMs = 100;

using Steady = std::chrono::steady_clock;

int MillisLeft(Steady::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
    // Clamped at zero, so an expired deadline polls without blocking; a negative timeout would
    // make poll wait forever.
    return static_cast<int>(std::max<long long>(0, left));
}

long long FileStamp(const std::string& path)
{
    struct stat s {};
    if (stat(path.c_str(), &s) != 0)
        return 0;
    // The modification time in nanoseconds plus the size, so an edit that changes either moves the
    // stamp; a missing file counts as 0.
    return static_cast<long long>(s.st_mtim.tv_sec) * 1000000000LL + s.st_mtim.tv_nsec + s.st_size;
}

std::string OpenSslError()
{
    char text[256] = "unknown error";
    // ERR_get_error returns the oldest queued error; the rest are cleared so that they do not show
    // up in a later message.
    if (const unsigned long code = ERR_get_error(); code != 0)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

}  // namespace

DeviceConnection::DeviceConnection(int fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop)
{
}

DeviceConnection::~DeviceConnection()
{
    if (m_ssl != nullptr) {
        // A single call sends close_notify without waiting for the peer's reply.
        SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
    if (m_fd >= 0) {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
    }
}

DeviceConnection::Wait DeviceConnection::WaitFor(short events, int timeoutMs)
{
    const auto until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_stop) {
        pollfd p{m_fd, events, 0};
        const int ready = poll(&p, 1, std::min(kPollStepMs, MillisLeft(until)));
        if (ready > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0 ? Wait::Ready : Wait::Failed;
        // EINTR just starts the next step.
        if (ready < 0 && errno != EINTR)
            return Wait::Failed;
        // The deadline is checked after each step, so a timeout of 0 still polls once.
        if (Steady::now() >= until)
            return Wait::TimedOut;
    }
    // A stop, even one set before the first step, counts as Failed.
    return Wait::Failed;
}

bool DeviceConnection::StartTls(TlsContext& context, int timeoutMs)
{
    // The session stays in m_ssl even when SSL_set_fd fails, so the destructor still frees it.
    m_ssl = context.NewSession();
    if (m_ssl == nullptr || SSL_set_fd(m_ssl, m_fd) != 1)
        return false;
    // One deadline covers the whole handshake, however many round trips it takes.
    const auto until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int done = SSL_accept(m_ssl);
        if (done == 1)
            return true;
        const int error = SSL_get_error(m_ssl, done);
        // A non-blocking SSL_accept asks either for more input or for room to write; any other
        // error ends the handshake.
        const short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (events == 0 || WaitFor(events, MillisLeft(until)) != Wait::Ready) {
            ERR_clear_error();
            return false;
        }
    }
}

ssize_t DeviceConnection::Read(char* buffer, size_t size, int timeoutMs)
{
    const auto until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_ssl != nullptr) {
            // SSL_read takes an int length, so larger requests are capped at 2^30 bytes.
            const int n = SSL_read(m_ssl, buffer, static_cast<int>(std::min<size_t>(size, 1 << 30)));
            if (n > 0)
                return n;
            const int error = SSL_get_error(m_ssl, n);
            // A close_notify from the peer reports as an orderly close.
            if (error == SSL_ERROR_ZERO_RETURN)
                return 0;
            const short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
            if (events == 0) {
                ERR_clear_error();
                // A peer that leaves without close_notify, as libcurl often does.
                return error == SSL_ERROR_SYSCALL && errno == 0 ? 0 : kFailed;
            }
            if (const Wait w = WaitFor(events, MillisLeft(until)); w != Wait::Ready)
                return w == Wait::TimedOut ? kTimedOut : kFailed;
            continue;
        }
        // Without TLS, recv returns 0 on an orderly close, which passes through as peer closed.
        const ssize_t n = recv(m_fd, buffer, size, 0);
        if (n >= 0)
            return n;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return kFailed;
        if (const Wait w = WaitFor(POLLIN, MillisLeft(until)); w != Wait::Ready)
            return w == Wait::TimedOut ? kTimedOut : kFailed;
    }
}

bool DeviceConnection::Write(std::string_view bytes)
{
    while (!bytes.empty() && !m_stop) {
        ssize_t n = 0;
        short events = POLLOUT;
        if (m_ssl != nullptr) {
            const int written =
                SSL_write(m_ssl, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
            n = written;
            if (written <= 0) {
                const int error = SSL_get_error(m_ssl, written);
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                    ERR_clear_error();
                    return false;
                }
                events = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
                n = 0;
            }
        } else {
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the call fails with EPIPE
            // instead and Write returns false.
            n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return false;
                n = 0;
            }
        }
        // A partial write leaves the rest for the next turn of the loop.
        bytes.remove_prefix(static_cast<size_t>(n));
        // A peer that reads nothing for a minute is gone as far as a device can tell.
        if (n == 0 && WaitFor(events, 60000) != Wait::Ready)
            return false;
    }
    return bytes.empty();
}

void DeviceConnection::HoldUntilPeerLeaves(int maxMs)
{
    const auto until = Steady::now() + std::chrono::milliseconds(maxMs);
    char buffer[4096];
    while (!m_stop && Steady::now() < until) {
        // Each read waits at most 1000 ms (ten poll steps) and never past the deadline.
        const ssize_t n = Read(buffer, sizeof buffer, std::min(kPollStepMs * 10, MillisLeft(until)));
        // Timeouts keep the hold going, and any bytes read are dropped.
        if (n == 0 || n == kFailed)
            return;
    }
}

void DeviceConnection::Reset()
{
    // Linger on with a zero time makes close send RST and discard queued data.
    const linger abort{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    if (m_ssl != nullptr) {
        // No SSL_shutdown here, so no close_notify goes out before the reset.
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    close(m_fd);
    // Setting -1 keeps the destructor from closing the descriptor a second time.
    m_fd = -1;
}

TlsContext::TlsContext(std::string certFile, std::string keyFile)
    : m_certFile(std::move(certFile)), m_keyFile(std::move(keyFile))
{
}

TlsContext::~TlsContext()
{
    // SSL_CTX_free does nothing for null, so a context that never loaded is fine here.
    SSL_CTX_free(m_context);
}

bool TlsContext::Load(std::string& error)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // The stamp is taken before the files are read, so an edit made during the read leaves a stale
    // stamp and the next NewSession loads again.
    const long long stamp = FileStamp(m_certFile) + FileStamp(m_keyFile);
    if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, m_certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, m_keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        error = "cannot use certificate " + m_certFile + " with key " + m_keyFile + ": " + OpenSslError();
        SSL_CTX_free(context);
        return false;
    }
    // Lets an SSL_write retry pass the same bytes from a different address.
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Only the swap is locked; the files are read and checked outside the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    SSL_CTX_free(m_context);
    m_context = context;
    m_stamp = stamp;
    return true;
}

SSL* TlsContext::NewSession()
{
    const long long stamp = FileStamp(m_certFile) + FileStamp(m_keyFile);
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only the comparison runs under the lock, so the reload itself does not block other
        // callers.
        changed = stamp != m_stamp;
    }
    // A file half written by a test is not usable yet: the old context serves meanwhile.
    std::string ignored;
    // A failed load leaves m_context and m_stamp unchanged, so each later session tries again
    // until the files are usable.
    if (changed)
        Load(ignored);
    std::lock_guard<std::mutex> guard(m_lock);
    // SSL_new takes its own reference to the context, which is how old sessions outlive a swap.
    return m_context != nullptr ? SSL_new(m_context) : nullptr;
}
