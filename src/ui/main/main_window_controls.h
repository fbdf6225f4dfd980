#pragma once
// The main window's controls as widgets: each made from its place (dialog_layout.h) and named
// "c<id>", their start-up texts in the user's language, the ones never shown, and the device
// list's column headings.

#include <QString>

#include <map>
#include <span>

class CSortListCtrl;
class QWidget;

// Every control of the main window, made as a child of window and placed, by id.
std::map<int, QWidget*> MakeMainWindowControls(QWidget* window);

// The controls hidden from the start and never shown.
std::span<const int> AlwaysHiddenControls();

// The start-up texts of the controls, from the language files or their English defaults.
void SetMainWindowTexts(const std::map<int, QWidget*>& controls);

// The headings for CSortListCtrl::DeclareColumns: each column's width a share of the list's
// client width at that moment.
QString DeviceListHeadings(int listWidth);

// Keeps the panel's address, MAC and number fields and the list's columns of them left to
// right, for the languages whose windows run right to left.
void KeepAddressesLeftToRight(const std::map<int, QWidget*>& controls, CSortListCtrl& list);
