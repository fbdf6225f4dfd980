/*
 * Turns the device JSON lines and the run's options into per-device tool jobs. ReadTargets reads
 * the whole input, passes each non-blank line to TargetFromLine, and stops at the first unusable
 * line or repeated MAC. JobTemplate builds what every job shares: the account converted through
 * InCodePage and, for set-network or firmware jobs, the checked changes. The device count it
 * receives decides whether --ip is allowed. JobFor then copies that template and fills in one
 * target's address, control port, MAC and name.
 */
#include "cli/tool_job_input.h"

#include <sys/stat.h>

#include <cstdlib>
#include <istream>
#include <ostream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "comm/byte_input.h"
#include "comm/code_pages.h"
#include "comm/ip_addr.h"
#include "comm/utf8.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/record_json.h"

namespace {

constexpr size_t kMaxDevicesInput = 16 * 1024 * 1024;
constexpr size_t kMaxDevices = 1024;
constexpr size_t kMaxPasswordFileBytes = 4096;
constexpr size_t kMaxAccountBytes = 31;
constexpr size_t kMaxToolTextBytes = 31;
constexpr size_t kMaxDeviceNameChars = 32;
constexpr size_t kMaxFirmwarePathBytes = 259;

// The text in a code page, or nothing when a character does not fit it or it is too long.
std::optional<std::string> InCodePage(CodePage page, const std::string& utf8, size_t maxBytes)
{
    // The text goes through UTF-16 and back. A character that a conversion replaces comes back
    // different and is refused, and the limit counts code-page bytes, not characters.
    const std::u16string wide = Utf8ToUtf16(utf8);
    const auto bytes = ConvertFromUtf16(page, wide);
    if (!bytes || bytes->size() > maxBytes)
        return std::nullopt;
    const auto back = ConvertToUtf16(page, *bytes);
    if (!back || *back != wide)
        return std::nullopt;
    return bytes;
}

std::optional<ToolTarget> TargetFromLine(const std::string& line, const std::optional<int>& controlPort,
                                         std::string& error)
{
    // Parsing does not throw here; malformed text gives a discarded value, which is reported the
    // same way as any non-object.
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    ToolTarget target;
    const auto mac = j.find("mac");
    if (mac == j.end() || !mac->is_string() || !ParseMac(mac->get<std::string>(), target.mac.data())) {
        error = "\"mac\" must be twelve hex digits";
        return std::nullopt;
    }
    const auto address = j.find("ipv4Address");
    const auto octets =
        address != j.end() && address->is_string() ? ParseIpv4(address->get<std::string>()) : std::nullopt;
    if (!octets || *octets == Ipv4Octets{}) {
        error = "\"ipv4Address\" must be a dotted IPv4 address other than 0.0.0.0";
        return std::nullopt;
    }
    target.address = *octets;
    const auto port = j.find("controlPort");
    // A port on the line is taken only as an unsigned number up to 65535. A negative, fractional,
    // larger or absent value leaves 0, and 0 then falls back to --control-port.
    if (port != j.end() && port->is_number_unsigned() && port->get<uint64_t>() <= 65535)
        target.controlPort = port->get<uint16_t>();
    if (target.controlPort == 0 && controlPort)
        target.controlPort = static_cast<uint16_t>(*controlPort);
    if (target.controlPort == 0) {
        error = "\"controlPort\" is missing or 0: take the devices from tavrin-cli tool search, or give --control-port";
        return std::nullopt;
    }
    const auto name = j.find("name");
    if (name != j.end() && name->is_string())
        target.name = name->get<std::string>();
    return target;
}

std::optional<std::string> ReadPassword(const ToolCommandOptions& options, std::ostream& err)
{
    // --password takes precedence over --password-file; with neither, the password is empty rather
    // than an error.
    if (options.password)
        return options.password;
    if (options.passwordFile.empty())
        return std::string();
    std::string error;
    // The empty stream stands where standard input would go, and a file named "-" is refused
    // outright, so the password never comes from standard input.
    std::istringstream none;
    const auto text = ReadInput(options.passwordFile, none, kMaxPasswordFileBytes, error);
    if (!text || options.passwordFile == "-") {
        err << "tavrin-cli tool: cannot read the password from " << options.passwordFile << '\n';
        return std::nullopt;
    }
    // Only the first line counts, without a trailing CR: a file holding "pw\r\nmore" gives "pw",
    // and a file with no newline is taken whole.
    std::string line = text->substr(0, text->find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool TakeAddress(const char* option, const std::optional<std::string>& text, Ipv4Octets& out, std::ostream& err)
{
    // An option that was not given leaves out untouched and is not an error; a given one must
    // parse and must not be 0.0.0.0.
    if (!text)
        return true;
    const auto octets = ParseIpv4(*text);
    if (!octets || *octets == Ipv4Octets{}) {
        err << "tavrin-cli tool: " << option << " '" << *text << "' is not a dotted IPv4 address\n";
        return false;
    }
    out = *octets;
    return true;
}

}  // namespace

std::optional<std::vector<ToolTarget>> ReadTargets(const ToolCommandOptions& options, std::istream& in,
                                                   std::ostream& err)
{
    std::string error;
    const auto text = ReadInput(options.devicesPath, in, kMaxDevicesInput, error);
    if (!text) {
        err << "tavrin-cli tool: " << error << '\n';
        return std::nullopt;
    }
    std::vector<ToolTarget> targets;
    std::set<MacBytes> macs;
    std::istringstream lines(*text);
    std::string line;
    // Blank lines are skipped but still numbered, so the numbers in messages match the input's own
    // lines.
    for (size_t number = 1; std::getline(lines, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        auto target = TargetFromLine(line, options.controlPort, error);
        if (!target) {
            err << "tavrin-cli tool: device line " << number << ": " << error << '\n';
            return std::nullopt;
        }
        // Results name their device by MAC, so each device may come once.
        if (!macs.insert(target->mac).second) {
            err << "tavrin-cli tool: device line " << number << ": MAC " << MacText(target->mac.data())
                << " comes twice\n";
            return std::nullopt;
        }
        targets.push_back(std::move(*target));
    }
    // The count is checked only after every line is read, so an input of 1025 valid lines is
    // refused here, as is one made only of blank lines.
    if (targets.empty() || targets.size() > kMaxDevices) {
        err << "tavrin-cli tool: give 1 to " << kMaxDevices << " devices as JSON lines (tavrin-cli tool search)\n";
        return std::nullopt;
    }
    return targets;
}

std::optional<ToolJob> JobTemplate(uint32_t code, const ToolCommandOptions& options, size_t devices, std::ostream& err)
{
    ToolJob job;
    const auto password = ReadPassword(options, err);
    if (!password)
        return std::nullopt;
    // A character outside CP1252 fails the same way as an account longer than 31 bytes.
    const auto user = InCodePage(CodePage::kAnsi, options.user, kMaxAccountBytes);
    const auto ansiPassword = InCodePage(CodePage::kAnsi, *password, kMaxAccountBytes);
    if (!user || !ansiPassword) {
        err << "tavrin-cli tool: user name and password must be at most " << kMaxAccountBytes
            << " bytes in our ANSI code page (CP1252)\n";
        return std::nullopt;
    }
    job.userName = *user;
    job.password = *ansiPassword;
    if (code == TOOL_SET_NETWORK) {
        // Every job copies the same template address, so one --ip cannot serve several devices.
        if (options.ip && devices > 1) {
            err << "tavrin-cli tool set-network: --ip gives one device its address; give one device\n";
            return std::nullopt;
        }
        if (!TakeAddress("--ip", options.ip, job.newAddress, err) ||
            !TakeAddress("--mask", options.mask, job.newSubnetMask, err) ||
            !TakeAddress("--gateway", options.gateway, job.newGateway, err))
            return std::nullopt;
        if (options.port)
            job.newHttpPort = static_cast<uint16_t>(*options.port);
        if (options.name) {
            const auto gbk = InCodePage(CodePage::kGbk, *options.name, kMaxToolTextBytes);
            // An empty name is refused, as is one over 31 GBK bytes or with a character that GBK
            // lacks.
            if (!gbk || gbk->empty()) {
                err << "tavrin-cli tool set-network: --name must be 1 to " << kMaxToolTextBytes << " bytes in GBK\n";
                return std::nullopt;
            }
            job.newDeviceName = *gbk;
        }
        // This runs after the value checks, so a bad value is reported before the lack of changes.
        if (!options.ip && !options.mask && !options.gateway && !options.port && !options.name) {
            err << "tavrin-cli tool set-network: nothing to change (--ip, --mask, --gateway, --port, --name)\n";
            return std::nullopt;
        }
    }
    if (code == TOOL_FW_UPDATE) {
        // realpath yields an absolute path with links resolved, or null. The text is copied before
        // free, and an empty path then marks the failure.
        char* resolved = realpath(options.file.c_str(), nullptr);
        struct stat info {};
        const std::string path = resolved != nullptr ? resolved : "";
        std::free(resolved);
        if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            err << "tavrin-cli tool firmware: --file '" << options.file << "' is not a readable file\n";
            return std::nullopt;
        }
        // The limit applies to the resolved path, so a short relative name can still fail when its
        // absolute path exceeds 259 bytes.
        if (path.size() > kMaxFirmwarePathBytes) {
            err << "tavrin-cli tool firmware: the file's path is longer than " << kMaxFirmwarePathBytes << " bytes\n";
            return std::nullopt;
        }
        job.firmwarePath = path;
    }
    return job;
}

ToolJob JobFor(const ToolJob& shared, const ToolTarget& target)
{
    // The account and changes are copied whole, so they are identical on every device. A name is
    // kept only when it has at most 32 UTF-16 units and at most 31 GBK bytes: 20 Chinese
    // characters (20 units, 40 bytes) give an empty name.
    ToolJob job = shared;
    job.deviceAddress = target.address;
    job.controlPort = target.controlPort;
    job.mac = target.mac;
    // The name the device knows itself by, when it fits the field; otherwise none.
    if (Utf8ToUtf16(target.name).size() <= kMaxDeviceNameChars)
        job.deviceName = InCodePage(CodePage::kGbk, target.name, kMaxToolTextBytes).value_or("");
    return job;
}
