#include "support/local_http_server.h"

#include <httplib.h>

#include <chrono>
#include <thread>

struct LocalHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
};

LocalHttpServer::LocalHttpServer(const Setup& setup) : m_impl(std::make_unique<Impl>())
{
    setup(m_impl->server);
    m_port = m_impl->server.bind_to_any_port("127.0.0.1");
    m_impl->thread = std::thread([this] { m_impl->server.listen_after_bind(); });
    // Waits at most 200 polls of 5 ms.
    for (int i = 0; i < 200 && !m_impl->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

LocalHttpServer::~LocalHttpServer()
{
    m_impl->server.stop();
    m_impl->thread.join();
}
