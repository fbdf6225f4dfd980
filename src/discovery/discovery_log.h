#pragma once
// The discovery log files in the data folder: emptied at every scan start, one line per
// delivered record while the Save Log switch is on. Each file has its own process-wide lock.

#include <cstdint>
#include <string>

#include "discovery/store/device_record.h"

constexpr const char* kUdpLogName = "tavrin_u.txt";

class DiscoveryLog {
public:
    explicit DiscoveryLog(std::string path) : m_path(std::move(path)) {}

    // Empties the file (creating it); a failure only loses the log.
    void Truncate() const;
    // Appends one line; a failure only loses the line.
    void AppendLine(const std::string& line) const;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// "udp_ip=a.b.c.d_port=P_name=NAME": the first four address bytes, httpPort and the name bytes.
std::string UdpLogLine(const DeviceRecord& record);
// "udp_kernel_drops=N": replies the system dropped during the scan, written once at its end
// when there were any.
std::string UdpKernelDropsLogLine(uint64_t drops);
