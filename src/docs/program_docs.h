#pragma once
// A program's --version, manual page and bash completion, made from its own CLI11 definitions so
// that they cannot drift from what the program accepts. Each program calls AddProgramInformation
// once; the build runs the hidden options to make the installed files, so a sub-command added to
// the program later appears in both without further work.

#include <string>
#include <utility>
#include <vector>

#include "docs/cli11_forward.h"

// What a manual page says beyond the options: the prose of its sections.
struct ManualText {
    std::string summary;                                           // the NAME line, after the dash
    std::vector<std::string> description;                          // paragraphs after the program's own
    std::vector<std::pair<std::string, std::string>> files;        // path, what it is
    std::vector<std::pair<std::string, std::string>> environment;  // variable, what it does
    std::vector<std::string> exitStatus;                           // paragraphs
    std::vector<std::string> seeAlso;                              // e.g. "tavrin-cli(1)"
};

// Names app after program and adds --version (ProductVersionLine) and the hidden flags --man-page
// and --bash-completion. Each hidden flag prints its text, made from app as it stands when the
// command line is parsed, and ends the parse with CLI::Success, which app.exit turns into status
// 0. Hidden options (an empty group) are left out of both texts.
void AddProgramInformation(CLI::App& app, const std::string& program, ManualText text);

// "PROGRAM VERSION", the version being the product's (the About box shows the same).
std::string ProductVersionLine(const std::string& program);
