#pragma once
// The screen as text for the page's mirror that assistive technology reads: 25 rows of the
// characters shown, each without its trailing blanks. Pure.

#include "console/cells.h"

#include <string>

namespace zigzo::web {

// The rows in UTF-8, one after another, each ended by '\n'.
std::string screenText(const Grid& cells);

// Whether two grids show the same characters (colours and blinking apart).
bool sameText(const Grid& a, const Grid& b);

} // namespace zigzo::web
