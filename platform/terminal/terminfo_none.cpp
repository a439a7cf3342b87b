// Built without libtinfo: the colour mode follows TERM and COLORTERM alone.

#include "platform/terminal/terminal_caps.h"

namespace zigzo {

int terminfoColours(int) {
    return -1;
}

} // namespace zigzo
