/*
 * Writes the discovery log files under one mutex per path and formats the UDP path's lines.
 * LockFor hands out that mutex from a process-wide map guarded by its own lock. Truncate and
 * AppendLine on the same file therefore never interleave, even when called through different
 * DiscoveryLog objects.
 */
#include "discovery/discovery_log.h"

#include <cstring>
#include <map>
#include <mutex>

#include "comm/text_copy.h"
#include "comm/visible_text.h"
#include "platform/file_store.h"

namespace {

std::mutex& LockFor(const std::string& path)
{
    static std::mutex registryLock;
    static std::map<std::string, std::mutex> locks;
    std::lock_guard<std::mutex> guard(registryLock);
    // std::map never moves its elements, so the returned reference stays valid after the registry
    // lock is released and other paths are added.
    return locks[path];
}

}  // namespace

void DiscoveryLog::Truncate() const
{
    std::lock_guard<std::mutex> guard(LockFor(m_path));
    WriteToFile(m_path, {}, FileWriteMode::kTruncate);
}

void DiscoveryLog::AppendLine(const std::string& line) const
{
    std::lock_guard<std::mutex> guard(LockFor(m_path));
    WriteToFile(m_path, line, FileWriteMode::kAppend);
}

std::string UdpLogLine(const DeviceRecord& r)
{
    const uint8_t* a = r.ipv6Address;
    std::string line = "udp_ip=" + std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) +
                       "." + std::to_string(a[3]) + "_port=" + std::to_string(r.httpPort) + "_name=";
    // The name goes through VisibleText, so control bytes in a device's name cannot end the line
    // early or forge a new one.
    line.append(VisibleText(FieldText(r.name)));
    line += '\n';
    return line;
}

std::string UdpKernelDropsLogLine(uint64_t drops)
{
    return "udp_kernel_drops=" + std::to_string(drops) + "\n";
}
