/*
 * Keeps the current lifetime's stop source under one lock, so Begin, End and AppStop never see it
 * half replaced.
 */
#include "app/app_lifetime.h"

#include <mutex>

namespace {

std::mutex g_lock;

std::stop_source& Lifetime()
{
    // Nothing runs before the window opens.
    static std::stop_source lifetime = [] {
        std::stop_source ended;
        ended.request_stop();
        return ended;
    }();
    return lifetime;
}

}  // namespace

void BeginAppLifetime()
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Tokens handed out earlier stay tied to the previous source, so a new lifetime does not
    // revive them.
    Lifetime() = std::stop_source();
}

void EndAppLifetime()
{
    std::lock_guard<std::mutex> guard(g_lock);
    Lifetime().request_stop();
}

std::stop_token AppStop()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return Lifetime().get_token();
}
