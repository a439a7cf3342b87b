/*
 * Asks the X server through SDL's own connection whether the root window carries a window
 * manager's mark; a null window or another video system gives false.
 */
#include "platform/window/x11_window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zigzo {

bool x11WithoutWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads this version before it fills info, and the call fails without it.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    // A manager that follows the desktop's conventions names its own window on the root window.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    // True above only looks the name up, so None means nobody has used it.
    if (check == None) return true;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &left, &data);
    const bool found = status == Success && type == XA_WINDOW && items == 1;
    if (data) XFree(data);
    return !found;
}

} // namespace zigzo
