#pragma once
// tavrin-cli scan: one discovery scan, its devices merged as the window's list does, printed
// as a table, JSON lines or CSV.

#include <iosfwd>
#include <vector>

#include "cli/scan_session.h"
#include "docs/cli11_forward.h"

enum class ScanOutput { Table, Json, Csv };

// The devices in the form chosen, in the order given. The PPPoE account and password, which
// devices send in every reply, are printed only with showSecrets.
void PrintDevices(const std::vector<ScannedDevice>& devices, ScanOutput form, bool showSecrets, std::ostream& out);

void AddScanCommand(CLI::App& app, int& exitCode);
