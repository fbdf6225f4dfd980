#pragma once
// Where a command's password comes from. A password given as --password can be read by every
// local user (the command line of a running process is public) and stays in the shell's
// history; a file, an environment variable (readable by the user alone) or the terminal do not
// leak it so. README prefers them.

#include <optional>
#include <string>

#include "docs/cli11_forward.h"

struct PasswordOptions {
    std::optional<std::string> value;  // --NAME TEXT
    std::string file;                  // --NAME-file FILE: its first line
    bool ask = false;                  // --ask-NAME: typed on the terminal, not shown
};

// Whether an option names a source (an empty password is a password too).
inline bool PasswordGiven(const PasswordOptions& options)
{
    return options.value.has_value() || !options.file.empty() || options.ask;
}

// Adds --NAME, --NAME-file and --ask-NAME (at most one of them) to command; what says whose
// password it is ("ONVIF password").
void AddPasswordOptions(CLI::App* command, PasswordOptions& options, const std::string& name, const std::string& what);

struct PasswordRule {
    // Taken when the password is wanted and no option gives one; none for passwords that must
    // never be picked up unasked.
    const char* environmentVariable = nullptr;
    bool wanted = false;    // the command will send a password (a user name was given)
    bool required = false;  // nothing to do without one: ask on the terminal when there is one
    const char* prompt = "Password: ";
};

// The password, or "" when none was given and none is required; nothing, with error set, when
// a source fails (an unreadable file, no terminal to ask on, a required password missing).
std::optional<std::string> ResolvePassword(const PasswordOptions& options, const PasswordRule& rule,
                                           std::string& error);

// The two passwords of a set command: the device's (its account, with --user) and the new
// PPPoE one. A password no source gave stays unset, so the device's own value is kept.
struct SetCommandPasswords {
    std::optional<std::string> device;
    std::optional<std::string> pppoe;
};
std::optional<SetCommandPasswords> ResolveSetCommandPasswords(const PasswordOptions& device,
                                                              const PasswordOptions& pppoe, bool userGiven,
                                                              std::string& error);

// The environment variable of the device passwords.
constexpr const char* kPasswordVariable = "TAVRIN_PASSWORD";
