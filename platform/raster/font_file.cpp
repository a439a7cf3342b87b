/*
 * Turns a font file into a Font in three steps: the bytes are read under a size limit, unpacked if
 * they start as gzip does, and handed to parsePsf. The reading and unpacking steps throw FontError
 * with a bare reason, and loadFontFile throws it again with the path and the advice to install the
 * package.
 */
#include "platform/raster/font_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zigzo {

namespace {

// Non-blocking, so that a FIFO in the font's place cannot hold the open up; only a regular file is read.
std::vector<std::uint8_t> readFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw FontError(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    if (fstat(fd, &info) != 0) throw FontError(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw FontError("not a regular file");
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw FontError(std::strerror(errno));
        if (count == 0) return bytes;
        bytes.insert(bytes.end(), buffer, buffer + count);
        // Tested after each chunk, so reading stops at most 4 KiB past the limit however long the
        // file is.
        if (bytes.size() > MaxFontBytes) throw FontError("the file is too big to be a console font");
    }
}

} // namespace

std::vector<std::uint8_t> gunzipIfPacked(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != 0x1F || bytes[1] != 0x8B) return {bytes.begin(), bytes.end()};
    if (bytes.size() > MaxFontBytes) throw FontError("the packed font is over 1 MiB");

    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and verify the check sum at the
    // end.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw FontError("zlib cannot start unpacking");
    std::vector<std::uint8_t> out(MaxFontBytes + 1); // one byte over the limit tells a too-big stream
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const size_t produced = out.size() - stream.avail_out;
    const std::string message = stream.msg ? stream.msg : "zlib error";
    inflateEnd(&stream);
    if (result == Z_STREAM_END) {
        out.resize(produced);
        return out;
    }
    // A full buffer with the stream unfinished also gives Z_BUF_ERROR, so the size is tested
    // first; otherwise an oversized font would be reported as cut short.
    if (produced == out.size()) throw FontError("the packed font unpacks to more than 1 MiB");
    if (result == Z_BUF_ERROR) throw FontError("the packed font is cut short");
    throw FontError("the packed font is damaged (" + message + ")");
}

Font loadFontFile(const std::string& path) {
    try {
        return parsePsf(gunzipIfPacked(readFile(path)));
    } catch (const FontError& error) {
        throw FontError("cannot load the PC font " + path + ": " + error.what() +
                        "; install Debian's console-data package");
    }
}

} // namespace zigzo
