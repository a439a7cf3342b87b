#pragma once
// The screen as text for the page's mirror that assistive technology reads: 25 rows of the
// characters shown, each without its trailing blanks. Pure.

#include "console/cells.h"

#include <string>
#include <string_view>

namespace zigzo::web {

// The rows in UTF-8, one after another, each ended by '\n'.
std::string screenText(const Grid& cells);

// Whether two grids show the same characters (colours and blinking apart).
bool sameText(const Grid& a, const Grid& b);

// What the mirror says politely of a replay's status line: the line without its running clock and
// the key just pressed, so that it speaks when the game, the speed or a pause changes, not every
// second: "REPLAY  1:02 / 2:13  Classic  game 2 of 6  x2  paused" says "Replay: Classic, game 2 of
// 6, x2, paused".
std::string spokenStatus(std::string_view line);

} // namespace zigzo::web
