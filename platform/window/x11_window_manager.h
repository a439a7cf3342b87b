#pragma once
// Whether a window manager runs on the X display the window is on: without one (bare X, a kiosk's
// session) nobody answers SDL's request for full screen, and the window makes it by itself.
// Without Xlib at build time, or off X11, there is taken to be one.

struct SDL_Window;

namespace zigzo {

bool x11WithoutWindowManager(SDL_Window* window);

} // namespace zigzo
