#pragma once
// A manual page in the man(7) macros for a CLI11 program: its synopsis, its own options, then
// every sub-command (nested ones too) with its arguments and options.

#include <string>

#include "docs/cli11_forward.h"
#include "docs/program_docs.h"

std::string ManPage(const CLI::App& app, const ManualText& text);
