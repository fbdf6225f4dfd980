#pragma once
// A bash completion script for a CLI11 program. It follows the sub-commands typed so far
// (skipping the values of options that take one), then offers the options of the command
// reached when the word starts with '-', its sub-commands otherwise, and file names where the
// command takes arguments or the option before the word takes a value. It needs nothing but
// bash itself.

#include <string>

#include "docs/cli11_forward.h"

std::string BashCompletion(const CLI::App& app);
