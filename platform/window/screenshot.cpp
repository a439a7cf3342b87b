#include "platform/window/screenshot.h"

#include "console/safe_file.h"
#include "platform/raster/png.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zigzo {

std::filesystem::path screenshotFolder() {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures && pictures[0] == '/') return pictures;
    std::error_code error;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        const std::filesystem::path folder = std::filesystem::path(home) / "Pictures";
        if (std::filesystem::is_directory(folder, error)) return folder;
    }
    return std::filesystem::current_path(error);
}

std::filesystem::path saveScreenshot(const std::filesystem::path& folder, const std::string& stamp, int width,
                                     int height, std::span<const std::uint8_t> rgba) {
    const std::vector<std::uint8_t> png = encodePng(width, height, rgba);
    const auto nameOf = [&](int n) {
        // Built piece by piece: GCC 12's -Wrestrict misreads "-" + std::string in optimised builds.
        std::string name = "zigzo-" + stamp;
        if (n > 1) {
            name += '-';
            name += std::to_string(n);
        }
        name += ".png";
        return folder / name;
    };
    const auto failure = [&](const std::filesystem::path& path, int error) {
        return std::runtime_error("cannot save the screenshot " + path.string() + ": " +
                                  fileErrorText(error));
    };
    // Written whole beside its name first (console/safe_file.h), then given the first name free: a
    // screenshot is never half a file, nor put over another file.
    if (const int error = checkFolder(folder)) throw failure(nameOf(1), error);
    TempFile file(nameOf(1), 0644);
    if (file.fd() < 0) throw failure(nameOf(1), file.error());
    if (const int error = file.write(std::string(png.begin(), png.end()))) throw failure(nameOf(1), error);
    for (int n = 1; n <= 100; ++n) {
        const std::filesystem::path path = nameOf(n);
        const int error = file.placeNew(path);
        if (error == 0) return path;
        if (error != EEXIST) throw failure(path, error);
    }
    throw std::runtime_error("cannot save the screenshot in " + folder.string() +
                             ": too many of this second");
}

std::string screenshotStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local));
}

} // namespace zigzo
