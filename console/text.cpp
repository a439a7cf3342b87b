/*
 * Cuts, compares, reads and formats byte texts without keeping any state. Numbers are read in two
 * steps: numberPrefix finds how much of the text is a number, and numberValue hands only that part
 * to the C library and brings the result into float range.
 */
#include "console/text.h"

#include "console/failure.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zigzo {

Text charText(int code) {
    if (code < 0 || code > 255) throw Failure(code::BadArgument);
    return Text(1, static_cast<char>(code));
}

Text leftText(std::string_view text, int n) {
    if (n < 0) throw Failure(code::BadArgument);
    return Text(text.substr(0, static_cast<size_t>(n)));
}

Text rightText(std::string_view text, int n) {
    if (n < 0) throw Failure(code::BadArgument);
    // Without the minimum, size() - n would wrap round for a short text: "abc" with n = 5 keeps 3
    // and starts at 0.
    const size_t keep = std::min(text.size(), static_cast<size_t>(n));
    return Text(text.substr(text.size() - keep));
}

bool textEquals(std::string_view a, std::string_view b) {
    return a == b;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the longest prefix of `s` that is a decimal number by the reader's grammar.
size_t numberPrefix(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers while
    // "." and "-" give length 0.
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        // The exponent joins only if a digit follows: "12E+" stops at length 2, "1D3" is taken
        // whole.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

} // namespace

float numberValue(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n'))
        ++start;
    text.remove_prefix(start);
    const size_t length = numberPrefix(text);
    if (length == 0) return 0.0f;
    std::string digits(text.substr(0, length));
    // strtod knows no D exponent, so "1D3" becomes "1e3", which is 1000.
    for (char& c : digits)
        if (c == 'D' || c == 'd') c = 'e';
    const double value = std::strtod(digits.c_str(), nullptr);
    // An overflowing exponent makes strtod return infinity, which fails this comparison and is
    // clamped with its sign.
    if (!(std::fabs(value) <= FLT_MAX)) return value < 0 ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(value);
}

Text keyText(KeyPress key) {
    if (key.code != 0) return Text(1, static_cast<char>(key.code));
    return Text{'\0', static_cast<char>(key.scan)};
}

Text dateText(CalendarDate date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100, date.year % 10000);
    return text;
}

Text firstItem(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n'))
        ++i;
    line.remove_prefix(i);
    if (!line.empty() && line.front() == '"') {
        line.remove_prefix(1);
        // Without a closing quote find gives npos, and substr then takes the rest.
        return Text(line.substr(0, line.find('"')));
    }
    return Text(line.substr(0, line.find(',')));
}

} // namespace zigzo
