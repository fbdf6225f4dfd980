#pragma once
// Visible texts from the language table, as Qt strings.

#include <QString>

class QWidget;

#include <string_view>

#include "features/detail_panel.h"

// The looked-up text of section/key, or englishDefault when no language file has it (or
// before the table exists). Backslash-n in a file's text arrives as CR LF; Qt wants LF only.
QString UiText(std::string_view section, std::string_view key, std::u16string_view englishDefault);
// Section "TAVRIN", where most of the window's texts live.
QString TavrinText(std::string_view key, std::u16string_view englishDefault);

// The same lookup for the core's panel logic.
TextLookup UiTextLookup();

QString FromU16(const std::u16string& text);
std::u16string ToU16(const QString& text);

// Sets the text a label, button, line edit or group box shows; a label's CR LF line ends
// become Qt's LF.
void SetWidgetText(QWidget* control, const QString& text);
