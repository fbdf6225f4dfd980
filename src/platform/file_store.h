#pragma once
// Whole-file reads and crash-safe whole-file replacement for the program's small text files
// (settings, boot and language files).

#include <cstddef>
#include <string>
#include <string_view>

enum class FileReadStatus { Ok, Missing, TooLarge, Failed };

// Reads the regular file at path into out; a file larger than maxBytes is not read at all.
FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out);

bool FileExists(const std::string& path);

// Creates the folder and every missing parent, each made readable by this user only (mode 0700);
// folders that exist keep their mode. True when the folder exists afterwards.
bool CreateFolderChain(const std::string& path);

// Gives path the content bytes. The bytes go to a new file in the same folder, which is flushed
// to disk and then renamed over path, so a reader or a crash sees either the old file or the new
// one, never a mix. A file that is replaced keeps its permission bits (without set-id and sticky
// bits); a new one, and one replacing anything but a regular file, is private (0600).
// Returns false, with path untouched, when any step fails.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

enum class OwnerOnlyResult { kAlreadyPrivate, kTightened, kMissing, kFailed };

// Takes every group and other permission from the folder or regular file at path (a folder
// becomes 0700, a file 0600); a symbolic link and what it points to are left alone.
OwnerOnlyResult MakeOwnerOnly(const std::string& path);

enum class FileWriteMode { kTruncate, kAppend };

// Writes bytes to path in place (for logs, where a torn line is harmless), emptying the file
// first or adding at its end; a file it creates is private (0600).
bool WriteToFile(const std::string& path, std::string_view bytes, FileWriteMode mode);
