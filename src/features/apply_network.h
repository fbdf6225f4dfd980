#pragma once
// Apply of the detail panel's network settings to one device, without the window: checking the
// MAC field, planning the set command, sending it through each local address, the network CGI
// request for devices without the UDP exchange, and judging its reply.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/device_http.h"
#include "comm/outcome.h"
#include "discovery/sq610/network_mode.h"
#include "discovery/sq610/sq610_codec.h"
#include "discovery/store/device_record.h"
#include "discovery/store/record_origin.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"

// What the panel's fields hold when Apply is pressed.
struct PanelInputs {
    std::u16string name;                           // 1007
    std::u16string address;                        // 1009
    std::u16string subnetMask;                     // 1011
    std::u16string gateway;                        // 1013
    std::u16string httpPort;                       // 1015
    std::u16string udpToolPort;                    // 1017
    std::u16string pppoeAccount;                   // 1022
    std::u16string pppoePassword;                  // 1024
    std::u16string modelCode;                      // 1036
    std::u16string mac;                            // 1037
    AddressingMode mode = AddressingMode::Static;  // the checked radio; static when none is
    bool authentication = false;                   // 1201
    std::u16string userName;                       // 1301
    std::u16string password;                       // 1303
};

// The fields as the panel shows them for a record, before the user changes any: what a job
// without a window (tavrin-cli apply) starts from.
PanelInputs PanelInputsFor(const DeviceRecord& record);

enum class MacFieldProblem { None, WrongLength, BadCharacter };
MacFieldProblem CheckMacField(std::u16string_view mac);

// The example account devices report while none is set; an account starting with it counts as
// missing.
inline constexpr std::string_view kPppoePlaceholderAccount = "admin@example.net";
static_assert(kPppoePlaceholderAccount.size() == 17);

// The first field whose text a device could not take: for an IPv4 record an address, mask or
// gateway that is not a dotted IPv4 address, or a port that is not a number from 0 to 65535.
// Its control id, or 0 when every field is usable. Apply refuses to send such a field rather
// than sending 0.0.0.0 or a port cut to 16 bits. An IPv6 record's address fields are never
// sent (PlanSetCommand), so they are not checked.
int FirstUnusableField(const PanelInputs& inputs, uint32_t ipVersion = kIpVersion4);
// The same for the device Apply would send to: the SQ610 devices and those of the maintenance
// tool (by the tool or by their network CGI) take the fields; other devices take none, so
// nothing of theirs is checked.
int FirstUnusableFieldFor(const DeviceRecord& record, const PanelInputs& inputs);

// PPPoE is chosen but the account or the password is missing (or still the placeholder).
bool PppoeInputMissing(const PanelInputs& inputs);

// The name field holds the record's name as the panel showed it (cut to the field) or whole:
// the user did not edit it, so it is neither sent nor asked about.
bool NameUntouched(const DeviceRecord& record, const PanelInputs& inputs);

// The name, cut to 63 characters, is longer than 33 bytes in UTF-8.
bool NameTooLongForDevice(const std::u16string& name);

// The set command's changes for a record and the copy of the record that shows them.
struct SetCommandPlan {
    SetCommandChanges changes;
    DeviceRecord updated;
};
SetCommandPlan PlanSetCommand(const DeviceRecord& record, const PanelInputs& inputs);

// The numbers the status label has always shown for a failed local address; they stay
// beside the reason, for those who know them.
namespace ApplySendCode {
constexpr int kOk = 0;
constexpr int kSendFailed = 3;
constexpr int kSocketFailed = 6;
constexpr int kBroadcastFailed = 7;
constexpr int kBindFailed = 8;
}  // namespace ApplySendCode
int ApplySendCodeOf(const Outcome& outcome);

// A socket bound to local:3566 with broadcast on, or no socket and why (kSocketFailed,
// kBroadcastFailed, kBindFailed with the local address).
struct SetCommandSocket {
    std::unique_ptr<DatagramSocket> socket;
    Outcome outcome;
};
SetCommandSocket OpenSetCommandSocket(DatagramNetwork& network, const Ipv4& local);
// Broadcasts the command to port 4000; kOk or kSendFailed.
Outcome BroadcastSetCommandOn(DatagramSocket& socket, const Sq610Command& command);

// Opens, sets up and binds a socket on local:3566 and broadcasts the command to port 4000.
Outcome SendSetCommandFrom(DatagramNetwork& network, const Ipv4& local, const Sq610Command& command);

// The bytes a device reports for a mode once a set command has switched it there (the command
// itself carries other bytes, see NetworkModeBytes).
void ReportedModeBytes(AddressingMode mode, uint8_t* out4);

// The network CGI's request target for a device without the UDP exchange. Every value is the
// field's text cut to 31 characters and percent-encoded, so that no character of it can change
// the request; the whole target is in code page 936.
std::string NetworkCgiSetTarget(const PanelInputs& inputs);
// Success: the reply's first 1023 bytes hold "200 OK" and neither "not change" nor "failed".
bool NetworkCgiSetSucceeded(std::string_view reply);

// What an Apply needs from its surroundings; the window supplies the real ones, tests fakes.
class ApplyEnvironment {
public:
    virtual ~ApplyEnvironment() = default;
    virtual DatagramNetwork& Network() = 0;
    virtual Clock& clock() = 0;
    // The local addresses the device's set command goes out from: where the device was heard,
    // else the interfaces a scan uses (SetCommandSourceAddresses). The command is a broadcast
    // that carries the device password, so it never goes everywhere. Empty when there are none
    // (Apply stops).
    virtual std::vector<Ipv4> SetCommandSources(const std::optional<HeardOn>& heardOn);
    // "The device name is too long ..." with Yes and No; true for Yes.
    virtual bool ConfirmLongName() = 0;
    virtual void ShowPppoeMissing() = 0;
    // A local address the set command could not go through.
    virtual void ShowSendFailure(const Outcome& outcome) = 0;
    virtual void ShowRefreshHint() = 0;
    virtual void ShowAuthenticationNeeded() = 0;
    // The network CGI request's result: kOk, the transport's failure, or kRefused.
    virtual void ShowRequestResult(const Outcome& outcome) = 0;
    // The updated copy goes to the pending records, so the row shows it at the next tick.
    virtual void QueueUpdatedRecord(const DeviceRecord& record) = 0;
    // The device requests (the network CGI request).
    virtual DeviceHttp& Http() = 0;
    // Requested when the Apply shall end early (the window closes).
    virtual std::stop_token Stop() { return {}; }
};

// Pause after each address's set command.
constexpr int kSetCommandPauseMs = 110;

// The whole Apply for the first selected row's record (steps after the MAC field check). It
// may run on a worker (the window runs it as a job): the environment's questions and
// messages are then the environment's to carry to the user. Returns kOk when the settings
// went out through at least one address (or the CGI request succeeded); else why not,
// kCancelled when the user said No or the Apply was stopped.
// heardOn: where the device was heard (the device store keeps it), none when unknown.
Outcome RunApply(const DeviceRecord& record, const std::optional<HeardOn>& heardOn, const PanelInputs& inputs,
                 ApplyEnvironment& environment);
