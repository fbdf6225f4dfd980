/*
 * Drives every personality from one thread. All their descriptors are polled together, each ready
 * descriptor goes to the personality that listed it, and after each wake every personality whose
 * due time has passed gets OnDue. The poll timeout runs to the earliest due time or the end time,
 * but never past 200 ms, so a stop flag set by a signal is noticed.
 */
#include "sim/core/event_loop.h"

#include <poll.h>

#include <algorithm>

namespace {

// A signal that lands just before poll() is seen within this long.
constexpr auto kLongestWait = std::chrono::milliseconds(200);

int WaitMillis(const std::vector<Personality*>& personalities, std::optional<SimClock::time_point> end,
               SimClock::time_point now)
{
    SimClock::time_point until = now + kLongestWait;
    for (const Personality* p : personalities) {
        if (const auto due = p->NextDue())
            until = std::min(until, *due);
    }
    if (end)
        until = std::min(until, *end);
    // Rounding up makes a due time 0.3 ms away wait 1 ms instead of 0, which would spin; a due
    // time already past gives a negative wait, which is clamped to 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    return static_cast<int>(std::max<int64_t>(0, wait.count()));
}

}  // namespace

void RunEventLoop(const std::vector<Personality*>& personalities, const volatile std::sig_atomic_t& stop,
                  std::optional<SimClock::time_point> end)
{
    // fds and owners are filled together, so fds[i] belongs to owners[i]; both are built once, so
    // only the descriptors listed at start are polled.
    std::vector<pollfd> fds;
    std::vector<Personality*> owners;
    for (Personality* p : personalities) {
        for (int fd : p->Descriptors()) {
            fds.push_back({fd, POLLIN, 0});
            owners.push_back(p);
        }
    }
    while (stop == 0) {
        SimClock::time_point now = SimClock::now();
        if (end && now >= *end)
            break;
        const int ready = poll(fds.data(), fds.size(), WaitMillis(personalities, end, now));
        // Read again after poll, so handlers and the due checks see the time of the wake and not
        // the time before the wait.
        now = SimClock::now();
        for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN)
                owners[i]->OnReadable(fds[i].fd, now);
        }
        for (Personality* p : personalities) {
            if (const auto due = p->NextDue(); due && *due <= now)
                p->OnDue(now);
        }
    }
}
