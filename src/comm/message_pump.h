#pragma once
// Waits on the user-interface thread keep its windows alive: the GUI installs a hook that
// dispatches pending events, the command line leaves none installed and simply sleeps.

#include <cstdint>

#include "platform/clock.h"

// One dispatch pass: at most two pending messages, ending at the first empty queue.
using MessagePumpHook = void (*)();

// Null removes the hook.
void SetMessagePumpHook(MessagePumpHook hook);

// Until ms have passed on clock: a dispatch pass, then a 1 ms sleep.
void WaitPumping(Clock& clock, int64_t ms);

// One step of a request's waiting loop: pumping when asked to, else a plain sleep.
void WaitStep(Clock& clock, int64_t ms, bool pump);
