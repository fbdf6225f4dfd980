#pragma once
// A program may use the core, the folders the programs share and the control library: the
// layer check must not name these lines.
#include <QObject>

#include "app/tool_client.h"
#include "docs/program_manuals.h"
#include "harlan/config_blocks.h"
#include "qtmsg/window_message_listener.h"
#include "tool/tool_jobs.h"
