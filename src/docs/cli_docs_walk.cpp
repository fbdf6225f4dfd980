#include "docs/cli_docs_walk.h"

#include <CLI/CLI.hpp>

namespace {

// CLI11 hides an option or a sub-command by giving it an empty group.
bool IsShown(const CLI::Option* option)
{
    return !option->get_group().empty();
}

}  // namespace

std::vector<const CLI::Option*> NamedOptions(const CLI::App& app)
{
    return app.get_options([](const CLI::Option* option) { return IsShown(option) && option->nonpositional(); });
}

std::vector<const CLI::Option*> PositionalArguments(const CLI::App& app)
{
    return app.get_options([](const CLI::Option* option) { return IsShown(option) && !option->nonpositional(); });
}

std::vector<const CLI::App*> VisibleSubcommands(const CLI::App& app)
{
    return app.get_subcommands(
        [](const CLI::App* command) { return !command->get_name().empty() && !command->get_group().empty(); });
}

std::vector<std::string> DashNames(const CLI::Option& option)
{
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames())
        names.push_back("-" + name);
    for (const std::string& name : option.get_lnames())
        names.push_back("--" + name);
    return names;
}

bool TakesValue(const CLI::Option& option)
{
    // CLI11 makes a flag an option expected zero times.
    return option.get_expected_max() > 0;
}
