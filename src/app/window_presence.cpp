/*
 * Answers from the title's socket path: WindowExists asks whether something listens there and
 * WindowOwnerPid asks whose process it is. Both give up on an invalid title or an empty path.
 */
#include "app/window_presence.h"

#include "app/window_file_names.h"
#include "app/window_message_frame.h"
#include "platform/local_stream.h"
#include "platform/local_stream_probe.h"

bool WindowExists(std::u16string_view title)
{
    if (!IsWindowTitle(title))
        return false;
    const std::string path = WindowSocketPath(title);
    return !path.empty() && LocalStreamListening(path);
}

std::optional<int32_t> WindowOwnerPid(std::u16string_view title)
{
    if (!IsWindowTitle(title))
        return std::nullopt;
    const std::string path = WindowSocketPath(title);
    return path.empty() ? std::nullopt : LocalListenerPid(path);
}
