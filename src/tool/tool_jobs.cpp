/*
 * Runs each maintenance job as library calls on one session. Login uses the job's address text,
 * control port, device name and credentials. A read of the network block follows, and its MAC must
 * equal the job's before anything is written. RunSetNetwork may rename the device and rewrite
 * address, mask, gateway and HTTP port, and RunSetDefault sends the factory-default command.
 * StartFirmwareUpdate leaves its session open on success for the library's events. Library codes
 * are cast to uint32_t, so a negative code becomes a large unsigned status.
 */
#include "tool/tool_jobs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "harlan/config_blocks.h"

namespace {

// An all-zero new address, mask or gateway means that field is left as the device has it.
bool AllZero(const Ipv4Octets& octets)
{
    return std::all_of(octets.begin(), octets.end(), [](uint8_t b) { return b == 0; });
}

uint32_t Login(HarlanApi& api, const ToolJob& job, uint32_t& sessionCounter, uint32_t* handle)
{
    const std::string address = JobAddressText(job);
    const int32_t status = api.Login(address.c_str(), job.controlPort, job.deviceName.c_str(), job.userName.c_str(),
                                     job.password.c_str(), sessionCounter, handle);
    // Only a successful login bumps the counter, so a failed login leaves the next one the same
    // value.
    if (status == 0)
        ++sessionCounter;
    return static_cast<uint32_t>(status);
}

uint32_t SetName(HarlanApi& api, uint32_t handle, const std::string& name)
{
    std::array<uint8_t, harlan::kNameBlockBytes> block{};
    uint32_t returned = 0;
    // The existing name block is read first so that bytes past the name go back as the device sent
    // them, and the write uses the length the read returned.
    int32_t status = api.GetConfig(handle, HARLAN_CMD_GET_NAME, block.data(), block.size(), &returned);
    if (status != 0)
        return static_cast<uint32_t>(status);
    // A name longer than kMaxBlockNameBytes keeps its first kMaxBlockNameBytes bytes, and the
    // terminator goes at that index.
    const size_t length = std::min(name.size(), harlan::kMaxBlockNameBytes);
    std::memcpy(block.data(), name.data(), length);
    block[length] = 0;
    status = api.SetConfig(handle, HARLAN_CMD_SET_NAME, block.data(), returned);
    return static_cast<uint32_t>(status);
}

// The device answering at the job's address must be the job's device before anything is
// written to it: a swapped device or a stale list would otherwise be renamed, reset or flashed.
uint32_t ReadMatchingNetworkBlock(HarlanApi& api, uint32_t handle, const ToolJob& job, harlan::NetworkBlockBytes& block,
                                  uint32_t& returned)
{
    const int32_t status = api.GetConfig(handle, HARLAN_CMD_GET_NETWORK, block.data(), block.size(), &returned);
    if (status != 0)
        return static_cast<uint32_t>(status);
    // A reply too short to hold the whole MAC field counts as a mismatch, like differing bytes.
    if (returned < harlan::kNetworkMacOffset + job.mac.size() ||
        std::memcmp(&block[harlan::kNetworkMacOffset], job.mac.data(), job.mac.size()) != 0)
        return kStatusMacMismatch;
    return 0;
}

// Logs in and checks the device; on 0 the session is open and *handle names it, otherwise
// nothing stays open.
uint32_t OpenCheckedSession(HarlanApi& api, const ToolJob& job, uint32_t& sessionCounter, uint32_t* handle,
                            harlan::NetworkBlockBytes& block, uint32_t& returned)
{
    const uint32_t status = Login(api, job, sessionCounter, handle);
    if (status != 0)
        return status;
    const uint32_t check = ReadMatchingNetworkBlock(api, *handle, job, block, returned);
    // On a mismatch the session is closed here; Conclude may retry the job later.
    if (check != 0)
        api.Logout(*handle);
    return check;
}

uint32_t WriteNetworkBlock(HarlanApi& api, uint32_t handle, const ToolJob& job, harlan::NetworkBlockBytes& block,
                           uint32_t returned)
{
    // The DHCP byte is cleared on every write of the block, even when only the port changes.
    block[harlan::kNetworkDhcpOffset] = 0;
    if (!AllZero(job.newAddress))
        harlan::StoreAddress(&block[harlan::kNetworkAddressOffset], job.newAddress);
    if (!AllZero(job.newSubnetMask))
        harlan::StoreAddress(&block[harlan::kNetworkMaskOffset], job.newSubnetMask);
    if (!AllZero(job.newGateway))
        harlan::StoreAddress(&block[harlan::kNetworkGatewayOffset], job.newGateway);
    if (job.newHttpPort != 0) {
        // The port is stored low byte first: 8080 (0x1F90) becomes 0x90 then 0x1F.
        block[harlan::kNetworkHttpPortOffset] = static_cast<uint8_t>(job.newHttpPort);
        block[harlan::kNetworkHttpPortOffset + 1] = static_cast<uint8_t>(job.newHttpPort >> 8);
    }
    // Written back with the length the read returned, so untouched fields go back as read.
    return static_cast<uint32_t>(api.SetConfig(handle, HARLAN_CMD_SET_NETWORK, block.data(), returned));
}

}  // namespace

uint32_t UpgradeKindOfPath(const std::string& path)
{
    // A case-sensitive match anywhere in the path, folder names included: "/fw/WebPack.bin" is a
    // web package, "/fw/web.bin" is firmware.
    return path.find("Web") != std::string::npos ? HARLAN_UPGRADE_WEB : HARLAN_UPGRADE_FIRMWARE;
}

std::string JobAddressText(const ToolJob& job)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", job.deviceAddress[0], job.deviceAddress[1], job.deviceAddress[2],
                  job.deviceAddress[3]);
    return text;
}

uint32_t RunSetNetwork(HarlanApi& api, const ToolJob& job, uint32_t& sessionCounter)
{
    uint32_t handle = 0;
    harlan::NetworkBlockBytes block{};
    uint32_t returned = 0;
    uint32_t status = OpenCheckedSession(api, job, sessionCounter, &handle, block, returned);
    if (status != 0)
        return status;
    // The rename comes first; if it fails, the network write is skipped and the rename's status is
    // the job's.
    if (!job.newDeviceName.empty())
        status = SetName(api, handle, job.newDeviceName);
    const bool networkChanges =
        !AllZero(job.newAddress) || !AllZero(job.newGateway) || !AllZero(job.newSubnetMask) || job.newHttpPort != 0;
    // A job that only renames leaves the network block unwritten.
    if (status == 0 && networkChanges)
        status = WriteNetworkBlock(api, handle, job, block, returned);
    // Every path past a successful open logs out here, and the logout's own status is ignored.
    api.Logout(handle);
    return status;
}

uint32_t RunSetDefault(HarlanApi& api, const ToolJob& job, uint32_t& sessionCounter)
{
    uint32_t handle = 0;
    harlan::NetworkBlockBytes block{};
    uint32_t returned = 0;
    const uint32_t status = OpenCheckedSession(api, job, sessionCounter, &handle, block, returned);
    if (status != 0)
        return status;
    // The reset command carries no payload: a null pointer with length 0.
    const auto reset = static_cast<uint32_t>(api.SetConfig(handle, HARLAN_CMD_FACTORY_DEFAULT, nullptr, 0));
    api.Logout(handle);
    return reset;
}

uint32_t StartFirmwareUpdate(HarlanApi& api, const ToolJob& job, uint32_t& sessionCounter, uint32_t kind,
                             uint32_t* handle)
{
    harlan::NetworkBlockBytes block{};
    uint32_t returned = 0;
    uint32_t status = OpenCheckedSession(api, job, sessionCounter, handle, block, returned);
    if (status != 0)
        return status;
    // On 0 the session stays open under *handle; ToolService logs it out once the upgrade's events
    // end it.
    status = static_cast<uint32_t>(api.Upgrade(*handle, kind, job.firmwarePath.c_str()));
    if (status != 0)
        api.Logout(*handle);
    return status;
}
