#pragma once
// A cpp-httplib HTTPS server on 127.0.0.1 with a key and self-signed certificate made for it
// alone, so two servers never show the same key: a device, and one standing in for it.

#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

class LocalTlsServer {
public:
    using Setup = std::function<void(httplib::Server&)>;
    explicit LocalTlsServer(const Setup& setup);
    ~LocalTlsServer();
    LocalTlsServer(const LocalTlsServer&) = delete;
    LocalTlsServer& operator=(const LocalTlsServer&) = delete;

    int Port() const { return m_port; }
    const std::string& CertificatePem() const { return m_certificatePem; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    std::string m_certificatePem;
};
