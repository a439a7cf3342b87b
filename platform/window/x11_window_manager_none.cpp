/*
 * Answers false for any window, null included, without looking.
 */
#include "platform/window/x11_window_manager.h"

namespace zigzo {

bool x11WithoutWindowManager(SDL_Window*) {
    return false;
}

} // namespace zigzo
