#pragma once
// What tavrin-cli tool's jobs are made of: the devices, read from the JSON lines of a search
// (or scan --json), and the job that the run's options make for each of them.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/tool_records.h"
#include "cli/tool_command.h"

// One device a job goes to.
struct ToolTarget {
    MacBytes mac{};
    Ipv4Octets address{};
    uint16_t controlPort = 0;
    std::string name;  // UTF-8
};

// One device per non-blank line, each MAC once; a line without a control port takes
// --control-port. Nothing (and a message on err) when a line is not a usable device.
std::optional<std::vector<ToolTarget>> ReadTargets(const ToolCommandOptions& options, std::istream& in,
                                                   std::ostream& err);

// What every job of the run shares: the account in our ANSI code page and the job's changes.
// Nothing (and a message on err) when an option cannot go into a job.
std::optional<ToolJob> JobTemplate(uint32_t code, const ToolCommandOptions& options, size_t devices, std::ostream& err);

// The shared job addressed to one device, with the device's own name in GBK when it fits.
ToolJob JobFor(const ToolJob& shared, const ToolTarget& target);
