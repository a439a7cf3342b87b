#include "console/number.h"

#include "console/screen.h"
#include "testing/failure_testing.h"
#include "testing/screen_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zigzo::testing {
namespace {

struct NumberCase {
    float value;
    const char* text; // numberText; printNumber writes this and one space
};

// The values the screens and the high-score file show.
const NumberCase EverydayNumbers[] = {
    {0.0f, " 0"},         {5.0f, " 5"},       {60.0f, " 60"},      {5100.0f, " 5100"}, {4.03f, " 4.03"},
    {-5.0f, "-5"},        {0.5f, " .5"},      {0.0001f, " .0001"}, {1e7f, " 1E+7"},    {1e-8f, " 1E-8"},
    {65535.0f, " 65535"}, {2003.0f, " 2003"}, {0.1f, " .1"},
};

// Seven significant digits, rounded half up on the float's exact value, at the edges of the plain form.
// The comment gives the float's exact value where it decides the rounding.
const NumberCase EdgeNumbers[] = {
    {9999999.0f, " 9999999"}, // seven digits: plain
    {10000000.0f, " 1E+7"},   // eight digits: exponent form
    {12345678.0f, " 1.234568E+7"},
    {12345685.0f, " 1.234569E+7"}, // exactly half of the last digit rounds up
    {9999999.5f, " 1E+7"},         // the literal itself is the float 10000000
    {99999992.0f, " 9.999999E+7"},
    {1e8f, " 1E+8"},
    {16777217.0f, " 1.677722E+7"}, // the float 16777216
    {1234567.5f, " 1234568"},      // exact half rounds up, stays plain
    {123456.7f, " 123456.7"},      // 123456.703125
    {1234.5675f, " 1234.568"},     // 1234.5675048828125
    {1.2345675f, " 1.234568"},     // 1.23456752300...
    {1.0000005f, " 1"},            // 1.00000047683...: below the half, rounds down
    {0.12345675f, " .1234567"},    // 0.12345674633...: below the half
    {0.1234567f, " .1234567"},     // seven digits after the point: still plain
    {0.01234567f, " 1.234567E-2"}, // eight places after the point: exponent form
    {0.9999999f, " .9999999"},     // 0.99999988079...
    {0.99999994f, " .9999999"},    // the float just below 1
    {0.0001f, " .0001"},           // 0.0000999999974...: the carry runs through all seven nines
    {0.001f, " .001"},
    {1e-7f, " .0000001"},     // k - E = 7
    {0.00000012f, " 1.2E-7"}, // 0.000000119999995...: carries to 12, then too long for plain
    {1.5f, " 1.5"},
    {100.0f, " 100"},
    {123.4567f, " 123.4567"},
    {1e38f, " 1E+38"}, // 99999996802...: carries into a new digit
    {std::numeric_limits<float>::max(), " 3.402823E+38"},
    {std::numeric_limits<float>::min(), " 1.175494E-38"},
    {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
    {-0.5f, "-.5"},
    {-12345678.0f, "-1.234568E+7"},
    {-1e-8f, "-1E-8"},
    {-0.0001f, "-.0001"},
    {-9999999.0f, "-9999999"},
    {-0.0f, " 0"}, // zero has no sign
};

void expectFormats(const NumberCase* begin, const NumberCase* end) {
    for (const NumberCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string("value ") + std::to_string(c->value) + ", bits " +
                     std::to_string(std::bit_cast<std::uint32_t>(c->value)));
        EXPECT_EQ(numberText(c->value), c->text);

        Screen screen;
        screen.printNumber(c->value);
        const std::string written = std::string(c->text) + " ";
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(screen.at(1, static_cast<int>(i) + 1).code, static_cast<std::uint8_t>(written[i]));
        EXPECT_EQ(screen.cursor().column, static_cast<int>(written.size()) + 1)
            << "sign, digits and one space";
    }
}

TEST(NumberFormat, EverydayNumbers) {
    expectFormats(std::begin(EverydayNumbers), std::end(EverydayNumbers));
}

TEST(NumberFormat, RoundingAndTheLimitsOfThePlainForm) {
    expectFormats(std::begin(EdgeNumbers), std::end(EdgeNumbers));
}

TEST(NumberFormat, APrintedNumberIsOneItemForTheFitRule) {
    Screen screen;
    screen.moveCursor(5, 36);
    screen.printNumber(4.03f); // six characters from column 36 do not fit
    EXPECT_EQ(rowText(screen.cells(), 5), "");
    EXPECT_EQ(rowText(screen.cells(), 6), " 4.03");
    EXPECT_EQ(screen.cursor().column, 7);

    screen.moveCursor(8, 35);
    screen.printNumber(4.03f); // exactly to column 40
    EXPECT_EQ(rowText(screen.cells(), 8), std::string(34, ' ') + " 4.03");
    EXPECT_EQ(screen.cursor().row, 9);
    EXPECT_EQ(screen.cursor().column, 1);
}

TEST(NearestWhole, RoundsAsNearbyintDoesTiesToEven) {
    // Every quarter from -300 to 300 (the ties among them), the floats either side of each half,
    // the edges of the range where every float is whole, and the values that are not numbers.
    std::vector<float> values;
    for (int quarters = -1200; quarters <= 1200; ++quarters) {
        const float value = static_cast<float>(quarters) / 4.0f;
        values.insert(values.end(), {value, std::nextafter(value, 1e9f), std::nextafter(value, -1e9f)});
    }
    for (float big : {8388607.5f, 8388608.0f, 8388609.0f, 1e30f, std::numeric_limits<float>::max()})
        values.insert(values.end(), {big, -big});
    values.insert(values.end(),
                  {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                   std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()});
    for (float value : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(nearestWhole(value), std::nearbyint(value));
    }
    EXPECT_TRUE(std::isnan(nearestWhole(std::numeric_limits<float>::quiet_NaN())));
}

TEST(NumberFormat, ValuesThatAreNotFiniteFailWithCode6AndPrintNothing) {
    const float notFinite[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    for (float value : notFinite) {
        SCOPED_TRACE(std::to_string(value));
        EXPECT_EQ(failureCodeOf([&] { numberText(value); }), code::Overflow);
        Screen screen;
        screen.moveCursor(3, 3);
        EXPECT_EQ(failureCodeOf([&] { screen.printNumber(value); }), code::Overflow);
        EXPECT_EQ(screen.cells(), Screen().cells());
        EXPECT_EQ(screen.cursor().column, 3);
    }
}

} // namespace
} // namespace zigzo::testing
