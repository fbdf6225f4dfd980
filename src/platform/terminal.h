#pragma once
// Asking the person at the terminal for a secret: the prompt goes to the terminal and what is
// typed is not shown, whatever standard input and output are redirected to.

#include <optional>
#include <string>

// One line from the process's controlling terminal (/dev/tty), without its line end; none
// when the process has no terminal or the line could not be read.
std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt);

// The same on an open terminal descriptor.
std::optional<std::string> ReadSecretFrom(int terminalFd, const std::string& prompt);

bool StandardInputIsTerminal();
