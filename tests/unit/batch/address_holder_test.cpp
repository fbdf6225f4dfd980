// A stale list must not reach the wrong device: every job that changes a device asks who
// holds the address first, and sends nothing when another MAC answers there.
#include "batch/address_holder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/outcome_text.h"
#include "batch/default_job.h"
#include "batch/osd_switch_job.h"
#include "batch/sddp_switch_job.h"
#include "batch/zeph_jobs.h"
#include "support/fake_device_http.h"
#include "support/test_clocks.h"

namespace {

// kListedMac and kListed hold the same six bytes. The raw array fills DeviceRecord.mac through
// memcpy, and the MacAddress is what the fake's holder table is keyed against. kOther differs only
// in the last byte (0x31 against 0x30), which is the MAC the expected message names.
constexpr uint8_t kListedMac[6] = {0x0a, 0x7a, 0x30, 0, 0, 0x30};
constexpr MacAddress kListed = {0x0a, 0x7a, 0x30, 0, 0, 0x30};
constexpr MacAddress kOther = {0x0a, 0x7a, 0x30, 0, 0, 0x31};

DeviceRecord Listed(uint16_t model)
{
    DeviceRecord device{};
    device.ipv4Address[0] = 10;
    device.ipv4Address[1] = 77;
    device.ipv4Address[3] = 30;
    std::memcpy(device.mac, kListedMac, sizeof device.mac);
    device.httpPort = 80;
    device.deviceKind = 107;
    device.modelCode = model;
    return device;
}

// Runs one device on a single-worker batch and polls up to 5000 times, 20 ms apart on the fast
// clock. nullopt means Start refused the list or no summary arrived in time.
std::optional<Outcome> RunOne(const DeviceRecord& device, BatchStepWork step)
{
    BatchRun run(FastClock(), 1);
    if (!run.Start({device}, std::move(step)))
        return std::nullopt;
    for (int i = 0; i < 5000; ++i) {
        if (run.TakeSummary())
            return run.Outcomes().at(0);
        FastClock().SleepMs(20);
    }
    return std::nullopt;
}

TEST(AddressHolder, AnotherMacAtTheAddressFailsTheDeviceAndNothingIsSent)
{
    // Every job is built against the same fake HTTP, so an empty request log proves that the job
    // sent nothing.
    struct Job {
        const char* name;
        uint16_t model;
        std::function<BatchStepWork(DeviceHttp&)> make;
    } jobs[] = {
        {"osd", kModelCodeRecorderFamily,
         [](DeviceHttp& http) {
             return OsdSwitchStep(http, {u"admin", u"pw"}, true);
         }},
        {"sddp", 120,
         [](DeviceHttp& http) {
             return SddpSwitchStep(http, {u"admin", u"pw"}, false);
         }},
        {"zeph default", 9992,
         [](DeviceHttp& http) {
             return ZephDefaultStep(http, {u"admin", u"pw"});
         }},
        {"default", 100,
         [](DeviceHttp& http) {
             DefaultJobValues values;
             values.credentials = {u"admin", u"pw"};
             values.targetType = 1;
             return MakeDefaultWork(http, values).step;
         }},
    };
    struct Holder {
        const char* what;
        std::optional<MacAddress> mac;  // none: behind a router, or no entry
        bool sent;
    } holders[] = {{"the listed device", kListed, true}, {"another device", kOther, false}, {"not checked", {}, true}};
    for (const Job& job : jobs) {
        for (const Holder& holder : holders) {
            FakeDeviceHttp http;
            // A canned success reply, so a job that does send gets an answer and finishes.
            http.replyText = "HTTP/1.1 200 OK\r\n\r\nOK System Reboot";
            if (holder.mac)
                http.holders["10.77.0.30"] = *holder.mac;
            const auto outcome = RunOne(Listed(job.model), job.make(http));
            ASSERT_TRUE(outcome) << job.name;
            EXPECT_EQ(http.Requests().empty(), !holder.sent) << job.name << ", " << holder.what;
            if (holder.sent)
                continue;
            // Only the other-MAC case reaches here. The text names the answering MAC and the
            // listed address with its HTTP port, 80.
            EXPECT_EQ(outcome->code, OutcomeCode::kOtherDevice) << job.name;
            EXPECT_EQ(OutcomeTextUtf8(*outcome),
                      "another device (MAC 0a:7a:30:00:00:31) answers at this address (10.77.0.30:80)")
                << job.name;
        }
    }
}

}  // namespace
