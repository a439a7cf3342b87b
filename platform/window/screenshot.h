#pragma once
// F12's screenshots: the frame at its own size (640 or 720 x 400) as a PNG file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zigzo {

// ${XDG_PICTURES_DIR} when it is an absolute path, else ~/Pictures when that is a folder, else the
// current folder (the data folder the game plays in).
std::filesystem::path screenshotFolder();

// Writes the picture as zigzo-<stamp>.png in the folder, or zigzo-<stamp>-2.png and on when that is
// taken: never over another file. Returns the file's path; throws std::runtime_error naming the file
// and why it could not be written.
std::filesystem::path saveScreenshot(const std::filesystem::path& folder, const std::string& stamp, int width,
                                     int height, std::span<const std::uint8_t> rgba);

// The local time as the stamp of a file name: 20260102-150405.
std::string screenshotStamp();

} // namespace zigzo
