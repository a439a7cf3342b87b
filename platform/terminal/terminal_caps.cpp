#include "platform/terminal/terminal_caps.h"

#include <algorithm>
#include <cctype>

namespace zigzo {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A terminfo string we may send as it stands: short, no padding, only ESC, SO, SI and printables.
bool sendable(std::string_view sequence) {
    if (sequence.empty() || sequence.size() > 16 || sequence.find("$<") != std::string_view::npos)
        return false;
    return std::all_of(sequence.begin(), sequence.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0x1b || byte == 0x0e || byte == 0x0f || (byte >= 0x20 && byte < 0x7f);
    });
}

// True when acsc maps this line-drawing character to itself: the terminal draws it from the set.
bool hasOwn(std::string_view acsc, char c) {
    for (size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (acsc[i] == c) return acsc[i + 1] == c;
    return false;
}

} // namespace

ColourMode colourModeFor(std::string_view term, std::string_view colorTerm, int terminfoColours,
                         bool terminfoDirect) {
    const std::string colourTerm = lowered(colorTerm);
    if (terminfoDirect || colourTerm == "truecolor" || colourTerm == "24bit") return ColourMode::Direct;
    if (terminfoColours >= 16 || !colorTerm.empty()) return ColourMode::Sixteen;
    for (std::string_view family : {"xterm", "screen", "tmux", "rxvt"})
        if (term.starts_with(family)) return ColourMode::Sixteen;
    return ColourMode::Eight;
}

Charset charsetOfCodeset(std::string_view codeset) {
    std::string name = lowered(codeset);
    std::erase(name, '-');
    std::erase(name, '_');
    return name == "utf8" ? Charset::Utf8 : Charset::Ascii;
}

LineDrawing lineDrawingOf(std::string_view acsc, std::string_view smacs, std::string_view rmacs,
                          std::string_view enacs) {
    if (!sendable(smacs) || !sendable(rmacs) || (!enacs.empty() && !sendable(enacs))) return {};
    LineDrawing set{std::string(enacs), std::string(smacs), std::string(rmacs), hasOwn(acsc, 'a'),
                    hasOwn(acsc, '0')};
    return set.usable() ? set : LineDrawing{};
}

} // namespace zigzo
