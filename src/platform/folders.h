#pragma once
// Where the program keeps its files. Every folder comes back with a trailing '/', so callers
// append file names directly, as the settings and language code expects.

#include <string>

// Longest folder path taken from the environment or the system; longer values are ignored.
constexpr size_t kMaxFolderPathBytes = 4095;

// $TAVRIN_DATA_DIR when set, else $XDG_DATA_HOME/quillusers/, else ~/.local/share/quillusers/.
// Read on every call, so a test can point each case at a fresh folder.
std::string DataFolder();

// The data folder's "FERRO38/" subfolder; provided by the installation, never created here.
std::string BootFolder();

// The program folder's files (the language folder, mac_ranges.ini, Tavrin.ico): beside the
// running program in a build tree, <prefix>/share/tavrin/ when installed (program_folder.h);
// empty when the system cannot tell.
std::string ProgramFolder();
