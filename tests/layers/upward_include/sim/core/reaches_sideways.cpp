// The simulator beside src/ is a program too: the layer check must name this line.
#include "cli/program_manuals.h"
#include "sim/core/event_loop.h"
