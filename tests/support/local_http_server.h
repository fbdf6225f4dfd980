#pragma once
// A cpp-httplib server on 127.0.0.1 for the libcurl and ONVIF tests, stopped when destroyed.

#include <functional>
#include <memory>

namespace httplib {
class Server;
}

class LocalHttpServer {
public:
    using Setup = std::function<void(httplib::Server&)>;
    explicit LocalHttpServer(const Setup& setup);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return m_port; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
};
