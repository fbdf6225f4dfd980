#pragma once
// One accepted TCP connection of a simulated device, plain or TLS, read and written in
// short poll steps so that stopping the simulator ends every wait within a step. The
// socket is non-blocking; TLS runs on OpenSSL over it.

#include <openssl/ssl.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TlsContext;

class DeviceConnection {
public:
    DeviceConnection(int fd, const std::atomic<bool>& stop);
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;

    // The TLS handshake, within timeoutMs; false when it fails.
    bool StartTls(TlsContext& context, int timeoutMs);
    bool IsTls() const { return m_ssl != nullptr; }

    static constexpr ssize_t kFailed = -1;
    static constexpr ssize_t kTimedOut = -2;
    // Bytes read (> 0); 0 when the peer closed; kTimedOut; kFailed on an error or a stop.
    ssize_t Read(char* buffer, size_t size, int timeoutMs);
    // Everything, or false (peer gone, simulator stopping).
    bool Write(std::string_view bytes);
    // Until the peer closes (what it sends is dropped), the simulator stops, or maxMs pass.
    void HoldUntilPeerLeaves(int maxMs);
    // Closes with RST instead of FIN, as a port with nothing behind it answers.
    void Reset();

private:
    enum class Wait { Ready, TimedOut, Failed };
    Wait WaitFor(short events, int timeoutMs);

    int m_fd;
    const std::atomic<bool>& m_stop;
    SSL* m_ssl = nullptr;
};

// The certificate and key of a device's TLS ports, read again when either file changes, so
// that a test can give the device a new certificate between two client runs.
class TlsContext {
public:
    TlsContext(std::string certFile, std::string keyFile);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // Reads the files; false (with error) when they do not make a usable context.
    bool Load(std::string& error);
    // A session on the current context, reloaded first when a file changed (sessions of
    // the old one keep it alive); null when nothing usable was ever loaded.
    SSL* NewSession();

private:
    std::string m_certFile;
    std::string m_keyFile;
    std::mutex m_lock;
    SSL_CTX* m_context = nullptr;
    long long m_stamp = 0;
};
