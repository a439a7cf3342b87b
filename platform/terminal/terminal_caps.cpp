#include "platform/terminal/terminal_caps.h"

namespace zigzo {

ColourMode colourModeFor(std::string_view term, std::string_view colorTerm, int terminfoColours) {
    if (terminfoColours >= 16 || !colorTerm.empty()) return ColourMode::Sixteen;
    for (std::string_view family : {"xterm", "screen", "tmux", "rxvt"})
        if (term.starts_with(family)) return ColourMode::Sixteen;
    return ColourMode::Eight;
}

} // namespace zigzo
