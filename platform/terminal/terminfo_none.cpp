// Built without libtinfo: the colour mode follows TERM and COLORTERM alone, and the ASCII form has
// no line-drawing set.

#include "platform/terminal/terminal_caps.h"

namespace zigzo {

TerminfoFacts terminfoFacts(int) {
    return {};
}

} // namespace zigzo
