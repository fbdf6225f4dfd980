#pragma once
// Pointing down is allowed: the layer check must not name these lines.
#include "comm/base64.h"
#include "discovery/store/device_record.h"
#include "features/panel_ids.h"
