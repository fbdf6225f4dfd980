#pragma once
// The prose of the three programs' manual pages; their options come from the programs
// themselves (program_docs.h).

#include "docs/program_docs.h"

ManualText ScannerManualText();
ManualText CliManualText();
ManualText SimulatorManualText();
