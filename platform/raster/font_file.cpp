#include "platform/raster/font_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zigzo {

namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FontError(errno != 0 ? std::strerror(errno) : "the file cannot be opened");
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > MaxFontBytes) throw FontError("the file is too big to be a console font");
    }
    if (in.bad()) throw FontError("the file cannot be read");
    return bytes;
}

} // namespace

std::vector<std::uint8_t> gunzipIfPacked(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != 0x1F || bytes[1] != 0x8B) return {bytes.begin(), bytes.end()};
    if (bytes.size() > MaxFontBytes) throw FontError("the packed font is over 1 MiB");

    z_stream stream{};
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
