#include "platform/web/web_text.h"

#include "console/cp437.h"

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

} // namespace zigzo::web
