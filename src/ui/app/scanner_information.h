#pragma once
// What the scanner answers without opening a window: --help, --version, and the hidden
// --man-page and --bash-completion the build uses. Answered before anything else runs (the
// first-start copy, the instance lock, the display check), so asking never touches the
// settings or the network.

#include <optional>

// The exit status when the command line is just one of those options; nothing when the scanner
// should start. The caller options other programs pass ("/NVR  /CallerID=N") are read from the
// whole command line by the start-up itself; they are described here for the manual page only.
std::optional<int> AnswerInformationRequest(int argc, char** argv);
