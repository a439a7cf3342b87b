/*
 * Turns the cell grid and a replay's status line into plain text, from the arguments alone and
 * with no state kept between calls. The grid functions look only at the cells' character codes;
 * spokenStatus splits its line into parts and joins again those worth saying.
 */
#include "platform/web/web_text.h"

#include "console/cp437.h"

#include <algorithm>
#include <vector>

namespace zigzo::web {

std::string screenText(const Grid& cells) {
    std::string text;
    for (int row = 1; row <= ScreenRows; ++row) {
        std::string line;
        std::size_t kept = 0; // the length without the trailing blanks
        for (int column = 1; column <= ScreenColumns; ++column) {
            const std::uint8_t code = cells[static_cast<std::size_t>(cellIndex(row, column))].code;
            // The blanks of the font (0, 32 and 255) read as spaces.
            const bool blank = code == 0 || code == ' ' || code == 255;
            line += blank ? std::string(" ") : utf8(Cp437ToUnicode[code]);
            // Counted in bytes, not columns, since one character can take three bytes in UTF-8. It
            // is taken after a whole character, so the resize below never cuts one in two.
            if (!blank) kept = line.size();
        }
        line.resize(kept);
        text += line;
        text += '\n';
    }
    return text;
}

bool sameText(const Grid& a, const Grid& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].code != b[i].code) return false;
    return true;
}

std::string spokenStatus(std::string_view line) {
    // The line's parts stand two spaces apart.
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at < line.size();) {
        // npos is the largest size_t, so the min makes the last part end with the line.
        const std::size_t end = std::min(line.find("  ", at), line.size());
        if (end > at) parts.push_back(line.substr(at, end - at));
        at = line.find_first_not_of(' ', end);
        if (at == std::string_view::npos) break;
    }
    if (parts.empty()) return "";
    std::string spoken = "Replay";
    bool first = true;
    // Part 0 is the line's leading word, which "Replay" stands in for.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        // "1:02 / 2:13" is one part, its spaces being single, and has only these characters; "game
        // 2 of 6" has letters and stays.
        const bool clock = part.find_first_not_of("0123456789:/ ") == std::string_view::npos;
        if (clock || part.starts_with("key: ")) continue;
        spoken += first ? ": " : ", ";
        spoken += part;
        first = false;
    }
    return spoken;
}

} // namespace zigzo::web
