// The deep scan's WS-Discovery 1.1 client against a device on loopback: it reads the device's
// ProbeMatches and sends nothing back, whatever headers the device marks as must-understand.
#include "discovery/onvif/wsdd_gsoap_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <string>
#include <thread>

namespace {

// kStepMs is both the device's poll timeout and the client's wait step. The device polls 2 x
// kListenSteps times, about 1 s, outlasting the client's ten steps, so anything the client sends
// late is still caught.
constexpr int kStepMs = 50;
constexpr int kListenSteps = 10;

// Takes the first MessageID element, which in a probe is its own id. The 10 skips "MessageID>",
// and the value runs to the next '<'. The result is echoed as the reply's RelatesTo.
std::string MessageIdOf(const std::string& probe)
{
    const size_t tag = probe.find("MessageID>");
    if (tag == std::string::npos)
        return {};
    const size_t start = tag + 10;
    return probe.substr(start, probe.find('<', start) - start);
}

// A pair of namespace URIs, one for addressing and one for discovery, under a label used only in
// traces.
struct Dialect {
    const char* name;
    const char* addressing;
    const char* discovery;
};

// Devices answer a 1.1 probe in either dialect.
constexpr Dialect kDialects[] = {
    {"2009/01", "http://www.w3.org/2005/08/addressing", "http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01"},
    {"2005/04", "http://schemas.xmlsoap.org/ws/2004/08/addressing", "http://schemas.xmlsoap.org/ws/2005/04/discovery"},
};

// The reply marks To, Action and AppSequence as mustUnderstand. Under SOAP 1.2 a receiver that did
// not process such headers would send a fault back, which the device would count.
std::string ProbeMatches(const std::string& relatesTo, const Dialect& dialect)
{
    const std::string wsa = dialect.addressing;
    const std::string d = dialect.discovery;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:a=\"" +
           wsa + "\" xmlns:d=\"" + d + "\"><s:Header><a:MessageID>urn:uuid:5a17-reply</a:MessageID><a:RelatesTo>" +
           relatesTo +
           "</a:RelatesTo><a:To s:mustUnderstand=\"true\">http://www.w3.org/2005/08/addressing/anonymous</a:To>"
           "<a:Action s:mustUnderstand=\"true\">" +
           d +
           "/ProbeMatches</a:Action><d:AppSequence s:mustUnderstand=\"true\" InstanceId=\"7\" MessageNumber=\"1\"/>"
           "</s:Header><s:Body><d:ProbeMatches><d:ProbeMatch><a:EndpointReference><a:Address>urn:uuid:cam</a:Address>"
           "</a:EndpointReference><d:Types>dn:NetworkVideoTransmitter</d:Types><d:Scopes>onvif://www.onvif.org/name/Cam"
           "</d:Scopes><d:XAddrs>http://10.77.0.9/onvif/device_service</d:XAddrs><d:MetadataVersion>1"
           "</d:MetadataVersion></d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>";
}

// The match callback writes matches and xaddrs, and the keep-going hook counts steps.
struct Heard {
    std::atomic<int> matches{0};
    std::string xaddrs;
    int steps = 0;
};

// Answers the first datagram (the probe) once, then counts what else arrives.
class LoopbackDevice {
public:
    // The socket binds loopback port 0 so the system picks a free port, which getsockname reads
    // back. port is set before the thread starts, so the test can read it right after
    // construction.
    explicit LoopbackDevice(const Dialect& dialect) : m_dialect(dialect)
    {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The join comes first, so the thread is done with the socket before it is closed. Serve ends
    // after its 20 polls, about 1 s at most.
    ~LoopbackDevice()
    {
        m_thread.join();
        close(m_socket);
    }

    int port = 0;
    // Atomic, because the serving thread writes it while the test thread reads it.
    std::atomic<int> afterProbe{0};
    std::string lastReceived;

private:
    // The first datagram received is taken as the probe and answered once, to its sender's
    // address. Every later datagram is counted and kept as evidence of a reply.
    void Serve()
    {
        char buffer[8192];
        for (int waits = 0; waits < 2 * kListenSteps; ++waits) {
            // A timeout or poll error still uses up one of the 20 waits, so the loop always ends.
            pollfd ready{m_socket, POLLIN, 0};
            if (poll(&ready, 1, kStepMs) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t length =
                recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (length <= 0)
                continue;
            const std::string text(buffer, static_cast<size_t>(length));
            if (!m_answered) {
                m_answered = true;
                const std::string reply = ProbeMatches(MessageIdOf(text), m_dialect);
                sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
            } else {
                ++afterProbe;
                lastReceived = text;
            }
        }
    }

    const Dialect& m_dialect;
    int m_socket = -1;
    bool m_answered = false;
    std::thread m_thread;
};

TEST(WsddGsoapClient, SendsNothingBackToAReplyWithMustUnderstandHeaders)
{
    for (const Dialect& dialect : kDialects) {
        SCOPED_TRACE(dialect.name);
        LoopbackDevice device(dialect);
        Heard heard;
        // The fields are the user pointer, the match callback (a null xaddrs is stored as empty),
        // a no-op hook, and a keep-going hook that returns 1 for the first ten calls and 0 after.
        const tavrin_wsdd_hooks hooks{
            &heard,
            [](void* user, const char* xaddrs, const char*, const char*) {
                auto* h = static_cast<Heard*>(user);
                ++h->matches;
                h->xaddrs = xaddrs ? xaddrs : "";
            },
            [](void*) {},
            [](void* user) { return ++static_cast<Heard*>(user)->steps <= kListenSteps ? 1 : 0; },
        };
        // The probe is sent by unicast to the loopback device's port, with kStepMs per wait, and
        // must return 0.
        ASSERT_EQ(tavrin_wsdd_probe("127.0.0.1", device.port, kStepMs, &hooks), 0);
        // The name pointers are compared, which picks the first dialect's entry. Only the 2009/01
        // reply must produce a match callback; for 2005/04 only the silence is checked.
        if (dialect.name == kDialects[0].name) {
            EXPECT_EQ(heard.matches, 1);
            EXPECT_EQ(heard.xaddrs, "http://10.77.0.9/onvif/device_service");
        }
        // Prints whatever came back, if anything did.
        EXPECT_EQ(device.afterProbe, 0) << device.lastReceived;
    }
}

}  // namespace
