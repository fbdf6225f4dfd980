// morvel: the maintenance tool of the recorder family. It has no window: the scanner (or any
// caller of ours) starts it with its own window title as the whole command line, sends it jobs
// on the message channel under the title "Morvel", and takes one result per job back.
#include <QCoreApplication>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/window_message_frame.h"
#include "comm/utf8.h"
#include "platform/folders.h"
#include "platform/program_folder.h"
#include "tool/harlan_binding.h"
#include "tool/tool_dialog.h"

namespace {

constexpr int kNoEndpoint = 1;
constexpr int kBadCallerTitle = 2;

// The caller's title is the whole command line: the arguments joined by single spaces.
std::string CommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string commandLine = CommandLine(argc, argv);
    if (commandLine.empty())
        return 0;
    const std::u16string callerTitle = Utf8ToUtf16(commandLine);
    if (!IsWindowTitle(callerTitle)) {
        std::cerr << "morvel: the caller's title is longer than " << kMaxWindowTitleUnits << " characters\n";
        return kBadCallerTitle;
    }
    QCoreApplication app(argc, argv);
    HarlanLoad load = LoadHarlanNetApi(LocateProgramFolders().programs);
    for (const std::string& missing : load.missing)
        std::cerr << "morvel: control library: " << missing << '\n';
    if (!load.missing.empty())
        std::cerr << "morvel: jobs the library cannot do end with status " << kStatusLibraryMissing << '\n';

    CMorvel2Dlg dialog(*load.api, callerTitle);
    bool workerEnded = true;
    QObject::connect(&dialog, &CMorvel2Dlg::closed, &app, [&workerEnded](bool ended) {
        workerEnded = ended;
        QCoreApplication::exit(0);
    });
    if (!dialog.Open()) {
        std::cerr << "morvel: another tool already serves, or there is no private runtime folder\n";
        return kNoEndpoint;
    }
    const int status = app.exec();
    // A worker left inside a library call still uses the dialog: end without tearing it down.
    if (!workerEnded)
        std::_Exit(status);
    return status;
}
