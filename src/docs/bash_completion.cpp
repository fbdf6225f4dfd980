/*
 * Writes a bash completion script from a CLI11 app tree. PathCase walks the tree depth first and
 * writes, for each sub-command path, one case arm of a "_words" shell function that sets the words
 * valid at that path. BashCompletion wraps those arms with the completion function: it replays the
 * typed words to find the current path, then picks candidates from the lists that path set. Words
 * IsPlainWord rejects are dropped from the lists, and sub-commands with such names are not walked
 * into, so every path and word fits unescaped inside single quotes.
 */
#include "docs/bash_completion.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <sstream>

#include "docs/cli_docs_walk.h"

namespace {

// Words go into single-quoted shell lists; a name that could break out of the quotes or split
// into two words is left out rather than escaped, since no real option looks like that.
bool IsPlainWord(const std::string& word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.';
    });
}

// Prefixes "_" and maps every non-alphanumeric byte to '_' so the result is a usable shell
// function name: "my-tool" becomes "_my_tool".
std::string FunctionName(const std::string& program)
{
    std::string name = "_";
    for (const unsigned char c : program) {
        name += std::isalnum(c) ? static_cast<char>(c) : '_';
    }
    return name;
}

// Space-separated, with rejected words skipped; no plain words gives an empty list.
std::string WordList(const std::vector<std::string>& words)
{
    std::string list;
    for (const std::string& word : words) {
        if (IsPlainWord(word)) {
            list += (list.empty() ? "" : " ") + word;
        }
    }
    return list;
}

// One case of the words function: what may follow the sub-command path.
void PathCase(std::ostream& out, const CLI::App& command, const std::string& path)
{
    std::vector<std::string> commands;
    for (const CLI::App* sub : VisibleSubcommands(command)) {
        commands.push_back(sub->get_name());
    }
    std::vector<std::string> options;
    std::vector<std::string> valued;
    for (const CLI::Option* option : NamedOptions(command)) {
        for (const std::string& name : DashNames(*option)) {
            options.push_back(name);
            if (TakesValue(*option)) {
                valued.push_back(name);
            }
        }
    }
    // Files are offered whenever the command has any shown positional argument, whatever its type.
    const bool files = !PositionalArguments(command).empty();
    // The path is the case pattern: the root arm is '' (matched by the first "_words ''" call),
    // and nested arms are space-joined, such as 'net ports', which is the form the shell loop
    // builds.
    out << "    '" << path << "')\n"
        << "        commands='" << WordList(commands) << "' options='" << WordList(options) << "' valued='"
        << WordList(valued) << "' files=" << (files ? 1 : 0) << " ;;\n";
    for (const CLI::App* sub : VisibleSubcommands(command)) {
        if (IsPlainWord(sub->get_name())) {
            // Only sub-commands with plain names get an arm; their own sub-commands extend the
            // path by one space and one name.
            PathCase(out, *sub, path.empty() ? sub->get_name() : path + " " + sub->get_name());
        }
    }
}

}  // namespace

std::string BashCompletion(const CLI::App& app)
{
    const std::string program = app.get_name();
    const std::string function = FunctionName(program);
    std::ostringstream out;
    out << "# bash completion for " << program << ", made by " << program << " --bash-completion\n"
        << "# shellcheck shell=bash\n\n"
        << "# Sets commands, options, valued (options taking a value) and files (1 when the command\n"
        << "# takes arguments) for the sub-command path in $1.\n"
        << function << "_words()\n{\n"
        << "    commands='' options='' valued='' files=0\n"
        << "    case \"$1\" in\n";
    // The root arm uses the empty path, matching the initial call in the completion function
    // below.
    PathCase(out, app, "");
    // The shell loop walks the words before the cursor. A word in valued skips the next word as
    // that option's value, a word in commands extends the path and reloads the lists, and any
    // other word is passed over. Candidates are then file names right after a value-taking option,
    // options for a word starting with '-', and otherwise sub-commands plus file names when files
    // is 1. compopt error output is discarded.
    out << "    esac\n}\n\n"
        << function << "()\n{\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        << "    local path='' word i commands options valued files\n"
        << "    " << function << "_words ''\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        word=${COMP_WORDS[i]}\n"
        << "        if [[ \" $valued \" == *\" $word \"* ]]; then\n"
        << "            ((i++))\n"
        << "        elif [[ \" $commands \" == *\" $word \"* ]]; then\n"
        << "            path=${path:+$path }$word\n"
        << "            " << function << "_words \"$path\"\n"
        << "        fi\n"
        << "    done\n"
        << "    COMPREPLY=()\n"
        << "    if ((COMP_CWORD > 1)) && [[ \" $valued \" == *\" $prev \"* ]]; then\n"
        << "        compopt -o filenames 2>/dev/null\n"
        << "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
        << "    elif [[ $cur == -* ]]; then\n"
        << "        mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
        << "    else\n"
        << "        mapfile -t COMPREPLY < <(compgen -W \"$commands\" -- \"$cur\")\n"
        << "        if ((files)); then\n"
        << "            compopt -o filenames 2>/dev/null\n"
        << "            mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(compgen -f -- \"$cur\")\n"
        << "        fi\n"
        << "    fi\n"
        << "}\n\n"
        << "complete -F " << function << ' ' << program << '\n';
    return out.str();
}
