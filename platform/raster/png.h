#pragma once
// A small PNG writer: 8-bit RGBA, one IDAT chunk packed with zlib, no filtering. Enough for
// screenshots and icons of the text screen, whose long runs of one colour pack well anyway.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace zigzo {

// The PNG file of a width x height image given as rows of R, G, B, A bytes. Throws std::invalid_argument
// when the pixels are not width * height * 4 bytes.
std::vector<std::uint8_t> encodePng(int width, int height, std::span<const std::uint8_t> rgba);

// Writes encodePng's bytes to `path`; throws std::runtime_error naming the file when it cannot.
void writePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba);

} // namespace zigzo
