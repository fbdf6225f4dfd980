#pragma once
// tavrin-cli message: one window message to the window of a title, as another program of the
// family sends it; for example the close request a calling program sends to the scanner.

#include <iosfwd>
#include <optional>
#include <string>

#include "docs/cli11_forward.h"

struct MessageOptions {
    std::string to;
    std::string code;                  // "0x501" or decimal
    std::optional<std::string> param;  // the 32-bit first parameter, decimal or "0x" hexadecimal
    std::string from = "tavrin-cli";
};

// Exit code: 0 when delivered, 1 when no window of that title took it, 2 for bad input.
int RunMessage(const MessageOptions& options, std::ostream& err);

void AddMessageCommand(CLI::App& app, int& exitCode);
