#pragma once
// What the terminal can show, decided from what it tells about itself.

#include "platform/terminal/screen_renderer.h"

#include <string_view>

namespace zigzo {

// Sixteen colours when the terminfo entry declares 16 or more, when TERM names a family whose
// members all have them (xterm*, screen*, tmux*, rxvt*: their plain entries declare 8 although the
// terminals show 16), or when COLORTERM is set (terminals with direct colour set it); else eight.
ColourMode colourModeFor(std::string_view term, std::string_view colorTerm, int terminfoColours);

// The number of colours the terminfo entry of $TERM declares for the terminal on `fd`; -1 when
// there is no entry or no terminfo library.
int terminfoColours(int fd);

} // namespace zigzo
