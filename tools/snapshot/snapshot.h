#pragma once
// Pictures of the real game: a scripted Levels game played through the program loop on the headless
// backend, its screens drawn by the raster layer, and icons cut from the play field.

#include "console/cells.h"
#include "platform/raster/psf.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zigzo {

struct Shot {
    std::string name; // the file name without ".png"
    Grid cells{};
    Cursor cursor{};
};

// The level the scripted game is pictured on, and the trail it has laid there by then.
inline constexpr int PicturedLevel = 4;
inline constexpr int PicturedSteps = 40;

// Plays one Levels game from the title through PicturedLevel to a crash, a name and the tables, then
// quits at the title. The high-score file is a copy of `tablesFile` in a temporary folder, so the
// file itself stays as it is. Returns "title", "level" and "tables", in that order; throws
// std::runtime_error when the game did not get there (the message says how far it came).
std::vector<Shot> playScriptedGame(const std::filesystem::path& tablesFile);

// The whole 640 x 400 frame of a screen, blink phases shown, as RGBA bytes.
std::vector<std::uint8_t> renderFrame(const Font& font, const Grid& cells, const Cursor& cursor);

// The hicolor sizes up to 256, and 192 and 512 for the web page's app manifest.
inline constexpr std::array<int, 9> IconSizes = {16, 24, 32, 48, 64, 128, 192, 256, 512};

struct Icon {
    int size = 0;
    std::vector<std::uint8_t> rgba; // size x size
};

// Square icons cut from a screen of the play field around a blob and the creature's trail and scaled
// by nearest neighbour: a few cells for the small sizes, more for the large ones.
std::vector<Icon> makeIcons(const Font& font, const Grid& field);

} // namespace zigzo
