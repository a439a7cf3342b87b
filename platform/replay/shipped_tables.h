#pragma once
// The high-score file the game ships (data/ZIGZO4.HST), built into the program: recordings of format
// 5 on carry their high-score file as its difference from these bytes.

#include <string_view>

namespace zigzo {

std::string_view shippedTables();

// What the first chunk's check covers after the header line: in format 5 on the shipped tables too,
// so that a recording coded against other shipped tables (another build's) does not read as if it
// were this one's.
std::string_view tablesCheckBase(int format);

} // namespace zigzo
