#pragma once
// The user name and password a batch dialog's edits hold, as every job sends them: in our
// ANSI code page, each cut to the 47 bytes its 48-byte field holds.

#include <string>

#include "comm/code_pages.h"

struct BatchCredentials {
    std::u16string user;
    std::u16string password;

    std::string AnsiUser() const { return Cut(ToAnsi(user)); }
    std::string AnsiPassword() const { return Cut(ToAnsi(password)); }

private:
    static std::string Cut(std::string text) { return text.size() > 47 ? text.substr(0, 47) : text; }
};
