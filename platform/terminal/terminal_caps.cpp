/*
 * Turns the locale, the environment and terminfo's answers into the choices the renderer and key
 * decoder start from. The platform's constructor takes the result of localeCharset() first, then
 * hands its charset to terminalLooks(), which feeds TERM, COLORTERM and the terminfo facts through
 * the deciding functions. Those keep no state and fall back to the plainer choice when a fact is
 * absent: eight colours, no titles, ASCII, an empty line-drawing set.
 */
#include "platform/terminal/terminal_caps.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cwchar>

#include <langinfo.h>
#include <locale.h>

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
    // Walks whole pairs, so an odd last character is ignored; the first pair for c decides. In
    // "aa0#", 'a' maps to itself but '0' does not.
    for (size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (acsc[i] == c) return acsc[i + 1] == c;
    return false;
}

} // namespace

ColourMode colourModeFor(std::string_view term, std::string_view colorTerm, int terminfoColours,
                         bool terminfoDirect) {
    const std::string colourTerm = lowered(colorTerm);
    if (terminfoDirect || colourTerm == "truecolor" || colourTerm == "24bit") return ColourMode::Direct;
    // An entry that is absent (-1 colours) or declares 8 can still reach sixteen: "xterm" with 8
    // does by its family, "linux" with 8 and no COLORTERM ends at eight.
    if (terminfoColours >= 16 || !colorTerm.empty()) return ColourMode::Sixteen;
    for (std::string_view family : {"xterm", "screen", "tmux", "rxvt"})
        if (term.starts_with(family)) return ColourMode::Sixteen;
    return ColourMode::Eight;
}

bool titlesFor(std::string_view term) {
    for (std::string_view family : {"xterm", "screen", "tmux", "rxvt", "alacritty", "foot", "kitty",
                                    "wezterm", "vte", "gnome", "konsole", "putty", "mintty", "contour"})
        if (term.starts_with(family)) return true;
    // A bare "st" prefix would also match unrelated names, so only "st" itself or "st-256color"
    // and the like count.
    return term == "st" || term.starts_with("st-");
}

Charset charsetOfCodeset(std::string_view codeset) {
    std::string name = lowered(codeset);
    std::erase(name, '-');
    std::erase(name, '_');
    return name == "utf8" ? Charset::Utf8 : Charset::Ascii;
}

LineDrawing lineDrawingOf(std::string_view acsc, std::string_view smacs, std::string_view rmacs,
                          std::string_view enacs) {
    // enacs may be empty, as not every terminal needs preparation; the two switches may not.
    if (!sendable(smacs) || !sendable(rmacs) || (!enacs.empty() && !sendable(enacs))) return {};
    LineDrawing set{std::string(enacs), std::string(smacs), std::string(rmacs), hasOwn(acsc, 'a'),
                    hasOwn(acsc, '0')};
    return set.usable() ? set : LineDrawing{};
}

LocaleCharset localeCharset() {
    LocaleCharset found;
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) { // a locale that is not installed: the C locale
        found.upperHalf = latin1UpperHalf();
        return found;
    }
    found.charset = charsetOfCodeset(nl_langinfo_l(CODESET, locale));
    // mbrtowc takes no locale argument, so this thread switches for the loop; it must switch back
    // before freelocale().
    const locale_t previous = uselocale(locale);
    bool any = false;
    for (int byte = 0x80; byte <= 0xff; ++byte) {
        const char c = static_cast<char>(byte);
        wchar_t wide = 0;
        std::mbstate_t state{};
        // In UTF-8 a lone high byte is never a whole character, so none passes and Latin-1 fills
        // the table. The 0xa0 bound leaves out the C1 controls.
        if (std::mbrtowc(&wide, &c, 1, &state) == 1 && wide >= 0xa0) {
            found.upperHalf[static_cast<size_t>(byte - 0x80)] = static_cast<char32_t>(wide);
            any = true;
        }
    }
    uselocale(previous);
    freelocale(locale);
    // A 7-bit set (the C locale's ASCII) decodes no byte above 0x7f: such bytes are taken as Latin-1.
    if (!any) found.upperHalf = latin1UpperHalf();
    return found;
}

TerminalLooks terminalLooks(int fd, Charset charset) {
    const char* term = std::getenv("TERM");
    const char* colorTerm = std::getenv("COLORTERM");
    const TerminfoFacts facts = terminfoFacts(fd);
    TerminalLooks looks;
    // getenv gives null for an unset variable, which a string_view cannot be built from.
    looks.colours = colourModeFor(term ? term : "", colorTerm ? colorTerm : "", facts.colours, facts.direct);
    looks.charset = charset;
    looks.titles = titlesFor(term ? term : "");
    if (charset == Charset::Ascii)
        looks.lineDrawing = lineDrawingOf(facts.acsc, facts.smacs, facts.rmacs, facts.enacs);
    return looks;
}

} // namespace zigzo
