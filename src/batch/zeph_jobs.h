#pragma once
// The ZEPH recorders' batch jobs: Set ZEPH default (the ClearLog and ImportConfig documents)
// and the batch network setting (consecutive static addresses from a start address). Both
// post their documents with PostZephCommand and run one recorder after the other.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "comm/device_http.h"

std::string ZephClearLogDocument();
std::string ZephImportDefaultDocument();
// The service configuration that gives a recorder a static address.
std::string ZephNetworkDocument(const std::string& address, const std::string& mask, const std::string& gateway,
                                const std::string& dns);

// Status texts of one recorder, n counting from 1 (ZEPH default) or the done count (network).
std::string ZephDefaultStatus(long long n, size_t total, const std::string& host, uint16_t port, bool ok);
std::string ZephNetworkStatus(size_t done, size_t total, const std::string& host, uint16_t port,
                              const std::string& newAddress, bool ok);

// Each recorder: ClearLog, then ImportConfig; it succeeded when the second reply says "200 Ok".
BatchStepWork ZephDefaultStep(DeviceHttp& http, BatchCredentials credentials);

// Where the consecutive addresses start: the start address up to and with its last dot, and
// the number after it.
struct ZephAddressPlan {
    std::string prefix;
    int first = 0;
    std::string AddressOf(size_t index) const { return prefix + std::to_string(first + static_cast<int>(index)); }
};
// Nothing when the start address has no last number or the last recorder's number would be
// 255 or more ("Beyond the limits...": nothing may be sent then).
std::optional<ZephAddressPlan> PlanZephAddresses(const std::string& startAddress, size_t recorders);

struct ZephNetworkValues {
    ZephAddressPlan plan;
    std::string mask;
    std::string gateway;
    std::string dns;
};
// Recorder i gets the plan's address i, failed or not, so a failure does not shift the others.
// Run with one worker: the recorders are set one after the other, as their addresses count.
BatchStepWork ZephNetworkStep(DeviceHttp& http, BatchCredentials credentials, ZephNetworkValues values);
// The same with recorder i's address from addressOf, called once as its document is made
// (the planner's numbering, zeph_network_plan.h).
using ZephAddressOf = std::function<std::string(size_t index)>;
BatchStepWork ZephNetworkStep(DeviceHttp& http, BatchCredentials credentials, std::string mask, std::string gateway,
                              std::string dns, ZephAddressOf addressOf);
