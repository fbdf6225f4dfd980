#pragma once
// First-time account setup: a device fresh out of the box gets its first user name and
// password. Each device is asked through its server page whether an account exists and which
// password rule it enforces; then it gets the account command of its class and firmware:
// A ("/system?user.account0=..."), B ("/apply2.cgi?action=useradd...", cameras before
// version 9) or C (the recorders' "systemsetup?submenu=user...", by firmware generation).
// Devices that were not set up end with one of the result texts.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "comm/device_http.h"

// Bytes the user name and password keep (the device's 47-byte fields less one).
constexpr size_t kAccountFieldBytes = 46;
// A password this long or longer is too long for any device.
constexpr size_t kTooLongPasswordChars = 48;
constexpr uint32_t kAccountCommandTimeoutMs = 8000;
constexpr uint32_t kRecorderPostTimeoutMs = 15000;
constexpr size_t kAccountReplyBytes = 10240;

// 0 (shorter than minimumLength or 48 bytes or longer), 2 (fewer than three of lower-case,
// upper-case, digits and "!#$%"), or 3.
int PasswordStrength(std::string_view password, size_t minimumLength);

// Letters, digits, spaces and most signs; not empty and none of " * / : < > ? \ |.
bool ValidAccountUserName(std::string_view user);

// The recorders' firmware generations, the data of the dialog's list.
enum class RecorderFirmware { kBefore7593 = 0, kFrom7593 = 1, kFrom7728 = 2 };

struct AccountJobValues {
    std::u16string user;  // the new account as typed; the first line counts
    std::u16string password;
    bool complexPassword = true;
    size_t minimumLength = 8;  // the setting "PasswordLenMax"
    RecorderFirmware firmware = RecorderFirmware::kFrom7728;
    // The recorders' built-in login and user agent, and the password a recorder of the older
    // generations has before its first account (settings DeviceUserName, DevicePassword,
    // RecorderAccessToken, RecorderFactoryPassword).
    BatchCredentials recorderLogin;
    std::string recorderToken;
    std::string recorderFactoryPassword;
};

// Why nothing was sent: the checks before any device is contacted.
enum class AccountRefusal { kNone, kInvalidUserName, kInvalidPassword, kPasswordBreaksRecorderCommand };

// The first byte of the password a recorder would read as a separator of command C (as a POST
// body, or also as a request target for the oldest firmware), which carries the password bare;
// nothing when it has none.
std::optional<char> RecorderCommandBreaker(std::string_view password, RecorderFirmware firmware);

// The account as it is sent: ANSI bytes, first line only.
struct AccountText {
    std::string user;
    std::string password;
};

// Nothing is refused when the user name is valid and the password suits the complex rule.
// Either longer than kAccountFieldBytes is refused too: the device would keep a shorter one
// than the user typed.
AccountRefusal CheckAccount(const AccountJobValues& values, AccountText* accepted = nullptr);

struct AccountCommands {
    std::string a;
    std::string b;
    std::string c;  // without the leading "/": recorders take it so
};
// For the cameras' A and B user name and password are percent-encoded, so no character of theirs
// changes the request. Recorders do not decode C: its passwords go bare (see
// RecorderCommandBreaker).
AccountCommands MakeAccountCommands(const AccountText& account, RecorderFirmware firmware,
                                    const std::string& factoryPassword);

enum class AccountResult { kSet, kNoResponse, kNotSupport, kSetEver, kSetFailed };

// The language key and English text of a result ("EMSG_SET_EVER", "Set Ever").
std::string_view AccountResultKey(AccountResult result);
std::u16string_view AccountResultDefault(AccountResult result);
// "10.0.0.2:80 Set Ever\r\n"; the text of a set device is none.
std::u16string AccountResultLine(const DeviceRecord& device, std::u16string_view text);
// "10.0.0.2:80\r\n" for each device: the list before a run.
std::u16string AccountDeviceList(const std::vector<DeviceRecord>& devices);
constexpr std::u16string_view kAccountAllSet = u"  == OK ==";

// The results of a run, by device index, as the steps end.
class AccountResults {
public:
    explicit AccountResults(size_t devices) : m_results(devices, AccountResult::kNoResponse) {}
    void Set(size_t index, AccountResult result);
    std::vector<AccountResult> Take() const;

private:
    mutable std::mutex m_lock;
    std::vector<AccountResult> m_results;
};

struct AccountWork {
    AccountRefusal refusal = AccountRefusal::kNone;
    char refusedCharacter = 0;  // with kPasswordBreaksRecorderCommand
    BatchStepWork step;         // empty when refused
    std::shared_ptr<AccountResults> results;
};
// The step of every device (run it with one worker: the devices go one after the other). The
// recorder login goes with every request when the first device is a recorder, as the devices
// expect; a recorder met later gets it too (and command C), whatever the first device is.
AccountWork MakeAccountWork(DeviceHttp& http, const std::vector<DeviceRecord>& devices, AccountJobValues values);

// One device, for the step and the tests.
struct AccountPlan {
    AccountText account;
    AccountCommands commands;
    AccountJobValues values;
    bool loginEverywhere = false;  // the first device is a recorder
};
AccountResult SetUpAccount(DeviceHttp& http, const DeviceRecord& device, const AccountPlan& plan,
                           const std::stop_token& stop);
