// The terminfo query through libtinfo, ncurses' terminal database library.

#include "platform/terminal/terminal_caps.h"

#include <term.h>

namespace zigzo {

namespace {

// A string capability, or nothing when the entry lacks it (tigetstr gives 0 or -1 then).
std::string stringCap(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

} // namespace

TerminfoFacts terminfoFacts(int fd) {
    int status = 0;
    // Reads the entry of $TERM into a fresh terminal description; with a status pointer it prints
    // nothing on failure.
    if (setupterm(nullptr, fd, &status) != 0 || status != 1) return {}; // status 1: the entry was found
    TerminfoFacts facts;
    facts.colours = tigetnum(const_cast<char*>("colors"));
    // RGB is a flag in most entries, a number in some; Tc is tmux's flag for the same.
    facts.direct = tigetflag(const_cast<char*>("RGB")) == 1 || tigetflag(const_cast<char*>("Tc")) == 1 ||
                   tigetnum(const_cast<char*>("RGB")) > 0;
    facts.acsc = stringCap("acsc");
    facts.smacs = stringCap("smacs");
    facts.rmacs = stringCap("rmacs");
    facts.enacs = stringCap("enacs");
    del_curterm(cur_term);
    cur_term = nullptr;
    return facts;
}

} // namespace zigzo
