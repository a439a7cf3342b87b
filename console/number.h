#pragma once
// The printed-number format shared by every screen and the high-score file: a sign position (a space
// or "-"), at most 7 significant digits, plain form where it fits in 7 digits, else the E form.
//   60 -> " 60", -5 -> "-5", 0.5 -> " .5", 4.03f -> " 4.03", 1e7 -> " 1E+7", 1e-8 -> " 1E-8"

#include "console/text.h"

namespace zigzo {

// Sign and digits, no trailing space. Fails with code 6 for a value that is not finite.
Text numberText(float value);

} // namespace zigzo
