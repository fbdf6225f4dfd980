// The window thread's pump: a core wait on that thread lets the window's events run; a wait on a
// worker only sleeps and never runs the window's events there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <thread>

#include "comm/message_pump.h"
#include "platform/clock.h"
#include "ui/main/window_pump.h"

namespace {

class WindowPumpTest : public ::testing::Test {
protected:
    void SetUp() override { InstallWindowPump(); }
    void TearDown() override { RemoveWindowPump(); }
};

TEST_F(WindowPumpTest, AWaitOnTheWindowThreadRunsItsTimers)
{
    int fired = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++fired; });
    tick.start();
    WaitPumping(SystemClock(), 200);
    EXPECT_GE(fired, 10);
}

TEST_F(WindowPumpTest, AWaitOnAWorkerLeavesTheWindowsEventsAlone)
{
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    std::thread worker([] { WaitPumping(SystemClock(), 50); });
    worker.join();
    EXPECT_EQ(fired, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

}  // namespace
