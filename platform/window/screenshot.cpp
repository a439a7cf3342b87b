/*
 * Picks a folder for screenshots and writes a frame there as a PNG. screenshotFolder() tries
 * several sources in order, handing the text of user-dirs.dirs to picturesDirOf(), which touches
 * neither the environment nor the disk. saveScreenshot() takes a folder and a stamp from its
 * caller, encodes the pixels, then claims a free name. The stamp from screenshotStamp() is only as
 * fine as a second, so the numbered names separate pictures taken within one.
 */
#include "platform/window/screenshot.h"

#include "console/safe_file.h"
#include "platform/raster/png.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zigzo {

// Walks the text a line at a time by shrinking the view. A line that doesn't fit is skipped
// without clearing `found`, so a malformed later entry leaves an earlier good one standing.
std::optional<std::filesystem::path> picturesDirOf(std::string_view userDirs, const std::string& home) {
    std::optional<std::filesystem::path> found;
    while (!userDirs.empty()) {
        // The clamp covers a last line without a newline: find() gives npos, which becomes the
        // remaining size. The clamp on end + 1 below then empties the view and ends the loop.
        const size_t end = std::min(userDirs.find('\n'), userDirs.size());
        std::string_view line = userDirs.substr(0, end);
        userDirs.remove_prefix(std::min(end + 1, userDirs.size()));
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        constexpr std::string_view Key = "XDG_PICTURES_DIR=";
        if (!line.starts_with(Key)) continue;
        line.remove_prefix(Key.size());
        // "$HOME/Bilder" or "/an/absolute/path", in double quotes, \ escaping the next character.
        if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
        line = line.substr(1, line.size() - 2);
        std::string path;
        if (line.starts_with("$HOME")) {
            if (home.empty()) continue;
            path = home;
            line.remove_prefix(5);
            // What follows $HOME must be empty or start with a slash, so "$HOMEX/a" is refused.
            // With home /home/a, "$HOME/Bilder" leaves "/Bilder" and gives /home/a/Bilder.
            if (!line.empty() && line.front() != '/') continue;
        } else if (!line.starts_with('/')) {
            continue;
        }
        // Only the rest of the line is unescaped; home is already in `path` and stays as it is. A
        // backslash at the very end has nothing to escape and is kept.
        for (size_t i = 0; i < line.size(); ++i)
            path += line[i] == '\\' && i + 1 < line.size() ? line[++i] : line[i];
        found = path; // the last line counts, as the shell reads them
    }
    return found;
}

std::filesystem::path screenshotFolder() {
    const char* homeVariable = std::getenv("HOME");
    // A relative HOME counts as unset, which also rules out the ~/.config and ~/Pictures steps
    // below.
    const std::string home = homeVariable && homeVariable[0] == '/' ? homeVariable : "";
    // The desktop's own list first (a localised desktop's ~/Bilder), as xdg-user-dir reads it.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path configHome = config && config[0] == '/' ? std::filesystem::path(config)
                                             : !home.empty() ? std::filesystem::path(home) / ".config"
                                                             : std::filesystem::path();
    if (!configHome.empty()) {
        const FileRead read = readRegularFile(configHome / "user-dirs.dirs", 65536);
        if (read.error == 0)
            if (std::optional<std::filesystem::path> folder = picturesDirOf(read.bytes, home)) return *folder;
    }
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures && pictures[0] == '/') return pictures;
    std::error_code error;
    if (!home.empty()) {
        const std::filesystem::path folder = std::filesystem::path(home) / "Pictures";
        if (std::filesystem::is_directory(folder, error)) return folder;
    }
    // The error_code overload doesn't throw; on failure the returned path is empty.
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
    // EEXIST alone moves on to the next number, from the plain name through -2 up to -100; another
    // error ends the search at once.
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
    // strftime returns the length without the terminator, here 15 for a four-digit year, and that
    // sets the string's size.
    return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local));
}

} // namespace zigzo
