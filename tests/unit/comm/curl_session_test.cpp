/*
 * Drives CurlSession, ProbeServerPage and the device key pins against local servers on the
 * loopback address. Raw socket servers script odd or misbehaving replies, httplib servers answer
 * ordinary HTTP, and TLS servers answer HTTPS. Each session test opens a session, makes one Get,
 * Post or UploadFile call, and then reads Result or LastOutcome for that transfer. Most sessions
 * run on FastClock, which the comments here treat as twenty times real time, so time-outs of many
 * seconds pass in a fraction of that. Tests that measure both clock time and real time show that
 * libcurl's periodic checks end a transfer, not a real wait. MemoryPins installs itself as the
 * process's pin store for the length of one test.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/outcome_text.h"
#include "comm/curl_session.h"
#include "comm/device_key_pins.h"
#include "comm/probe_server_page.h"
#include "comm/soap_post.h"
#include "support/local_http_server.h"
#include "support/local_tls_server.h"
#include "support/raw_server.h"
#include "support/test_clocks.h"

namespace {

TEST(CurlSession, GetStoresWhatFitsAndLeavesTheLastPositionAlone)
{
    // The raw reply is 19 bytes of status line and blank line plus 481 body bytes, 500 in all.
    // That is five times the 100-byte buffer, so Get must stop at the buffer's end.
    const std::string body(500 - 19, 'g');
    RawServer server([&body](RawConnection& c) { c.Send("HTTP/1.0 200 OK\r\n\r\n" + body); });
    CurlSession session(FastClock());
    ASSERT_TRUE(session.Open("127.0.0.1", "", "", server.Port(), false, kCurlAuthBasic));
    // IncludeHeaders makes the head part of the stored text, which is why the first 19 bytes
    // checked below are the status line.
    session.IncludeHeaders();
    char out[100];
    // Filling with '#' shows which positions Get wrote. Of the 100 bytes it returns 99 and leaves
    // out[99] as it was, so the last byte stays free for the caller.
    std::fill(std::begin(out), std::end(out), '#');
    EXPECT_EQ(session.Get("/a", out, sizeof out, 8000, {}), 99u);
    EXPECT_EQ(out[99], '#');
    EXPECT_EQ(std::string(out, 19), "HTTP/1.0 200 OK\r\n\r\n");
    // A reply cut to fit the buffer still counts as success: Result stays 0.
    EXPECT_EQ(session.Result(), 0u);
    session.Close();
}

TEST(CurlSession, GetWithoutTextKeepsOnlyTheLastChunkSize)
{
    // The body comes in two sends 50 ms apart, 4 bytes and then 3, so it reaches the session in
    // two chunks.
    RawServer server([](RawConnection& c) {
        c.Send("HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\n1234");
        c.Pause(50);
        c.Send("567");
    });
    CurlSession session(FastClock());
    session.Open("127.0.0.1", "", "", server.Port(), false, kCurlAuthBasic);
    // With no buffer nothing is kept. The return is the size of the last chunk, 3, not the 7 bytes
    // that came in all.
    EXPECT_EQ(session.Get("/", nullptr, 0, 8000, {}), 3u);
}

TEST(CurlSession, ResultTable)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        uint32_t expected;
    };
    // Each case's status and body text together pick Result. A 2xx status gives 0, a 503 is told
    // apart by phrases in its body, and any other status becomes kResultHttpStatusBit plus the
    // status, so 404 gives kResultHttpStatusBit + 404.
    const Case cases[] = {
        {"success", 200, "fine", 0},
        {"206", 206, "part", 0},
        {"503 channel off", 503, "Channel Off", kResultChannelOff},
        {"503 video loss", 503, "video loss", kResultVideoLoss},
        {"503 slave stream off", 503, "Slave Stream Off", kResultVideoLoss},
        {"503 other", 503, "", kResultServiceUnavailable},
        {"404", 404, "no", kResultHttpStatusBit + 404},
        {"500", 500, "no", kResultHttpStatusBit + 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server is made for each case, so each session sees only that case's handler. The
        // handler holds c by reference, which stays valid because the server lives inside the loop
        // body.
        LocalHttpServer server([&c](httplib::Server& s) {
            s.Get("/x", [&c](const httplib::Request&, httplib::Response& response) {
                response.status = c.status;
                response.set_content(c.body, "text/plain");
            });
        });
        CurlSession session(FastClock());
        session.Open("127.0.0.1", "", "", static_cast<uint16_t>(server.Port()), false, kCurlAuthBasic);
        session.IncludeHeaders();
        char out[1024] = {};
        session.Get("/x", out, sizeof out, 8000, {});
        EXPECT_EQ(session.Result(), c.expected);
    }
}

TEST(CurlSession, RefusedCredentialsGiveTheStatusResult)
{
    std::atomic<int> attempts{0};
    std::string authorization;
    // The server refuses every attempt and records each Authorization header it sees. The value
    // left at the end is what the last attempt sent.
    LocalHttpServer server([&](httplib::Server& s) {
        s.Get("/server", [&](const httplib::Request& request, httplib::Response& response) {
            ++attempts;
            authorization = request.get_header_value("Authorization");
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"device\"");
        });
    });
    CurlSession session(FastClock());
    // With kCurlAuthAny the first request goes out without credentials and the 401's Basic
    // challenge is answered once. So the server counts two attempts, and the second one carries
    // the Basic header checked below.
    session.Open("127.0.0.1", "admin", "wrong", static_cast<uint16_t>(server.Port()), false, kCurlAuthAny);
    session.IncludeHeaders();
    char out[2048] = {};
    session.Get("/server", out, sizeof out, 8000, {});
    // Although the server answered, a refused 401 ends as a status result, not as success.
    EXPECT_EQ(session.Result(), 0x100191u);
    EXPECT_EQ(attempts, 2) << "libcurl answers the challenge once";
    EXPECT_EQ(authorization, "Basic YWRtaW46d3Jvbmc=");
}

TEST(CurlSession, WatchdogEndsATransferToASilentDevice)
{
    // The server accepts the connection and then says nothing for 20 s of real time, well past the
    // time-out.
    RawServer server([](RawConnection& c) { c.HoldOpen(20000); });
    CurlSession session(FastClock());
    session.Open("127.0.0.1", "", "", server.Port(), false, kCurlAuthBasic);
    char out[256] = {};
    const int64_t start = FastClock().NowMs();
    // RealMs measures real time, while start and elapsed are on the fast clock. Together they show
    // the time-out ran out on the clock without a real wait of that length.
    const int64_t realMs = RealMs([&] { session.Get("/", out, sizeof out, kCurlDefaultTimeoutMs, {}); });
    const int64_t elapsed = FastClock().NowMs() - start;
    EXPECT_GE(elapsed, kCurlDefaultTimeoutMs);
    // libcurl looks in on a quiet transfer about once a second of real time
    EXPECT_LT(realMs, 3000);
    // The watchdog's cut reads as kResultAborted, not as a transport failure.
    EXPECT_EQ(session.Result(), kResultAborted);
}

// A device that answers and then sends a byte now and then: each byte resets the stall rule,
// so only the reply's speed over a window tells it from a device still talking. And a SOAP
// request that keeps receiving at a usable speed still ends at its own deadline.
TEST(CurlSession, ATricklingReplyIsCutAndASoapRequestHasItsDeadline)
{
    struct Case {
        const char* name;
        const char* piece;  // sent every pauseMs of real time (20 times as long on the clock)
        int pauseMs;
        bool soap;
        int64_t endsByMs;  // on the clock
    };
    // The first case sends a byte every 100 ms real, 2 s on the clock, so no stall lasts long and
    // only the slow-reply window ends it, within 3 s of that window. The second sends 4 bytes
    // every 20 ms real, 400 ms on the clock, which is 10 bytes a second; only the SOAP deadline
    // ends it.
    const Case cases[] = {
        {"a byte every 2 s", "x", 100, false, kSlowReplyWindowMs + 3000},
        {"10 bytes a second, for ever", "xxxx", 20, true, kSoapDeadlineMs + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([&c](RawConnection& connection) {
            // The promised 100000 bytes are never all sent, so the transfer cannot end by
            // completing.
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            // Send's result stops the loop once the client has gone, and the 2000 rounds bound how
            // long the server thread runs.
            for (int i = 0; i < 2000 && connection.Send(c.piece); ++i)
                connection.Pause(c.pauseMs);
        });
        char out[256] = {};
        const int64_t start = FastClock().NowMs();
        uint32_t result = 0;
        if (c.soap) {
            SoapPostResult post;
            const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/onvif/device_service";
            // SoapPost makes its own transfer from the address and URL and leaves its result in
            // post.
            SoapPost("", "", "127.0.0.1", server.Port(), url.c_str(), "", "<x/>", out, sizeof out, {}, false, post,
                     FastClock());
            result = post.result;
        } else {
            CurlSession session(FastClock());
            session.Open("127.0.0.1", "", "", server.Port(), false, kCurlAuthBasic);
            session.Get("/", out, sizeof out, kCurlDefaultTimeoutMs, {});
            result = session.Result();
        }
        const int64_t elapsed = FastClock().NowMs() - start;
        // The SOAP reply's status line came before the cut: it is judged by its text.
        if (!c.soap) {
            EXPECT_EQ(result, kResultAborted);
        }
        // Both cases must end by their own limit on the clock, whatever result they give.
        EXPECT_LE(elapsed, c.endsByMs);
    }
}

TEST(CurlSession, ARequestedStopEndsATransfer)
{
    RawServer server([](RawConnection& c) { c.HoldOpen(20000); });
    // RealSpeedClock is used here, so the 60 s time-out cannot be what ends the Get; only the stop
    // requested 200 ms in can.
    std::stop_source running;
    CurlSession session(RealSpeedClock());
    session.Open("127.0.0.1", "", "", server.Port(), false, kCurlAuthBasic);
    std::thread stopper([&running] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        running.request_stop();
    });
    char out[256] = {};
    const int64_t realMs = RealMs([&] { session.Get("/", out, sizeof out, 60000, running.get_token()); });
    stopper.join();
    // Under 2.5 s of real time shows the stop took effect within about one of libcurl's periodic
    // checks.
    EXPECT_LT(realMs, 2500);
    EXPECT_EQ(session.Result(), kResultAborted);
}

TEST(CurlSession, NobodyListeningIsATransportFailure)
{
    uint16_t closedPort = 0;
    {
        // The server's scope ends at the closing brace, so nothing listens on its port by the time
        // the session connects.
        RawServer server([](RawConnection&) {});
        closedPort = server.Port();
    }
    CurlSession session(FastClock());
    session.Open("127.0.0.1", "", "", closedPort, false, kCurlAuthBasic);
    char out[256] = {};
    session.Get("/", out, sizeof out, 8000, {});
    // A refused connection gives kResultTransportFailure, apart from the aborted result of the
    // watchdog and the stop.
    EXPECT_EQ(session.Result(), static_cast<uint32_t>(kResultTransportFailure));
}

TEST(CurlSession, PostIsQuietAboutCredentials)
{
    std::string authorization;
    LocalHttpServer server([&](httplib::Server& s) {
        s.Post("/onvif/device_service", [&](const httplib::Request& request, httplib::Response& response) {
            authorization = request.get_header_value("Authorization");
            response.set_content("<ok/>", "application/soap+xml");
        });
    });
    CurlSession session(FastClock());
    session.Open("127.0.0.1", "admin", "secret-pw", static_cast<uint16_t>(server.Port()), false, kCurlAuthBasic);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/onvif/device_service";
    char out[2048] = {};
    // Stderr is captured around the Post so the test can check that nothing the session prints
    // names the credential header.
    testing::internal::CaptureStderr();
    // An "Accept-Encoding:" line with nothing after the colon follows libcurl's rule for extra
    // headers: it removes that header rather than sending it empty.
    session.Post(url.c_str(), "Content-Type: application/soap+xml", "Accept-Encoding:", "<body/>", out, sizeof out,
                 8000, {});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(session.Result(), 0u);
    // The server did receive an Authorization header, so its absence from stderr does not come
    // from a request without credentials.
    EXPECT_FALSE(authorization.empty()) << "the credentials were sent";
    EXPECT_EQ(errors.find("Authorization"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("c2VjcmV0LXB3"), std::string::npos);
}

TEST(CurlSession, UploadFileSendsAMultipartForm)
{
    const std::string path = testing::TempDir() + "tavrin_upload_test.bin";
    {
        std::ofstream file(path, std::ios::binary);
        // The length argument keeps the embedded NUL, so the file is 13 bytes and the server must
        // receive all of them, NUL included.
        file << std::string("FIRMWARE\0DATA", 13);
    }
    std::string received;
    std::string filename;
    LocalHttpServer server([&](httplib::Server& s) {
        s.Post("/upgrade", [&](const httplib::Request& request, httplib::Response& response) {
            if (request.has_file("file")) {
                received = request.get_file_value("file").content;
                filename = request.get_file_value("file").filename;
            }
            response.set_content("Update OK", "text/plain");
        });
    });
    CurlSession session(FastClock());
    // The path rides in the host text given to Open, and UploadFile posts to that host and path on
    // the given port.
    const std::string url = "127.0.0.1/upgrade";
    session.Open(url.c_str(), "admin", "pw", static_cast<uint16_t>(server.Port()), false, kCurlAuthBasic);
    GrowBuffer reply;
    reply.Init(128, 1024);
    EXPECT_GT(session.UploadFile(path.c_str(), "file", reply, 8000), 0u);
    EXPECT_EQ(received, std::string("FIRMWARE\0DATA", 13));
    // The form names the part after the file's base name, not its full temporary path.
    EXPECT_EQ(filename, "tavrin_upload_test.bin");
    EXPECT_NE(std::string(reply.Text()).find("Update OK"), std::string::npos);
    EXPECT_EQ(session.Result(), 0u);
    std::remove(path.c_str());
}

// A device that takes the upload slowly (a rate-limited link): the transfer lasts many
// time-outs and is never cut while bytes move; a device that stops taking bytes is cut one
// time-out after the last byte moved.
TEST(CurlSession, UploadWatchdogCountsFromTheLastByteMovedEitherWay)
{
    const std::string path = testing::TempDir() + "tavrin_slow_upload.bin";
    // The file is 8 MiB, so paced reading spreads the upload over more than two time-outs on the
    // clock.
    constexpr size_t kFileBytes = 8 * 1024 * 1024;
    {
        std::ofstream file(path, std::ios::binary);
        file << std::string(kFileBytes, 'f');
    }
    // 400 ms of real time on the 20-times clock: longer than the sender waits for room in its
    // socket buffer (a third of it drains), far shorter than the whole upload.
    constexpr uint32_t kTimeoutMs = 8000;
    struct Case {
        const char* name;
        bool takesEverything;
    };
    // Case is copied by value. The server lambda captures by reference, including server itself,
    // which it reads only after a connection has come in.
    for (const Case c : {Case{"slow but moving", true}, Case{"stops taking bytes", false}}) {
        std::atomic<size_t> bodyRead{0};
        RawServer server([&](RawConnection& connection) {
            if (!c.takesEverything) {
                // This case reads nothing for 10 s real, so the upload fills the socket buffers
                // and then moves no bytes.
                connection.Pause(10000);  // 200 s on the test clock
                return;
            }
            const std::string head = server.Requests().back();  // read by the server, with what came after it
            // Content-Length covers the whole multipart form, not just the file.
            const size_t length = std::stoul(head.substr(head.find("Content-Length: ") + 16));
            // Some body bytes may arrive with the head. For example, with a 300-byte capture whose
            // blank line starts at index 196, inHead is 300 - 196 - 4 = 100, so only length - 100
            // remain to read.
            const size_t inHead = head.size() - head.find("\r\n\r\n") - 4;
            // ReadPaced drains the rest in steps with pauses, so the link stays slow but moving.
            // bodyRead adds the bytes that came with the head to those read afterwards.
            bodyRead = inHead + connection.ReadPaced(length - inHead, 64 * 1024, 5);
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nUpdate OK");
        });
        CurlSession session(FastClock());
        const std::string url = "127.0.0.1/upgrade";
        session.Open(url.c_str(), "", "", server.Port(), false, kCurlAuthBasic);
        GrowBuffer reply;
        reply.Init(128, 1024);
        const int64_t start = FastClock().NowMs();
        session.UploadFile(path.c_str(), "file", reply, kTimeoutMs);
        const int64_t elapsed = FastClock().NowMs() - start;
        if (c.takesEverything) {
            EXPECT_EQ(session.Result(), 0u)
                << c.name << " after " << elapsed << " ms: " << OutcomeTextUtf8(session.LastOutcome());
            // More than the file's size, because the form's boundary and part headers surround the
            // 8 MiB.
            EXPECT_GT(bodyRead.load(), kFileBytes) << c.name;
            EXPECT_GT(elapsed, 2 * kTimeoutMs) << c.name << ": the link was not slow enough to show anything";
        } else {
            // A device that stops taking bytes is cut with the same aborted result as a silent
            // reply.
            EXPECT_EQ(session.Result(), kResultAborted) << c.name;
            // libcurl looks in on a blocked upload about once a second of real time (20 s here).
            EXPECT_LT(elapsed, 100000) << c.name;
        }
    }
    std::remove(path.c_str());
}

// Collects what a target server saw, one entry per request, in the order the requests came.
struct ProbeRecord {
    std::vector<std::string> paths;
    std::vector<std::string> authorizations;
};

// A device whose server page has moved permanently to location.
LocalHttpServer::Setup ServerPageMovedTo(const std::string& location)
{
    // Location is captured by value, so the handler does not depend on the caller's string once
    // this returns.
    return [location](httplib::Server& s) {
        s.Get("/server", [location](const httplib::Request&, httplib::Response& response) {
            response.status = 301;
            response.set_header("Location", location);
        });
    };
}

TEST(ProbeServerPage, FollowsOnePermanentRedirect)
{
    ProbeRecord target;
    LocalHttpServer login([&](httplib::Server& s) {
        s.Get("/login.asp", [&](const httplib::Request& request, httplib::Response& response) {
            target.paths.push_back(request.path);
            target.authorizations.push_back(request.get_header_value("Authorization"));
            response.set_content("<html>login</html>", "text/html");
        });
    });
    const std::string location = "http://127.0.0.1:" + std::to_string(login.Port()) + "/login.asp";
    LocalHttpServer device(ServerPageMovedTo(location));
    const ServerPageDevice record{"127.0.0.1", "admin", "pw", static_cast<uint16_t>(device.Port()), 0, 7};
    char out[4096] = {};
    EXPECT_TRUE(ProbeServerPage(record, out, sizeof out, {}, FastClock()));
    // Exactly one request reaches the new location, so the probe followed the 301 once and did not
    // repeat it.
    EXPECT_EQ(target.paths, std::vector<std::string>{"/login.asp"});
    EXPECT_NE(std::string(out).find("login"), std::string::npos);
}

TEST(ProbeServerPage, CredentialsDoNotFollowARedirectToAnotherHost)
{
    ProbeRecord target;
    LocalHttpServer other([&](httplib::Server& s) {
        s.Get("/", [&](const httplib::Request& request, httplib::Response& response) {
            target.authorizations.push_back(request.get_header_value("Authorization"));
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"x\"");
        });
    });
    // the same server under another name: what matters is that the host text differs
    const std::string location = "http://localhost:" + std::to_string(other.Port()) + "/";
    LocalHttpServer device(ServerPageMovedTo(location));
    const ServerPageDevice record{"127.0.0.1", "admin", "pw", static_cast<uint16_t>(device.Port()), 0, 7};
    char out[4096] = {};
    // The probe fails because the other host answers 401 and no credentials go with the redirect.
    // Every Authorization header recorded there must be empty.
    EXPECT_FALSE(ProbeServerPage(record, out, sizeof out, {}, FastClock()));
    // If no request reached the other host, this loop checks nothing and the test rests on the
    // false result alone.
    for (const auto& authorization : target.authorizations)
        EXPECT_EQ(authorization, "");
}

TEST(ProbeServerPage, NotFoundIsFalse)
{
    LocalHttpServer device([](httplib::Server& s) {
        s.Get("/server", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    });
    const ServerPageDevice record{"127.0.0.1", "admin", "pw", static_cast<uint16_t>(device.Port()), 0, 7};
    char out[4096] = {};
    // A 404 from the server page makes the probe fail.
    EXPECT_FALSE(ProbeServerPage(record, out, sizeof out, {}, FastClock()));
}

// Pins kept in memory, installed for one test.
class MemoryPins final : public DeviceKeyPins {
public:
    // Installing in the constructor and clearing in the destructor ties the process's pin store to
    // this object's lifetime. Copying is deleted because a copy's destructor would also clear the
    // store.
    MemoryPins() { InstallDeviceKeyPins(this); }
    ~MemoryPins() override { InstallDeviceKeyPins(nullptr); }
    MemoryPins(const MemoryPins&) = delete;
    MemoryPins& operator=(const MemoryPins&) = delete;

    bool Enabled() override { return enabled; }
    // Looks up the pin by Key under the lock and returns a copy of it, or nullopt when none is
    // stored.
    std::optional<std::string> Pinned(const std::string& host, uint16_t port) override
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = pins.find(Key(host, port));
        return found != pins.end() ? std::optional<std::string>(found->second) : std::nullopt;
    }
    void Pin(const std::string& host, uint16_t port, const std::string& pin) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // A later Pin for the same host and port replaces the stored value.
        pins[Key(host, port)] = pin;
    }
    void KeyChanged(const std::string& host, uint16_t port) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Each report is appended, duplicates kept, so the test can count how many requests met a
        // changed key.
        changed.push_back(Key(host, port));
    }
    static std::string Key(const std::string& host, int port) { return host + "/" + std::to_string(port); }

    std::mutex lock;
    // Read without the lock; the test flips it only between requests.
    bool enabled = true;
    std::map<std::string, std::string> pins;
    std::vector<std::string> changed;
};

// Makes one HTTPS GET of "/" with no credentials and no stop token. It returns LastOutcome, so
// callers see the key check's verdict.
Outcome HttpsGet(int port)
{
    CurlSession session(FastClock());
    session.Open("127.0.0.1", "", "", static_cast<uint16_t>(port), true, kCurlAuthAny);
    char out[256] = {};
    session.Get("/", out, sizeof out, kCurlDefaultTimeoutMs);
    return session.LastOutcome();
}

// The POST counterpart, with digest auth and a full https URL, shows the pin check runs on Post as
// well as on Get.
Outcome HttpsPost(int port)
{
    CurlSession session(FastClock());
    session.Open("127.0.0.1", "", "", static_cast<uint16_t>(port), true, kCurlAuthDigest);
    char out[256] = {};
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/onvif/device_service";
    session.Post(url.c_str(), "Content-Type: application/soap+xml", nullptr, "<a/>", out, sizeof out,
                 kCurlDefaultTimeoutMs);
    return session.LastOutcome();
}

// The first HTTPS contact notes the device's key; later contacts must show it again, and one
// that shows another key is refused before any request goes out, whatever libcurl's
// certificate checks (off for self-signed devices) say.
TEST(DeviceKeyPins, AKeyIsPinnedAtFirstContactAndAChangedKeyIsRefused)
{
    std::atomic<int> requests{0};
    const auto answer = [&requests](httplib::Server& server) {
        const auto handler = [&requests](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content("ok", "text/plain");
        };
        server.Get("/", handler);
        server.Post("/onvif/device_service", handler);
    };
    // Two TLS servers share a handler but each has its own key. standIn plays a device whose key
    // differs from the one pinned for it.
    LocalTlsServer device(answer);
    LocalTlsServer standIn(answer);
    MemoryPins pins;
    // The expected pin is worked out from the device's certificate. If no pin could be made,
    // value_or("") leaves it empty and the prefix check below fails the test at once.
    const std::string devicePin = PublicKeyPinOfPem(device.CertificatePem()).value_or("");
    ASSERT_EQ(devicePin.rfind("sha256//", 0), 0u);

    EXPECT_TRUE(HttpsGet(device.Port()).ok());
    EXPECT_EQ(pins.pins[MemoryPins::Key("127.0.0.1", device.Port())], devicePin);
    EXPECT_TRUE(HttpsPost(device.Port()).ok()) << "the same key again";
    // Both requests reached the device, so a matching pin lets a transfer through.
    EXPECT_EQ(requests, 2);

    // Another key where the device's was seen.
    pins.pins[MemoryPins::Key("127.0.0.1", standIn.Port())] = devicePin;
    for (const Outcome& outcome : {HttpsGet(standIn.Port()), HttpsPost(standIn.Port())}) {
        EXPECT_EQ(outcome.code, OutcomeCode::kKeyChanged) << outcome.detail;
        EXPECT_EQ(outcome.detail, "127.0.0.1:" + std::to_string(standIn.Port()));
    }
    EXPECT_EQ(requests, 2) << "nothing was sent to the stand-in";
    EXPECT_EQ(pins.changed, std::vector<std::string>(2, MemoryPins::Key("127.0.0.1", standIn.Port())));
    EXPECT_EQ(pins.pins[MemoryPins::Key("127.0.0.1", standIn.Port())], devicePin) << "the first key stays pinned";

    // Switched off, keys are neither checked nor noted.
    pins.enabled = false;
    EXPECT_TRUE(HttpsGet(standIn.Port()).ok());
    // Still two entries, the device's and the one written by hand: the request with pins switched
    // off added nothing.
    EXPECT_EQ(pins.pins.size(), 2u);
}

TEST(DeviceKeyPins, PlainHttpIsNeitherPinnedNorChecked)
{
    LocalHttpServer server([](httplib::Server& s) {
        s.Get("/",
              [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
    });
    MemoryPins pins;
    // A pin is stored for this port beforehand. The request still succeeds and the store keeps
    // just that one entry, so plain HTTP neither compares against pins nor adds any.
    pins.pins[MemoryPins::Key("127.0.0.1", server.Port())] = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    CurlSession session(FastClock());
    session.Open("127.0.0.1", "", "", static_cast<uint16_t>(server.Port()), false, kCurlAuthBasic);
    char out[256] = {};
    session.Get("/", out, sizeof out, kCurlDefaultTimeoutMs);
    EXPECT_TRUE(session.LastOutcome().ok()) << session.LastOutcome().detail;
    EXPECT_EQ(pins.pins.size(), 1u);
}

}  // namespace
