/*
 * Hooks Qt's event dispatch into the core's waits. Removing the pump resets the hook to null.
 */
#include "ui/main/window_pump.h"

#include <QCoreApplication>
#include <QThread>

#include "comm/message_pump.h"

namespace {

void PumpWindowEvents()
{
    QCoreApplication* application = QCoreApplication::instance();
    // Other threads, or no application object, dispatch nothing.
    if (application == nullptr || QThread::currentThread() != application->thread())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

void InstallWindowPump()
{
    SetMessagePumpHook(&PumpWindowEvents);
}

void RemoveWindowPump()
{
    SetMessagePumpHook(nullptr);
}
