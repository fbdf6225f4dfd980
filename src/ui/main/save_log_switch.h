#pragma once
// The process-wide Save Log switch: discovery logs are written from the next scan start.

bool SaveLogSwitch();
void SetSaveLogSwitch(bool on);
