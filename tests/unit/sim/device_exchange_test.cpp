// The hand-written device server on loopback: what clients send comes back in the record
// byte for byte, and each way of answering (or not) reaches the client as devices do it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <thread>

#include "sim/core/sim_text.h"
#include "sim/http/device_exchange.h"

namespace {

using Steady = std::chrono::steady_clock;

std::string Hex(const std::string& bytes)
{
    return BytesToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

class LoopbackDevice {
public:
    explicit LoopbackDevice(HttpDeviceSettings settings) : m_settings(std::move(settings))
    {
        m_context = std::make_unique<DeviceServerContext>(DeviceServerContext{
            m_settings, m_nonce, m_onvif, state, [this](const nlohmann::ordered_json& entry, bool, bool, bool) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_records.push_back(entry);
                m_changed.notify_all();
            }});
        m_listener = std::make_unique<RawHttpListener>(
            [this](DeviceConnection& c, const RawConnectionInfo& info, const std::atomic<bool>& stop) {
                ServeDeviceConnection(c, info, *m_context, stop);
            });
        std::string error;
        EXPECT_TRUE(m_listener->Open("127.0.0.1", 0, error)) << error;
        m_listener->Start();
    }
    ~LoopbackDevice() { m_listener->Stop(); }

    uint16_t Port() const { return m_listener->Port(); }
    // The n-th record line (from 0), waiting for it a while.
    nlohmann::ordered_json Record(size_t n)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, std::chrono::seconds(5), [&] { return m_records.size() > n; });
        return m_records.size() > n ? m_records[n] : nlohmann::ordered_json();
    }

    DeviceHttpState state{{"Cam", "127.0.0.1", "255.0.0.0", "0.0.0.0", "02:77:00:00:00:05", 80}, "0"};

private:
    HttpDeviceSettings m_settings;
    std::string m_nonce = "n";
    OnvifDeviceService m_onvif{OnvifServiceSettings{}};
    std::unique_ptr<DeviceServerContext> m_context;
    std::unique_ptr<RawHttpListener> m_listener;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<nlohmann::ordered_json> m_records;
};

struct Talk {
    std::vector<std::string> reads;  // each recv's bytes
    std::string all;
    bool closed = false;  // the device ended the connection (FIN or RST)
    bool reset = false;
};

int Connect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const timeval wait{0, 100 * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// Reads until the device closes or nothing comes for quietMs.
void ReadReplies(int fd, Talk& talk, int quietMs)
{
    auto quietSince = Steady::now();
    char buffer[65536];
    while (Steady::now() - quietSince < std::chrono::milliseconds(quietMs)) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            talk.reads.emplace_back(buffer, static_cast<size_t>(n));
            talk.all.append(buffer, static_cast<size_t>(n));
            quietSince = Steady::now();
        } else if (n == 0 || errno != EAGAIN) {
            talk.closed = true;
            talk.reset = n < 0 && errno == ECONNRESET;
            return;
        }
    }
}

Talk Exchange(uint16_t port, const std::vector<std::string>& pieces, int quietMs = 1000)
{
    const int fd = Connect(port);
    Talk talk;
    for (const std::string& piece : pieces)
        EXPECT_EQ(send(fd, piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
    ReadReplies(fd, talk, quietMs);
    close(fd);
    return talk;
}

const std::string kBoundary = "---------------------------7db271142b04f2";
const std::string kAdminBasic = "YWRtaW46S2l0ZTU2Nzg=";  // admin:Kite5678

struct Upload {
    std::string head, partHead, file, tail;
    std::vector<std::string> Pieces() const { return {head, partHead, file.substr(0, 1000), file.substr(1000), tail}; }
};

// The firmware dialog's socket upload, byte for byte.
Upload SocketUpload(const std::string& target, const std::string& basic, size_t fileBytes)
{
    Upload u;
    u.file.resize(fileBytes);
    for (size_t i = 0; i < fileBytes; ++i)
        u.file[i] = static_cast<char>(i * 7 + i / 251);
    u.partHead = "--" + kBoundary +
                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"/home/lab/fw.bin\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n";
    u.tail = "\r\n--" + kBoundary + "--\r\n";
    u.head = "POST " + target +
             " HTTP/1.1\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0)\r\n"
             "Content-Type: multipart/form-data; boundary=" +
             kBoundary + "\r\nAccept-Encoding: gzip, deflate\r\nContent-Length: " +
             std::to_string(u.partHead.size() + u.file.size() + u.tail.size()) +
             "\r\nConnection: Keep-Alive\r\nAuthorization: Basic " + basic + "\r\n\r\n";
    return u;
}

std::string Sha256Hex(const std::string& data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return BytesToHex(digest, sizeof digest);
}

HttpDeviceSettings Camera()
{
    HttpDeviceSettings s;
    s.credentials = HttpCredentials{"admin", "Kite5678"};
    s.features.splitPauseMs = 300;
    return s;
}

TEST(DeviceExchange, FirmwareUploadIsRecordedByteForByte)
{
    LoopbackDevice device(Camera());
    const Upload u = SocketUpload("/upgrade.cgi?type=upfs", kAdminBasic, 1 << 20);
    const Talk talk = Exchange(device.Port(), u.Pieces());
    EXPECT_EQ(talk.all.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_NE(talk.all.find("Update OK"), std::string::npos);
    EXPECT_TRUE(talk.closed);

    const auto r = device.Record(0);
    EXPECT_EQ(r["headHex"], Hex(u.head));
    EXPECT_EQ(r["target"], "/upgrade.cgi?type=upfs");
    EXPECT_EQ(r["user"], "admin");
    EXPECT_EQ(r["upload"], "camera");
    EXPECT_EQ(r["result"], "updated");
    EXPECT_EQ(r["parts"][0]["headHex"], Hex(u.partHead));
    EXPECT_EQ(r["fileName"], "/home/lab/fw.bin");
    EXPECT_EQ(r["fileBytes"], u.file.size());
    EXPECT_EQ(r["fileSha256"], Sha256Hex(u.file));
    EXPECT_EQ(r["tailHex"], Hex(u.tail));
    EXPECT_EQ(r["closed"], true);
}

TEST(DeviceExchange, RefusedUploadsAreReadToTheEndAndAnswered)
{
    LoopbackDevice device(Camera());
    const Upload wrong = SocketUpload("/firm_up", "YWRtaW46d3Jvbmc=", 300000);
    Talk talk = Exchange(device.Port(), wrong.Pieces());
    EXPECT_NE(talk.all.find("401 Unauthorized"), std::string::npos);
    EXPECT_EQ(device.Record(0)["result"], "bad-credentials");
    EXPECT_EQ(device.Record(0)["bodyBytes"], wrong.partHead.size() + wrong.file.size() + wrong.tail.size());

    Upload noTail = SocketUpload("/firm_up", kAdminBasic, 5000);
    noTail.tail = std::string(noTail.tail.size(), 'x');  // same length, no closing delimiter
    talk = Exchange(device.Port(), noTail.Pieces());
    EXPECT_NE(talk.all.find("400 Bad Request"), std::string::npos);
    EXPECT_EQ(device.Record(1)["result"], "bad-multipart");
    EXPECT_EQ(device.Record(1)["multipartError"], "the body ended inside a part");

    // A client that leaves mid-upload: recorded, nothing to answer.
    const Upload cut = SocketUpload("/firm_up", kAdminBasic, 5000);
    talk = Exchange(device.Port(), {cut.head, cut.partHead, cut.file.substr(0, 100)}, 200);
    EXPECT_TRUE(talk.all.empty());
    EXPECT_EQ(device.Record(2)["result"], "short-body");
}

TEST(DeviceExchange, FirmwareScenariosBreakTheAnswerAsDevicesDo)
{
    struct Case {
        FeatureReply reply;
        const char* what;
    };
    for (const Case& c : {Case{FeatureReply::Split, "split"}, Case{FeatureReply::Error500, "error500"},
                          Case{FeatureReply::Close, "close"}, Case{FeatureReply::Silence, "silence"}}) {
        SCOPED_TRACE(c.what);
        HttpDeviceSettings s = Camera();
        s.features.firmware.reply = c.reply;
        LoopbackDevice device(s);
        const Upload u = SocketUpload("/upgrade.cgi?type=upfs", kAdminBasic, 2000);
        const Talk talk = Exchange(device.Port(), u.Pieces(), 450);
        EXPECT_EQ(device.Record(0)["reply"], c.what);
        EXPECT_EQ(device.Record(0)["fileSha256"], Sha256Hex(u.file)) << "the file came whole in every case";
        switch (c.reply) {
        case FeatureReply::Split:
            ASSERT_GE(talk.reads.size(), 2u);
            EXPECT_EQ(talk.reads[0], "HTTP/1.1 200 O");
            EXPECT_EQ(talk.all.substr(0, 17), "HTTP/1.1 200 OK\r\n");
            break;
        case FeatureReply::Error500:
            EXPECT_EQ(talk.all.substr(0, 34), "HTTP/1.1 500 Internal Server Error");
            EXPECT_TRUE(talk.closed);
            break;
        case FeatureReply::Close:
            EXPECT_TRUE(talk.all.empty());
            EXPECT_TRUE(talk.closed);
            break;
        default:
            EXPECT_TRUE(talk.all.empty());
            EXPECT_FALSE(talk.closed) << "a silent device keeps the connection open";
            break;
        }
    }
}

TEST(DeviceExchange, ContinueIsSentOnlyToAnAuthorizedUpload)
{
    LoopbackDevice device(Camera());
    Upload u = SocketUpload("/firm_up", kAdminBasic, 100);
    u.head.insert(u.head.size() - 2, "Expect: 100-continue\r\n");
    int fd = Connect(device.Port());
    send(fd, u.head.data(), u.head.size(), 0);
    Talk first;
    ReadReplies(fd, first, 300);
    EXPECT_EQ(first.all, "HTTP/1.1 100 Continue\r\n\r\n");
    const std::string rest = u.partHead + u.file + u.tail;
    send(fd, rest.data(), rest.size(), 0);
    Talk second;
    ReadReplies(fd, second, 500);
    close(fd);
    EXPECT_EQ(second.all.substr(0, 15), "HTTP/1.1 200 OK");

    Upload refused = SocketUpload("/firm_up", "", 100);
    refused.head.insert(refused.head.size() - 2, "Expect: 100-continue\r\n");
    const Talk talk = Exchange(device.Port(), {refused.head}, 300);
    EXPECT_EQ(talk.all.substr(0, 25), "HTTP/1.1 401 Unauthorized") << "the body is never asked for";
}

TEST(DeviceExchange, AfterAFactoryDefaultTheDeviceIsAwayAndComesBack)
{
    // The away time outlasts the reset's exchange, which may wait a second for the device to
    // fall quiet, so the probe that follows lands inside it even on a busy machine.
    constexpr int kAwayMs = 2500;
    HttpDeviceSettings s = Camera();
    s.features.defaults.awayMs = kAwayMs;
    LoopbackDevice device(s);
    const std::string reset = "GET /system?default=1 HTTP/1.1\r\nAuthorization: Basic " + kAdminBasic + "\r\n\r\n";
    const auto start = Steady::now();
    EXPECT_NE(Exchange(device.Port(), {reset}).all.find("200 OK"), std::string::npos);
    const Talk away = Exchange(device.Port(), {"GET /server HTTP/1.1\r\n\r\n"});
    EXPECT_TRUE(away.all.empty());
    EXPECT_TRUE(away.reset);
    EXPECT_EQ(device.Record(1)["result"], "away");
    std::this_thread::sleep_until(start + std::chrono::milliseconds(kAwayMs + 500));
    EXPECT_NE(Exchange(device.Port(), {"GET /server HTTP/1.1\r\n\r\n"}).all.find("pa=0"), std::string::npos);

    device.state.Leave();
    EXPECT_TRUE(Exchange(device.Port(), {"GET /server HTTP/1.1\r\n\r\n"}).reset);
    EXPECT_EQ(device.Record(3)["result"], "left");
}

TEST(DeviceExchange, ZephPostsAreRecordedAsSent)
{
    LoopbackDevice device(Camera());
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<DVR Platform=\"Hi3520\" >\r\n"
                                 "<ClearLog/>\r\n</DVR>\r\n";
    const std::string head = "DVRPOST /dvr/cmd HTTP/1.1\r\nHost: 127.0.0.1:80\r\nUser-Agent: QUILL_BRAE Client\r\n"
                             "Connection: close\r\nAuthorization: Basic " +
                             kAdminBasic + "\r\nContent-Length: " + std::to_string(document.size()) +
                             "\r\nContent-Disposition: form-data; name=\"datafile\";filename=\"command.xml\"\r\n"
                             "Content-Type:text/xml\r\n\r\n";
    const Talk talk = Exchange(device.Port(), {head + document});
    EXPECT_EQ(talk.all.substr(0, 17), "HTTP/1.1 200 Ok\r\n");
    const auto r = device.Record(0);
    EXPECT_EQ(r["headHex"], Hex(head));
    EXPECT_EQ(r["bodyHex"], Hex(document));
    EXPECT_EQ(r["command"], "ClearLog");
    EXPECT_EQ(r["userAgent"], "QUILL_BRAE Client");
}

}  // namespace
