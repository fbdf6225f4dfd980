#pragma once
// tavrin-cli scan: one discovery scan, its devices merged as the window's list does, printed
// as a table, JSON lines or CSV.

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <vector>

#include "discovery/store/device_record.h"

enum class ScanOutput { Table, Json, Csv };

// The devices in the form chosen; the list is printed in the order given.
void PrintDevices(const std::vector<DeviceRecord>& devices, ScanOutput form, std::ostream& out);

void AddScanCommand(CLI::App& app, int& exitCode);
