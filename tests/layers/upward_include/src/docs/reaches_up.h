#pragma once
// A folder the programs share never uses one of them: the layer check must name this line.
#include "cli/scan_command.h"
