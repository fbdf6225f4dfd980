#pragma once
// The window's images, drawn in code: the program icon (used when Tavrin.ico is missing beside
// the program), the nine busy-cursor frames and the password-view bitmap.

#include <QCursor>
#include <QIcon>
#include <QPixmap>

QIcon TavrinIcon();
// The icon from Tavrin.ico in the program folder, or TavrinIcon() when that file is missing.
QIcon ProgramIcon();
// Frame 0 to 8 of the busy cursor.
QCursor BusyCursorFrame(int frame);
QPixmap PasswordViewBitmap();
