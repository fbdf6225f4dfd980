#pragma once
// The private folder that holds the endpoints and locks standing in for window messages and
// named mutexes. Only this user can reach what is inside it, so whatever is found there was
// put there by one of our own programs.

#include <string>

// $TAVRIN_RUNTIME_DIR when set (tests point it at a fresh folder; a relative path is refused);
// else $XDG_RUNTIME_DIR/tavrin/ when XDG_RUNTIME_DIR is an absolute path to a folder of ours
// that nobody else may write to; else /tmp/tavrin-<uid>/. A missing folder is created with mode
// 0700. Empty when the folder is not a directory of ours with mode 0700 (a symbolic link counts
// as not a directory): another user could then plant or watch endpoints in it. Comes back with
// a trailing '/'.
std::string PrivateRuntimeFolder();
