/*
 * Tests the account job, which checks a new user name and password, reads each device's /server
 * page for its password rules, and sends the account command that fits the device kind and
 * firmware. AccountDevices plays the devices over HTTP: it answers from a stored page per host and
 * notes every request, so a test can check both the per-device results and the exact commands
 * sent. MakeAccountWork either refuses the values before any request or returns a step, which
 * RunAccount drives through a BatchRun, collecting one result per device in device order.
 */
#include "batch/account_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "batch/account_server_page.h"
#include "comm/utf8.h"
#include "support/test_clocks.h"

namespace {

ScaledClock& QuickClock()
{
    // One clock is shared by every run in the test program and is created on first use.
    static ScaledClock clock(50);
    return clock;
}

// Device n is 10.0.0.n on port 80, with n also as the last MAC byte, so the hosts named in pages
// line up with the devices.
DeviceRecord Device(uint8_t last, uint32_t kind)
{
    DeviceRecord device{};
    device.ipv4Address[0] = 10;
    device.ipv4Address[3] = last;
    device.mac[5] = last;
    device.httpPort = 80;
    device.deviceKind = kind;
    return device;
}

// The device kinds these tests use as camera and recorder; the kind 9992 used below is never
// probed.
constexpr uint32_t kCamera = 107;
constexpr uint32_t kRecorder = 109;

std::string Page(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

// Each device's server page by host (none: the device does not answer); every account
// command is answered "200 OK".
class AccountDevices final : public DeviceHttp {
public:
    struct Noted {
        std::string method;
        DeviceRequest request;
        std::string url;
        std::string body;
    };

    std::map<std::string, std::string> pages;

    // Hosts without a page time out, as a silent device would. The /server target gets the stored
    // page, and any other target a plain 200 "OK".
    DeviceReply Get(const DeviceRequest& request, std::stop_token) override
    {
        Note({"GET", request, "", ""});
        const auto page = pages.find(request.host);
        if (page == pages.end())
            return Silent();
        return Answer(request.target == "/server" ? page->second : Page("OK"));
    }
    DeviceReply Post(const DeviceRequest& request, const std::string& url, const std::string&, const std::string&,
                     std::string_view body, std::stop_token) override
    {
        Note({"POST", request, url, std::string(body)});
        // An account command posted to a host that has a page always succeeds.
        return pages.count(request.host) != 0 ? Answer(Page("OK")) : Silent();
    }
    // Uploads and raw sends always come back as timed out.
    DeviceReply Upload(const DeviceRequest&, const std::string&, const std::string&, const UploadProgress&,
                       std::stop_token) override
    {
        return Silent();
    }
    DeviceReply Raw(const std::string&, uint16_t, std::string_view) override { return Silent(); }

    std::vector<Noted> Requests()
    {
        // The lock guards m_noted between the run's calls and the test's reads, and Requests
        // returns a copy.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_noted;
    }
    // The requests after the server pages: the account commands.
    std::vector<Noted> Commands()
    {
        std::vector<Noted> commands;
        for (Noted& n : Requests()) {
            // Every request except a /server one counts as an account command, including a GET
            // that carries the command in its target.
            if (n.request.target != "/server")
                commands.push_back(std::move(n));
        }
        return commands;
    }

private:
    static DeviceReply Answer(const std::string& text)
    {
        DeviceReply reply;
        reply.text = text;
        reply.status = 200;
        return reply;
    }
    static DeviceReply Silent()
    {
        DeviceReply reply;
        reply.outcome = Failure(OutcomeCode::kTimedOut);
        return reply;
    }
    void Note(Noted noted)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_noted.push_back(std::move(noted));
    }

    std::mutex m_lock;
    std::vector<Noted> m_noted;
};

AccountJobValues Values(std::u16string password, bool complex = true)
{
    AccountJobValues values;
    values.user = u"installer";
    values.password = std::move(password);
    values.complexPassword = complex;
    // The minimum length is 8. The recorder login, access token and factory password are the
    // values the recorder commands are checked against below.
    values.minimumLength = 8;
    values.recorderLogin = {u"admin", u"Kite5678"};
    values.recorderToken = std::string(64, 't');
    values.recorderFactoryPassword = "7392";
    return values;
}

std::vector<AccountResult> RunAccount(const std::vector<DeviceRecord>& devices, AccountDevices& http,
                                      AccountJobValues values)
{
    AccountWork work = MakeAccountWork(http, devices, std::move(values));
    EXPECT_EQ(work.refusal, AccountRefusal::kNone);
    // A refusal leaves no step. The EXPECT above has already failed the test, so no run is
    // started.
    if (!work.step)
        return {};
    BatchRun run(QuickClock(), 1);
    EXPECT_TRUE(run.Start(devices, work.step));
    // Polls for the run's summary with up to 2000 sleeps of 100 ms on the shared clock, then takes
    // the results.
    for (int i = 0; i < 2000 && !run.TakeSummary(); ++i)
        QuickClock().SleepMs(100);
    return work.results->Take();
}

TEST(AccountJob, PasswordStrength)
{
    struct Case {
        const char* password;
        int strength;
    } cases[] = {
        {"abcd1234", 2},                   // lower-case and digits: two classes
        {"Abcd1234", 3}, {"abcd12!#", 3},  // the counted specials make a class
        {"abcd12&*", 2},                   // other signs are allowed but count for nothing
        {"Abc1234", 0},                    // one short of the minimum
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordStrength(c.password, 8), c.strength) << c.password;
    // The length is limited at the top as well: 47 characters still get a rating, but 48 rate 0,
    // like a password one short of the minimum.
    EXPECT_EQ(PasswordStrength(std::string(47, 'a'), 8), 2);
    EXPECT_EQ(PasswordStrength(std::string(48, 'a'), 8), 0);
}

// Every strength against both device rules; complex passwords on and off.
TEST(AccountJob, EachStrengthAgainstBothRules)
{
    struct Case {
        std::u16string password;
        bool complex;
        AccountResult ss1;
        AccountResult ss2;
    } cases[] = {
        {u"Abcd1234", true, AccountResult::kSet, AccountResult::kSet},
        {u"abcd1234", true, AccountResult::kSetFailed, AccountResult::kSet},
        {u"abcd1234", false, AccountResult::kSet, AccountResult::kSet},
        {u"ab12", false, AccountResult::kSet, AccountResult::kSetFailed},
    };
    // From these rows: with complex passwords on, an ss=1 device needs strength 3; with them off,
    // it takes even "ab12". An ss=2 device takes strength 2, but "ab12", short of the minimum,
    // fails there even with complex passwords off.
    for (const Case& c : cases) {
        AccountDevices http;
        // Both cameras run firmware 10.0.3 and show pa=0, so only the ss rule decides.
        http.pages["10.0.0.2"] = Page("Software Version=10.0.3\r\npa=0\r\nss=1\r\n");
        http.pages["10.0.0.3"] = Page("Software Version=10.0.3\r\npa=0\r\nss=2\r\n");
        const auto results = RunAccount({Device(2, kCamera), Device(3, kCamera)}, http, Values(c.password, c.complex));
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0], c.ss1) << Utf16ToUtf8(c.password) << " complex " << c.complex;
        EXPECT_EQ(results[1], c.ss2) << Utf16ToUtf8(c.password) << " complex " << c.complex;
        // Counts the devices expected to be set. Each of them, and no other device, gets exactly
        // one command.
        const size_t set = (c.ss1 == AccountResult::kSet) + (c.ss2 == AccountResult::kSet);
        EXPECT_EQ(http.Commands().size(), set) << "a device that fails the rule gets no command";
    }
}

TEST(AccountJob, RefusedBeforeAnythingIsSent)
{
    struct Case {
        std::u16string user;
        std::u16string password;
        bool complex;
        AccountRefusal refusal;
    } cases[] = {
        {u"ad:min", u"Abcd1234", true, AccountRefusal::kInvalidUserName},
        {u"", u"Abcd1234", true, AccountRefusal::kInvalidUserName},
        {u"a\"b", u"Abcd1234", true, AccountRefusal::kInvalidUserName},
        {u"a|b", u"Abcd1234", true, AccountRefusal::kInvalidUserName},
        {std::u16string(47, u'u'), u"Abcd1234", true, AccountRefusal::kInvalidUserName},
        {u"ab12", u"ab12", true, AccountRefusal::kInvalidPassword},
        {u"installer", u"Abc12", true, AccountRefusal::kInvalidPassword},
        {u"installer", std::u16string(47, u'a'), false, AccountRefusal::kInvalidPassword},
        // Characters our code page lacks would reach the device as "?".
        {u"installer", u"Abcd1234\u0142", true, AccountRefusal::kInvalidPassword},
        {u"J\u00f3zef\u0142", u"Abcd1234", true, AccountRefusal::kInvalidUserName},
    };
    // Each row breaks one rule on the user name or the password, including text outside the code
    // page. The refusal comes from MakeAccountWork itself, before any page is fetched.
    for (const Case& c : cases) {
        AccountDevices http;
        http.pages["10.0.0.2"] = Page("pa=0\r\nss=2\r\n");
        AccountJobValues values = Values(c.password, c.complex);
        values.user = c.user;
        const AccountWork work = MakeAccountWork(http, {Device(2, kCamera)}, values);
        EXPECT_EQ(work.refusal, c.refusal) << Utf16ToUtf8(c.user);
        EXPECT_FALSE(work.step);
        EXPECT_TRUE(http.Requests().empty());
    }
    // Only the first line counts, and the space and other signs are allowed.
    AccountText accepted;
    AccountJobValues values = Values(u"Abcd1234\r\nignored");
    values.user = u"the installer #1 J\u00f3zef\r\nignored:";
    // Text after the first line break is dropped before the check, so the ':' there does not
    // refuse the name. The ó becomes the single byte 0xF3.
    EXPECT_EQ(CheckAccount(values, &accepted), AccountRefusal::kNone);
    EXPECT_EQ(accepted.user, "the installer #1 J\xf3zef") << "in our code page";
    EXPECT_EQ(accepted.password, "Abcd1234");
}

// Recorders take the password bare, so a character that would end one of command C's fields (or
// the request target of the oldest firmware) is refused and named before anything is sent; a run
// without a recorder percent-encodes it and takes it.
TEST(AccountJob, PasswordThatWouldBreakTheRecorderCommand)
{
    struct Case {
        std::u16string password;
        RecorderFirmware firmware;
        uint32_t kind;
        char refused;  // 0: taken
    } cases[] = {
        {u"Abcd12&x", RecorderFirmware::kFrom7728, kRecorder, '&'},
        {u"Abcd12;x", RecorderFirmware::kFrom7593, kRecorder, ';'},
        {u"Ab(cd12x", RecorderFirmware::kFrom7728, kRecorder, '('},
        {u"Abcd12)x", RecorderFirmware::kBefore7593, kRecorder, ')'},
        {u"Abcd12#x", RecorderFirmware::kBefore7593, kRecorder, '#'},
        {u"Abcd 12x", RecorderFirmware::kBefore7593, kRecorder, ' '},
        {u"Abcd12%x", RecorderFirmware::kBefore7593, kRecorder, '%'},
        {u"Abcd12#%", RecorderFirmware::kFrom7728, kRecorder, 0},  // fine inside a POST body
        {u"Abcd12&;", RecorderFirmware::kFrom7728, kCamera, 0},
    };
    // In these rows, '&' and '(' are refused for kFrom7728, ';' for kFrom7593, and ')', '#', ' '
    // and '%' for kBefore7593. The last row has two cameras and no recorder, so its '&' and ';'
    // are taken.
    for (const Case& c : cases) {
        AccountDevices http;
        http.pages["10.0.0.3"] = Page("Software Version=10.0.3\r\npa=0\r\nss=2\r\n");
        AccountJobValues values = Values(c.password);
        values.firmware = c.firmware;
        const AccountWork work = MakeAccountWork(http, {Device(3, kCamera), Device(4, c.kind)}, values);
        const std::string name = Utf16ToUtf8(c.password);
        EXPECT_EQ(work.refusal, c.refused ? AccountRefusal::kPasswordBreaksRecorderCommand : AccountRefusal::kNone)
            << name;
        EXPECT_EQ(work.refusedCharacter, c.refused) << name;
        EXPECT_EQ(bool(work.step), c.refused == 0) << name;
        // Even an accepted job sends nothing until a run drives its step.
        EXPECT_TRUE(http.Requests().empty());
    }
}

TEST(AccountJob, SetEverNoResponseAndNotSupport)
{
    AccountDevices http;
    http.pages["10.0.0.2"] = Page("Software Version=10.0.3\r\npa=1\r\nss=2\r\n");
    // 10.0.0.3 does not answer.
    http.pages["10.0.0.4"] = Page("Software Version=10.0.3\r\nss=2\r\n");
    http.pages["10.0.0.5"] = "HTTP/1.1 404 Not Found\r\n\r\npa=0\r\nss=2\r\n";
    http.pages["10.0.0.6"] = Page("pa=0\r\nss=2\r\n");  // a kind that is never probed
    http.pages["10.0.0.7"] = Page("pa=0\r\n");          // no password rule: nothing to go by
    const auto results = RunAccount({Device(2, kCamera), Device(3, kCamera), Device(4, kCamera), Device(5, kCamera),
                                     Device(6, 9992), Device(7, kCamera)},
                                    http, Values(u"Abcd1234"));
    // pa=1 means the account was set before, and no answer means no response. A missing pa, a 404
    // status, an unprobed kind and a missing ss all end as not supported. None of these devices
    // gets a command.
    const std::vector<AccountResult> expected = {AccountResult::kSetEver,    AccountResult::kNoResponse,
                                                 AccountResult::kNotSupport, AccountResult::kNotSupport,
                                                 AccountResult::kNotSupport, AccountResult::kNotSupport};
    EXPECT_EQ(results, expected);
    EXPECT_TRUE(http.Commands().empty());
    // Five server-page GETs, one for each probed device, including the one that never answered.
    EXPECT_EQ(http.Requests().size(), 5u) << "the kind never probed is not asked";
    // A result line is the device's address and HTTP port, then the result text, then CRLF.
    EXPECT_EQ(AccountResultLine(Device(2, kCamera), AccountResultDefault(results[0])), u"10.0.0.2:80 Set Ever\r\n");
}

// Cameras before version 9 take B, later ones A; user name and password cannot change the
// request. No credentials go to cameras of a camera-first run.
TEST(AccountJob, CameraCommandByMajorVersion)
{
    AccountDevices http;
    http.pages["10.0.0.2"] = Page("Software Version=8.2.1\r\npa=0\r\nss=2\r\n");
    http.pages["10.0.0.3"] = Page("Software Version=10.0.3\r\npa=0\r\nss=2\r\n");
    // Unescaped, the '#', '&' and '=' in the password and the space in the user name would end or
    // split a query field. Both commands carry them percent-encoded.
    AccountJobValues values = Values(u"Ab#1&x=yz");
    values.user = u"new user";
    const auto results = RunAccount({Device(2, kCamera), Device(3, kCamera)}, http, values);
    EXPECT_EQ(results, (std::vector<AccountResult>{AccountResult::kSet, AccountResult::kSet}));
    const auto commands = http.Commands();
    ASSERT_EQ(commands.size(), 2u);
    // Major version 8 gets the apply2.cgi form, and major version 10 gets the /system form.
    EXPECT_EQ(commands[0].request.target,
              "/apply2.cgi?action=useradd&&user_seq=1&user_account=new%20user&user_password=Ab%231%26x%3Dyz&&user_"
              "priority=254&user_group=0");
    EXPECT_EQ(commands[1].request.target,
              "/system?user.account0=new%20user&user.password0=Ab%231%26x%3Dyz&user.group0=1");
    for (const auto& c : http.Requests()) {
        EXPECT_EQ(c.request.user, "");
        EXPECT_EQ(c.request.transport, DeviceTransport::kCurl);
        // Server pages get 8000 ms, and account commands get kAccountCommandTimeoutMs.
        EXPECT_EQ(c.request.timeoutMs, c.request.target == "/server" ? 8000u : kAccountCommandTimeoutMs);
    }
}

// Recorders: C posted with the access token for the newer firmware, as a GET for the oldest;
// the built-in login goes with every request of a recorder-first run.
TEST(AccountJob, RecorderCommandByFirmwareGeneration)
{
    for (const RecorderFirmware firmware :
         {RecorderFirmware::kFrom7728, RecorderFirmware::kFrom7593, RecorderFirmware::kBefore7593}) {
        AccountDevices http;
        http.pages["10.0.0.2"] = Page("pa=0\r\nss=1\r\n");
        http.pages["10.0.0.3"] = Page("Software Version=10.0.3\r\npa=0\r\nss=1\r\n");
        AccountJobValues values = Values(u"Abcd12!$");
        values.firmware = firmware;
        const auto results = RunAccount({Device(2, kRecorder), Device(3, kCamera)}, http, values);
        EXPECT_EQ(results, (std::vector<AccountResult>{AccountResult::kSet, AccountResult::kSet}));
        // With a recorder first in the run, every request carries the recorder login, including
        // the server pages and the camera's command.
        for (const auto& n : http.Requests())
            EXPECT_EQ(n.request.user + "/" + n.request.password, "admin/Kite5678");
        const auto commands = http.Commands();
        ASSERT_EQ(commands.size(), 2u);
        // The oldest firmware takes the command in the GET target; the newer ones take it in the
        // POST body.
        const std::string sent =
            firmware == RecorderFirmware::kBefore7593 ? commands[0].request.target : commands[0].body;
        // The old password is the factory password from the values, and the new one goes in
        // unescaped.
        EXPECT_NE(sent.find("oldpwd:7392nsbp;newpwd:Abcd12!$nsbp;)"), std::string::npos) << sent << ": bare, as typed";
        // Only kFrom7728 leaves out the username:ADMIN field.
        EXPECT_EQ(sent.find("username:ADMIN") != std::string::npos, firmware != RecorderFirmware::kFrom7728);
        if (firmware == RecorderFirmware::kBefore7593) {
            EXPECT_EQ(commands[0].method, "GET");
            EXPECT_EQ(sent.rfind("/systemsetup?submenu=user&cmd=setup&detail=(;useridx:0nsbp;", 0), 0u);
        } else {
            EXPECT_EQ(commands[0].method, "POST");
            EXPECT_EQ(commands[0].url, "http://10.0.0.2:80/systemsetup");
            // In the POSTed forms, the access token travels as the request's user agent.
            EXPECT_EQ(commands[0].request.userAgent, std::string(64, 't'));
            EXPECT_EQ(commands[0].request.timeoutMs, kRecorderPostTimeoutMs);
        }
    }
}

// A recorder after a camera still gets C and the recorder login; the built-in password is no
// new account when complex passwords are off.
TEST(AccountJob, RecorderLaterInTheRunAndTheBuiltInPassword)
{
    AccountDevices http;
    http.pages["10.0.0.2"] = Page("Software Version=10.0.3\r\npa=0\r\nss=2\r\n");
    http.pages["10.0.0.3"] = Page("pa=0\r\nss=2\r\n");
    const auto results = RunAccount({Device(2, kCamera), Device(3, kRecorder)}, http, Values(u"Abcd1234"));
    EXPECT_EQ(results, (std::vector<AccountResult>{AccountResult::kSet, AccountResult::kSet}));
    const auto commands = http.Commands();
    ASSERT_EQ(commands.size(), 2u);
    // A camera-first run sends no user to the camera, yet the recorder after it still gets a POST
    // with the recorder login.
    EXPECT_EQ(commands[0].request.user, "");
    EXPECT_EQ(commands[1].method, "POST");
    EXPECT_EQ(commands[1].request.user, "admin");
    EXPECT_NE(commands[1].body.find("newpwd:Abcd1234nsbp"), std::string::npos);

    AccountDevices again;
    again.pages["10.0.0.3"] = Page("pa=0\r\nss=2\r\n");
    // With complex passwords off, asking for the recorder login's own password fails, and no
    // command is sent.
    EXPECT_EQ(RunAccount({Device(3, kRecorder)}, again, Values(u"Kite5678", false)),
              std::vector<AccountResult>{AccountResult::kSetFailed});
    EXPECT_TRUE(again.Commands().empty());
}

TEST(AccountJob, ServerPageFacts)
{
    // The status line is matched regardless of case, and pa and ss come back as their single
    // characters.
    const AccountPageFacts fresh = ReadAccountPage("HTTP/1.1 200 ok\r\n\r\nSoftware Version=10.0.3\r\npa=0\r\nss=1");
    EXPECT_TRUE(fresh.answered200);
    EXPECT_EQ(fresh.pa, '0');
    EXPECT_EQ(fresh.ss, '1');
    EXPECT_EQ(fresh.majorVersion, 10);
    const AccountPageFacts cut = ReadAccountPage("HTTP/1.1 200 OK\r\n\r\nSoftware Version=x.1\r\npa=");
    // A key with nothing after it gives no value, and a version that does not start with a number
    // gives major 0.
    EXPECT_FALSE(cut.pa);
    EXPECT_FALSE(cut.ss);
    EXPECT_EQ(cut.majorVersion, 0);
    // An eight-digit major number reads as 0, the same as no version at all.
    EXPECT_EQ(ReadAccountPage("Software Version=12345678.0").majorVersion, 0);
}

}  // namespace
