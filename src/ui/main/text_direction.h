#pragma once
// Windows in Arabic and Persian run from right to left. Addresses, MACs, ports and other numbers
// are read left to right in every language, so the controls that hold them keep that direction
// (in a right-to-left line a MAC's letter groups would swap places around its colons).

class QWidget;

// The whole application's direction for the chosen language: before any window opens.
void ApplyLanguageDirection();

// A control that shows or takes an address, a MAC or a number.
void KeepLeftToRight(QWidget* control);
