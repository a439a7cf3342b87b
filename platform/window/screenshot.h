#pragma once
// F12's screenshots: the frame at its own size (640 or 720 x 400) as a PNG file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zigzo {

// As xdg-user-dir finds it: XDG_PICTURES_DIR in ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs, else
// ${XDG_PICTURES_DIR} when it is an absolute path; else ~/Pictures when that is a folder, else the
// current folder (the data folder the game plays in).
std::filesystem::path screenshotFolder();

// The folder user-dirs.dirs names in XDG_PICTURES_DIR="$HOME/..." or "/...", the last line of it
// counting; nothing when it names none that way. Pure.
std::optional<std::filesystem::path> picturesDirOf(std::string_view userDirs, const std::string& home);

// Writes the picture as zigzo-<stamp>.png in the folder, or zigzo-<stamp>-2.png and on when that is
// taken: never over another file. Returns the file's path; throws std::runtime_error naming the file
// and why it could not be written.
std::filesystem::path saveScreenshot(const std::filesystem::path& folder, const std::string& stamp, int width,
                                     int height, std::span<const std::uint8_t> rgba);

// The local time as the stamp of a file name: 20260102-150405.
std::string screenshotStamp();

} // namespace zigzo
