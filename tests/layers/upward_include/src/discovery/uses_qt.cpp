// The core never sees Qt: the layer check must name this line.
#include <QString>

#include "discovery/store/device_record.h"
