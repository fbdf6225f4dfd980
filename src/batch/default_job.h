#pragma once
// Set as default: the factory-default request per device class and target type, the
// recorder family's keep-network reset or tool job, and for target type 3 (a camera with the
// maker's AI device) the two-stage reset: the AI device's reset on port 8592, then, once the
// device answers its server page again (probed every 30 s), the camera part's reset 10 s
// later. The summary waits until no device is pending.

#include <memory>
#include <optional>
#include <string>

#include "app/tool_client.h"
#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "comm/device_http.h"

constexpr char kDefaultUserAgent[] = "ActiveX(Ambrelix)";
constexpr uint16_t kAiDevicePort = 8592;
constexpr int64_t kServerProbePeriodMs = 30000;
constexpr int64_t kSecondStagePeriodMs = 10000;
constexpr int kMaxUnansweredProbes = 3;

struct DefaultJobValues {
    BatchCredentials credentials;
    int targetType = 0;  // 0 (no choice shown), 1 camera, 2 AI device, 3 camera and AI device
    // The answer to "To keep network setting ?" (asked when the list holds a device of the
    // recorder family, batch/default_plan.h); nothing when it was not asked.
    std::optional<bool> keepNetwork;
    std::string recorderToken;         // the user agent of the recorder kinds' requests
    std::shared_ptr<ToolClient> tool;  // the recorder family's reset without keeping the network; may be null
    bool toolInstalled = false;
};

// The device line of the status: name (longer than 47 characters: its first 44 and "..."),
// MAC, host and port.
std::string DefaultDeviceLine(const std::string& nameUtf8, const uint8_t (&mac)[6], const std::string& host,
                              uint16_t port);
std::string DefaultProgressText(size_t index, size_t total);
std::string DefaultSummaryText(size_t succeeded, size_t failed, bool traditionalChinese = false);

// The step of every device and the settle phase of target type 3 (empty for other types),
// sharing the run's step records.
struct DefaultWork {
    BatchStepWork step;
    BatchSettleWork settle;
};
DefaultWork MakeDefaultWork(DeviceHttp& http, DefaultJobValues values);

// The job the tool gets for one recorder-family device.
ToolJob DefaultToolJob(const DeviceRecord& device, const BatchCredentials& credentials);
