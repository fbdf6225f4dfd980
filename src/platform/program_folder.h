#pragma once
// The program folder: what comes with the programs (morvel, libHarlanNetApi.so, the language
// folder, mac_ranges.ini, Tavrin.ico). In a build tree, or a copy of one, these lie beside each
// program. An installation splits them as the Filesystem Hierarchy Standard asks: programs and
// libraries in <prefix>/lib/tavrin/, the files that are the same on every machine in
// <prefix>/share/tavrin/ (the folders are set when the build is configured). Both are found
// from where the running program lies, never from a fixed prefix, so one build works installed
// under /usr, /usr/local or unpacked into any folder.

#include <string>

struct ProgramFolders {
    std::string programs;  // morvel, libHarlanNetApi.so; with a trailing '/'
    std::string files;     // language/, mac_ranges.ini, Tavrin.ico; with a trailing '/'
};

// For a program lying in runningProgramFolder (with a trailing '/'): an installation when that
// folder is the prefix's bin/ or lib/tavrin/ and the prefix holds the share/tavrin/ folder;
// anything else is a build tree, and runningProgramFolder serves for both.
ProgramFolders ProgramFoldersFor(const std::string& runningProgramFolder);

// The folder of the running program file (symbolic links resolved), with a trailing '/'; empty
// when the system cannot tell.
std::string RunningProgramFolder();

// ProgramFoldersFor the running program; both empty when the system cannot tell where it lies.
ProgramFolders LocateProgramFolders();
