/*
 * Reads SQ610 datagrams that tell a device to change its settings. ClassifyDatagram sorts a
 * datagram by its magic and its first Mac element. ReadSetCommand walks the elements of a set
 * datagram into a SetCommand, decoding each by its tag. ApplySetCommand finds the target device by
 * MAC, checks credentials when the device has them, and writes each field the command carried into
 * that device's profile.
 */
#include "sim/udp/set_command_reader.h"

#include <algorithm>
#include <cstring>

#include "comm/utf8.h"
#include "discovery/sq610/sq610_tag.h"
#include "sim/core/sim_text.h"

namespace {

constexpr size_t kCredentialLength = 40;
constexpr size_t kPortDigits = 5;
constexpr size_t kPppoeTextLength = 32;
constexpr uint32_t kMaxPort = 65535;

struct Element {
    uint8_t tag;
    const uint8_t* value;
    size_t length;
};

// Calls visit for each complete element after the magic; stops at End or at an element
// that runs past the end.
template <typename Visit> void WalkElements(const uint8_t* data, size_t length, Visit visit)
{
    // Starts past the magic. Each element is a tag byte, a length byte, then that many value
    // bytes.
    size_t pos = kSq610MagicSize;
    while (pos < length && data[pos] != static_cast<uint8_t>(Sq610Tag::End)) {
        // A length byte of n needs n + 2 bytes from pos. An element that would run past the
        // datagram ends the walk, so a cut datagram still yields the elements before the cut.
        if (pos + 2 > length || pos + 2 + data[pos + 1] > length)
            return;
        visit(Element{data[pos], data + pos + 2, data[pos + 1]});
        pos += 2 + data[pos + 1];
    }
}

bool HasMagic(const uint8_t* data, size_t length)
{
    return length >= kSq610MagicSize && std::memcmp(data, kSq610Magic, kSq610MagicSize) == 0;
}

template <size_t N> std::array<uint8_t, N> Fixed(const Element& e)
{
    std::array<uint8_t, N> out{};
    // Shorter values are zero-filled, and longer ones are cut to N bytes.
    std::memcpy(out.data(), e.value, std::min(e.length, N));
    return out;
}

std::string Text(const Element& e, size_t width)
{
    // Cuts the value at width, then at the first zero byte.
    return TextBeforeZero(e.value, std::min(e.length, width));
}

// Decimal digits, zero-filled; anything else is not a port.
std::optional<uint16_t> PortFromText(const Element& e)
{
    // Only the first five bytes are read. For example, "08080" gives 8080, while "99999" is above
    // 65535 and "80a" is not all digits, so both give nothing.
    const std::string text = Text(e, kPortDigits);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Five digits at most, so stoul cannot overflow or throw here.
    const unsigned long value = std::stoul(text);
    if (value > kMaxPort)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::string Utf16LeToUtf8(const uint8_t* bytes, size_t n)
{
    std::u16string units;
    // Reads little-endian byte pairs. A trailing odd byte is ignored, and a zero unit ends the
    // text.
    for (size_t i = 0; i + 1 < n; i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return Utf16ToUtf8(units);
}

// The three forms of the Name element, told apart by their byte-order marks.
void ReadName(const Element& e, SetCommand& command)
{
    // The value is read to at most 40 bytes, with the byte-order mark counted in those 40.
    const size_t n = std::min<size_t>(e.length, kCredentialLength);
    // FF FE selects UTF-16LE and EF BB BF selects UTF-8. Any other start is taken as ANSI text and
    // converted to UTF-8.
    if (n >= 2 && e.value[0] == 0xFF && e.value[1] == 0xFE) {
        command.name = Utf16LeToUtf8(e.value + 2, n - 2);
        command.nameEncoding = NameEncoding::Utf16Bom;
    } else if (n >= 3 && e.value[0] == 0xEF && e.value[1] == 0xBB && e.value[2] == 0xBF) {
        command.name = TextBeforeZero(e.value + 3, n - 3);
        command.nameEncoding = NameEncoding::Utf8Bom;
    } else {
        command.name = AnsiToUtf8Text(TextBeforeZero(e.value, n));
        command.nameEncoding = NameEncoding::Ansi;
    }
}

void ReadPort(const Element& e, std::optional<uint16_t>& port, SetCommand& command)
{
    port = PortFromText(e);
    if (!port)
        command.badPorts.push_back(BytesToHex(e.value, e.length));
}

void ReadElement(const Element& e, SetCommand& command, bool& targetSeen)
{
    switch (static_cast<Sq610Tag>(e.tag)) {
    case Sq610Tag::Mac:
        // The first Mac names the target, a second one is its new address.
        if (targetSeen)
            command.newMac = Fixed<6>(e);
        else
            command.targetMac = Fixed<6>(e);
        targetSeen = true;
        break;
    case Sq610Tag::AuthUser:
        command.authUser = Text(e, kCredentialLength);
        break;
    case Sq610Tag::AuthPassword:
        command.authPassword = Text(e, kCredentialLength);
        break;
    case Sq610Tag::Name:
        ReadName(e, command);
        break;
    case Sq610Tag::Utf8Name:
        command.name = Text(e, kCredentialLength);
        command.nameEncoding = NameEncoding::Utf8Name;
        break;
    case Sq610Tag::Ipv4Address:
        command.ipv4Address = Fixed<4>(e);
        break;
    case Sq610Tag::SubnetMask:
        command.subnetMask = Fixed<4>(e);
        break;
    case Sq610Tag::Gateway:
        command.gateway = Fixed<4>(e);
        break;
    case Sq610Tag::HttpPort:
        ReadPort(e, command.httpPort, command);
        break;
    case Sq610Tag::UdpToolPort:
        ReadPort(e, command.udpToolPort, command);
        break;
    case Sq610Tag::PppoeAccount:
        command.pppoeAccount = AnsiToUtf8Text(Text(e, kPppoeTextLength));
        break;
    case Sq610Tag::PppoePassword:
        command.pppoePassword = AnsiToUtf8Text(Text(e, kPppoeTextLength));
        break;
    case Sq610Tag::ModelCode:
        // ModelCode is read to its full element length, with no width cap.
        command.modelCode = Text(e, e.length);
        break;
    case Sq610Tag::NetworkMode:
        command.networkMode = Fixed<4>(e);
        break;
    default:
        // Unknown tags are recorded by number only; their values are not kept.
        command.otherTags.push_back(e.tag);
        break;
    }
}

// The command switches a mode on with one byte; the device then reports the mode its way.
std::array<uint8_t, 4> ReportedMode(const std::array<uint8_t, 4>& commanded)
{
    // Byte 0 set means PPPoE; otherwise byte 2 set means DHCP; otherwise the mode is static. PPPoE
    // wins when both bytes are set.
    if (commanded[0] == 0x01)
        return kReportedPppoe;
    if (commanded[2] == 0x01)
        return kReportedDhcp;
    return kReportedStatic;
}

bool CredentialsMatch(const Credentials& expected, const SetCommand& command)
{
    // The expected user and password are converted to the ANSI code page and cut to 40 bytes, the
    // width at which the command's fields were read. Both fields must be present in the command.
    const auto clip = [](const std::string& text) { return text.substr(0, kCredentialLength); };
    return command.authUser && command.authPassword && *command.authUser == clip(Utf8ToAnsiText(expected.user)) &&
           *command.authPassword == clip(Utf8ToAnsiText(expected.password));
}

void Apply(const SetCommand& command, DeviceProfile& device)
{
    // Only fields the command carried change. After a new MAC, later commands find this device
    // only by that new MAC.
    if (command.newMac)
        device.mac = *command.newMac;
    if (command.name)
        device.name = *command.name;
    if (command.ipv4Address)
        device.ipv4Address = *command.ipv4Address;
    if (command.subnetMask)
        device.subnetMask = *command.subnetMask;
    if (command.gateway)
        device.gateway = *command.gateway;
    if (command.httpPort)
        device.httpPort = *command.httpPort;
    if (command.udpToolPort)
        device.udpToolPort = *command.udpToolPort;
    if (command.pppoeAccount)
        device.pppoeAccount = *command.pppoeAccount;
    if (command.pppoePassword)
        device.pppoePassword = *command.pppoePassword;
    if (command.modelCode)
        device.modelCode = *command.modelCode;
    if (command.networkMode)
        device.networkMode = ReportedMode(*command.networkMode);
}

}  // namespace

const char* DatagramKindText(DatagramKind kind)
{
    switch (kind) {
    case DatagramKind::Request:
        return "request";
    case DatagramKind::Set:
        return "set";
    case DatagramKind::Other:
        return "other";
    }
    // Fallback for a value outside the three kinds.
    return "other";
}

DatagramKind ClassifyDatagram(const uint8_t* data, size_t length)
{
    if (!HasMagic(data, length))
        return DatagramKind::Other;
    const size_t first = kSq610MagicSize;
    // A datagram with only the magic, or whose first element is not Mac, is a discovery request.
    if (length <= first || data[first] != static_cast<uint8_t>(Sq610Tag::Mac))
        return DatagramKind::Request;
    // A first Mac element shorter than six bytes, or cut off by the datagram's end, makes the
    // datagram neither a request nor a set.
    if (length < first + 2 + 6 || data[first + 1] < 6)
        return DatagramKind::Other;
    const uint8_t* mac = data + first + 2;
    const bool named = std::any_of(mac, mac + 6, [](uint8_t b) { return b != 0; });
    // An all-zero target MAC marks a request; any nonzero byte marks a set command.
    return named ? DatagramKind::Set : DatagramKind::Request;
}

std::optional<SetCommand> ReadSetCommand(const uint8_t* data, size_t length)
{
    // Only set datagrams are read, so the walk can rely on the magic and a complete first Mac
    // element.
    if (ClassifyDatagram(data, length) != DatagramKind::Set)
        return std::nullopt;
    SetCommand command;
    bool targetSeen = false;
    WalkElements(data, length, [&](const Element& e) { ReadElement(e, command, targetSeen); });
    return command;
}

const char* SetOutcomeText(SetOutcome outcome)
{
    switch (outcome) {
    case SetOutcome::Applied:
        return "applied";
    case SetOutcome::UnknownDevice:
        return "unknown-device";
    case SetOutcome::BadCredentials:
        return "bad-credentials";
    }
    // Fallback for a value outside the three outcomes.
    return "unknown-device";
}

SetResult ApplySetCommand(const SetCommand& command, std::vector<DeviceProfile>& devices)
{
    // Hosts that are no devices and devices that have left hear nothing.
    const auto it = std::find_if(devices.begin(), devices.end(), [&](const DeviceProfile& d) {
        return d.mac == command.targetMac && d.answersSq610 && !d.left;
    });
    // With no matching device, a default-constructed SetResult is returned and no device changes.
    if (it == devices.end())
        return {};
    SetResult result;
    result.deviceIndex = static_cast<size_t>(it - devices.begin());
    // A device without credentials accepts any command, even one carrying no AuthUser. With
    // credentials, a mismatch returns before anything is changed.
    if (it->credentials && !CredentialsMatch(*it->credentials, command)) {
        result.outcome = SetOutcome::BadCredentials;
        return result;
    }
    Apply(command, *it);
    result.outcome = SetOutcome::Applied;
    return result;
}
