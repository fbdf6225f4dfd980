#pragma once
// The caller id that another program of the maker passes when it starts the scanner as a
// device picker: "/NVR  " (two spaces) marks such a start, "/CallerID=<n>" carries the id.

#include <string>
#include <string_view>

inline constexpr std::string_view kCallerMarker = "/NVR  ";
inline constexpr std::string_view kCallerIdOption = "/CallerID=";

// Longest command line looked at, as on the system the callers come from.
constexpr size_t kMaxCommandLineBytes = 32767;

// The arguments after the program name joined by single spaces, cut at kMaxCommandLineBytes;
// the callers' one-line command lines ("/NVR  /CallerID=7") arrive split at the spaces, and an
// empty argument stands for the second space.
std::string JoinCommandLine(int argc, const char* const* argv);

// The line the caller id is read from: the joined arguments, with the marker in front when a
// caller passed it as an argument of its own ("/NVR" then "/CallerID=7", as programs on this
// system do) rather than within one line.
std::string CallerCommandLine(int argc, const char* const* argv);

// 0 without the marker; otherwise the decimal number after the first "/CallerID=" (leading
// blanks and a sign allowed, digits up to the first other character, saturated to 32 bits).
int ParseCallerId(std::string_view commandLine);
