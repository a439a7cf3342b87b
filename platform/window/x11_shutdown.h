#pragma once
// SDL 2.26 on X11 wakes a waiting SDL_WaitEventTimeout by sending an event to the window over a
// second connection to the X server. When the window is destroyed right after such a wake (the
// Enter that ends the program comes that way), the server may take the destroy first; the late send
// then fails with BadWindow as SDL closes that connection, and Xlib's default handler ends the
// process with status 1. While it lives, this guard lets that one error pass; any other X error goes
// to the handler that was there before. Without Xlib at build time it does nothing.

namespace zigzo {

class StaleWakeupGuard {
  public:
    StaleWakeupGuard();
    ~StaleWakeupGuard();
    StaleWakeupGuard(const StaleWakeupGuard&) = delete;
    StaleWakeupGuard& operator=(const StaleWakeupGuard&) = delete;
};

} // namespace zigzo
