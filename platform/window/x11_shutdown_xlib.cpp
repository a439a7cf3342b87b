/*
 * Puts a filter in Xlib's process-wide error handler while the guard lives and forwards other
 * errors.
 */
#include "platform/window/x11_shutdown.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace zigzo {

namespace {

XErrorHandler previous = nullptr;

int ignoreStaleWakeup(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previous ? previous(display, error) : 0;
}

} // namespace

StaleWakeupGuard::StaleWakeupGuard() {
    previous = XSetErrorHandler(ignoreStaleWakeup);
}

StaleWakeupGuard::~StaleWakeupGuard() {
    // Taken out before `previous` is cleared, so the filter still has its forwarding target while
    // installed.
    XSetErrorHandler(previous);
    previous = nullptr;
}

} // namespace zigzo
