#pragma once
// The control library stands on platform/ alone: the layer check must name the app/ line.
#include "app/settings_store.h"
#include "platform/clock.h"
