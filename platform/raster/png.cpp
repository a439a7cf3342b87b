/*
 * Builds a PNG in memory and can write it to disk. encodePng puts a filter byte before each row,
 * packs the rows with zlib into a single IDAT chunk and sets it between the header and the end
 * chunk; writePng stores the result.
 */
#include "platform/raster/png.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace zigzo {

namespace {

// Most significant byte first, as PNG stores its integers: 640 is 0x280 and gives 00 00 02 80.
void putBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: its length, its type, its data and the CRC of type and data.
void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    const size_t typeAt = out.size();
    // The array holds four letters and a closing zero, which must stay out of the chunk.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    putBe32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::vector<std::uint8_t> encodePng(int width, int height, std::span<const std::uint8_t> rgba) {
    // The limit of 16384 keeps the raw image to 1 GiB plus one byte a row, which fits zlib's
    // 32-bit sizes and a chunk's length field.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        throw std::invalid_argument("encodePng: the pixels do not make a " + std::to_string(width) + " x " +
                                    std::to_string(height) + " RGBA image");
    // Each row starts with its filter type, 0 (none).
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgba.subspan(static_cast<size_t>(y) * rowBytes, rowBytes);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // Goes into compress2 as the room available and comes back as the length used, hence the
    // resize after it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("encodePng: zlib cannot pack the image");
    packed.resize(packedSize);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBe32(header, static_cast<std::uint32_t>(width));
    putBe32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits a sample, RGBA, deflate, no filter, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return png;
}

void writePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba) {
    // Encoded before the file is opened, so pixels that are refused leave an existing file as it
    // was.
    const std::vector<std::uint8_t> png = encodePng(width, height, rgba);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes the last bytes, so the test below also catches a write that fails only then,
    // as on a full disk.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace zigzo
