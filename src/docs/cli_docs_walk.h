#pragma once
// What the manual page and the completion take from a CLI11 program: the options and
// sub-commands a user may type, without the hidden ones.

#include <string>
#include <vector>

#include "docs/cli11_forward.h"

// Options with a dash name, in the order they were added; --help comes first.
std::vector<const CLI::Option*> NamedOptions(const CLI::App& app);

// Arguments given by position.
std::vector<const CLI::Option*> PositionalArguments(const CLI::App& app);

// The named sub-commands (CLI11 option groups are unnamed sub-commands and are left out).
std::vector<const CLI::App*> VisibleSubcommands(const CLI::App& app);

// "-h", "--help": every dash name of the option.
std::vector<std::string> DashNames(const CLI::Option& option);

// A flag takes no value.
bool TakesValue(const CLI::Option& option);
