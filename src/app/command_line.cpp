/*
 * Rebuilds a command line from argv and reads the caller id from it. CallerCommandLine restores
 * the full caller marker when only the marker's first word was passed, and ParseCallerId needs
 * that marker before it looks for the id option.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdint>
#include <limits>

std::string JoinCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
        // The line is capped at kMaxCommandLineBytes, and the cut can fall inside an argument.
        if (line.size() >= kMaxCommandLineBytes) {
            line.resize(kMaxCommandLineBytes);
            break;
        }
    }
    return line;
}

std::string CallerCommandLine(int argc, const char* const* argv)
{
    std::string line = JoinCommandLine(argc, argv);
    if (line.find(kCallerMarker) != std::string::npos)
        return line;
    // This is the marker's text up to its first space; an argument equal to it gets the full
    // marker put in front of the line.
    const std::string_view bareMarker = kCallerMarker.substr(0, kCallerMarker.find(' '));
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (argv[i] == bareMarker)
            return std::string(kCallerMarker) + line;
    }
    return line;
}

int ParseCallerId(std::string_view commandLine)
{
    commandLine = commandLine.substr(0, kMaxCommandLineBytes);
    if (commandLine.find(kCallerMarker) == std::string_view::npos) {
        return 0;
    }
    const size_t option = commandLine.find(kCallerIdOption);
    if (option == std::string_view::npos) {
        return 0;
    }
    std::string_view text = commandLine.substr(option + kCallerIdOption.size());
    const size_t first = text.find_first_not_of(" \t");
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // Because the negative limit is 2147483648, -2147483648 comes out exact. Longer numbers stop
    // at the int32 limits, text with no digits gives 0, and the first non-digit ends the number.
    const int64_t limit =
        negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = std::min<int64_t>(value * 10 + (c - '0'), limit);
    }
    return static_cast<int>(negative ? -value : value);
}
