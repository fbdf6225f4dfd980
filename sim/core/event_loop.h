#pragma once
// One poll() loop for every personality, until stop is set or the end time passes.

#include <csignal>
#include <optional>
#include <vector>

#include "sim/core/personality.h"

void RunEventLoop(const std::vector<Personality*>& personalities, const volatile std::sig_atomic_t& stop,
                  std::optional<SimClock::time_point> end);
