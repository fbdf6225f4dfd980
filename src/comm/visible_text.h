#pragma once
// Texts that come from the LAN (device names above all) on their way to a terminal or a log
// file. A control character in them would be obeyed there: ESC and BEL sequences change a
// terminal's title and colours, CR and LF start a forged log line. Each one is shown as an
// escape instead; everything else, UTF-8 included, stays as it is. Decode a text (percent
// escapes and the like) before this, never after, or the decoding brings them back.

#include <string>
#include <string_view>

// C0 controls and DEL as "\xNN" (lower-case hex), C1 controls (U+0080 to U+009F, which some
// terminals obey as well) as "\u00NN".
std::string VisibleText(std::string_view text);
