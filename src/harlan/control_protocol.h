#pragma once
// The recorder family's control protocol (docs/harlan-control-protocol.md): frames on a TCP
// connection to the device's control port and the payload of each frame type. Codecs only:
// they take and give bytes and do no I/O, so the library, the simulator and the fuzz target
// share them. Integers are little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace harlan {

inline constexpr std::array<uint8_t, 4> kFrameMagic{'H', 'N', 'C', '1'};
constexpr size_t kFrameHeaderBytes = 16;
constexpr uint32_t kMaxFramePayloadBytes = 64 * 1024;
constexpr uint16_t kProtocolVersion = 1;
constexpr size_t kNonceBytes = 16;
constexpr size_t kProofBytes = 32;
// Texts in frames carry a length byte; these are the longest each side accepts.
constexpr size_t kMaxUserBytes = 31;
constexpr size_t kMaxDeviceNameBytes = 31;
constexpr size_t kMaxFileNameBytes = 255;
constexpr uint32_t kMaxUpgradeChunkBytes = 60 * 1024;
constexpr uint64_t kMaxUpgradeFileBytes = 512ull << 20;

enum class FrameType : uint16_t {
    Hello = 0x0001,
    Login = 0x0002,
    LoginReply = 0x0003,
    GetConfig = 0x0010,
    GetConfigReply = 0x0011,
    SetConfig = 0x0012,
    SetConfigReply = 0x0013,
    UpgradeBegin = 0x0020,
    UpgradeBeginReply = 0x0021,
    UpgradeData = 0x0022,
    UpgradeEnd = 0x0023,
    UpgradeProgress = 0x0024,
    UpgradeDone = 0x0025,
    Logout = 0x0030,
    LogoutReply = 0x0031,
    Refused = 0x00FF,
};

struct Frame {
    uint16_t type = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> EncodeFrame(FrameType type, uint32_t sequence, std::span<const uint8_t> payload);

enum class ParseStatus { Good, NeedMore, Bad };

struct FrameParse {
    ParseStatus status = ParseStatus::NeedMore;
    Frame frame;
    size_t consumed = 0;  // bytes of the frame, header included, when Good
};

// Reads one frame from the start of bytes. Bad: wrong magic, reserved bits set, or a payload
// over kMaxFramePayloadBytes; the stream is then out of step for good.
FrameParse ParseFrame(std::span<const uint8_t> bytes);

// Collects a stream's bytes in pieces of any size and hands out whole frames. It never holds
// more than one frame and one read's bytes.
class FrameReader {
public:
    // Appends the frames these bytes complete; false once the stream broke.
    bool Feed(std::span<const uint8_t> bytes, std::vector<Frame>& frames);
    bool broken() const { return m_broken; }

private:
    std::vector<uint8_t> m_pending;
    bool m_broken = false;
};

// Payloads. Each Parse returns nothing when the payload is not exactly the message's form.
struct Hello {
    uint16_t version = kProtocolVersion;
    std::array<uint8_t, kNonceBytes> nonce{};
};
std::vector<uint8_t> EncodeHello(const Hello& hello);
std::optional<Hello> ParseHello(std::span<const uint8_t> payload);

struct LoginRequest {
    uint32_t sessionCounter = 0;
    std::array<uint8_t, kNonceBytes> clientNonce{};
    std::array<uint8_t, kProofBytes> proof{};
    std::string user;        // the bytes as given, at most kMaxUserBytes
    std::string deviceName;  // GBK, at most kMaxDeviceNameBytes
};
std::optional<std::vector<uint8_t>> EncodeLogin(const LoginRequest& login);
std::optional<LoginRequest> ParseLogin(std::span<const uint8_t> payload);

struct LoginReply {
    uint32_t status = 0;
    uint32_t sessionId = 0;
};
std::vector<uint8_t> EncodeLoginReply(const LoginReply& reply);
std::optional<LoginReply> ParseLoginReply(std::span<const uint8_t> payload);

struct GetConfigRequest {
    uint32_t command = 0;
    uint32_t maxBytes = 0;
};
std::vector<uint8_t> EncodeGetConfig(const GetConfigRequest& request);
std::optional<GetConfigRequest> ParseGetConfig(std::span<const uint8_t> payload);

// A status and, with status 0, the block.
struct StatusWithBlock {
    uint32_t status = 0;
    std::vector<uint8_t> block;
};
std::vector<uint8_t> EncodeStatusWithBlock(const StatusWithBlock& reply);
std::optional<StatusWithBlock> ParseStatusWithBlock(std::span<const uint8_t> payload);

struct SetConfigRequest {
    uint32_t command = 0;
    std::vector<uint8_t> block;
};
std::vector<uint8_t> EncodeSetConfig(const SetConfigRequest& request);
std::optional<SetConfigRequest> ParseSetConfig(std::span<const uint8_t> payload);

struct UpgradeBeginRequest {
    uint32_t kind = 0;
    uint64_t fileBytes = 0;
    std::string fileName;  // the file's own name, without its folder
};
std::optional<std::vector<uint8_t>> EncodeUpgradeBegin(const UpgradeBeginRequest& request);
std::optional<UpgradeBeginRequest> ParseUpgradeBegin(std::span<const uint8_t> payload);

struct UpgradeBeginReply {
    uint32_t status = 0;
    uint32_t chunkBytes = 0;  // the largest data frame the device takes; 1 to kMaxUpgradeChunkBytes
};
std::vector<uint8_t> EncodeUpgradeBeginReply(const UpgradeBeginReply& reply);
std::optional<UpgradeBeginReply> ParseUpgradeBeginReply(std::span<const uint8_t> payload);

// One u32: the status of a reply, the CRC-32 of UpgradeEnd, the percent of UpgradeProgress, the
// status of UpgradeDone.
std::vector<uint8_t> EncodeU32(uint32_t value);
std::optional<uint32_t> ParseU32(std::span<const uint8_t> payload);

// CRC-32 (the IEEE polynomial, as zlib and Ethernet use), continued over pieces: start with 0.
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace harlan
