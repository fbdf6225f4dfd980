#pragma once
// Firmware update over many devices: each device's file goes by our socket upload, by
// libcurl for the HTTPS kinds, or, for the recorder family, as a TOOL_FW_UPDATE job to the
// maintenance tool whose report ends the device. The dialog runs it with six workers.

#include <memory>
#include <string>

#include "app/tool_client.h"
#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "batch/firmware_paths.h"
#include "comm/device_http.h"

constexpr size_t kFirmwareWorkers = 6;
// The libcurl path's time: the connect limit and the watchdog's.
constexpr uint32_t kFirmwareReplyTimeoutMs = 150000;

struct FirmwareJobValues {
    BatchCredentials credentials;
    std::string filePath;  // UTF-8
    FirmwareKind kind = FirmwareKind::Camera;
    bool encrypted = false;
    bool traditionalChinese = false;
};

// The socket or libcurl upload per device; http serves the libcurl path.
BatchStepWork FirmwareUploadStep(DeviceHttp& http, FirmwareJobValues values);

// The recorder family: one job per device to the tool (started when its window is missing);
// the device awaits the tool's report (BatchRun::Report with its MAC).
BatchStepWork FirmwareToolStep(std::shared_ptr<ToolClient> client, FirmwareJobValues values);

// The job the tool gets for one device.
ToolJob FirmwareToolJob(const DeviceRecord& device, const FirmwareJobValues& values);
