#include "console/number.h"

#include "console/failure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zigzo {

namespace {

constexpr int MaxDigits = 7;

struct Decimal {
    std::string digits; // d1...dk, no trailing zeros, k from 1 to 7
    int exponent = 0;   // the value is 0.d1...dk times 10 to the exponent
};

// The magnitude rounded to 7 significant digits, a dropped remainder of one half or more rounding up.
// The float's exact decimal expansion is printed in full (glibc prints it exactly), so the rounding
// decision looks at the true value and not at a pre-rounded one.
Decimal roundedDecimal(double magnitude) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%.120e", magnitude); // d.ddd...e±XX, exact for any float
    std::string mantissa;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p != '.') mantissa += *p;
    int exponent = std::atoi(p + 1) + 1;

    std::string kept = mantissa.substr(0, MaxDigits);
    if (mantissa[MaxDigits] >= '5') {
        int i = MaxDigits - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9')
            kept[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            kept.pop_back();
            ++exponent;
        } else {
            ++kept[static_cast<size_t>(i)];
        }
    }
    while (kept.size() > 1 && kept.back() == '0')
        kept.pop_back();
    return {kept, exponent};
}

} // namespace

Text numberText(float value) {
    if (!std::isfinite(value)) throw Failure(code::Overflow);
    if (value == 0.0f) return " 0";

    const Text sign = value < 0 ? "-" : " ";
    // A whole number of at most 7 digits (every score, level and year) is its digits as they stand.
    const float magnitude = std::fabs(value);
    if (magnitude < 1e7f && magnitude == std::trunc(magnitude))
        return sign + std::to_string(static_cast<long>(magnitude));
    const auto [digits, e] = roundedDecimal(std::fabs(static_cast<double>(value)));
    const int k = static_cast<int>(digits.size());

    if (e >= k && e <= MaxDigits) return sign + digits + Text(static_cast<size_t>(e - k), '0');
    if (e < k && k - e <= MaxDigits) {
        if (e > 0)
            return sign + digits.substr(0, static_cast<size_t>(e)) + "." +
                   digits.substr(static_cast<size_t>(e));
        return sign + "." + Text(static_cast<size_t>(-e), '0') + digits;
    }
    Text text = sign + digits.substr(0, 1);
    if (k > 1) {
        // Appended piece by piece: GCC 12's -Wrestrict misreads "." + std::string in optimised builds.
        text += '.';
        text += digits.substr(1);
    }
    text += (e - 1 >= 0) ? "E+" : "E-";
    return text + std::to_string(std::abs(e - 1));
}

} // namespace zigzo
