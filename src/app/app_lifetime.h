#pragma once
// The main window's lifetime as a stop: long transfers, the window's record take-in and the
// device jobs stop when the window closes. Everything that must not outlive the window takes
// AppStop(); the window begins a lifetime when it opens and ends it when it closes.

#include <stop_token>

// A fresh lifetime whose stop is not requested (the main window opens).
void BeginAppLifetime();
// Requests the stop of the current lifetime (the main window closes).
void EndAppLifetime();
// The current lifetime's stop; before the first lifetime, one that is already requested.
std::stop_token AppStop();
