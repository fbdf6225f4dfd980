/*
 * Supplies the ManualText prose for three programs: a windowed scanner, its scriptable
 * command-line core and a device simulator. The scanner and command-line pages share the FILES and
 * ENVIRONMENT entries from SharedFiles and SharedEnvironment, and the scanner appends its display
 * and runtime-folder variables. The simulator's page sets neither, so ManPage writes neither
 * section for it. Each function returns a fresh value for AddProgramInformation; ManPage escapes
 * every string with Roff, so the texts here are written plain.
 */
#include "docs/program_manuals.h"

#include <string>

#include "platform/install_layout.h"

namespace {

// The data-folder entry's text, listed by SharedFiles in each page that shows files.
const std::string kDataFolderText =
    "The data folder: the settings file softinfo.irt, the text override file Uicode_ReEdit.bin, the time-zone "
    "table TimeZoneIDTable.ini and the discovery logs tavrin_u.txt, tavrin_o.txt and tavrin_ws.txt. Made with "
    "mode 0700 when missing.";

std::string FilesFolder()
{
    // Joins "/usr/", the install layout's files directory and a trailing slash, so the page names
    // the folder the install layout uses under a /usr prefix.
    return "/usr/" + std::string(kInstallFilesDir) + "/";
}

// Each pair is path and description, in the order the FILES section lists them.
std::vector<std::pair<std::string, std::string>> SharedFiles()
{
    return {
        {"~/.local/share/quillusers/", kDataFolderText},
        {"~/.local/share/quillusers/FERRO38/bootinfo.irt",
         "The boot file, provided by the installer of a site: the first-start copy and the browser-restricted "
         "edition. Never made by the programs."},
        {FilesFolder(),
         "The program folder's files, found relative to the installed program (share/tavrin/ of its prefix): the "
         "language folder with the Uicode_*.bin text files, the MAC range table mac_ranges.ini and the icon "
         "Tavrin.ico. A program run from its build tree finds them beside itself."},
    };
}

// Each pair is variable name and effect, in the order the ENVIRONMENT section lists them.
std::vector<std::pair<std::string, std::string>> SharedEnvironment()
{
    return {
        {"TAVRIN_DATA_DIR", "The data folder, instead of the one under XDG_DATA_HOME."},
        {"XDG_DATA_HOME",
         "The data folder is its quillusers/ subfolder (~/.local/share/quillusers/ when unset or not absolute)."},
    };
}

}  // namespace

ManualText ScannerManualText()
{
    ManualText text;
    text.summary = "find network cameras and recorders on the LAN and change their network identity";
    text.description = {
        "The window scans at once when it opens: the SQ610 broadcast exchange, and ONVIF WS-Discovery when "
        "chosen in the device-type page. Select a device to see and change its name, addresses, ports and "
        "addressing mode; Apply sends the change. Double-click a device to open its web page. Help > Export "
        "writes the list as a CSV file.",
        "Discovery broadcasts and multicasts: run the scanner only on a network where that is welcome. It needs "
        "no root and no capabilities; where the system allows less than it asks for (a receive buffer above "
        "net.core.rmem_max), it goes on with what it gets and says so once on standard error.",
        "Only one window runs per window title; starting the scanner again brings the running window to the "
        "front.",
    };
    // The scanner keeps the shared entries first and adds its own after them.
    text.files = SharedFiles();
    text.environment = SharedEnvironment();
    // Two variables share one entry, so the tag reads as a single comma-separated line.
    text.environment.emplace_back("DISPLAY, WAYLAND_DISPLAY",
                                  "The desktop to show the window on; without either the scanner ends with status "
                                  "2.");
    text.environment.emplace_back("XDG_RUNTIME_DIR",
                                  "Its tavrin/ subfolder (else /tmp/tavrin-UID/, mode 0700) holds the instance "
                                  "lock and the sockets other programs reach the window through.");
    // One paragraph; ManPage writes it under EXIT STATUS through Paragraphs.
    text.exitStatus = {"0 when the window closed, or a second start handed over to the running window; 2 without "
                       "a display or for a bad command line."};
    // Each page points at the others, rendered as one comma-joined SEE ALSO line.
    text.seeAlso = {"tavrin-cli(1)"};
    return text;
}

ManualText CliManualText()
{
    ManualText text;
    text.summary = "the Tavrin scanner's core without a window, for scripts";
    text.description = {
        "Jobs take their devices as the JSON lines that scan --json prints, so a filtered scan pipes into a job. "
        "scan broadcasts and multicasts: use it only on a network where that is welcome. It needs no root and no "
        "capabilities; where the system allows less than it asks for (a receive buffer above net.core.rmem_max), "
        "it goes on with what it gets and says so once on standard error.",
    };
    text.files = SharedFiles();
    text.environment = SharedEnvironment();
    text.exitStatus = {"0 on success; 2 when the command line or the input was bad, with the reason on standard "
                       "error; 1 when message found no window that took the message."};
    text.seeAlso = {"tavrin(1)"};
    return text;
}

ManualText SimulatorManualText()
{
    // No files or environment are set here, so those sections are absent from the simulator's
    // page.
    ManualText text;
    text.summary = "play many network cameras and recorders for testing the Tavrin scanner";
    text.description = {
        "The simulator answers the SQ610 exchange, both WS-Discovery dialects, the ONVIF device service and the "
        "CGI endpoints the scanner calls, and applies set commands. It refuses to run outside the network "
        "namespaces of the project's lab (tools/lab in the source tree, names starting with tvl-) unless told "
        "otherwise, so that its answers never reach a real network. The configuration file's form is described "
        "in /usr/share/doc/tavrin-devsim/README.md, with an example beside it.",
    };
    text.exitStatus = {"0 when stopped by SIGINT or SIGTERM or after --duration; 1 when a socket or the record file "
                       "cannot be opened; 2 for a bad command line or configuration; 3 when started outside a lab "
                       "namespace."};
    text.seeAlso = {"tavrin(1)", "tavrin-cli(1)"};
    return text;
}
