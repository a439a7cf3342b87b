#pragma once
// The window's pixels handed to a Wayland compositor in shared memory (wl_shm buffers attached to
// the window's own wl_surface). SDL 2 shows a window's surface on Wayland only through an OpenGL
// renderer of its own: on a desktop without a GPU driver that is Mesa's software GL, some thirty
// threads and 100 MiB for a 640 x 400 frame. Here SDL's software renderer draws into a surface
// that this canvas keeps, and only the rectangles presented are copied into a free buffer.
//
//   std::unique_ptr<WaylandCanvas> canvas = WaylandCanvas::open(window, width, height);
//   if (canvas) renderer = SDL_CreateSoftwareRenderer(canvas->surface());
//   ... draw ...; canvas->present(rect);
//   a new size: canvas->resize(width, height), then a new renderer on the new surface
//
// Off Wayland, or without libwayland at build time, open() gives nothing and SDL's own window
// surface is used.
//
// Also: whether the Wayland compositor SDL would connect to offers no seat (SDL before 2.30
// crashes in SDL_Init there).

#include <memory>
#include <optional>
#include <string>

struct SDL_Surface;
struct SDL_Window;
struct SDL_Rect;

namespace zigzo {

class WaylandCanvas {
  public:
    // The canvas of `window`, width x height pixels, where SDL runs it on Wayland and the
    // compositor offers shared memory; nothing otherwise.
    static std::unique_ptr<WaylandCanvas> open(SDL_Window* window, int width, int height);
    ~WaylandCanvas();
    WaylandCanvas(const WaylandCanvas&) = delete;
    WaylandCanvas& operator=(const WaylandCanvas&) = delete;

    // The pixels the renderer draws into; they stay between frames. A new one after resize().
    SDL_Surface* surface() const;
    int width() const;
    int height() const;
    // A surface of the new size, black; false (and the old one kept) when it cannot be made.
    bool resize(int width, int height);
    // Shows the surface, of which only `changed` is new since the last present (all of it when
    // null). False when no buffer could be had: what changed goes with the next present.
    bool present(const SDL_Rect* changed);

    struct State;

  private:
    explicit WaylandCanvas(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// "WAYLAND_DISPLAY=NAME" when the Wayland display SDL would connect to (WAYLAND_DISPLAY, set and
// reachable) offers no wl_seat: no keyboard there. Nothing when it has one, or cannot be reached.
std::optional<std::string> waylandDisplayWithoutSeat();

} // namespace zigzo
