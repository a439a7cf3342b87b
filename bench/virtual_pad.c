/* A gamepad left plugged in, for the window's measurements: preloaded into zigzo-window
 * (LD_PRELOAD=libzigzo_virtual_pad.so), it attaches one SDL virtual game controller as soon as the
 * window starts SDL's game controller support, so that SDL sees a pad as it would a real one
 * without any device or /dev/uinput. Nothing in the game knows of it.
 *
 *   cc -shared -fPIC bench/virtual_pad.c -o libzigzo_virtual_pad.so $(pkg-config --cflags sdl2) -ldl
 */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>

int SDL_InitSubSystem(Uint32 flags) {
    static int (*real)(Uint32) = NULL;
    if (!real) real = (int (*)(Uint32))dlsym(RTLD_NEXT, "SDL_InitSubSystem");
    if (!real) return -1;
    const int status = real(flags);
    if (status == 0 && (flags & SDL_INIT_GAMECONTROLLER))
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                  SDL_CONTROLLER_BUTTON_MAX, 0);
    return status;
}
