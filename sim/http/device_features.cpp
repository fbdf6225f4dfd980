/*
 * Routes the maintenance requests a simulated device understands and answers each one as its
 * per-feature scenario says. RouteFeature turns a request head into a FeatureRoute, and
 * CheckFeatureAuth decides whether that route needs HTTP credentials and builds the challenge when
 * they fail. AnswerFeature, AnswerUpload and AnswerZephCommand each begin with Start, which copies
 * the scenario's reply mode and delay, and may stop early through Missing. State changes (the
 * account, the network identity, an away period) happen only in modes that DoesTheWork accepts.
 * Every step also writes into out.fields, which becomes the request's record.
 */
#include "sim/http/device_features.h"

#include <arpa/inet.h>

#include <array>
#include <utility>

#include "sim/http/http_auth_check.h"

namespace {

using nlohmann::ordered_json;

// Matched against the raw request target, query included, so reordered or extra parameters miss
// the table.
struct UploadTarget {
    const char* target;
    const char* kind;
};

// The request targets of the firmware dialog, exactly as it sends them.
constexpr std::array<UploadTarget, 7> kUploadTargets = {{
    {"/firm_up", "recorder"},
    {"/maintenance?update=encrypt", "camera-encrypted"},
    {"/upgrade.cgi?type=upfs", "camera"},
    {"/maintenance?update.encrypt=plugin", "ai-encrypted"},
    {"/maintenance?update=plugin", "ai"},
    {"/maintenance?configure.ssl.import=file", "config-encrypted"},
    {"/maintenance?configure.import=file", "config"},
}};

// A recorder's account command goes out without the leading slash ("systemsetup?...").
std::string RootedPath(const RequestHead& head)
{
    // An empty path becomes "/", and "systemsetup" becomes "/systemsetup"; a path that already
    // starts with a slash is returned unchanged.
    const std::string path = head.Path();
    return !path.empty() && path.front() == '/' ? path : "/" + path;
}

// True whenever the parameter is present, whatever its value.
bool Has(const QueryParameters& p, const char* name)
{
    return ParameterOf(p, name).has_value();
}

// An absent parameter never matches, because an empty optional never equals an engaged one.
bool Is(const QueryParameters& p, const char* name, const char* value)
{
    return ParameterOf(p, name) == std::optional<std::string>(value);
}

// The first matching rule wins. "/system?default&user.account0=x" routes to the ai-reset, not to
// Accounts. A network CGI request without an action gets an empty request, which AnswerNetworkCgi
// answers as unknown-action.
std::optional<FeatureRoute> RouteGet(const std::string& path, const QueryParameters& p)
{
    if (path == "/develop" && Has(p, "default"))
        return FeatureRoute{Feature::Defaults, "camera-reset"};
    if (path == "/system" && Has(p, "default"))
        return FeatureRoute{Feature::Defaults, "ai-reset"};
    if (path == "/system" && Has(p, "user.account0"))
        return FeatureRoute{Feature::Accounts, "A"};
    if (path == "/maintenance" && Has(p, "default"))
        return FeatureRoute{Feature::Defaults, "second-stage"};
    if (path == "/systemsetup" && Is(p, "submenu", "maintenance") && Is(p, "cmd", "factorydefault"))
        return FeatureRoute{Feature::Defaults, "recorder-reset"};
    if (path == "/systemsetup" && Is(p, "submenu", "user"))
        return FeatureRoute{Feature::Accounts, "C"};
    if (path == "/cgi-bin/factorydefault_cgi")
        return FeatureRoute{Feature::Defaults, "keep-network-reset"};
    if (path == "/cgi-bin/hardfactorydefault_cgi")
        return FeatureRoute{Feature::Defaults, "hard-reset"};
    if (path == "/server")
        return FeatureRoute{Feature::ServerPage, "server"};
    if (path == "/setclock")
        return FeatureRoute{Feature::Clock, "setclock"};
    if (path == "/getclock")
        return FeatureRoute{Feature::Clock, Is(p, "cmd", "set") ? "getclock-set" : "getclock"};
    if (path == "/cgi-bin/textoverlay_cgi")
        return FeatureRoute{Feature::Osd, "textoverlay"};
    if (path == "/apply.cgi" && Is(p, "action", "sddp_apply"))
        return FeatureRoute{Feature::Sddp, "sddp_apply"};
    if (path == "/sddpsetting")
        return FeatureRoute{Feature::Sddp, "sddpsetting"};
    if (path == "/apply2.cgi" && Is(p, "action", "useradd"))
        return FeatureRoute{Feature::Accounts, "B"};
    if (path == "/cgi-bin/network_cgi")
        return FeatureRoute{Feature::NetworkCgi, ParameterOf(p, "action").value_or("")};
    return std::nullopt;
}

// Cameras and the AI device take HTTP credentials; the recorder family's CGIs carry them
// in the query; fresh devices show their server page and take their first account openly.
HttpAuthScheme DefaultAuth(const FeatureRoute& route)
{
    // Consulted only when credentials are expected and the scenario names no scheme. The two CGI
    // resets return None here because AnswerDefaults checks their query credentials instead.
    switch (route.feature) {
    case Feature::Firmware:
    case Feature::Clock:
    case Feature::Sddp:
    case Feature::Zeph:
        return HttpAuthScheme::Basic;
    case Feature::Defaults:
        return route.request == "keep-network-reset" || route.request == "hard-reset" ? HttpAuthScheme::None
                                                                                      : HttpAuthScheme::Basic;
    case Feature::ServerPage:
    case Feature::Osd:
    case Feature::Accounts:
    case Feature::NetworkCgi:
        return HttpAuthScheme::None;
    }
    // Reached only for a value outside the enumeration.
    return HttpAuthScheme::None;
}

// An account set by an earlier Accounts request replaces the configured credentials. With neither
// present, nothing is checked.
std::optional<HttpCredentials> ExpectedCredentials(const FeatureContext& c)
{
    if (auto account = c.state.Account())
        return account;
    return c.settings.credentials;
}

bool DoesTheWork(FeatureReply mode)
{
    // Answer, Split and Silence let the device change its state; Error500, Close and NotFound
    // leave it untouched.
    return mode == FeatureReply::Answer || mode == FeatureReply::Split || mode == FeatureReply::Silence;
}

// The result a request gets when the scenario keeps the device from doing the work.
std::string ResultOf(FeatureReply mode, const char* done)
{
    // A hard reset in Close mode is recorded as "closed" rather than "reset". Answer, Split and
    // Silence all record the given result.
    switch (mode) {
    case FeatureReply::Error500:
        return "error500";
    case FeatureReply::Close:
        return "closed";
    default:
        return done;
    }
}

// The recorder family's CGIs name the account in the query: user=...&pwd=...
std::optional<PlannedReply> CheckQueryCredentials(const RequestHead& head, const QueryParameters& p,
                                                  const FeatureContext& c, ordered_json& fields)
{
    // The query user is recorded before any check, even when no credentials are expected. The
    // request passes when nothing is expected or when user and pwd both match exactly; a missing
    // pwd fails. A refusal is a plain 401 with no challenge.
    const auto expected = ExpectedCredentials(c);
    fields["queryUser"] = ParameterOf(p, "user").value_or("");
    if (!expected)
        return std::nullopt;
    if (ParameterOf(p, "user") == std::optional(expected->user) &&
        ParameterOf(p, "pwd") == std::optional(expected->password))
        return std::nullopt;
    PlannedReply refused = TextReply(head, 401, "Request failed");
    refused.result = "bad-credentials";
    return refused;
}

void AddParameter(ordered_json& fields, const char* key, const QueryParameters& p, const char* name)
{
    // Absent parameters leave no key, so the record shows only what the request carried.
    if (const auto value = ParameterOf(p, name))
        fields[key] = *value;
}

// The text between a key and the next "nsbp" in a recorder account command's detail.
std::optional<std::string> DetailValue(const std::string& detail, const std::string& key)
{
    // For ";username:admnsbp;newpwd:x" and key "username", at points at the ';'. start = at + 8 +
    // 2 skips the ';' and ':', and end finds "nsbp", giving "adm". The last value, with no "nsbp"
    // after it, runs to the end. A key at the very start, with no ';' before it, is not found.
    const size_t at = detail.find(";" + key + ":");
    if (at == std::string::npos)
        return std::nullopt;
    const size_t start = at + key.size() + 2;
    const size_t end = detail.find("nsbp", start);
    return detail.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Optional fields keep an absent value apart from an empty one.
struct Account {
    std::optional<std::string> user;
    std::optional<std::string> password;
};

Account AccountOf(const FeatureRoute& route, const QueryParameters& p, const std::string& body, ordered_json& fields)
{
    // Only C and C-post record a "detail" field.
    if (route.request == "A")
        return {ParameterOf(p, "user.account0"), ParameterOf(p, "user.password0")};
    if (route.request == "B")
        return {ParameterOf(p, "user_account"), ParameterOf(p, "user_password")};
    // C: the detail comes in the query of a GET or as the text of a POST.
    const size_t mark = body.find('?');
    // The whole body is parsed as a query unless it holds a '?', in which case only the text after
    // the first '?' is. The parse also runs for a GET, where its result goes unused.
    const QueryParameters posted = ParseQuery(mark == std::string::npos ? body : body.substr(mark + 1));
    const std::string detail = ParameterOf(route.request == "C" ? p : posted, "detail").value_or("");
    fields["detail"] = detail;
    return {DetailValue(detail, "username"), DetailValue(detail, "newpwd")};
}

std::string ServerPage(const ServerPageSettings& s, const std::string& pa)
{
    // Each line ends in CRLF and is left out when its value is empty. softwareVersion "1.2", empty
    // pa and ss "x" give "Software Version=1.2\r\nss=x\r\n"; all three empty give an empty body.
    std::string page;
    if (!s.softwareVersion.empty())
        page += "Software Version=" + s.softwareVersion + "\r\n";
    if (!pa.empty())
        page += "pa=" + pa + "\r\n";
    if (!s.ss.empty())
        page += "ss=" + s.ss + "\r\n";
    return page;
}

// What the network CGI reports; its reader cuts values at these neighbours, so the order
// matters and the port comes last.
std::string NetworkSettingsText(const DeviceIdentity& d)
{
    // The lines end in a bare LF, not CRLF.
    return "IPAddress=" + d.address + "\nSubnetMask=" + d.subnetMask + "\nDefaultRouter=" + d.gateway +
           "\nMACAddress=" + d.mac + "\nWebPort=" + std::to_string(d.httpPort) + "\n";
}

// A real network CGI refuses an address, mask or gateway that is no dotted IPv4 address, or a
// port that is no number up to 65535, and changes nothing.
bool NetworkSetMalformed(const QueryParameters& p)
{
    // Only parameters that are present are checked. HostName is never checked.
    for (const char* name : {"IPAddress", "SubnetMask", "DefaultRouter"}) {
        in_addr address{};
        const auto value = ParameterOf(p, name);
        // inet_pton returns 1 only for a full dotted-quad IPv4 address.
        if (value && inet_pton(AF_INET, value->c_str(), &address) != 1)
            return true;
    }
    const auto port = ParameterOf(p, "WebPort");
    // The length and digit tests run before stoul, so stoul sees at most five digits. "", "7a" and
    // "70000" all count as malformed.
    return port && (port->empty() || port->size() > 5 || port->find_first_not_of("0123456789") != std::string::npos ||
                    std::stoul(*port) > 65535);
}

void ApplyNetworkSet(const QueryParameters& p, DeviceHttpState& state, ordered_json& fields)
{
    // Works on a copy of the identity and stores the whole of it back with SetIdentity, so fields
    // the request does not name keep their values.
    DeviceIdentity d = state.Identity();
    const std::pair<const char*, std::string*> texts[] = {
        {"IPAddress", &d.address}, {"SubnetMask", &d.subnetMask}, {"DefaultRouter", &d.gateway}, {"HostName", &d.name}};
    for (const auto& [name, field] : texts) {
        if (const auto value = ParameterOf(p, name)) {
            fields[name] = *value;
            *field = *value;
        }
    }
    if (const auto port = ParameterOf(p, "WebPort")) {
        fields["WebPort"] = *port;
        // The same port rule as NetworkSetMalformed: a port that fails it is recorded but leaves
        // the old port in place.
        if (!port->empty() && port->size() <= 5 && port->find_first_not_of("0123456789") == std::string::npos &&
            std::stoul(*port) <= 65535)
            d.httpPort = static_cast<uint16_t>(std::stoul(*port));
    }
    state.SetIdentity(d);
}

void AnswerDefaults(const FeatureRoute& route, const RequestHead& head, const QueryParameters& p,
                    const FeatureContext& c, FeatureOutcome& out)
{
    // Records the value of "default" under "value" when the parameter is present.
    AddParameter(out.fields, "value", p, "default");
    // Only the two CGI resets check query credentials, since DefaultAuth gives them no HTTP check.
    if (route.request == "keep-network-reset" || route.request == "hard-reset") {
        if (auto refused = CheckQueryCredentials(head, p, c, out.fields)) {
            out.reply = *refused;
            return;
        }
    }
    const char* body = route.request == "hard-reset"           ? "rebooting"
                       : route.request == "recorder-reset"     ? "OK"
                       : route.request == "keep-network-reset" ? "OK"
                                                               : "System Reboot";
    out.reply = TextReply(head, 200, body);
    out.reply.result = ResultOf(out.mode, "reset");
    // The away period and neverBack are copied only in modes that do the work. An Error500 or
    // Close reset therefore leaves the device present.
    if (DoesTheWork(out.mode)) {
        out.awayMs = c.settings.features.defaults.awayMs;
        out.awayForGood = c.settings.features.defaults.neverBack;
    }
}

void AnswerAccounts(const FeatureRoute& route, const RequestHead& head, const QueryParameters& p,
                    const std::string& body, const FeatureContext& c, FeatureOutcome& out)
{
    // The user and password are recorded as received, empty when absent.
    const Account account = AccountOf(route, p, body, out.fields);
    out.fields["accountUser"] = account.user.value_or("");
    out.fields["accountPassword"] = account.password.value_or("");
    // A missing or empty password is answered 400 with result "no-account" in every mode, and no
    // account is stored.
    if (!account.password || account.password->empty()) {
        out.reply = TextReply(head, 400, "Request failed");
        out.reply.result = "no-account";
        return;
    }
    out.reply = TextReply(head, 200, "OK");
    out.reply.result = ResultOf(out.mode, "applied");
    if (DoesTheWork(out.mode))
        c.state.SetAccount({account.user.value_or("admin"), *account.password});
}

void AnswerNetworkCgi(const FeatureRoute& route, const RequestHead& head, const QueryParameters& p,
                      const FeatureContext& c, FeatureOutcome& out)
{
    // Query credentials are checked before any action, a get included.
    if (auto refused = CheckQueryCredentials(head, p, c, out.fields)) {
        out.reply = *refused;
        return;
    }
    if (route.request == "get") {
        // Reports the current identity, so a get after an applied set shows the new values.
        out.reply = TextReply(head, 200, NetworkSettingsText(c.state.Identity()));
        out.reply.result = ResultOf(out.mode, "answered");
    } else if (route.request == "set" && NetworkSetMalformed(p)) {
        // A malformed set is answered 200 "set failed", changes nothing, and records "malformed"
        // whatever the scenario's mode.
        out.reply = TextReply(head, 200, "set failed");
        out.reply.result = "malformed";
    } else if (route.request == "set") {
        out.reply = TextReply(head, 200, "OK");
        out.reply.result = ResultOf(out.mode, "applied");
        if (DoesTheWork(out.mode))
            ApplyNetworkSet(p, c.state, out.fields);
    } else {
        out.reply = TextReply(head, 400, "Request failed");
        out.reply.result = "unknown-action";
    }
}

void AnswerOthers(const FeatureRoute& route, const RequestHead& head, const QueryParameters& p, const FeatureContext& c,
                  FeatureOutcome& out)
{
    // Every feature without its own body answers "OK".
    std::string body = "OK";
    switch (route.feature) {
    case Feature::ServerPage: {
        const ServerPageSettings& s = c.settings.features.serverPage;
        // Pa is read from the state at answer time, while ss and softwareVersion come from the
        // settings.
        const std::string pa = c.state.Pa();
        out.fields["pa"] = pa;
        out.fields["ss"] = s.ss;
        out.fields["softwareVersion"] = s.softwareVersion;
        body = ServerPage(s, pa);
        break;
    }
    case Feature::Clock:
        AddParameter(out.fields, "cmd", p, "cmd");
        AddParameter(out.fields, "time", p, "Time");
        AddParameter(out.fields, "date", p, "Date");
        AddParameter(out.fields, "area", p, "AREA");
        break;
    case Feature::Osd:
        // Of the features handled here, only the OSD CGI checks query credentials.
        if (auto refused = CheckQueryCredentials(head, p, c, out.fields)) {
            out.reply = *refused;
            return;
        }
        AddParameter(out.fields, "channel", p, "channel");
        AddParameter(out.fields, "title", p, "TitleValue");
        AddParameter(out.fields, "time", p, "TimeValue");
        AddParameter(out.fields, "date", p, "DateValue");
        break;
    case Feature::Sddp:
        // The flag parameter is named Sddp_Flag in the apply request and SDDP in the settings
        // page.
        AddParameter(out.fields, "flag", p, route.request == "sddp_apply" ? "Sddp_Flag" : "SDDP");
        break;
    default:
        break;
    }
    out.reply = TextReply(head, 200, body);
    out.reply.result = ResultOf(out.mode, "answered");
}

FeatureOutcome Start(const FeatureRoute& route, const FeatureScenario& scenario)
{
    // The record starts with the feature and request names. AnswerUpload and AnswerZephCommand
    // erase "request" again.
    FeatureOutcome out;
    out.mode = scenario.reply;
    out.delayMs = scenario.delayMs;
    out.fields["feature"] = FeatureText(route.feature);
    out.fields["request"] = route.request;
    return out;
}

// A device without the CGI answers 404 however its scenario would break the answer.
bool Missing(const RequestHead& head, FeatureOutcome& out)
{
    // Returns true so the caller stops. Resetting the mode to Answer sends the 404 whole, whatever
    // break the scenario would otherwise apply.
    if (out.mode != FeatureReply::NotFound)
        return false;
    out.reply = TextReply(head, 404, "404 Not Found");
    out.reply.result = "not-found";
    out.mode = FeatureReply::Answer;
    return true;
}

std::string XmlAttribute(std::string_view element, const std::string& name)
{
    const std::string wanted = " " + name + "=\"";
    const size_t at = element.find(wanted);
    if (at == std::string_view::npos)
        return "";
    const size_t start = at + wanted.size();
    const size_t end = element.find('"', start);
    return std::string(element.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string_view ElementText(std::string_view document, const std::string& name)
{
    // Needs a space after the name, so `<Static>` and `<Static/>` are not found. The result
    // reaches through the first '>', or to the end, and views the caller's document, which must
    // outlive it.
    const size_t at = document.find("<" + name + " ");
    if (at == std::string_view::npos)
        return {};
    const size_t end = document.find('>', at);
    return document.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at + 1);
}

// The first element inside the outer <DVR>: ClearLog, ImportConfig, SetConfiguration...
std::string ZephCommand(std::string_view document)
{
    // Skips past the '>' of the opening <DVR, then steps over closing tags, comments and
    // declarations. `<DVR Platform="x"><ClearLog /></DVR>` gives "ClearLog". No <DVR, no '>' after
    // it, or a '<' that ends the document gives "".
    size_t at = document.find("<DVR");
    at = at == std::string_view::npos ? at : document.find('>', at);
    while (at != std::string_view::npos) {
        at = document.find('<', at + 1);
        if (at == std::string_view::npos || at + 1 >= document.size())
            return "";
        const char next = document[at + 1];
        if (next != '/' && next != '!' && next != '?')
            break;
    }
    if (at == std::string_view::npos)
        return "";
    // The name ends at a space, a slash, a '>' or other white space.
    const size_t end = document.find_first_of(" />\r\n\t", at + 1);
    return std::string(document.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
}

bool DottedAddress(const std::string& text, uint32_t* number = nullptr)
{
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    if (number != nullptr)
        *number = ntohl(address.s_addr);
    return true;
}

size_t Occurrences(std::string_view text, std::string_view part)
{
    size_t count = 0;
    // Counts matches that do not overlap: "aa" occurs once in "aaa".
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Why a recorder refuses a service configuration, empty when it takes it: a Static value that
// is no dotted address, a mask with holes, an attribute it does not know, or a second element
// of a kind the configuration holds once (what a value with a quote in it makes).
std::string ZephNetworkFault(std::string_view document, std::string_view staticElement)
{
    for (const char* element : {"<DHCP ", "<Static ", "<PPPoE ", "<Mobile "}) {
        if (Occurrences(document, element) > 1)
            return std::string("two ") + (element + 1) + "elements";
    }
    constexpr size_t kStaticAttributes = 5;  // Enable, IP, Mask, Gateway, DNS
    // Counts `="` pairs, so a value that holds one adds to the count and is refused.
    if (Occurrences(staticElement, "=\"") != kStaticAttributes)
        return "unknown Static attribute";
    for (const char* name : {"IP", "Gateway", "DNS"}) {
        if (!DottedAddress(XmlAttribute(staticElement, name)))
            return std::string(name) + " is no address";
    }
    uint32_t mask = 0;
    if (!DottedAddress(XmlAttribute(staticElement, "Mask"), &mask) || (~mask & (~mask + 1)) != 0)
        return "Mask is no mask";
    return "";
}

}  // namespace

// The names written into the record's "feature" field.
const char* FeatureText(Feature feature)
{
    switch (feature) {
    case Feature::Firmware:
        return "firmware";
    case Feature::Defaults:
        return "defaults";
    case Feature::ServerPage:
        return "serverPage";
    case Feature::Clock:
        return "clock";
    case Feature::Osd:
        return "osd";
    case Feature::Sddp:
        return "sddp";
    case Feature::Accounts:
        return "accounts";
    case Feature::NetworkCgi:
        return "networkCgi";
    case Feature::Zeph:
        return "zeph";
    }
    return "?";
}

const char* FeatureReplyText(FeatureReply reply)
{
    switch (reply) {
    case FeatureReply::Answer:
        return "answer";
    case FeatureReply::Error500:
        return "error500";
    case FeatureReply::Split:
        return "split";
    case FeatureReply::Silence:
        return "silence";
    case FeatureReply::Close:
        return "close";
    case FeatureReply::NotFound:
        return "notFound";
    }
    return "?";
}

// The inverse of FeatureReplyText over all six modes, compared exactly. Any other text gives
// nullopt.
std::optional<FeatureReply> FeatureReplyFromText(const std::string& text)
{
    for (const FeatureReply r : {FeatureReply::Answer, FeatureReply::Error500, FeatureReply::Split,
                                 FeatureReply::Silence, FeatureReply::Close, FeatureReply::NotFound}) {
        if (text == FeatureReplyText(r))
            return r;
    }
    return std::nullopt;
}

std::optional<FeatureRoute> RouteFeature(const RequestHead& head)
{
    const std::string path = RootedPath(head);
    // DVRPOST is taken only at /dvr/cmd.
    if (head.method == "DVRPOST")
        return path == "/dvr/cmd" ? std::optional(FeatureRoute{Feature::Zeph, "command"}) : std::nullopt;
    if (head.method == "POST") {
        // Upload targets compare the raw target, not the rooted path, so "firm_up" without its
        // slash is not matched.
        for (const UploadTarget& t : kUploadTargets) {
            if (head.target == t.target)
                return FeatureRoute{Feature::Firmware, t.kind};
        }
        if (path == "/systemsetup")
            return FeatureRoute{Feature::Accounts, "C-post"};
        return std::nullopt;
    }
    // Methods other than DVRPOST, POST and GET route nowhere.
    if (head.method != "GET")
        return std::nullopt;
    return RouteGet(path, ParseQuery(head.Query()));
}

const FeatureScenario& ScenarioOf(const DeviceFeatureSettings& f, Feature feature)
{
    switch (feature) {
    case Feature::Firmware:
        return f.firmware;
    case Feature::Defaults:
        return f.defaults.scenario;
    case Feature::ServerPage:
        return f.serverPage.scenario;
    case Feature::Clock:
        return f.clock;
    case Feature::Osd:
        return f.osd;
    case Feature::Sddp:
        return f.sddp;
    case Feature::Accounts:
        return f.accounts;
    case Feature::NetworkCgi:
        return f.networkCgi;
    case Feature::Zeph:
        return f.zeph.scenario;
    }
    // Reached only for a value outside the enumeration.
    return f.firmware;
}

std::optional<PlannedReply> CheckFeatureAuth(const FeatureRoute& route, const RequestHead& head,
                                             const FeatureContext& c)
{
    const auto expected = ExpectedCredentials(c);
    // An auth scheme set in the scenario always applies. Without one, DefaultAuth applies only
    // when credentials are expected, and with none expected the check runs against empty
    // credentials.
    const HttpAuthScheme scheme = ScenarioOf(c.settings.features, route.feature)
                                      .auth.value_or(expected ? DefaultAuth(route) : HttpAuthScheme::None);
    if (scheme == HttpAuthScheme::None)
        return std::nullopt;
    const AuthCheck check =
        CheckAuthorization(scheme, head.Field("Authorization").value_or(""), expected.value_or(HttpCredentials{}),
                           c.settings.realm, c.nonce, head.method);
    if (check == AuthCheck::Passed)
        return std::nullopt;
    // The challenge carries the check's text and answers in the request's HTTP version.
    PlannedReply challenge = ChallengeReply(scheme, c.settings, c.nonce, AuthCheckText(check));
    challenge.version = head.ReplyVersion();
    return challenge;
}

FeatureOutcome AnswerFeature(const FeatureRoute& route, const RequestHead& head, const std::string& body,
                             const FeatureContext& c)
{
    FeatureOutcome out = Start(route, ScenarioOf(c.settings.features, route.feature));
    // Checked before the query is parsed, so a missing CGI never reaches the handlers.
    if (Missing(head, out))
        return out;
    const QueryParameters p = ParseQuery(head.Query());
    switch (route.feature) {
    case Feature::Defaults:
        AnswerDefaults(route, head, p, c, out);
        break;
    case Feature::Accounts:
        AnswerAccounts(route, head, p, body, c, out);
        break;
    case Feature::NetworkCgi:
        AnswerNetworkCgi(route, head, p, c, out);
        break;
    default:
        AnswerOthers(route, head, p, c, out);
        break;
    }
    return out;
}

FeatureOutcome AnswerUpload(const RequestHead& head, const FeatureContext& c)
{
    // The upload kind is not passed in, so the empty request name is removed from the record.
    FeatureOutcome out = Start({Feature::Firmware, ""}, c.settings.features.firmware);
    out.fields.erase("request");
    if (Missing(head, out))
        return out;
    out.reply = TextReply(head, 200, "Update OK");
    out.reply.result = ResultOf(out.mode, "updated");
    return out;
}

FeatureOutcome AnswerZephCommand(const RequestHead& head, const std::string& document, const FeatureContext& c)
{
    const ZephSettings& z = c.settings.features.zeph;
    FeatureOutcome out = Start({Feature::Zeph, "command"}, z.scenario);
    out.fields.erase("request");
    // The command and the network attributes are recorded before Missing, so even a 404 shows what
    // was asked.
    const std::string command = ZephCommand(document);
    out.fields["command"] = command;
    if (const std::string_view import = ElementText(document, "ImportConfig"); !import.empty())
        out.fields["device"] = XmlAttribute(import, "Device");
    if (const std::string_view set = ElementText(document, "SetConfiguration"); !set.empty())
        out.fields["file"] = XmlAttribute(set, "File");
    if (const std::string_view dhcp = ElementText(document, "DHCP"); !dhcp.empty())
        out.fields["dhcp"] = XmlAttribute(dhcp, "Enable");
    if (const std::string_view s = ElementText(document, "Static"); !s.empty()) {
        out.fields["static"] = {{"enable", XmlAttribute(s, "Enable")},
                                {"ip", XmlAttribute(s, "IP")},
                                {"mask", XmlAttribute(s, "Mask")},
                                {"gateway", XmlAttribute(s, "Gateway")},
                                {"dns", XmlAttribute(s, "DNS")}};
    }
    if (Missing(head, out))
        return out;
    // Static values are checked only when a Static element is present. A fault is answered 400
    // with Result="1" and result "rejected" in every mode.
    if (const std::string_view s = ElementText(document, "Static"); !s.empty()) {
        if (const std::string fault = ZephNetworkFault(document, s); !fault.empty()) {
            out.fields["fault"] = fault;
            out.reply =
                TextReply(head, 400, "<DVR Platform=\"Hi3520\" >\r\n<" + command + " Result=\"1\" />\r\n</DVR>\r\n");
            out.reply.result = "rejected";
            return out;
        }
    }
    // An unnamed command is echoed back as "Command".
    out.reply = TextReply(head, 200,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<DVR Platform=\"Hi3520\" >\r\n<" +
                              (command.empty() ? std::string("Command") : command) + " Result=\"0\" />\r\n</DVR>\r\n");
    // The configured phrase replaces the standard reason, and text/xml replaces the plain-text
    // type that TextReply set.
    out.reply.reason = z.okPhrase;
    out.reply.headers = {{"Content-Type", "text/xml"}};
    out.reply.result = ResultOf(out.mode, command.empty() ? "unknown-command" : "answered");
    return out;
}

PlannedReply TextReply(const RequestHead& head, int status, std::string body)
{
    // The result is "answered" for 200 and "refused" otherwise; most callers overwrite it with
    // their own. The reply uses the request's HTTP version.
    PlannedReply reply;
    reply.version = head.ReplyVersion();
    reply.status = status;
    reply.reason = ReasonPhrase(status);
    reply.headers = {{"Content-Type", "text/plain"}};
    reply.body = std::move(body);
    reply.result = status == 200 ? "answered" : "refused";
    return reply;
}
