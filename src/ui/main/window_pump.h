#pragma once
// The message pump of the window's thread: waits of the core that run on that thread
// (comm/message_pump.h) dispatch its pending events, so the windows keep drawing and answering
// while a request to a slow device waits. Waits on other threads only sleep.

// Installs the pump for the thread of the application object; the main window does it when it
// opens and removes it when it closes.
void InstallWindowPump();
void RemoveWindowPump();
