#pragma once
// The files in the private runtime folder that belong to a window title: "<stem>.sock", where
// the window of that title takes its messages, and "<stem>.lock", the single-instance lock of
// the program of that title.
//
// The stem is the title in UTF-8 with '%', '/', control characters and a leading '.' written as
// "%XX" (the character's number in hexadecimal), so that different titles never share a file and
// no title can name another folder; the empty title is "%". A title that would make the socket
// path too long for a local socket, or that holds half a surrogate pair, gets "%h" and a hash of
// its UTF-16 units instead.

#include <string>
#include <string_view>

inline constexpr std::string_view kWindowSocketSuffix = ".sock";
inline constexpr std::string_view kInstanceLockSuffix = ".lock";

// The stem for a folder path of folderBytes bytes.
std::string WindowFileStem(std::u16string_view title, size_t folderBytes);

// In the given folder (ending in '/'); empty when the folder is empty or so long that even the
// hashed stem would not fit.
std::string WindowSocketPathIn(const std::string& folder, std::u16string_view title);
std::string InstanceLockPathIn(const std::string& folder, std::u16string_view title);

// In PrivateRuntimeFolder(); empty when there is no usable runtime folder.
std::string WindowSocketPath(std::u16string_view title);
std::string InstanceLockPath(std::u16string_view title);
