// zigzo-snapshot: pictures of the real game, for the docs and the desktop icons.
//   zigzo-snapshot --screens DIR   title.png, level.png and tables.png of a scripted game
//   zigzo-snapshot --icons DIR     zigzo-16.png ... zigzo-256.png, cut from the play field
//   zigzo-snapshot --icon-source FILE   the 64-pixel icon as C++ (WindowIconRgba, WindowIconSize),
//                                        built into zigzo-window for its window's icon
// Options: --font FILE (the PC font; Debian's console-data by default), --tables FILE (the high-score
// file the game starts from; a copy is played on).

#include "platform/raster/font_file.h"
#include "platform/raster/png.h"
#include "platform/raster/raster.h"
#include "tools/snapshot/snapshot.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#ifndef ZIGZO_DEFAULT_TABLES
#define ZIGZO_DEFAULT_TABLES "data/ZIGZO4.HST"
#endif

namespace {

namespace fs = std::filesystem;

int usage() {
    std::fprintf(stderr,
                 "usage: zigzo-snapshot [--screens DIR] [--icons DIR] [--icon-source FILE] [--font FILE] "
                 "[--tables FILE]\n");
    return 2;
}

constexpr int WindowIconSize = 64;

// The icon's pixels as a C++ source of two constants.
void writeIconSource(const fs::path& path, const zigzo::Icon& icon) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "// Made by zigzo-snapshot --icon-source: the window's icon, " << icon.size << " x " << icon.size
        << " pixels of R, G, B, A.\n#include <cstdint>\n\nnamespace zigzo {\n\n"
        << "extern const int WindowIconSize;\nextern const std::uint8_t WindowIconRgba[];\n"
        << "const int WindowIconSize = " << icon.size << ";\nconst std::uint8_t WindowIconRgba[] = {";
    for (size_t i = 0; i < icon.rgba.size(); ++i)
        out << (i % 16 == 0 ? "\n   " : "") << ' ' << static_cast<int>(icon.rgba[i]) << ',';
    out << "\n};\n\n} // namespace zigzo\n";
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv) {
    std::string screens, icons, iconSource, font = zigzo::DefaultFontPath, tables = ZIGZO_DEFAULT_TABLES;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        std::string* value = option == "--screens"       ? &screens
                             : option == "--icons"       ? &icons
                             : option == "--icon-source" ? &iconSource
                             : option == "--font"        ? &font
                             : option == "--tables"      ? &tables
                                                         : nullptr;
        if (!value || i + 1 == argc || std::string_view(argv[i + 1]).empty()) return usage();
        *value = argv[++i];
    }
    if (screens.empty() && icons.empty() && iconSource.empty()) return usage();
    try {
        const zigzo::Font pcFont = zigzo::loadFontFile(font);
        const std::vector<zigzo::Shot> shots = zigzo::playScriptedGame(tables);
        if (!screens.empty()) {
            fs::create_directories(screens);
            for (const zigzo::Shot& shot : shots)
                zigzo::writePng(fs::path(screens) / (shot.name + ".png"), zigzo::FrameWidth,
                                zigzo::FrameHeight, zigzo::renderFrame(pcFont, shot.cells, shot.cursor));
        }
        const std::vector<zigzo::Icon> madeIcons = zigzo::makeIcons(pcFont, shots[1].cells);
        if (!icons.empty()) {
            fs::create_directories(icons);
            for (const zigzo::Icon& icon : madeIcons)
                zigzo::writePng(fs::path(icons) / ("zigzo-" + std::to_string(icon.size) + ".png"), icon.size,
                                icon.size, icon.rgba);
        }
        if (!iconSource.empty()) {
            for (const zigzo::Icon& icon : madeIcons)
                if (icon.size == WindowIconSize) writeIconSource(iconSource, icon);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zigzo-snapshot: %s\n", e.what());
        return 1;
    }
}
