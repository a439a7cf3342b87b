// zigzo-sdl-vulkan-stub.so: what SDL 2 asks of a Vulkan loader as a window asks for Vulkan, and
// nothing more. SDL 2's Wayland driver loads OpenGL (EGL and the GL driver: Mesa's software one
// brings LLVM, 50 MiB) for every window that does not ask for Vulkan, although this window draws
// with neither (platform/window/wayland_canvas.h). Named as SDL's Vulkan loader (SDL_VULKAN_LIBRARY)
// for a window that asks for Vulkan, it is loaded instead of either: it reports the two surface
// extensions SDL looks for, and no Vulkan instance is ever made through it.

#include <cstdint>
#include <cstring>

namespace {

// Vulkan's own layout and values (vulkan_core.h), which this must not depend on.
struct ExtensionProperties {
    char extensionName[256];
    std::uint32_t specVersion;
};
constexpr int Success = 0, Incomplete = 5;

constexpr const char* Extensions[] = {"VK_KHR_surface", "VK_KHR_wayland_surface"};
constexpr std::uint32_t ExtensionCount = sizeof Extensions / sizeof Extensions[0];

int enumerateInstanceExtensionProperties(const char* layer, std::uint32_t* count,
                                         ExtensionProperties* properties) {
    if (layer) {
        *count = 0;
        return Success;
    }
    if (!properties) {
        *count = ExtensionCount;
        return Success;
    }
    const std::uint32_t given = *count < ExtensionCount ? *count : ExtensionCount;
    for (std::uint32_t i = 0; i < given; ++i) {
        std::memset(&properties[i], 0, sizeof properties[i]);
        std::strncpy(properties[i].extensionName, Extensions[i], sizeof properties[i].extensionName - 1);
        properties[i].specVersion = 1;
    }
    *count = given;
    return given < ExtensionCount ? Incomplete : Success;
}

} // namespace

extern "C"
    __attribute__((visibility("default"))) void (*vkGetInstanceProcAddr(void* instance, const char* name))() {
    if (!instance && name && std::strcmp(name, "vkEnumerateInstanceExtensionProperties") == 0)
        return reinterpret_cast<void (*)()>(&enumerateInstanceExtensionProperties);
    return nullptr; // nothing else: SDL asks for nothing else unless the game uses Vulkan, which it never
                    // does
}
