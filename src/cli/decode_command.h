#pragma once
// tavrin-cli decode: a captured SQ610 datagram to one JSON line per record.

#include <iosfwd>
#include <string>

#include "docs/cli11_forward.h"

// Splits and decodes the datagram, printing a record's JSON or {"dropped": i, "reason": ...}
// for each record in it.
void PrintDecodedDatagram(const std::string& datagram, bool showSecrets, std::ostream& out);

// Registers the command; it sets exitCode when it runs.
void AddDecodeCommand(CLI::App& app, int& exitCode);
