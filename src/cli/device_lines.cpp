/*
 * Reads a list of devices, one JSON record per line, handing each with its original text to a
 * callback and stopping at the first bad line.
 */
#include "cli/device_lines.h"

#include <sstream>

#include "discovery/store/record_json.h"

bool ReadDeviceLines(const std::string& text,
                     const std::function<void(const DeviceRecord& device, const std::string& line)>& take,
                     std::string& error)
{
    std::istringstream lines(text);
    // Counts blank lines too, so the number in an error matches the line in the input.
    size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Lines of spaces, tabs or a lone CR, as in CRLF files, are skipped.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const auto device = RecordFromJson(line, error);
        if (!device) {
            error = "device line " + std::to_string(number) + ": " + error;
            // Devices before the bad line have already been handed to take.
            return false;
        }
        take(*device, line);
    }
    return true;
}
