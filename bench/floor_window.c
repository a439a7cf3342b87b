/* The floor of a window with a blinking text cursor: a 640 x 400 window (zigzo-window's frame) in
   which one cursor-sized rectangle (16 x 2 pixels, scan lines 13-14 of a cell) shows and hides at
   the VGA's cursor rhythm (8 of every 16 frames at 70.086 frames a second, an edge every 114 ms),
   drawn into the window's memory and handed to the X server as that rectangle alone, as the game
   does. It sleeps in SDL_WaitEventTimeout until the next edge and does nothing else.
   bench/compare.sh builds it and measures it beside zigzo-window and DOSBox. */
#include <SDL.h>
#include <stdint.h>

static int64_t edge_ms(int64_t edge) { /* the first millisecond of the edge'th cursor edge */
    return (edge * 8 * 1000000 + 70085) / 70086;
}

static void draw(SDL_Window* window, int shown, int whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    SDL_Rect cursor = {10 * 16, 10 * 16 + 13, 16, 2};
    if (whole) SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_FillRect(surface, &cursor,
                 shown ? SDL_MapRGB(surface->format, 0xAA, 0xAA, 0xAA)
                       : SDL_MapRGB(surface->format, 0, 0, 0));
    if (whole)
        SDL_UpdateWindowSurface(window);
    else
        SDL_UpdateWindowSurfaceRects(window, &cursor, 1);
}

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("floor_window: %s", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 400, 0);
    if (!window) {
        SDL_Log("floor_window: %s", SDL_GetError());
        return 1;
    }
    const int64_t start = (int64_t)SDL_GetTicks64();
    int64_t edge = 0;
    draw(window, 1, 1);
    for (;;) {
        const int64_t now = (int64_t)SDL_GetTicks64() - start;
        if (now >= edge_ms(edge + 1)) {
            while (now >= edge_ms(edge + 1))
                ++edge;
            draw(window, edge % 2 == 0, 0);
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, (int)(edge_ms(edge + 1) - now))) {
            if (event.type == SDL_QUIT) break;
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
                draw(window, edge % 2 == 0, 1);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
