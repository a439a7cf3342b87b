// The terminfo query through libtinfo, ncurses' terminal database library.

#include "platform/terminal/terminal_caps.h"

#include <term.h>

namespace zigzo {

int terminfoColours(int fd) {
    int status = 0;
    // Reads the entry of $TERM into a fresh terminal description; with a status pointer it prints
    // nothing on failure.
    if (setupterm(nullptr, fd, &status) != 0 || status != 1) return -1; // status 1: the entry was found
    const int colours = tigetnum(const_cast<char*>("colors"));
    del_curterm(cur_term);
    cur_term = nullptr;
    return colours;
}

} // namespace zigzo
