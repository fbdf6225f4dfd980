#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/link_facts.h"

namespace {

// A bridge's ports, and an interface's folder, hold a handful of entries on any host.
constexpr int kMaxEntriesLooked = 256;
// A bridge over a bond over a VLAN over a card is as deep as real set-ups go.
constexpr int kMaxStackDepth = 3;

bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// DEVTYPE= of the interface's uevent: "bridge", "wireguard", "vlan", "bond"...; empty for a
// plain Ethernet device and for veth pairs.
std::string DeviceType(const std::filesystem::path& folder)
{
    std::ifstream uevent(folder / "uevent");
    std::string line;
    for (int i = 0; i < 64 && std::getline(uevent, line); ++i) {
        if (line.rfind("DEVTYPE=", 0) == 0)
            return line.substr(8);
    }
    return {};
}

// A card, or a bond or VLAN over one: such devices list what they stand on as lower_NAME.
bool CardBacked(const std::filesystem::path& sysClassNet, const std::string& name, int depth)
{
    const std::filesystem::path folder = sysClassNet / name;
    if (Exists(folder / "device"))
        return true;
    if (depth >= kMaxStackDepth)
        return false;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return false;
    int looked = 0;
    for (const auto& entry : it) {
        if (++looked > kMaxEntriesLooked)
            break;
        const std::string file = entry.path().filename().string();
        if (file.rfind("lower_", 0) == 0 && CardBacked(sysClassNet, file.substr(6), depth + 1))
            return true;
    }
    return false;
}

bool AnyPhysicalPort(const std::filesystem::path& sysClassNet, const std::filesystem::path& ports)
{
    std::error_code error;
    std::filesystem::directory_iterator it(ports, error);
    if (error)
        return false;
    int looked = 0;
    for (const auto& port : it) {
        if (++looked > kMaxEntriesLooked)
            break;
        if (CardBacked(sysClassNet, port.path().filename().string(), 0))
            return true;
    }
    return false;
}

}  // namespace

LinkFacts ReadLinkFacts(const std::string& sysClassNet, const std::string& name, bool pointToPoint, bool noArp)
{
    LinkFacts facts;
    facts.pointToPoint = pointToPoint;
    facts.noArp = noArp;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return facts;
    const std::filesystem::path root(sysClassNet);
    const std::filesystem::path folder = root / name;
    facts.tunTap = Exists(folder / "tun_flags");
    facts.kind = DeviceType(folder);
    facts.bridge = facts.kind == "bridge" || Exists(folder / "bridge");
    if (facts.bridge)
        facts.bridgeHasPhysicalPort = AnyPhysicalPort(root, folder / "brif");
    return facts;
}
