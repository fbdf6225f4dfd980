#pragma once
// The main window's own message box in the dark style: the caller's caption and text, an icon
// by type, OK alone or OK and Cancel.

#include <QString>

class QWidget;

enum class ThemedBoxType { Information, Question, Warning, Error };

// 1 for OK; 2 for Cancel or when the box is closed otherwise. withCancel adds the Cancel
// button. timeLimitQuarterSeconds > 0 counts down on the OK button and ends with OK.
int ThemedMessageBox(QWidget* parent, const QString& caption, const QString& text, ThemedBoxType type, bool withCancel,
                     int timeLimitQuarterSeconds = 0);
