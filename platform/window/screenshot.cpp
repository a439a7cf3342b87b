/*
 * Finds a folder for pictures, makes a time stamp and writes a frame there as a PNG under a name
 * that is not yet taken. The caller joins the three steps: it passes the folder and the stamp to
 * saveScreenshot(), which encodes the pixels, creates the file and gives back its path. They share
 * no state, and a file that could not be written whole is deleted before the exception leaves.
 */
#include "platform/window/screenshot.h"

#include "platform/raster/png.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zigzo {

std::filesystem::path screenshotFolder() {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures && pictures[0] == '/') return pictures;
    std::error_code error;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        const std::filesystem::path folder = std::filesystem::path(home) / "Pictures";
        if (std::filesystem::is_directory(folder, error)) return folder;
    }
    // With an error code, a failing lookup gives an empty path where it would otherwise throw.
    return std::filesystem::current_path(error);
}

std::filesystem::path saveScreenshot(const std::filesystem::path& folder, const std::string& stamp, int width,
                                     int height, std::span<const std::uint8_t> rgba) {
    // Encoded before a file exists, so an exception from the encoder leaves nothing on disk.
    const std::vector<std::uint8_t> png = encodePng(width, height, rgba);
    for (int n = 1; n <= 100; ++n) {
        // Built piece by piece: GCC 12's -Wrestrict misreads "-" + std::string in optimised builds.
        std::string name = "zigzo-" + stamp;
        if (n > 1) {
            name += '-';
            name += std::to_string(n);
        }
        name += ".png";
        const std::filesystem::path path = folder / name;
        // O_EXCL makes the test for a taken name and the creation one step, so two programs saving
        // in the same second cannot get the same file.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        const auto failure = [&](int code) {
            return std::runtime_error("cannot save the screenshot " + path.string() + ": " +
                                      std::strerror(code));
        };
        if (fd < 0) throw failure(errno);
        size_t written = 0;
        while (written < png.size()) {
            const ssize_t done = write(fd, png.data() + written, png.size() - written);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                // A write of zero bytes sets no errno, so it is reported as a full disk; going on
                // would loop for ever.
                const int code = done < 0 ? errno : ENOSPC;
                close(fd);
                unlink(path.c_str());
                throw failure(code);
            }
            written += static_cast<size_t>(done);
        }
        // Some file systems report a failed write only on close. The code is kept first because
        // unlink may change errno.
        if (close(fd) != 0) {
            const int code = errno;
            unlink(path.c_str());
            throw failure(code);
        }
        return path;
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
