#pragma once
// Whether an endpoint listens on a local stream socket path: how one program finds the window
// of another by its title.

#include <string>
#include <vector>

// True when a connection to path is taken or queued. Connecting without waiting, so a listener
// that is busy still counts; the probe connection is closed at once.
bool LocalStreamListening(const std::string& path);

// Waits at most timeoutMs for any of the descriptors to become readable and lists those that
// are; false when the wait itself failed.
bool WaitLocalStreamsReadable(const std::vector<int>& fds, int timeoutMs, std::vector<int>& readable);
