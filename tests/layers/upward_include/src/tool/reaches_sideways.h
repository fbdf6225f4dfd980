#pragma once
// A program that reaches into another program's folder: the layer check must name this line.
#include "app/tool_client.h"
#include "ui/app/window_message_listener.h"
