#include "docs/program_docs.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "app/product_version.h"
#include "docs/bash_completion.h"
#include "docs/man_page.h"

std::string ProductVersionLine(const std::string& program)
{
    return program + " " + kProductVersionText;
}

void AddProgramInformation(CLI::App& app, const std::string& program, ManualText text)
{
    app.name(program);
    app.set_version_flag("--version", ProductVersionLine(program), "Print the version and exit");
    // Shared, since CLI11 copies the callbacks; made when the flag is parsed, so that the texts
    // show every sub-command added after this call.
    auto manual = std::make_shared<ManualText>(std::move(text));
    app.add_flag_callback(
           "--man-page",
           [&app, manual] {
               std::cout << ManPage(app, *manual);
               throw CLI::Success();
           },
           "Print the manual page (man(7) macros) and exit")
        ->group("");
    app.add_flag_callback(
           "--bash-completion",
           [&app] {
               std::cout << BashCompletion(app);
               throw CLI::Success();
           },
           "Print the bash completion script and exit")
        ->group("");
}
