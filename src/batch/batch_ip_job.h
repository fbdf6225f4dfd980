#pragma once
// Batch IP setting: consecutive IPv4 addresses from a start address, and optionally a common
// mask, gateway, HTTP port, name, addressing mode and account, for every device of the run.
// Devices of the UDP exchange get the set command (from where they were heard, else from the
// usable interfaces, as Apply sends it); devices the maintenance tool reported get a
// TOOL_SET_NETWORK job, or the network CGI request when the tool is not installed.
//
// One counter numbers the devices in list order, whatever path a device takes, so a mixed
// list never gives two devices one address. An address something already answers at is
// skipped (listed, and the counter moves on); a device left without an address below .255
// fails. Every device ends, so the run always reaches its summary. After the steps the settle
// wait (25 s, 10 s for more than ten devices) gives the devices time to take their addresses,
// a line a second in the status; then, when asked, the run waits for the account dialog.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/tool_client.h"
#include "batch/address_in_use.h"
#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "comm/device_http.h"
#include "discovery/store/record_origin.h"
#include "platform/datagram_network.h"

constexpr int64_t kBatchIpSettleShortMs = 10000;  // more than kBatchIpManyDevices devices
constexpr int64_t kBatchIpSettleLongMs = 25000;
constexpr size_t kBatchIpManyDevices = 10;
constexpr int kBatchIpLastPart = 254;
// A name longer than this in UTF-8 may come out garbled on the device.
constexpr size_t kBatchIpNameDeviceBytes = 33;

// The dialog's values; an unset optional is an unchecked box.
struct BatchIpValues {
    BatchCredentials credentials;
    bool authentication = false;              // 1058
    std::optional<std::u16string> name;       // 1043 and 1048
    std::optional<std::string> startAddress;  // 1045 and 1050
    std::optional<std::string> subnetMask;    // 1044 and 1049
    std::optional<std::string> gateway;       // 1046 and 1051
    std::optional<std::string> httpPort;      // 1047 and 1052
    bool dhcp = false;                        // 1221
    bool inUseCheck = true;
    // Addresses earlier runs of the same dialog gave out (a re-run from the Update Failed
    // List): the counter passes them, so a device retried never gets one of them again.
    std::vector<Ipv4> givenBefore;
    bool accountAfterRun = false;  // 1217: the run waits for the account dialog
    bool traditionalChinese = false;
    // The maintenance tool; none (or not installed): the network CGI request.
    std::shared_ptr<ToolClient> tool;
    bool toolInstalled = false;
    // The settle wait's status line for the seconds left; empty: BatchIpSettleText.
    std::function<std::string(int seconds)> settleText;
    // How long the settle wait lasts for a run of n devices; empty: 25 s, 10 s above ten.
    std::function<int64_t(size_t devices)> settleMs;
};

// What the run needs of the computer; tests give fakes.
struct BatchIpSurroundings {
    DatagramNetwork& network;
    DeviceHttp& http;
    AddressProbe& probe;
    // Where the scan heard a device (by MAC); none when unknown.
    std::function<std::optional<HeardOn>(const DeviceRecord& device)> heardOn;
    // Interfaces named on purpose (tavrin-cli --interface) override the heard-on address.
    std::vector<std::string> interfaces;
    // The other interfaces a device was heard on (by MAC); a device with any gets no set
    // command until interfaces are named (discovery/store/heard_on_conflict.h). May be empty.
    std::function<std::vector<HeardOn>(const DeviceRecord& device)> alsoHeardOn = {};
};

// The first value a device could not take, as a message; nothing when every checked field
// is usable (the start address a dotted IPv4 address, mask and gateway dotted or empty, the
// port a number up to 65535).
std::optional<std::string> BatchIpInputProblem(const BatchIpValues& values);
// The name is longer than 33 bytes in UTF-8: the user is asked before the run.
bool BatchIpNameTooLong(const BatchIpValues& values);
// A device of the maintenance tool is in the run without Authentication checked: "Please
// CHECK the authentication", and nothing is sent.
bool BatchIpNeedsAuthentication(const std::vector<DeviceRecord>& devices, const BatchIpValues& values);
int64_t BatchIpSettleMs(size_t devices);

std::string BatchIpProgressText(size_t n, size_t total, bool traditionalChinese = false);
std::string BatchIpSettleText(int seconds);
std::string BatchIpSkippedText(const std::string& address);
// "Update finish! \nTotal Update %d devices." and, when addresses were skipped, their list.
std::string BatchIpSummaryText(size_t updated, const std::vector<std::string>& skipped,
                               bool traditionalChinese = false);

// What the run did, read while it runs and after: the address each device was given, the
// addresses skipped, the re-addressed records for the account dialog.
class BatchIpRecord {
public:
    std::optional<std::string> GivenAddress(size_t index) const;
    std::vector<Ipv4> GivenAddresses() const;
    std::vector<std::string> SkippedBefore(size_t index) const;
    std::vector<std::string> Skipped() const;
    std::vector<DeviceRecord> AccountList() const;
    // True once, when the settle wait is over and the account list waits for its dialog;
    // the run's summary waits until AccountDialogDone.
    bool TakeAccountDialogTurn();
    // The account dialog was closed: the run goes on to its summary.
    void AccountDialogDone();
    bool AccountDialogClosed() const;

    // The job's side.
    void NoteGiven(size_t index, const Ipv4& address);
    void NoteSkipped(size_t index, std::string address);
    void NoteAccount(DeviceRecord record);
    void SetAccountDialogDue(bool due);

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<size_t, std::string>> m_given;
    std::vector<Ipv4> m_givenAddresses;
    std::vector<std::pair<size_t, std::string>> m_skipped;
    std::vector<DeviceRecord> m_accounts;
    bool m_accountDue = false;
    bool m_accountDone = false;
};

struct BatchIpWork {
    BatchStepWork step;  // run with one worker: the counter goes in list order
    BatchSettleWork settle;
    std::shared_ptr<BatchIpRecord> record;
};
BatchIpWork MakeBatchIpWork(BatchIpSurroundings surroundings, BatchIpValues values);

// The job the tool gets for one device, with its new address (none: unchanged).
ToolJob BatchIpToolJob(const DeviceRecord& device, const BatchIpValues& values, const std::optional<Ipv4>& address);
