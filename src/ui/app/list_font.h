#pragma once
// The device list's font: the system's message font made larger by the FontSizeChange setting,
// so that installers can read long lists on small, dense screens.

#include <QFont>

#include <optional>

// None before start-up made it, when it could not be made (the list then keeps the dialog's
// font), and after the end.
std::optional<QFont> ListFont();
void SetListFont(std::optional<QFont> font);

// base with its size moved away from zero by change, in the unit the size is given in (pixels
// or points); weight, family and style stay. None when no positive size results.
std::optional<QFont> GrownFont(const QFont& base, int change);
