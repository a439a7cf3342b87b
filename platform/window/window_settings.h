#pragma once
// What the window keeps between runs: its size, shape, cell width and full screen, in
// ${XDG_CONFIG_HOME:-~/.config}/zigzo/window.conf, a small file of `key = value` lines:
//
//   size = 1280x800        the window's size, not full screen (missing: the largest whole scale)
//   shape = square         square, 4:3 (the exact shape), or 4:3 whole (whole pixels per dot)
//   cells = 8              8 or 9 dots wide (missing: 9 where the window shows them as large)
//   fullscreen = no        yes or no
//
// Blank lines and lines starting with # are skipped. A damaged line or an unknown key is ignored
// with a complaint (one line for stderr); the rest still counts, and nothing stops the start.

#include "platform/window/layout.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo {

struct WindowSettings {
    std::optional<int> width, height; // both or neither
    Aspect aspect = Aspect::SquarePixels;
    std::optional<CellWidth> cellWidth; // none: the window's own choice for the display
    bool fullscreen = false;
    friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// Pure. Each complaint names the line: "line 3: unknown setting \"colour\"".
WindowSettings parseWindowSettings(std::string_view text, std::vector<std::string>& complaints);
std::string formatWindowSettings(const WindowSettings& settings);

// ${XDG_CONFIG_HOME}/zigzo/window.conf when XDG_CONFIG_HOME is an absolute path, else
// $HOME/.config/zigzo/window.conf; nothing without either.
std::optional<std::filesystem::path> windowSettingsPath();

// The settings in the file, the defaults when there is none; complaints as for the parser. A file
// that is not read (not a regular file, a FIFO say, nor a link to one; larger than SettingsLimit; one
// the player may not read) gives the defaults and `refusal` says why ("not a regular file: left
// alone"): the window then leaves that file as it is.
inline constexpr size_t SettingsLimit = 65536;
WindowSettings loadWindowSettings(const std::filesystem::path& path, std::vector<std::string>& complaints,
                                  std::optional<std::string>& refusal);
// Writes the file whole (made with its folder when missing; a new file renamed over it, through the
// player's own link to its target, never another user's: console/safe_file.h). Returns why it could
// not, or nothing.
std::optional<std::string> saveWindowSettings(const std::filesystem::path& path,
                                              const WindowSettings& settings);

} // namespace zigzo
