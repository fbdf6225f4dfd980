#pragma once
// The process-wide running flag: 1 while the main window exists and has not been closed. Long
// transfers and the window's record take-in keep going only while it is set.

#include <atomic>

inline std::atomic<int>& AppRunning()
{
    static std::atomic<int> running{0};
    return running;
}
