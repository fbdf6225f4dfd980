/*
 * Answers the scanner's information options without starting the program. Only a command line of
 * exactly one listed option is handled, through a CLI11 app carrying the description, the
 * caller-options entry and the shared program information. Any other command line yields nothing,
 * so start-up goes on.
 */
#include "ui/app/scanner_information.h"

#include <CLI/CLI.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "docs/program_docs.h"
#include "docs/program_manuals.h"

namespace {

constexpr std::array<std::string_view, 5> kInformationOptions = {"-h", "--help", "--version", "--man-page",
                                                                 "--bash-completion"};

bool AsksForInformation(int argc, char** argv)
{
    // Exactly one argument after the program name, e.g. "tavrin --help /NVR" has argc 3 and starts
    // the scanner.
    if (argc != 2) {
        return false;
    }
    for (const std::string_view option : kInformationOptions) {
        if (option == argv[1]) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<int> AnswerInformationRequest(int argc, char** argv)
{
    if (!AsksForInformation(argc, argv)) {
        return std::nullopt;
    }
    CLI::App app{"Tavrin finds the IP cameras, network video recorders and digital video recorders on the local "
                 "network, lists their network identity and changes it."};
    std::vector<std::string> callerOptions;
    app.add_option("caller-options", callerOptions,
                   "Given by a program that uses the scanner to pick a device: the marker /NVR followed by two "
                   "spaces, then /CallerID=N. The OK button then hands the selected device back through the "
                   "settings file, and window message 0x501 with parameter N (tavrin-cli message) closes the "
                   "window.");
    AddProgramInformation(app, "tavrin", ScannerManualText());
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports help and similar requests as parse exceptions; exit prints what they carry
        // and returns their status.
        return app.exit(e);
    }
    return 0;
}
