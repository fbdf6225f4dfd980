/*
 * Builds the maintenance tool's network-setting job from a device record and the panel's fields.
 * The device's identity (address, control port, MAC, current name) comes from the record, and the
 * account and new settings come from the panel text. Each text is converted to the tool's code
 * page or parsed, and text that does not parse is left as the tool's "unchanged" value.
 */
#include "features/apply_tool_job.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "comm/code_pages.h"
#include "comm/ip_addr.h"
#include "comm/text_copy.h"
#include "comm/utf8.h"

namespace {

// Byte limit for the account texts and the new name.
constexpr size_t kMaxJobTextBytes = 31;
constexpr size_t kMaxDeviceNameChars = 32;

// Our ANSI code page has one byte per character, so any cut falls between characters.
std::string AnsiCut(const std::u16string& text)
{
    std::string bytes = ConvertFromUtf16(CodePage::kAnsi, text).value_or("");
    bytes.resize(std::min(bytes.size(), kMaxJobTextBytes));
    return bytes;
}

// GBK characters are one byte below 0x80 and two bytes otherwise; the cut keeps whole ones.
std::string GbkCut(const std::u16string& text)
{
    const std::string bytes = ConvertFromUtf16(CodePage::kGbk, text).value_or("");
    size_t kept = 0;
    for (size_t at = 0; at < bytes.size();) {
        // A byte of 0x80 or above is taken as a two-byte character's lead. With 30 bytes kept and
        // a two-byte character next, 30 + 2 > 31 stops the loop at 30. A lone lead byte at the end
        // is dropped too.
        const size_t width = static_cast<uint8_t>(bytes[at]) < 0x80 ? 1 : 2;
        if (at + width > kMaxJobTextBytes || at + width > bytes.size())
            break;
        at += width;
        kept = at;
    }
    return bytes.substr(0, kept);
}

Ipv4Octets AddressOrUnchanged(const std::u16string& text)
{
    // A failed parse yields default-constructed octets, which the tool reads as "unchanged".
    return ParseIpv4(Utf16ToUtf8(text)).value_or(Ipv4Octets{});
}

uint16_t PortOrUnchanged(const std::u16string& text)
{
    const std::string digits = Utf16ToUtf8(text);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // Rejects an empty field, a trailing non-digit ("80a"), anything from_chars refuses (a sign or
    // leading space) and values such as "70000"; all give 0.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port > 65535)
        return 0;
    return static_cast<uint16_t>(port);
}

}  // namespace

ToolJob ApplyToolJob(const DeviceRecord& record, const PanelInputs& inputs)
{
    ToolJob job;
    std::memcpy(job.deviceAddress.data(), record.ipv4Address, job.deviceAddress.size());
    job.controlPort = record.controlPort;
    job.userName = AnsiCut(inputs.userName);
    job.password = AnsiCut(inputs.password);
    // The current name is sent only when it has 1 to 32 UTF-16 units; otherwise deviceName stays
    // empty.
    const std::u16string name = Utf8ToUtf16(FieldText(record.name));
    if (!name.empty() && name.size() <= kMaxDeviceNameChars)
        job.deviceName = ConvertFromUtf16(CodePage::kGbk, name).value_or("");
    std::memcpy(job.mac.data(), record.mac, job.mac.size());
    job.newAddress = AddressOrUnchanged(inputs.address);
    job.newSubnetMask = AddressOrUnchanged(inputs.subnetMask);
    job.newGateway = AddressOrUnchanged(inputs.gateway);
    job.newHttpPort = PortOrUnchanged(inputs.httpPort);
    job.newDeviceName = GbkCut(inputs.name);
    return job;
}
