#pragma once
// What the terminal can show, decided from what it tells about itself.

#include "platform/terminal/screen_renderer.h"

#include <string>
#include <string_view>

namespace zigzo {

// What the terminfo entry of $TERM says about the terminal: -1 colours when there is no entry.
struct TerminfoFacts {
    int colours = -1;
    bool direct = false; // RGB or Tc: 24-bit colours
    std::string acsc;    // the line-drawing characters the terminal has, in pairs
    std::string smacs;   // the line-drawing set in
    std::string rmacs;   // and out
    std::string enacs;   // its preparation
};

// Direct colour when COLORTERM is truecolor or 24bit, as terminals with 24-bit colours set it, or
// when the terminfo entry declares RGB or Tc. Else sixteen colours when the entry declares 16 or
// more, when TERM names a family whose members all have them (xterm*, screen*, tmux*, rxvt*: their
// plain entries declare 8 although the terminals show 16), or when COLORTERM is set at all; else eight.
ColourMode colourModeFor(std::string_view term, std::string_view colorTerm, int terminfoColours,
                         bool terminfoDirect = false);

// UTF-8 when the locale's codeset is UTF-8 (however spelled: UTF-8, utf8); ASCII for any other.
Charset charsetOfCodeset(std::string_view codeset);

// The line-drawing set as terminfo describes it. Unusable (empty) when a switch is missing, holds
// anything but ESC, SO, SI and printable characters, or asks for padding, or when acsc has neither
// the checkerboard nor the block.
LineDrawing lineDrawingOf(std::string_view acsc, std::string_view smacs, std::string_view rmacs,
                          std::string_view enacs);

// What the terminfo entry of $TERM declares for the terminal on `fd`; defaults when there is no
// entry or no terminfo library.
TerminfoFacts terminfoFacts(int fd);

} // namespace zigzo
