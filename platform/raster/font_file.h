#pragma once
// The PC font from a file on disk: Debian's console-data package installs the 8 x 16 PC font, gzipped.
// It is GPL-2 and stays where the package put it: the program loads it at run time.

#include "platform/raster/psf.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace zigzo {

// Where console-data puts it, unless the build chose another file (CMake's ZIGZO_FONT_FILE).
#ifdef ZIGZO_FONT_FILE
inline constexpr const char* DefaultFontPath = ZIGZO_FONT_FILE;
#else
inline constexpr const char* DefaultFontPath = "/usr/share/consolefonts/default8x16.psf.gz";
#endif

// The most a font file may take, packed or unpacked: a console font is a few KB, so anything bigger
// is not one (and a small gzip file that unpacks to gigabytes is refused as it unpacks).
inline constexpr std::size_t MaxFontBytes = 1 << 20;

// Reads the file, gunzips it when it starts with the gzip magic, and parses it. Throws FontError with
// a message that names the file and says to install Debian's console-data package when the file is
// missing, unreadable or damaged.
Font loadFontFile(const std::string& path = DefaultFontPath);

// The bytes of a gzip stream unpacked, or `bytes` itself when it does not start with the gzip magic.
// Throws FontError (without a file name) when the stream is damaged, cut short or over MaxFontBytes.
std::vector<std::uint8_t> gunzipIfPacked(std::span<const std::uint8_t> bytes);

} // namespace zigzo
