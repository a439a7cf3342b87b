#pragma once
// What the terminal can show and how its keys are to be read: its looks (colours, character set,
// line-drawing set), decided from what the locale, the environment and terminfo tell about it. The
// decisions are pure functions; localeCharset() and terminalLooks() gather the facts and apply them.

#include "platform/terminal/key_decoder.h" // UpperHalf

#include <string>
#include <string_view>

namespace zigzo {

enum class ColourMode {
    Eight,   // bright foregrounds as bold + the normal colour (ESC [ 1 ; 3x m)
    Sixteen, // bright foregrounds as aixterm colours (ESC [ 9x m)
    Direct,  // the exact PC palette as 24-bit colours (ESC [ 38 ; 2 ; r ; g ; b m, 48 for backgrounds)
};

// What the terminal's locale can show.
enum class Charset {
    Utf8,  // every code page 437 glyph as its Unicode character
    Ascii, // the nearest printable ASCII character (asciiGlyph), blocks and shades from the DEC
           // line-drawing set where the terminal has it
};

// The DEC special graphics (line-drawing) set as terminfo describes it: the bytes that prepare it
// (enacs), switch it in (smacs) and out (rmacs), and which of its characters the terminal has (acsc).
struct LineDrawing {
    std::string prepare;
    std::string on;
    std::string off;
    bool checkerboard = false; // 'a', a shade
    bool block = false;        // '0', a solid block
    bool usable() const { return !on.empty() && !off.empty() && (checkerboard || block); }
};

// Everything the renderer needs to know about the terminal.
struct TerminalLooks {
    ColourMode colours = ColourMode::Sixteen;
    Charset charset = Charset::Utf8;
    LineDrawing lineDrawing; // used with Charset::Ascii only
    bool titles = false;     // takes a title of its window (OSC 2) and keeps a stack of them
};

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

// Whether the terminal TERM names takes a window title (OSC 2): the xterm-like families. Others
// (the Linux console, vt100) might show the sequence's text.
bool titlesFor(std::string_view term);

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

// The terminal's character set as the locale the environment names it (LC_ALL, LC_CTYPE, LANG),
// found without changing the program's own locale: UTF-8, or else the ASCII form on the screen, with
// the keys typed read as characters of the locale's 8-bit set (as Latin-1 where the locale's set is
// 7-bit, as in the C locale).
struct LocaleCharset {
    Charset charset = Charset::Ascii;
    UpperHalf upperHalf{};
};
LocaleCharset localeCharset();

// The looks of the terminal on `fd` in this character set: its colours from TERM, COLORTERM and
// terminfo, and in the ASCII form terminfo's line-drawing set.
TerminalLooks terminalLooks(int fd, Charset charset);

} // namespace zigzo
