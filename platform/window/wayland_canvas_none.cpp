#include "platform/window/wayland_canvas.h"

#include <utility>

// Built without libwayland: SDL's own window surface everywhere, and no seat to look for.

namespace zigzo {

struct WaylandCanvas::State {};

WaylandCanvas::WaylandCanvas(std::unique_ptr<State> state) : state_(std::move(state)) {}
WaylandCanvas::~WaylandCanvas() = default;

std::unique_ptr<WaylandCanvas> WaylandCanvas::open(SDL_Window*, int, int) {
    return nullptr;
}

SDL_Surface* WaylandCanvas::surface() const {
    return nullptr;
}

int WaylandCanvas::width() const {
    return 0;
}

int WaylandCanvas::height() const {
    return 0;
}

bool WaylandCanvas::resize(int, int) {
    return false;
}

bool WaylandCanvas::present(const SDL_Rect*) {
    return false;
}

std::optional<std::string> waylandDisplayWithoutSeat() {
    return std::nullopt;
}

} // namespace zigzo
