/*
 * Turns the three password options of a command into one password. ResolvePassword tries the
 * explicit sources first, in the order value, file, terminal. Only when none was named does the
 * PasswordRule decide between an empty password, the environment variable, a terminal prompt and
 * an error. ResolveSetCommandPasswords resolves a set command's device and PPPoE passwords with
 * two fixed rules and stops at the first failure.
 */
#include "cli/password_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "platform/file_store.h"
#include "platform/terminal.h"

namespace {

// Cap handed to ReadWholeFile; any read that does not return Ok is an error naming the file.
constexpr size_t kMaxPasswordFileBytes = 4096;

std::optional<std::string> FromFile(const std::string& path, std::string& error)
{
    std::string bytes;
    if (ReadWholeFile(path, kMaxPasswordFileBytes, bytes) != FileReadStatus::Ok) {
        error = "cannot read the password file " + path;
        return std::nullopt;
    }
    // Only the text before the first CR or LF is kept: "secret" followed by CRLF gives "secret", a
    // file with no line break is used whole, and an empty file gives an empty password.
    const size_t end = bytes.find_first_of("\r\n");
    return end == std::string::npos ? bytes : bytes.substr(0, end);
}

std::optional<std::string> FromTerminal(const char* prompt, std::string& error)
{
    auto typed = ReadSecretFromTerminal(prompt);
    if (!typed)
        error = "no terminal to ask for the password on";
    return typed;
}

}  // namespace

void AddPasswordOptions(CLI::App* command, PasswordOptions& options, const std::string& name, const std::string& what)
{
    CLI::Option* value =
        command->add_option("--" + name, options.value,
                            what + " (visible to other local users; prefer --" + name + "-file or --ask-" + name + ")");
    CLI::Option* file = command->add_option("--" + name + "-file", options.file, what + ": the first line of FILE");
    CLI::Option* ask = command->add_flag("--ask-" + name, options.ask, what + ": ask on the terminal, not shown");
    // CLI11 refuses a command line naming two of the three, and main turns that into exit 2.
    value->excludes(file)->excludes(ask);
    file->excludes(ask);
}

std::optional<std::string> ResolvePassword(const PasswordOptions& options, const PasswordRule& rule, std::string& error)
{
    // A given value, even an empty one, wins over every other source, including the environment.
    if (options.value)
        return options.value;
    if (!options.file.empty())
        return FromFile(options.file, error);
    if (options.ask)
        return FromTerminal(rule.prompt, error);
    // Nothing will be sent and nothing is needed, so the environment variable is not read at all.
    if (!rule.wanted && !rule.required)
        return std::string();
    if (rule.environmentVariable != nullptr) {
        if (const char* value = std::getenv(rule.environmentVariable))
            return std::string(value);
    }
    if (!rule.required)
        return std::string();
    // Only a required password is asked for unprompted, and only when standard input is a
    // terminal; with --user admin, no option, no variable and a pipe on stdin, set-time fails with
    // the message below.
    if (StandardInputIsTerminal())
        return FromTerminal(rule.prompt, error);
    error = std::string("a password is needed: give it with --password-file, ") +
            (rule.environmentVariable != nullptr ? std::string(rule.environmentVariable) + ", " : "") +
            "--ask-password or --password";
    return std::nullopt;
}

std::optional<SetCommandPasswords> ResolveSetCommandPasswords(const PasswordOptions& device,
                                                              const PasswordOptions& pppoe, bool userGiven,
                                                              std::string& error)
{
    const auto devicePassword =
        ResolvePassword(device, PasswordRule{kPasswordVariable, userGiven, false, "Device password: "}, error);
    if (!devicePassword)
        return std::nullopt;
    const auto pppoePassword =
        ResolvePassword(pppoe, PasswordRule{nullptr, false, false, "New PPPoE password: "}, error);
    if (!pppoePassword)
        return std::nullopt;
    SetCommandPasswords passwords;
    // An empty result counts only when an option named its source; an unset or empty variable
    // leaves device unset, so the device keeps its own password.
    if (PasswordGiven(device) || !devicePassword->empty())
        passwords.device = *devicePassword;
    // The PPPoE rule has no variable and is never wanted, so only its own option sets it.
    if (PasswordGiven(pppoe))
        passwords.pppoe = *pppoePassword;
    return passwords;
}
