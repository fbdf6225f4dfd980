#include <gtest/gtest.h>

#include "sim/http/device_features.h"

namespace {

RequestHead Get(const std::string& target, const std::string& fields = "")
{
    return *ParseRequestHead("GET " + target + " HTTP/1.1\r\n" + fields + "\r\n");
}

// Every request target the batch jobs send, exactly as they send it.
TEST(DeviceFeatures, RoutesTheRequestsOfTheBatchJobs)
{
    struct Case {
        const char* method;
        const char* target;
        Feature feature;
        const char* request;
    };
    const Case cases[] = {
        {"POST", "/firm_up", Feature::Firmware, "recorder"},
        {"POST", "/maintenance?update=encrypt", Feature::Firmware, "camera-encrypted"},
        {"POST", "/upgrade.cgi?type=upfs", Feature::Firmware, "camera"},
        {"POST", "/maintenance?update.encrypt=plugin", Feature::Firmware, "ai-encrypted"},
        {"POST", "/maintenance?update=plugin", Feature::Firmware, "ai"},
        {"POST", "/maintenance?configure.ssl.import=file", Feature::Firmware, "config-encrypted"},
        {"POST", "/maintenance?configure.import=file", Feature::Firmware, "config"},
        {"GET", "/develop?default=3", Feature::Defaults, "camera-reset"},
        {"GET", "/system?default=1", Feature::Defaults, "ai-reset"},
        {"GET", "/maintenance?default=0x004Fffff", Feature::Defaults, "second-stage"},
        {"GET", "/systemsetup?submenu=maintenance&cmd=factorydefault", Feature::Defaults, "recorder-reset"},
        {"GET", "/cgi-bin/factorydefault_cgi?user=admin&pwd=x", Feature::Defaults, "keep-network-reset"},
        {"GET", "/cgi-bin/hardfactorydefault_cgi?user=admin&pwd=x", Feature::Defaults, "hard-reset"},
        {"GET", "/server", Feature::ServerPage, "server"},
        {"GET", "/setclock?Time=9:5:7&Date=2026/3/1", Feature::Clock, "setclock"},
        {"GET", "/getclock?cmd=set&Time=09:05:07&Date=2026/2/1&AREA=3", Feature::Clock, "getclock-set"},
        {"GET", "/cgi-bin/textoverlay_cgi?action=set&channel=0&user=a&pwd=b&TitleValue=1&TimeValue=1&DateValue=1",
         Feature::Osd, "textoverlay"},
        {"GET", "/apply.cgi?action=sddp_apply&Sddp_Flag=0", Feature::Sddp, "sddp_apply"},
        {"GET", "/sddpsetting?CMD=set&SDDP=1", Feature::Sddp, "sddpsetting"},
        {"GET", "/system?user.account0=u&user.password0=p&user.group0=1", Feature::Accounts, "A"},
        {"GET", "/apply2.cgi?action=useradd&&user_seq=1&user_account=u&user_password=p&&user_priority=254&user_group=0",
         Feature::Accounts, "B"},
        {"GET", "systemsetup?submenu=user&cmd=setup&detail=(;useridx:0nsbp;oldpwd:7392nsbp;newpwd:Pw1nsbp;)",
         Feature::Accounts, "C"},
        {"POST", "/systemsetup", Feature::Accounts, "C-post"},
        {"GET", "/cgi-bin/network_cgi?action=get&user=a&pwd=b", Feature::NetworkCgi, "get"},
        {"DVRPOST", "/dvr/cmd", Feature::Zeph, "command"},
    };
    for (const Case& c : cases) {
        const auto head = ParseRequestHead(std::string(c.method) + " " + c.target + " HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(head) << c.target;
        const auto route = RouteFeature(*head);
        ASSERT_TRUE(route) << c.target;
        EXPECT_EQ(route->feature, c.feature) << c.target;
        EXPECT_EQ(route->request, c.request) << c.target;
    }
    // Near misses are not taken: the device answers 404 and the client's fault shows.
    for (const char* target : {"/upgrade.cgi", "/firm_up/", "/maintenance?update=upfs", "/dvr/cmd"}) {
        const auto post = ParseRequestHead(std::string("POST ") + target + " HTTP/1.1\r\n\r\n");
        EXPECT_FALSE(RouteFeature(*post)) << target;
    }
    EXPECT_FALSE(RouteFeature(Get("/firm_up")));
}

struct Device {
    HttpDeviceSettings settings;
    DeviceHttpState state{{"Cam", "10.77.0.5", "255.255.255.0", "10.77.0.254", "02:77:00:00:00:05", 8080}, "0"};
    std::string nonce = "n";

    FeatureContext Context() { return {settings, state, nonce}; }
    FeatureOutcome Ask(const RequestHead& head, const std::string& body = "")
    {
        return AnswerFeature(*RouteFeature(head), head, body, Context());
    }
};

TEST(DeviceFeatures, AuthenticationDefaultsFollowWhatEachClientSends)
{
    Device open;
    EXPECT_FALSE(CheckFeatureAuth({Feature::Firmware, "camera"}, Get("/x"), open.Context()))
        << "a device without credentials takes everything";

    Device cam;
    cam.settings.credentials = HttpCredentials{"admin", "Kite5678"};
    const std::string basic = "Authorization: Basic YWRtaW46S2l0ZTU2Nzg=\r\n";
    struct Case {
        FeatureRoute route;
        bool wantsBasic;
    };
    const Case cases[] = {{{Feature::Firmware, "camera"}, true},       {{Feature::Clock, "setclock"}, true},
                          {{Feature::Defaults, "camera-reset"}, true}, {{Feature::Sddp, "sddp_apply"}, true},
                          {{Feature::Zeph, "command"}, true},          {{Feature::ServerPage, "server"}, false},
                          {{Feature::Accounts, "B"}, false},           {{Feature::Defaults, "hard-reset"}, false},
                          {{Feature::Osd, "textoverlay"}, false},      {{Feature::NetworkCgi, "set"}, false}};
    for (const Case& c : cases) {
        const auto refused = CheckFeatureAuth(c.route, Get("/x"), cam.Context());
        EXPECT_EQ(refused.has_value(), c.wantsBasic) << c.route.request;
        if (refused) {
            EXPECT_EQ(refused->status, 401);
            EXPECT_EQ(refused->headers[0].second, "Basic realm=\"Tavrin Simulated Device\"");
        }
        EXPECT_FALSE(CheckFeatureAuth(c.route, Get("/x", basic), cam.Context())) << c.route.request;
    }
    // The first account replaces the credentials the device asks for.
    cam.state.SetAccount({"owner", "N3w!pass"});
    EXPECT_TRUE(CheckFeatureAuth({Feature::Clock, "setclock"}, Get("/x", basic), cam.Context()));
    cam.settings.features.clock.auth = HttpAuthScheme::None;
    EXPECT_FALSE(CheckFeatureAuth({Feature::Clock, "setclock"}, Get("/x"), cam.Context()));
}

TEST(DeviceFeatures, ServerPageAndTheFirstAccount)
{
    Device d;
    d.settings.features.serverPage.ss = "1";
    FeatureOutcome page = d.Ask(Get("/server"));
    EXPECT_EQ(page.reply.status, 200);
    EXPECT_EQ(page.reply.body, "Software Version=8.2.1\r\npa=0\r\nss=1\r\n");

    const FeatureOutcome b =
        d.Ask(Get("/apply2.cgi?action=useradd&&user_seq=1&user_account=owner&user_password=N3w%21pass&&"
                  "user_priority=254&user_group=0"));
    EXPECT_EQ(b.reply.result, "applied");
    EXPECT_EQ(b.fields["accountUser"], "owner");
    EXPECT_EQ(b.fields["accountPassword"], "N3w!pass");
    EXPECT_EQ(d.Ask(Get("/server")).reply.body, "Software Version=8.2.1\r\npa=1\r\nss=1\r\n");
    EXPECT_EQ(d.state.Account()->user, "owner");

    // Command C names the password inside its detail, in a GET or as a posted text.
    const std::string detail = "(;useridx:0nsbp;username:ADMINnsbp;userpermission:adminnsbp;oldpwd:7392nsbp;"
                               "newpwd:Rec0rder#nsbp;)";
    const FeatureOutcome c = d.Ask(Get("systemsetup?submenu=user&cmd=setup&detail=" + detail));
    EXPECT_EQ(c.fields["accountUser"], "ADMIN");
    EXPECT_EQ(c.fields["accountPassword"], "Rec0rder#");
    const auto post = *ParseRequestHead("POST /systemsetup HTTP/1.1\r\nContent-Length: 10\r\n\r\n");
    const FeatureOutcome posted = d.Ask(post, "systemsetup?submenu=user&cmd=setup&detail=" + detail);
    EXPECT_EQ(posted.fields["request"], "C-post");
    EXPECT_EQ(posted.fields["accountPassword"], "Rec0rder#");

    // A device that breaks its answer with a 500 does not take the account.
    Device broken;
    broken.settings.features.accounts.reply = FeatureReply::Error500;
    const FeatureOutcome refused = broken.Ask(Get("/system?user.account0=u&user.password0=Passw0rd&user.group0=1"));
    EXPECT_EQ(refused.reply.result, "error500");
    EXPECT_EQ(refused.mode, FeatureReply::Error500);
    EXPECT_FALSE(broken.state.Account());
    broken.settings.features.serverPage.softwareVersion = "";
    EXPECT_EQ(broken.Ask(Get("/server")).reply.body, "pa=0\r\nss=2\r\n");
}

TEST(DeviceFeatures, AnswersCarryThePhrasesTheClientsLookFor)
{
    Device d;
    d.settings.credentials = HttpCredentials{"admin", "Kite5678"};
    d.settings.features.defaults.awayMs = 30000;
    struct Case {
        std::string target;
        int status;
        const char* phrase;  // in the body
        uint32_t awayMs;
    };
    const Case cases[] = {
        {"/develop?default=3", 200, "System Reboot", 30000},
        {"/cgi-bin/hardfactorydefault_cgi?user=admin&pwd=Kite5678", 200, "rebooting", 30000},
        {"/cgi-bin/hardfactorydefault_cgi?user=admin&pwd=wrong", 401, "Request failed", 0},
        {"/cgi-bin/factorydefault_cgi?user=admin&pwd=Kite5678", 200, "OK", 30000},
        {"/cgi-bin/textoverlay_cgi?action=set&channel=0&user=admin&pwd=Kite5678&TitleValue=0&TimeValue=0&DateValue=0",
         200, "OK", 0},
        {"/cgi-bin/textoverlay_cgi?action=set&channel=0&user=admin&pwd=no&TitleValue=0&TimeValue=0&DateValue=0", 401,
         "Request failed", 0},
        {"/setclock?Time=9:5:7&Date=2026/3/1", 200, "OK", 0},
    };
    for (const Case& c : cases) {
        const FeatureOutcome out = d.Ask(Get(c.target));
        EXPECT_EQ(out.reply.status, c.status) << c.target;
        EXPECT_NE(out.reply.body.find(c.phrase), std::string::npos) << c.target;
        EXPECT_EQ(out.awayMs, c.awayMs) << c.target;
        EXPECT_FALSE(out.awayForGood) << c.target;
    }
    // A device whose reboot never ends.
    d.settings.features.defaults.neverBack = true;
    EXPECT_TRUE(d.Ask(Get("/develop?default=3")).awayForGood);
    EXPECT_FALSE(d.Ask(Get("/setclock?Time=9:5:7&Date=2026/3/1")).awayForGood);
    const FeatureOutcome clock = d.Ask(Get("/getclock?cmd=set&Time=09:05:07&Date=2026/2/1&AREA=3"));
    EXPECT_EQ(clock.fields["time"], "09:05:07");
    EXPECT_EQ(clock.fields["date"], "2026/2/1");
    EXPECT_EQ(clock.fields["area"], "3");
    // The HTTP/1.0 socket client is answered in its own version, so "HTTP/1.0 40" finds a refusal.
    const auto old = *ParseRequestHead("GET /cgi-bin/network_cgi?action=set&user=a&pwd=b HTTP/1.0\r\n\r\n");
    EXPECT_EQ(ReplyHead(d.Ask(old).reply, true).substr(0, 12), "HTTP/1.0 401");
}

// The network CGI's reader cuts each value between its key's '=' and the character before
// the next key, and the port runs to the end less one character: the text must survive that.
TEST(DeviceFeatures, NetworkCgiAnswersWhatItsReaderCuts)
{
    Device d;
    const std::string text = d.Ask(Get("/cgi-bin/network_cgi?action=get&user=a&pwd=b")).reply.body;
    const auto between = [&](const std::string& key, const std::string& next) {
        const size_t start = text.find(key) + key.size() + 1;
        return text.substr(start, text.find(next) - 1 - start);
    };
    EXPECT_EQ(between("SubnetMask", "DefaultRouter"), "255.255.255.0");
    EXPECT_EQ(between("DefaultRouter", "MACAddress"), "10.77.0.254");
    const size_t port = text.find("Port") + 5;
    EXPECT_EQ(text.substr(port, text.size() - 1 - port), "8080");

    const FeatureOutcome set = d.Ask(Get("/cgi-bin/network_cgi?action=set&user=a&pwd=b&IPAddress=10.77.0.40&"
                                         "SubnetMask=255.255.0.0&DefaultRouter=10.77.0.1&HostName=Gate&WebPort=81"));
    EXPECT_EQ(set.reply.result, "applied");
    EXPECT_EQ(set.fields["IPAddress"], "10.77.0.40");
    EXPECT_EQ(d.state.Identity().httpPort, 81);
    EXPECT_NE(d.Ask(Get("/cgi-bin/network_cgi?action=get&user=a&pwd=b")).reply.body.find("IPAddress=10.77.0.40\n"),
              std::string::npos);

    // A mistyped value is refused and changes nothing.
    for (const char* query : {"IPAddress=10.77.0", "SubnetMask=255.255.255.0.1", "DefaultRouter=gw", "WebPort=80800"}) {
        const FeatureOutcome refused =
            d.Ask(Get(std::string("/cgi-bin/network_cgi?action=set&user=a&pwd=b&HostName=Other&") + query));
        EXPECT_EQ(refused.reply.result, "malformed") << query;
        EXPECT_NE(refused.reply.body.find("failed"), std::string::npos) << query;
        EXPECT_EQ(d.state.Identity().name, "Gate") << query;
    }
}

TEST(DeviceFeatures, ZephCommandDocuments)
{
    Device d;
    const auto head = *ParseRequestHead("DVRPOST /dvr/cmd HTTP/1.1\r\n\r\n");
    const std::string config =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
        "<DVR Platform=\"Hi3520\" >\r\n<SetConfiguration File=\"service.xml\" >\r\n<![CDATA[\r\n"
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<DVR Platform=\"Hi3520\" >\r\n"
        "<Service>\r\n<DHCP Enable=\"False\"  />\r\n<Static Enable=\"True\" IP=\"10.0.0.250\" "
        "Mask=\"255.255.255.0\" Gateway=\"10.0.0.1\" DNS=\"8.8.8.8\" />\r\n";
    const FeatureOutcome set = AnswerZephCommand(head, config, d.Context());
    EXPECT_EQ(set.fields["command"], "SetConfiguration");
    EXPECT_EQ(set.fields["file"], "service.xml");
    EXPECT_EQ(set.fields["dhcp"], "False");
    EXPECT_EQ(set.fields["static"]["ip"], "10.0.0.250");
    EXPECT_EQ(set.fields["static"]["dns"], "8.8.8.8");
    EXPECT_EQ(ReplyHead(set.reply, false).substr(0, 17), "HTTP/1.1 200 Ok\r\n");

    const FeatureOutcome clear = AnswerZephCommand(
        head, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<DVR Platform=\"Hi3520\" >\r\n<ClearLog/>\r\n</DVR>\r\n",
        d.Context());
    EXPECT_EQ(clear.fields["command"], "ClearLog");
    EXPECT_EQ(AnswerZephCommand(head, "<ImportConfig Device=\"Default\"/>", d.Context()).fields["command"], "");
    d.settings.features.zeph.okPhrase = "OK";
    d.settings.features.zeph.scenario.reply = FeatureReply::NotFound;
    const FeatureOutcome missing =
        AnswerZephCommand(head, "<DVR><ImportConfig Device=\"Default\"/></DVR>", d.Context());
    EXPECT_EQ(missing.fields["device"], "Default");
    EXPECT_EQ(missing.reply.status, 404);
}

// A value with a quote in it changes the document: the recorder refuses it, as it refuses a
// value that is no address.
TEST(DeviceFeatures, ZephRecordersRefuseMalformedNetworkValues)
{
    const auto document = [](const std::string& ip, const std::string& mask, const std::string& dns) {
        return "<DVR Platform=\"Hi3520\" >\r\n<SetConfiguration File=\"service.xml\" >\r\n<![CDATA[\r\n"
               "<Service>\r\n<DHCP Enable=\"False\"  />\r\n<Static Enable=\"True\" IP=\"" +
               ip + "\" Mask=\"" + mask + "\" Gateway=\"10.0.0.1\" DNS=\"" + dns +
               "\" />\r\n<PPPoE Enable=\"False\" User=\"\" Password=\"\"  />\r\n</Service>\r\n";
    };
    struct Case {
        const char* name;
        std::string document;
        int status;
    };
    const Case cases[] = {
        {"usable", document("10.0.0.7", "255.255.255.0", "8.8.8.8"), 200},
        {"address no address", document("abc.7", "255.255.255.0", "8.8.8.8"), 400},
        {"an attribute added", document("10.0.0.7", "255.255.255.0\" Evil=\"1", "8.8.8.8"), 400},
        {"an element added", document("10.0.0.7", "255.255.255.0", "8.8.8.8\"/><PPPoE Enable=\"True"), 400},
        {"mask with a hole", document("10.0.0.7", "255.0.255.0", "8.8.8.8"), 400},
    };
    const auto head = *ParseRequestHead("DVRPOST /dvr/cmd HTTP/1.1\r\n\r\n");
    for (const Case& c : cases) {
        Device d;
        const FeatureOutcome answer = AnswerZephCommand(head, c.document, d.Context());
        EXPECT_EQ(answer.reply.status, c.status) << c.name;
        EXPECT_EQ(answer.reply.result, c.status == 200 ? "answered" : "rejected") << c.name;
    }
}

}  // namespace
