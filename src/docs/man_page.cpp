/*
 * Renders a man(7) page from a CLI11 app and a ManualText. ManPage writes the title and the NAME,
 * SYNOPSIS, DESCRIPTION and OPTIONS sections, then has Command recurse through visible
 * sub-commands, one .SS subsection each under COMMANDS. The prose sections from ManualText follow,
 * and each is left out when its list is empty. Text from the app or the ManualText goes through
 * Roff before output, and Bold and Italic wrap the escaped text in font changes. OptionHeading and
 * OptionText both rely on SplitTypeName's reading of CLI11 type names, so the placeholder and the
 * condition never repeat each other.
 */
#include "docs/man_page.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>

#include "app/product_version.h"
#include "docs/cli_docs_walk.h"

namespace {

// Roff text: a hyphen becomes \- so that an option copied from the rendered page is typed with
// plain hyphens, a backslash and a double quote are written as roff names them, and a dot or
// apostrophe that would start a line is kept from being read as a request.
std::string Roff(std::string_view text)
{
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        // The \& zero-width mark keeps a leading '.' or '\'' from being read as a request:
        // ".config" becomes "\&.config".
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        switch (c) {
        case '-':
            out += "\\-";
            break;
        case '\\':
            out += "\\e";
            break;
        case '"':
            out += "\\(dq";
            break;
        default:
            out += c;
        }
        // Set after every character, so only the character right after a newline (or the first
        // one) counts as a line start.
        lineStart = c == '\n';
    }
    return out;
}

std::string Bold(std::string_view text)
{
    return "\\fB" + Roff(text) + "\\fR";
}

std::string Italic(std::string_view text)
{
    return "\\fI" + Roff(text) + "\\fR";
}

// Used for the title in .TH, which man pages write in capitals.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// CLI11 writes a checked option's type as "TYPE:CHECK" ("UINT:INT in [1 - 9]", "TEXT:FILE").
// A one-word check names the value better than the type; a longer one belongs to the text.
struct ValueText {
    std::string placeholder;
    std::string condition;
};

// "UINT:INT in [1 - 9]" has a check with spaces and lowercase, so it gives placeholder "UINT" and
// condition "INT in [1 - 9]". "TEXT:FILE" gives placeholder "FILE" with no condition. "TEXT" or
// "TEXT:" gives "TEXT" with no condition. Digits or spaces in the check make it count as longer
// than one word.
ValueText SplitTypeName(const std::string& typeName)
{
    const size_t colon = typeName.find(':');
    if (colon == std::string::npos) {
        return {typeName, {}};
    }
    const std::string check = typeName.substr(colon + 1);
    const bool oneWord =
        !check.empty() && std::all_of(check.begin(), check.end(), [](unsigned char c) { return std::isupper(c); });
    if (oneWord) {
        return {check, {}};
    }
    return {typeName.substr(0, colon), check};
}

// Each run of blank lines starts a new paragraph, and a run of several blanks still gives one .PP.
// A text with no non-blank line writes nothing at all.
void Paragraphs(std::ostream& out, const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            first = true;
            continue;
        }
        if (first) {
            out << ".PP\n";
            first = false;
        }
        out << Roff(line) << '\n';
    }
}

std::string OptionHeading(const CLI::Option& option)
{
    std::string heading;
    for (const std::string& name : DashNames(option)) {
        heading += (heading.empty() ? "" : ", ") + Bold(name);
    }
    if (TakesValue(option)) {
        heading += " " + Italic(SplitTypeName(option.get_type_name()).placeholder);
    }
    return heading;
}

// Returns unescaped text; OptionList passes it through Roff. The condition only appears for
// options taking a value, and the parts come in the order description, condition, default,
// required, environment.
std::string OptionText(const CLI::Option& option)
{
    std::string text = option.get_description();
    const std::string condition = SplitTypeName(option.get_type_name()).condition;
    if (TakesValue(option) && !condition.empty()) {
        text += " (" + condition + ")";
    }
    if (!option.get_default_str().empty()) {
        text += " (default: " + option.get_default_str() + ")";
    }
    if (option.get_required()) {
        text += " (required)";
    }
    if (!option.get_envname().empty()) {
        text += " Also from the environment variable " + option.get_envname() + ".";
    }
    return text;
}

void OptionList(std::ostream& out, const std::vector<const CLI::Option*>& options, bool positional)
{
    for (const CLI::Option* option : options) {
        // A .TP entry: the tag line, then the indented text. Positional arguments are tagged by
        // their name in italics, named options by their dash names and value placeholder.
        out << ".TP\n"
            << (positional ? Italic(option->get_name()) : OptionHeading(*option)) << '\n'
            << Roff(OptionText(*option)) << '\n';
    }
}

// "tavrin-cli onvif ports [OPTIONS] device": the words that run command.
std::string Usage(const CLI::App& command, const std::string& path)
{
    std::string usage = Bold(path);
    if (!NamedOptions(command).empty()) {
        usage += " [" + Italic("OPTIONS") + "]";
    }
    if (!VisibleSubcommands(command).empty()) {
        usage += " " + Italic("COMMAND");
    }
    for (const CLI::Option* argument : PositionalArguments(command)) {
        std::string word = Italic(argument->get_name());
        if (argument->get_items_expected_max() > 1) {
            word += "...";
        }
        usage += " " + (argument->get_required() ? word : "[" + word + "]");
    }
    return usage;
}

void Command(std::ostream& out, const CLI::App& command, const std::string& path)
{
    // The title is quoted for .SS; Roff turns any '"' in the path into \(dq, so the quote cannot
    // end early.
    out << ".SS \"" << Roff(path) << "\"\n" << Usage(command, path) << '\n';
    Paragraphs(out, command.get_description());
    OptionList(out, PositionalArguments(command), true);
    OptionList(out, NamedOptions(command), false);
    for (const CLI::App* sub : VisibleSubcommands(command)) {
        // Nested sub-commands get their own subsections at the same level, titled with the full
        // space-joined path.
        Command(out, *sub, path + " " + sub->get_name());
    }
}

void Entries(std::ostream& out, const char* section, const std::vector<std::pair<std::string, std::string>>& entries)
{
    if (entries.empty()) {
        return;
    }
    out << ".SH " << section << '\n';
    for (const auto& [name, text] : entries) {
        out << ".TP\n" << Italic(name) << '\n' << Roff(text) << '\n';
    }
}

}  // namespace

std::string ManPage(const CLI::App& app, const ManualText& text)
{
    const std::string& program = app.get_name();
    std::ostringstream out;
    // .TH fields are title, section 1, an empty date, the source line carrying the product
    // version, and the manual name.
    out << ".TH \"" << Roff(Upper(program)) << "\" \"1\" \"\" \"Tavrin " << Roff(kProductVersionText)
        << "\" \"User Commands\"\n";
    // Option names broken across lines could not be copied from the page.
    out << ".nh\n";
    // The NAME line takes the "name \- summary" form that man page indexers read.
    out << ".SH NAME\n" << Roff(program) << " \\- " << Roff(text.summary) << '\n';
    out << ".SH SYNOPSIS\n" << Usage(app, program) << '\n';
    out << ".SH DESCRIPTION\n";
    Paragraphs(out, app.get_description());
    // The app's own description comes first, then each ManualText paragraph; any string may hold
    // several blank-line separated paragraphs.
    for (const std::string& paragraph : text.description) {
        Paragraphs(out, paragraph);
    }
    out << ".SH OPTIONS\n";
    OptionList(out, PositionalArguments(app), true);
    OptionList(out, NamedOptions(app), false);
    const std::vector<const CLI::App*> commands = VisibleSubcommands(app);
    if (!commands.empty()) {
        out << ".SH COMMANDS\n";
        for (const CLI::App* command : commands) {
            Command(out, *command, program + " " + command->get_name());
        }
    }
    Entries(out, "FILES", text.files);
    Entries(out, "ENVIRONMENT", text.environment);
    if (!text.exitStatus.empty()) {
        out << ".SH \"EXIT STATUS\"\n";
        for (const std::string& paragraph : text.exitStatus) {
            Paragraphs(out, paragraph);
        }
    }
    if (!text.seeAlso.empty()) {
        out << ".SH \"SEE ALSO\"\n";
        std::string joined;
        for (const std::string& page : text.seeAlso) {
            // SEE ALSO entries are joined with commas on one line, each escaped on its own.
            joined += (joined.empty() ? "" : ", ") + Roff(page);
        }
        out << joined << '\n';
    }
    return out.str();
}
