#pragma once
// The window's images: the program icon built into the program (the picture the desktop's menu
// shows, used when Tavrin.ico is missing from the program folder), and, drawn in code, the nine
// busy-cursor frames and the password-view bitmap.

#include <QCursor>
#include <QIcon>
#include <QPixmap>

QIcon TavrinIcon();
// The icon from Tavrin.ico in the program folder, or TavrinIcon() when that file is missing.
QIcon ProgramIcon();
// Frame 0 to 8 of the busy cursor.
QCursor BusyCursorFrame(int frame);
QPixmap PasswordViewBitmap();
