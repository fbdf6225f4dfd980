#pragma once
// Starting another program that lives on by itself, as a program started hidden through the
// shell does: it runs in a session of its own, its standard input and output go to /dev/null
// (its standard error stays ours, for its diagnostics), and it is never our child, so nothing
// has to wait for it.

#include <cstdint>
#include <string>
#include <vector>

// True once the program has been executed; false when it could not be (missing, not
// executable, out of processes). arguments do not include the program's own name. startedPid,
// when given, receives the program's process id.
bool StartDetachedProgram(const std::string& path, const std::vector<std::string>& arguments,
                          int32_t* startedPid = nullptr);
