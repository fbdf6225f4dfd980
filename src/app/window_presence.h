#pragma once
// Whether a window of a title is there, as a search for a window by its title tells elsewhere:
// some program of ours listens for messages under that title.

#include <string_view>

// False also when the title is not a window title or there is no private runtime folder.
bool WindowExists(std::u16string_view title);
