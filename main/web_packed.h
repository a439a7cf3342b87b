#pragma once
// The files the web page's program carries inside its wasm, written into the build at build time by
// platform/web/embed_files.py (platform/web/page.cmake): the PC font (Debian's console-data, GPL-2:
// never in the repo) and the shipped high-score tables.

#include <cstdint>
#include <span>

namespace zigzo::web::packed {

std::span<const std::uint8_t> font();   // default8x16.psf
std::span<const std::uint8_t> scores(); // ZIGZO4.HST

} // namespace zigzo::web::packed
