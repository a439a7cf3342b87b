#pragma once
// The printed-number format shared by every screen and the high-score file: a sign position (a space
// or "-"), at most 7 significant digits, plain form where it fits in 7 digits, else the E form.
//   60 -> " 60", -5 -> "-5", 0.5 -> " .5", 4.03f -> " 4.03", 1e7 -> " 1E+7", 1e-8 -> " 1E-8"

#include "console/text.h"

namespace zigzo {

// Sign and digits, no trailing space. Fails with code 6 for a value that is not finite.
Text numberText(float value);

// The nearest whole number, a tie going to the even one: std::nearbyint in the default rounding
// mode, without a call into the maths library (every tick rounds the head's place a few times).
inline float nearestWhole(float x) {
    constexpr float Whole = 8388608.0f;       // 2^23: from here on every float is whole
    if (!(x < Whole && x > -Whole)) return x; // NaN and infinities too
    // Adding 2^23 leaves no bits for a fraction, so the sum rounds it away as the machine rounds.
    return x >= 0 ? (x + Whole) - Whole : -((-x + Whole) - Whole);
}

} // namespace zigzo
