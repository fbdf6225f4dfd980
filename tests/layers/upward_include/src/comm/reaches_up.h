#pragma once
// A transport that reaches into a feature: the layer check must name this line.
#include "comm/base64.h"
#include "features/apply_network.h"
