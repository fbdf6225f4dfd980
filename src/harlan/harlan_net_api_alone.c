// Programs in C link the library too: its header must compile as C, with nothing included
// before it.
#include "harlan/harlan_net_api.h"
