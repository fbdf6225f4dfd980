#include "ui/main/save_log_switch.h"

#include <atomic>

namespace {

// Written by the Other Functions dialog, read at every scan start; atomic like every flag that
// lives for the whole process.
std::atomic<bool> g_saveLog{false};

}  // namespace

bool SaveLogSwitch()
{
    return g_saveLog.load();
}

void SetSaveLogSwitch(bool on)
{
    g_saveLog.store(on);
}
