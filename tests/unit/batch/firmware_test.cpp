#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "batch/firmware_job.h"
#include "batch/firmware_socket_upload.h"
#include "support/fake_device_http.h"
#include "support/raw_server.h"
#include "support/test_clocks.h"

namespace {

std::string WriteFile(const std::string& name, const std::string& contents)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

TEST(FirmwarePaths, RequestPathTable)
{
    struct Case {
        uint32_t deviceKind;
        FirmwareKind kind;
        bool encrypted;
        const char* path;
    };
    const Case cases[] = {
        {108, FirmwareKind::Ai, true, "/firm_up"},
        {9984, FirmwareKind::Camera, false, "/firm_up"},
        {9996, FirmwareKind::ConfigureParameter, true, "/firm_up"},
        {107, FirmwareKind::Camera, true, "/maintenance?update=encrypt"},
        {107, FirmwareKind::Camera, false, "/upgrade.cgi?type=upfs"},
        {9983, FirmwareKind::Ai, true, "/maintenance?update.encrypt=plugin"},
        {107, FirmwareKind::Ai, false, "/maintenance?update=plugin"},
        {107, FirmwareKind::ConfigureParameter, true, "/maintenance?configure.ssl.import=file"},
        {11, FirmwareKind::ConfigureParameter, false, "/maintenance?configure.import=file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirmwareRequestPath(c.deviceKind, c.kind, c.encrypted), c.path) << c.deviceKind;
    for (uint32_t kind : {9956u, 9957u, 9983u, 9984u})
        EXPECT_TRUE(FirmwareUsesCurl(kind)) << kind;
    for (uint32_t kind : {107u, 109u, 9996u, 11u})
        EXPECT_FALSE(FirmwareUsesCurl(kind)) << kind;
    EXPECT_TRUE(ShowsFirmwareKinds(63 + 37));  // 100
    EXPECT_TRUE(ShowsFirmwareKinds(9959));
    EXPECT_FALSE(ShowsFirmwareKinds(9986));
    EXPECT_FALSE(ShowsFirmwareKinds(300));
}

// A device port that reads the whole request and answers with the given pieces.
struct Device {
    explicit Device(std::vector<std::string> replyPieces)
        : server([this, replyPieces](RawConnection& connection) {
              const std::string head = server.Requests().back();
              const size_t at = head.find("Content-Length: ");
              const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
              const size_t inHead = head.size() - head.find("\r\n\r\n") - 4;
              const size_t rest = connection.ReadPaced(length - inHead, 256 * 1024, 0);
              {
                  std::lock_guard<std::mutex> guard(lock);
                  request = head;
                  bodyBytes = inHead + rest;
              }
              for (const std::string& piece : replyPieces) {
                  connection.Send(piece);
                  connection.Pause(100);
              }
          })
    {
    }
    std::mutex lock;
    std::string request;
    size_t bodyBytes = 0;
    RawServer server;
};

FirmwareUploadRequest RequestTo(uint16_t port, const std::string& file)
{
    FirmwareUploadRequest request;
    request.host = "127.0.0.1";
    request.port = port;
    request.requestPath = "/upgrade.cgi?type=upfs";
    request.user = "admin";
    request.password = "Kite5678";
    request.filePath = file;
    return request;
}

// The exact head, part head and tail; a file over several chunks; a "200 OK" split across
// two pieces still counts; progress lines after chunks 1 and 6.
TEST(SocketFirmwareUpload, SendsTheExactRequestAndFindsASplitVerdict)
{
    const std::string contents(6 * kFirmwareChunkBytes + 123, 'x');
    const std::string file = WriteFile("fw_exact.bin", contents);
    Device device({"HTTP/1.1 200 O", "K\r\nContent-Length: 0\r\n\r\n"});
    std::vector<std::string> lines;
    const FirmwareUploadResult result =
        SocketFirmwareUpload(RequestTo(device.server.Port(), file), FastClock(), {},
                             [&](const std::string& line, int) { lines.push_back(line); });
    EXPECT_TRUE(result.ok) << result.networkError;
    const std::string partHead = FirmwarePartHead(file);
    EXPECT_EQ(partHead, "-----------------------------7db271142b04f2\r\nContent-Disposition: form-data; name=\"file\"; "
                        "filename=\"" +
                            file + "\"\r\nContent-Type: application/octet-stream\r\n\r\n");
    EXPECT_EQ(FirmwareTail(), "\r\n-----------------------------7db271142b04f2--\r\n");
    const size_t length = contents.size() + partHead.size() + FirmwareTail().size();
    std::lock_guard<std::mutex> guard(device.lock);
    EXPECT_EQ(device.request.substr(0, device.request.find("\r\n\r\n") + 4),
              "POST /upgrade.cgi?type=upfs HTTP/1.1\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0)\r\n"
              "Content-Type: multipart/form-data; boundary=---------------------------7db271142b04f2\r\n"
              "Accept-Encoding: gzip, deflate\r\nContent-Length: " +
                  std::to_string(length) +
                  "\r\nConnection: Keep-Alive\r\nAuthorization: Basic YWRtaW46S2l0ZTU2Nzg=\r\n\r\n");
    EXPECT_EQ(device.bodyBytes, length);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "127.0.0.1 : FW Update...16");
    EXPECT_EQ(lines[1], "127.0.0.1 : FW Update...99");
    EXPECT_EQ(lines[2], "Wait 2/100 seconds");
}

TEST(SocketFirmwareUpload, FailuresAndTheirNetworkErrors)
{
    const std::string file = WriteFile("fw_small.bin", "firmware");
    const std::string empty = WriteFile("fw_empty.bin", "");
    Device refusing({"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"});
    uint16_t closedPort = 0;
    {
        RawServer gone([](RawConnection&) {});
        closedPort = gone.Port();
    }
    struct Case {
        const char* name;
        uint16_t port;
        std::string file;
        int networkError;
    };
    const Case cases[] = {
        {"500 and close", refusing.server.Port(), file, 0},
        {"nobody listens", closedPort, file, FirmwareError::kConnect},
        {"no such file", closedPort, testing::TempDir() + "missing.bin", FirmwareError::kFileOpen},
        {"empty file", closedPort, empty, FirmwareError::kFileEmpty},
        {"no file chosen", closedPort, "", FirmwareError::kTail},
    };
    for (const Case& c : cases) {
        const FirmwareUploadResult result = SocketFirmwareUpload(RequestTo(c.port, c.file), FastClock(), {}, {});
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.networkError, c.networkError) << c.name;
    }
}

// A device that stops taking bytes: the stop ends the upload at once, not after the stall.
TEST(SocketFirmwareUpload, AStopEndsAnUploadThatCannotMove)
{
    const std::string file = WriteFile("fw_large.bin", std::string(32 * 1024 * 1024, 'y'));
    RawServer stuck([](RawConnection& connection) { connection.Pause(20000); });
    std::stop_source stop;
    std::atomic<bool> moving{false};
    std::thread stopper([&] {
        while (!moving)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    FirmwareUploadResult result;
    const int64_t realMs = RealMs([&] {
        result = SocketFirmwareUpload(RequestTo(stuck.Port(), file), FastClock(), stop.get_token(),
                                      [&](const std::string&, int) { moving = true; });
    });
    stopper.join();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.outcome.code, OutcomeCode::kCancelled);
    EXPECT_LT(realMs, 2000);
}

// The HTTPS kinds go through libcurl with host and request path as the URL, any
// authentication, 150 s; the verdict needs "200 ok" in any case; no reply is error 34.
TEST(FirmwareUploadStep, HttpsKindsGoThroughLibcurl)
{
    struct Notices final : BatchObserver {
        void Notice(size_t, const std::string& text) override
        {
            std::lock_guard<std::mutex> guard(lock);
            texts.push_back(text);
        }
        std::mutex lock;
        std::vector<std::string> texts;
    };
    DeviceRecord device{};
    device.ipv4Address[0] = 10;
    device.ipv4Address[3] = 5;
    device.httpPort = 8443;
    device.deviceKind = 9983;
    FakeDeviceHttp http;
    FirmwareJobValues values{{u"admin", u"Kite5678"}, "/tmp/fw.bin", FirmwareKind::Ai, false, false};
    struct Case {
        std::string reply;
        bool ok;
        std::string notice;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 ok\r\n\r\nUpdate OK", true, "OK"},
        {"HTTP/1.1 401 Unauthorized\r\n\r\n", false, "Network error 33"},
        {"", false, "Network error 34"},
    };
    for (const Case& c : cases) {
        http.replyText = c.reply;
        auto notices = std::make_shared<Notices>();
        BatchRun run(FastClock(), kFirmwareWorkers);
        ASSERT_TRUE(run.Start({device}, FirmwareUploadStep(http, values), {}, notices));
        std::optional<BatchSummary> summary;
        for (int i = 0; i < 5000 && !summary; ++i, FastClock().SleepMs(20))
            summary = run.TakeSummary();
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->failed, c.ok ? 0u : 1u) << c.notice;
        EXPECT_EQ(notices->texts, std::vector<std::string>{c.notice});
    }
    const auto noted = http.Requests().back();
    EXPECT_EQ(noted.method, "UPLOAD");
    EXPECT_EQ(noted.request.host, "10.0.0.5/maintenance?update=plugin");
    EXPECT_EQ(noted.request.port, 8443);
    EXPECT_TRUE(noted.request.https);
    EXPECT_TRUE(noted.request.anyAuthentication);
    EXPECT_EQ(noted.request.timeoutMs, 150000u);
    EXPECT_EQ(noted.body, "/tmp/fw.bin");
}

TEST(FirmwareToolJob, FieldsAndALongNameLeftEmpty)
{
    DeviceRecord device{};
    const uint8_t address[4] = {10, 77, 0, 9};
    std::copy(std::begin(address), std::end(address), device.ipv4Address);
    device.controlPort = 9010;
    device.mac[0] = 0x0a;
    std::strcpy(device.name, "Recorder-31-characters-long-abc");
    FirmwareJobValues values{{u"admin", u"Kite5678"}, "/srv/fw/nvr.uot", FirmwareKind::Camera, false, false};
    ToolJob job = FirmwareToolJob(device, values);
    EXPECT_EQ(job.deviceAddress, (Ipv4Octets{10, 77, 0, 9}));
    EXPECT_EQ(job.controlPort, 9010);
    EXPECT_EQ(job.userName, "admin");
    EXPECT_EQ(job.password, "Kite5678");
    EXPECT_EQ(job.deviceName, "Recorder-31-characters-long-abc");
    EXPECT_EQ(job.mac[0], 0x0a);
    EXPECT_EQ(job.firmwarePath, "/srv/fw/nvr.uot");
    std::strcpy(device.name, "Recorder-32-characters-long-abcd");
    EXPECT_EQ(FirmwareToolJob(device, values).deviceName, "");
}

}  // namespace
