/*
 * Packs and unpacks the three tool payload records with a writer and reader that place each field
 * at its layout offset. Encoders start from a zero-filled array, so padding, the kZero bytes and
 * every text terminator come from that fill rather than from writes. Decoders check the exact size
 * first; since each layout's fields add up to its kSize, every read then falls inside the payload.
 * A record encoded and decoded again gives back its fields, except texts the writer refused, which
 * come back empty.
 */
#include "app/tool_records.h"

#include <algorithm>
#include <cstdio>

namespace {

// Writes into a record the caller owns, which starts zero-filled.
class RecordWriter {
public:
    explicit RecordWriter(std::span<uint8_t> bytes) : m_bytes(bytes) {}

    void Bytes(size_t offset, std::span<const uint8_t> value)
    {
        std::copy(value.begin(), value.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    void U16(size_t offset, uint16_t value)
    {
        // Low byte first: port 8080 (0x1F90) is written as 90 1F.
        m_bytes[offset] = static_cast<uint8_t>(value);
        m_bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
    }

    void U32(size_t offset, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            m_bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    // Only a text that leaves room for its terminator is written; any other stays empty.
    void Text(size_t offset, size_t fieldBytes, const std::string& text)
    {
        // A 32-byte field takes at most 31 characters, so a 32-character name leaves the field all
        // zero and decodes as empty. An embedded zero would cut the text on reading, so such a
        // text is dropped too.
        if (text.size() < fieldBytes && text.find('\0') == std::string::npos)
            std::copy(text.begin(), text.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }

private:
    std::span<uint8_t> m_bytes;
};

class RecordReader {
public:
    explicit RecordReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    template <size_t N> std::array<uint8_t, N> Bytes(size_t offset) const
    {
        std::array<uint8_t, N> out{};
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
        return out;
    }

    // The inverse of RecordWriter::U16: bytes 90 1F read back as 8080.
    uint16_t U16(size_t offset) const { return static_cast<uint16_t>(m_bytes[offset] | m_bytes[offset + 1] << 8); }

    uint32_t U32(size_t offset) const
    {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(m_bytes[offset + i]) << (8 * i);
        return value;
    }

    // Up to the first zero; a field without one held a text too long for it.
    std::string Text(size_t offset, size_t fieldBytes) const
    {
        const auto field = m_bytes.subspan(offset, fieldBytes);
        const auto end = std::find(field.begin(), field.end(), uint8_t{0});
        // A field filled to its last byte has no terminator and reads as empty, matching the
        // writer's refusal.
        if (end == field.end())
            return {};
        return std::string(field.begin(), end);
    }

private:
    std::span<const uint8_t> m_bytes;
};

}  // namespace

bool IsToolJobCode(uint32_t code)
{
    // The three codes that carry a ToolJob; TOOL_SEARCH has no payload and is not one.
    return code == TOOL_SET_NETWORK || code == TOOL_SET_DEFAULT || code == TOOL_FW_UPDATE;
}

std::array<uint8_t, tool_job_layout::kSize> EncodeToolJob(const ToolJob& job)
{
    using namespace tool_job_layout;
    std::array<uint8_t, kSize> bytes{};
    RecordWriter w(bytes);
    w.Bytes(kDeviceAddress, job.deviceAddress);
    w.U16(kControlPort, job.controlPort);
    w.Text(kUserName, kUserNameBytes, job.userName);
    w.Text(kPassword, kPasswordBytes, job.password);
    w.Text(kDeviceName, kDeviceNameBytes, job.deviceName);
    w.Bytes(kMac, job.mac);
    w.Bytes(kNewAddress, job.newAddress);
    w.U16(kNewHttpPort, job.newHttpPort);
    w.Bytes(kNewGateway, job.newGateway);
    w.Bytes(kNewSubnetMask, job.newSubnetMask);
    w.Text(kNewDeviceName, kNewDeviceNameBytes, job.newDeviceName);
    w.Text(kFirmwarePath, kFirmwarePathBytes, job.firmwarePath);
    return bytes;
}

std::optional<ToolJob> DecodeToolJob(std::span<const uint8_t> payload)
{
    using namespace tool_job_layout;
    // Any other size is refused before the reader touches the payload.
    if (payload.size() != kSize)
        return std::nullopt;
    const RecordReader r(payload);
    ToolJob job;
    job.deviceAddress = r.Bytes<kDeviceAddressBytes>(kDeviceAddress);
    job.controlPort = r.U16(kControlPort);
    job.userName = r.Text(kUserName, kUserNameBytes);
    job.password = r.Text(kPassword, kPasswordBytes);
    job.deviceName = r.Text(kDeviceName, kDeviceNameBytes);
    job.mac = r.Bytes<kMacBytes>(kMac);
    job.newAddress = r.Bytes<kNewAddressBytes>(kNewAddress);
    job.newHttpPort = r.U16(kNewHttpPort);
    job.newGateway = r.Bytes<kNewGatewayBytes>(kNewGateway);
    job.newSubnetMask = r.Bytes<kNewSubnetMaskBytes>(kNewSubnetMask);
    job.newDeviceName = r.Text(kNewDeviceName, kNewDeviceNameBytes);
    job.firmwarePath = r.Text(kFirmwarePath, kFirmwarePathBytes);
    return job;
}

std::array<uint8_t, tool_result_layout::kSize> EncodeToolResult(const ToolResult& result)
{
    using namespace tool_result_layout;
    std::array<uint8_t, kSize> bytes{};
    RecordWriter w(bytes);
    w.Bytes(kMac, result.mac);
    w.U32(kStatus, result.status);
    return bytes;
}

std::optional<ToolResult> DecodeToolResult(std::span<const uint8_t> payload)
{
    using namespace tool_result_layout;
    if (payload.size() != kSize)
        return std::nullopt;
    const RecordReader r(payload);
    ToolResult result;
    result.mac = r.Bytes<kMacBytes>(kMac);
    // The two kZero bytes at offset 6 are not read.
    result.status = r.U32(kStatus);
    return result;
}

std::array<uint8_t, tool_device_info_layout::kSize> EncodeToolDeviceInfo(const ToolDeviceInfo& info)
{
    using namespace tool_device_info_layout;
    std::array<uint8_t, kSize> bytes{};
    RecordWriter w(bytes);
    w.Text(kAddress, kAddressBytes, info.address);
    w.U16(kHttpPort, info.httpPort);
    w.U16(kControlPort, info.controlPort);
    w.Text(kName, kNameBytes, info.name);
    w.Text(kGateway, kGatewayBytes, info.gateway);
    w.Text(kSubnetMask, kSubnetMaskBytes, info.subnetMask);
    // The kZero bytes 90 and 91, between the MAC and the version, stay at their zero fill.
    w.Bytes(kMac, info.mac);
    w.U32(kFirmwareVersion, info.firmwareVersion);
    return bytes;
}

std::optional<ToolDeviceInfo> DecodeToolDeviceInfo(std::span<const uint8_t> payload)
{
    using namespace tool_device_info_layout;
    if (payload.size() != kSize)
        return std::nullopt;
    const RecordReader r(payload);
    ToolDeviceInfo info;
    info.address = r.Text(kAddress, kAddressBytes);
    info.httpPort = r.U16(kHttpPort);
    info.controlPort = r.U16(kControlPort);
    info.name = r.Text(kName, kNameBytes);
    info.gateway = r.Text(kGateway, kGatewayBytes);
    info.subnetMask = r.Text(kSubnetMask, kSubnetMaskBytes);
    info.mac = r.Bytes<kMacBytes>(kMac);
    info.firmwareVersion = r.U32(kFirmwareVersion);
    return info;
}

std::string FirmwareTextFromVersion(uint32_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (v >> 20) & 15u, (v >> 16) & 15u, (v >> 8) & 255u, v & 255u);
    return text;
}
