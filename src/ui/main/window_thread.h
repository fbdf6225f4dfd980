#pragma once
// Work that runs off the window's thread (device jobs) reaches the windows only through these:
// a call posted to the window thread, and a question asked there whose answer the worker
// waits for, giving up when its stop is requested. Calls go to the application object,
// which outlives every window: they check their own QPointers before they touch a window.

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>

#include "platform/clock.h"

// How often a waiting worker looks at its stop.
constexpr int64_t kWindowAnswerPollMs = 20;

// Runs call on the window thread later.
inline void PostToWindowThread(std::function<void()> call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// Runs ask on the window thread (a message box, say) and waits for its answer; fallback when
// the stop is requested first.
template <typename T> T AskOnWindowThread(std::function<T()> ask, const std::stop_token& stop, T fallback, Clock& clock)
{
    auto answer = std::make_shared<std::promise<T>>();
    std::future<T> future = answer->get_future();
    PostToWindowThread([answer, ask = std::move(ask)] { answer->set_value(ask()); });
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (stop.stop_requested())
            return fallback;
        clock.SleepMs(kWindowAnswerPollMs);
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fallback;  // the application ended with the question
    }
}
