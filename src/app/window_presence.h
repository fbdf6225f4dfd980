#pragma once
// Whether a window of a title is there, as a search for a window by its title tells elsewhere:
// some program of ours listens for messages under that title.

#include <cstdint>
#include <optional>
#include <string_view>

// False also when the title is not a window title or there is no private runtime folder.
bool WindowExists(std::u16string_view title);
// The process that holds the window's title, as the kernel knows it; none when no window of
// that title listens.
std::optional<int32_t> WindowOwnerPid(std::u16string_view title);
