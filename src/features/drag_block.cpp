/*
 * Builds the payloads offered when devices are dragged. BuildDragBlock allocates a zero-filled
 * block of DragBlockSize bytes. It writes a header (a UTF-16 title, fixed fields, the entry count
 * and the first entry's offset) and then one fixed-size entry per device at kDragHeaderBytes + i *
 * kDragEntryBytes. All numbers are stored little-endian through Put16 and Put32. DragFamily picks
 * each entry's family number, which in turn chooses the transport and media port written.
 * DragAddressLines and DragUriList give the text forms.
 */
#include "features/drag_block.h"

#include <algorithm>
#include <cstring>

#include "comm/code_pages.h"
#include "comm/outcome.h"
#include "comm/utf8.h"
#include "discovery/sq610/model_codes.h"
#include "discovery/store/device_row_text.h"
#include "features/browser_launch.h"

namespace {

constexpr char16_t kBlockTitle[] = u"QUILL Data Private Exchange";
constexpr uint32_t kBlockMagic = 0x12345678;
constexpr uint32_t kBlockField68 = 6652;
constexpr uint32_t kBlockField72 = 6556;
constexpr uint32_t kBlockField76 = 5;
constexpr size_t kCountOffset = 80;
constexpr size_t kFirstEntryOffset = 96;

// Entry fields.
constexpr size_t kNameOffset = 188;
constexpr size_t kNameChars = 47;
constexpr size_t kUserOffset = 280;
constexpr size_t kAddressTextOffset = 376;
constexpr size_t kAddressTextBytes = 256;
constexpr size_t kIpv4Offset = 688;
constexpr size_t kPasswordOffset = 700;
constexpr size_t kLoginBytes = 48;
constexpr size_t kTransportOffset = 748;
constexpr size_t kIpv6Offset = 768;
constexpr size_t kHttpPortOffset = 1752;
constexpr size_t kMediaPortOffset = 1756;
constexpr uint16_t kRtspPort = 554;
constexpr uint16_t kFamily9995MediaPort = 8021;

void Put32(uint8_t* at, uint32_t value)
{
    // 6240 (0x1860) is stored as 0x60 0x18 0x00 0x00.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutUtf16(uint8_t* at, std::u16string_view text)
{
    // No terminator is written. The title's 27 units fill 54 bytes, ending before the field at 64,
    // and the zero fill supplies the terminator.
    for (size_t i = 0; i < text.size(); ++i)
        Put16(at + 2 * i, text[i]);
}

// Bytes that fit a zero-terminated field of fieldBytes.
void PutBytes(uint8_t* at, const std::string& bytes, size_t fieldBytes)
{
    // At most fieldBytes - 1 bytes are copied, so the last byte keeps its zero from the fill. A
    // 60-byte user name in a 48-byte field keeps its first 47 bytes. fieldBytes must be at least
    // 1.
    std::memcpy(at, bytes.data(), std::min(bytes.size(), fieldBytes - 1));
}

void PutEntry(uint8_t* entry, const DeviceRecord& device, const DragLogin& login)
{
    const uint32_t family = DragFamily(device.modelCode);
    Put32(entry + 0, 1);
    Put32(entry + 100, 36);
    Put32(entry + 180, 0x2);
    Put32(entry + 184, family);
    // strnlen bounds the name by its array size, so a name that fills the array without a zero
    // still stops there.
    const std::u16string name = Utf8ToUtf16(std::string(device.name, strnlen(device.name, sizeof device.name)));
    PutUtf16(entry + kNameOffset, std::u16string_view(name).substr(0, kNameChars));
    PutBytes(entry + kUserOffset, login.user, kLoginBytes);
    PutBytes(entry + kAddressTextOffset, ToAnsi(Utf8ToUtf16(AddressText(device))), kAddressTextBytes);
    // Only one address field is filled; the other stays zero.
    if (device.ipVersion == kIpVersion6)
        std::memcpy(entry + kIpv6Offset, device.ipv6Address, sizeof device.ipv6Address);
    else
        std::memcpy(entry + kIpv4Offset, device.ipv4Address, sizeof device.ipv4Address);
    PutBytes(entry + kPasswordOffset, login.password, kLoginBytes);
    // Families 107 and 10001 get "RTP/TCP" (its terminator comes from the zero fill) and port 554.
    // Family 9995 gets port 8021. Every other family leaves the media port 0.
    if (family == 107 || family == 10001) {
        std::memcpy(entry + kTransportOffset, "RTP/TCP", 7);
        Put16(entry + kMediaPortOffset, kRtspPort);
    } else if (family == 9995) {
        Put16(entry + kMediaPortOffset, kFamily9995MediaPort);
    }
    Put16(entry + kHttpPortOffset, device.httpPort);
    Put32(entry + 1976, 4);
}

std::string Host(const DeviceRecord& device)
{
    return AddressText(device);
}

}  // namespace

uint32_t DragFamily(uint16_t modelCode)
{
    // The model class is checked before the model code, so the switch below is reached only for
    // codes outside those two classes.
    const uint32_t modelClass = ModelClass(modelCode);
    if (modelClass == ModelClassCode::kIpCamera)
        return 107;
    if (modelClass == ModelClassCode::kUtf8Recorder)
        return 109;
    switch (modelCode) {
    case 9982:
    case 9988:
    case 9992:
        return 9992;
    case 9995:
        return 9995;
    case 10001:
        return 10001;
    default:
        return 0;
    }
}

std::vector<uint8_t> BuildDragBlock(const std::vector<DeviceRecord>& devices, const DragLogin& login)
{
    // For two devices the size is 6240 + 2 * 5532 + 1024 = 18328 bytes. The last 1024 bytes stay
    // zero.
    std::vector<uint8_t> block(DragBlockSize(devices.size()), 0);
    PutUtf16(block.data(), kBlockTitle);
    Put32(&block[64], kBlockMagic);
    Put32(&block[68], kBlockField68);
    Put32(&block[72], kBlockField72);
    Put32(&block[76], kBlockField76);
    Put32(&block[kCountOffset], static_cast<uint32_t>(devices.size()));
    Put32(&block[kFirstEntryOffset], static_cast<uint32_t>(kDragHeaderBytes));
    for (size_t i = 0; i < devices.size(); ++i)
        PutEntry(&block[kDragHeaderBytes + i * kDragEntryBytes], devices[i], login);
    return block;
}

std::string DragAddressLines(const std::vector<DeviceRecord>& devices)
{
    std::string lines;
    for (const DeviceRecord& device : devices)
        lines += EndpointText(Host(device), device.httpPort) + "\n";
    return lines;
}

std::string DragUriList(const std::vector<DeviceRecord>& devices)
{
    std::string list;
    for (const DeviceRecord& device : devices)
        list += BrowserUrl(device, device.httpPort) + "\r\n";
    return list;
}
