/*
 * Checks the text operations by running tables of inputs and expected results through loops. One
 * expectation serves a whole table, so its message or trace names the row that failed. Calls that
 * must fail go through failureCodeOf, whose result is compared with code::BadArgument. textEquals
 * and textIs share their rows, which holds the two comparisons to the same answers.
 */
#include "console/text.h"

#include "testing/failure_testing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace zigzo::testing {
namespace {

using namespace std::string_literals;

TEST(CharText, GivesTheOneCharacterTextOfEveryCodeAndFailsOutside0To255) {
    for (int code : {0, 1, 32, 65, 127, 128, 219, 255}) {
        const Text text = charText(code);
        // An ASSERT, because the next check needs a character to read.
        ASSERT_EQ(text.size(), 1u) << "code " << code;
        // codeOf goes through unsigned char, so 219 comes back as 219 even where char is signed
        // and holds -37.
        EXPECT_EQ(codeOf(text[0]), code);
    }
    for (int code : {256, -1, 1000})
        EXPECT_EQ(failureCodeOf([&] { charText(code); }), code::BadArgument) << code;
}

TEST(LeftRightText, TakeAtMostNCharactersAndFailForNegativeN) {
    struct Case {
        const char* text;
        int n;
        const char* left;
        const char* right;
    };
    // The counts lie above, at and below the length, and at 0. The date with 4 gives "03-0" and
    // "2003", so a mix-up of the two ends would show.
    const Case cases[] = {
        {"abc", 16, "abc", "abc"}, {"abc", 3, "abc", "abc"}, {"abc", 2, "ab", "bc"},
        {"abc", 0, "", ""},        {"", 4, "", ""},          {"03-05-2003", 4, "03-0", "2003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + ", " + std::to_string(c.n));
        EXPECT_EQ(leftText(c.text, c.n), c.left);
        EXPECT_EQ(rightText(c.text, c.n), c.right);
    }
    EXPECT_EQ(failureCodeOf([] { leftText("abc", -1); }), code::BadArgument);
    EXPECT_EQ(failureCodeOf([] { rightText("abc", -1); }), code::BadArgument);
    // The sign is checked even when there is nothing to cut.
    EXPECT_EQ(failureCodeOf([] { rightText("", -1); }), code::BadArgument);
}

TEST(TextEquals, IsExactOnLengthAndEveryCode) {
    struct Case {
        Text a, b;
        bool equal;
    };
    // The s suffix keeps a code 0 inside the text; a plain "\0" would convert to an empty Text and
    // equal "". "a\0b" and "a\0c" differ only after the 0, which a comparison stopping there would
    // miss.
    const Case cases[] = {
        {"Q", "Q", true},        {"q", "Q", false},         {"", "", true},           {"abc", "abc ", false},
        {"\0"s, "", false},      {"a\0b"s, "a\0c"s, false}, {"a\0b"s, "a\0b"s, true}, {"\xdb", "\xdb", true},
        {"\xdb", "\xdc", false}, {" ", "", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(textEquals(cases[i].a, cases[i].b), cases[i].equal) << "case " << i;
        // Swapped, so that "abc" and "abc " must differ whichever of them is the longer.
        EXPECT_EQ(textEquals(cases[i].b, cases[i].a), cases[i].equal) << "case " << i;
        // A literal ends at its first code 0, so only the texts without one can be literals.
        if (cases[i].b.find('\0') == Text::npos) {
            EXPECT_EQ(textIs(cases[i].a, cases[i].b.c_str()), cases[i].equal) << "case " << i;
        }
        if (cases[i].a.find('\0') == Text::npos) {
            EXPECT_EQ(textIs(cases[i].b, cases[i].a.c_str()), cases[i].equal) << "case " << i;
        }
    }
}

TEST(NumberValue, ReadsTheNumberAtTheStartAndGivesZeroWithoutOne) {
    struct Case {
        Text text;
        float value;
    };
    // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216. "0x10" ends at
    // the x and reads as 0; "\r12" gives 0 because a carriage return is not skipped. 1e-60 fits a
    // double but becomes 0 as a float.
    const Case cases[] = {
        {"2003", 2003.0f},    {"  2003", 2003.0f},
        {"\t\n 12", 12.0f},   {"2003\r\n", 2003.0f},
        {"12abc", 12.0f},     {"12 34", 12.0f},
        {"1,000", 1.0f},      {"abc", 0.0f},
        {"", 0.0f},           {"   ", 0.0f},
        {"\r12", 0.0f},       {"-3.5", -3.5f},
        {"+7", 7.0f},         {".5", 0.5f},
        {"5.", 5.0f},         {".", 0.0f},
        {"-", 0.0f},          {"1E3", 1000.0f},
        {"1e-2", 0.01f},      {"1D2", 100.0f},
        {"2.5d+1", 25.0f},    {"1E", 1.0f},
        {"1E+", 1.0f},        {"7Ex", 7.0f},
        {"0x10", 0.0f},       {"16777217", 16777216.0f},
        {"0.1", 0.1f},        {"1e400", FLT_MAX},
        {"-1e400", -FLT_MAX}, {"3.5e38", FLT_MAX},
        {"1e-60", 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberValue(c.text), c.value) << "text \"" << c.text << "\"";
}

TEST(FirstItem, CutsAtTheFirstCommaOrTakesAQuotedText) {
    struct Case {
        const char* line;
        const char* item;
    };
    // Two rows are empty for different reasons: "\"\"" closes its quote at once, while ",pear" has
    // its comma first.
    const Case cases[] = {
        {"apple,pear", "apple"},
        {"\"apple,pear\"", "apple,pear"},
        {"   apple", "apple"},
        {"apple   ", "apple   "}, // trailing spaces are kept
        {"  apple  ,pear", "apple  "},
        {"\t\n x", "x"},
        {"\"apple", "apple"}, // an unterminated quote runs to the end
        {"\"ab\"cd,e", "ab"}, // whatever follows the closing quote is dropped
        {"  \"a, b\" , c", "a, b"},
        {"\"\"", ""},
        {"ab\"cd,e", "ab\"cd"}, // a quote inside the item is an ordinary character
        {",pear", ""},
        {"a,b,c", "a"},
        {"a\tb", "a\tb"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstItem(c.line), c.item) << "line [" << c.line << "]";
}

} // namespace
} // namespace zigzo::testing
