#include "platform/window/wayland_canvas.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace zigzo {

namespace {

constexpr int MaxBuffers = 3; // one shown, one on its way back, one to draw into

// The union of two rectangles, an empty one (w or h 0) counting as none.
SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

} // namespace

struct WaylandCanvas::State {
    // One wl_shm buffer: the compositor may read it from its commit until it sends release.
    struct Buffer {
        State* owner = nullptr;
        wl_buffer* buffer = nullptr;
        void* memory = MAP_FAILED;
        size_t size = 0;
        bool busy = false;
        SDL_Rect stale{}; // what of the canvas it does not hold yet

        ~Buffer() {
            if (buffer) wl_buffer_destroy(buffer); // allowed while busy: its memory is left as it is
            if (memory != MAP_FAILED) munmap(memory, size);
        }
    };

    // The frames go to a surface of our own over the whole of SDL's (a sub-surface that takes no
    // input, so that the pointer and the keys stay SDL's): SDL 2 asks for a frame callback on its
    // surface after every one, and answers each with damage to the whole window, which would cost
    // a wake-up a frame and have the compositor draw the whole window again at every blink. SDL's
    // surface gets one black buffer of the window's size as the size changes. Where the compositor
    // has no sub-surfaces, the frames go to SDL's surface itself.
    wl_display* display = nullptr;
    wl_surface* parent = nullptr; // SDL's, of the window
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_surface* child = nullptr;
    wl_subsurface* subsurface = nullptr;
    std::unique_ptr<Buffer> parentBuffer; // black, of the window's size
    bool parentStale = true;              // SDL's surface has no buffer of the canvas's size yet
    SDL_Surface* canvas = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers;

    wl_surface* target() const { return child ? child : parent; }

    ~State() {
        buffers.clear();
        if (subsurface) wl_subsurface_destroy(subsurface);
        if (child) wl_surface_destroy(child);
        parentBuffer.reset();
        if (canvas) SDL_FreeSurface(canvas);
        if (subcompositor) wl_subcompositor_destroy(subcompositor);
        if (compositor) wl_compositor_destroy(compositor);
        if (shm) wl_shm_destroy(shm);
        if (registry) wl_registry_destroy(registry);
        if (queue) {
            wl_display_flush(display);
            wl_event_queue_destroy(queue);
        }
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* state = static_cast<State*>(data);
        if (!state->shm && std::strcmp(interface, wl_shm_interface.name) == 0)
            state->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        if (!state->compositor && std::strcmp(interface, wl_compositor_interface.name) == 0)
            state->compositor = static_cast<wl_compositor*>(wl_registry_bind(
                registry, name, &wl_compositor_interface, std::min<std::uint32_t>(version, 4)));
        if (!state->subcompositor && std::strcmp(interface, wl_subcompositor_interface.name) == 0)
            state->subcompositor = static_cast<wl_subcompositor*>(
                wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
    }

    // Our surface over SDL's, made as the first frame goes (SDL's surface must have no buffer
    // before it is shown, and gets its role then). False where it cannot be.
    bool makeChild() {
        if (!compositor || !subcompositor) return false;
        child = wl_compositor_create_surface(compositor);
        if (!child) return false;
        subsurface = wl_subcompositor_get_subsurface(subcompositor, child, parent);
        if (!subsurface) {
            wl_surface_destroy(child);
            child = nullptr;
            return false;
        }
        wl_subsurface_set_position(subsurface, 0, 0);
        wl_subsurface_set_desync(subsurface); // its frames show as they come, not at SDL's commits
        if (wl_region* none = wl_compositor_create_region(compositor)) {
            wl_surface_set_input_region(child, none); // the pointer goes through to SDL's surface
            wl_region_destroy(none);
        }
        return true;
    }

    // SDL's surface at the canvas's size, black under ours.
    void fillParent() {
        parentBuffer = makeBuffer();
        if (!parentBuffer) return;
        std::memset(parentBuffer->memory, 0, parentBuffer->size);
        wl_surface_attach(parent, parentBuffer->buffer, 0, 0);
        damage(parent, {0, 0, canvas->w, canvas->h});
        wl_surface_commit(parent);
        parentStale = false;
    }

    void damage(wl_surface* surface, const SDL_Rect& rect) const {
        // damage_buffer from version 4; before, surface coordinates, the same here (scale 1).
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >=
            WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
            wl_surface_damage_buffer(surface, rect.x, rect.y, rect.w, rect.h);
        else
            wl_surface_damage(surface, rect.x, rect.y, rect.w, rect.h);
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener RegistryListener{global, globalRemove};

    static void released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
    static constexpr wl_buffer_listener BufferListener{released};

    // A buffer of the canvas's size, all of it stale; nothing when memory or the pool fails.
    std::unique_ptr<Buffer> makeBuffer() {
        auto made = std::make_unique<Buffer>();
        made->owner = this;
        const int stride = canvas->w * 4;
        made->size = static_cast<size_t>(stride) * static_cast<size_t>(canvas->h);
        const int fd = memfd_create("zigzo-window", MFD_CLOEXEC);
        if (fd < 0) return nullptr;
        if (ftruncate(fd, static_cast<off_t>(made->size)) != 0) {
            close(fd);
            return nullptr;
        }
        made->memory = mmap(nullptr, made->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (made->memory == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(made->size));
        made->buffer =
            wl_shm_pool_create_buffer(pool, 0, canvas->w, canvas->h, stride, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool); // the buffer keeps the memory
        close(fd);
        if (!made->buffer) return nullptr;
        wl_buffer_add_listener(made->buffer, &BufferListener, made.get());
        made->stale = {0, 0, canvas->w, canvas->h};
        return made;
    }

    Buffer* freeBuffer() {
        wl_display_dispatch_queue_pending(display, queue); // the releases that came meanwhile
        for (const auto& buffer : buffers)
            if (!buffer->busy) return buffer.get();
        if (buffers.size() < MaxBuffers)
            if (std::unique_ptr<Buffer> made = makeBuffer()) {
                buffers.push_back(std::move(made));
                return buffers.back().get();
            }
        // All with the compositor: a round trip lets it answer.
        if (wl_display_roundtrip_queue(display, queue) < 0) return nullptr;
        for (const auto& buffer : buffers)
            if (!buffer->busy) return buffer.get();
        return nullptr;
    }
};

WaylandCanvas::WaylandCanvas(std::unique_ptr<State> state) : state_(std::move(state)) {}
WaylandCanvas::~WaylandCanvas() = default;

std::unique_ptr<WaylandCanvas> WaylandCanvas::open(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND ||
        !info.info.wl.display || !info.info.wl.surface)
        return nullptr;
    auto state = std::make_unique<State>();
    state->display = info.info.wl.display;
    state->parent = info.info.wl.surface;
    // Our objects' events wait in a queue of their own, taken as a frame is presented: SDL reads the
    // connection and dispatches only its own queue.
    state->queue = wl_display_create_queue(state->display);
    if (!state->queue) return nullptr;
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(state->display));
    if (!wrapper) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), state->queue);
    state->registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (!state->registry) return nullptr;
    wl_registry_add_listener(state->registry, &State::RegistryListener, state.get());
    if (wl_display_roundtrip_queue(state->display, state->queue) < 0 || !state->shm) return nullptr;
    std::unique_ptr<WaylandCanvas> canvas(new WaylandCanvas(std::move(state)));
    if (!canvas->resize(width, height)) return nullptr;
    return canvas;
}

SDL_Surface* WaylandCanvas::surface() const {
    return state_->canvas;
}

int WaylandCanvas::width() const {
    return state_->canvas->w;
}

int WaylandCanvas::height() const {
    return state_->canvas->h;
}

bool WaylandCanvas::resize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // XRGB8888 in memory order B, G, R, X: wl_shm's one format every compositor has.
    SDL_Surface* made = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
    if (!made) return false;
    SDL_FillRect(made, nullptr, SDL_MapRGB(made->format, 0, 0, 0));
    if (state_->canvas) SDL_FreeSurface(state_->canvas);
    state_->canvas = made;
    state_->buffers.clear(); // of the old size
    state_->parentStale = true;
    return true;
}

bool WaylandCanvas::present(const SDL_Rect* changed) {
    State& state = *state_;
    SDL_Surface* canvas = state.canvas;
    const SDL_Rect whole{0, 0, canvas->w, canvas->h};
    SDL_Rect damage = whole;
    if (changed && !SDL_IntersectRect(changed, &whole, &damage)) return true; // nothing to show
    for (const auto& buffer : state.buffers)
        buffer->stale = unite(buffer->stale, damage);
    State::Buffer* buffer = state.freeBuffer();
    if (!buffer) return false;
    const SDL_Rect& copy = buffer->stale;
    if (copy.w > 0 && copy.h > 0) {
        const size_t pitch = static_cast<size_t>(canvas->w) * 4;
        for (int y = copy.y; y < copy.y + copy.h; ++y) {
            const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(copy.x) * 4;
            std::memcpy(static_cast<std::uint8_t*>(buffer->memory) + at,
                        static_cast<const std::uint8_t*>(canvas->pixels) +
                            static_cast<size_t>(y) * static_cast<size_t>(canvas->pitch) +
                            static_cast<size_t>(copy.x) * 4,
                        static_cast<size_t>(copy.w) * 4);
        }
    }
    buffer->stale = {};
    if (!state.child && state.subcompositor && !state.makeChild())
        state.subcompositor = nullptr; // not again: SDL's surface it is
    wl_surface* target = state.target();
    wl_surface_attach(target, buffer->buffer, 0, 0);
    state.damage(target, damage);
    wl_surface_commit(target);
    buffer->busy = true;
    // SDL's surface takes the new size after ours has its frame: its commit shows both at once.
    if (state.child && state.parentStale) state.fillParent();
    wl_display_flush(state.display);
    return true;
}

std::optional<std::string> waylandDisplayWithoutSeat() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return std::nullopt;
    // A name relative to a runtime folder that is not there: libwayland would only complain.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && (!runtime || !*runtime)) return std::nullopt;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return std::nullopt;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    static constexpr wl_registry_listener Listener{
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &Listener, &seat);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered || seat) return std::nullopt;
    return "WAYLAND_DISPLAY=" + std::string(name);
}

} // namespace zigzo
