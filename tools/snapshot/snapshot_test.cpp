/*
 * Checks the snapshot tool from end to end: PNG writing against a separate decoder, the scripted
 * game's three screens, and the icons cut from its level screen. The tests share a fixture that
 * gives each one an empty scratch folder and finds the high-score tables in the source tree. The
 * game tests compare screens as text or cells, so only the icon test depends on drawn pixels, for
 * which it uses the fixture font.
 */
#include "platform/raster/png.h"
#include "tools/snapshot/snapshot.h"

#include "platform/raster/raster.h"
#include "testing/fixture_font.h"
#include "testing/png_reading.h"
#include "testing/screen_text.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zigzo::testing {
namespace {

namespace fs = std::filesystem;

class Snapshot : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at once out of each other's folders;
        // clearing first removes leftovers of a killed run whose id has come round again.
        dir = fs::temp_directory_path() / ("zigzo-snapshot-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static fs::path tables() {
        // Without the variable the tables are looked up from the current folder, so the test must
        // then start at the source root.
        const char* source = std::getenv("ZIGZO_SOURCE_DIR");
        return fs::path(source ? source : ".") / "data" / "ZIGZO4.HST";
    }
    // A file that can't be opened gives an empty vector, not an error.
    static std::vector<std::uint8_t> readBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir;
};

TEST_F(Snapshot, PngFilesDecodeToThePixelsWritten) {
    for (auto [width, height] : {std::pair{1, 1}, {3, 2}, {FrameWidth, FrameHeight}}) {
        std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        // Bytes wrap at 256 and differ between channels and neighbouring pixels, so swapped
        // channels or shifted pixels show: pixel 0 is 0, 7, 14, 21 and pixel 1 is 29, 36, 43, 50.
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 4);
        const fs::path file = dir / "picture.png";
        writePng(file, width, height, rgba);
        const Image image = decodePng(readBytes(file));
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_EQ(image.rgba, rgba) << width << " x " << height;
    }
    // One byte short of the 2 x 2 x 4 = 16 needed.
    EXPECT_THROW(encodePng(2, 2, std::vector<std::uint8_t>(15)), std::invalid_argument);
    EXPECT_THROW(encodePng(0, 0, {}), std::invalid_argument);
    EXPECT_THROW(writePng(dir / "no-folder" / "x.png", 1, 1, std::vector<std::uint8_t>(4)),
                 std::runtime_error);
}

TEST_F(Snapshot, TheScriptedGameShowsTheTitleALaterLevelAndTheTablesTheSameEveryRun) {
    const auto before = readBytes(tables());
    // Without this, a missing file would pass the later comparison as empty against empty.
    ASSERT_FALSE(before.empty()) << tables();
    const std::vector<Shot> shots = playScriptedGame(tables());
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].name, "title");
    EXPECT_NE(screenText(shots[0].cells).find("Press either C or L to play, Q to quit"), std::string::npos);
    EXPECT_EQ(shots[1].name, "level");
    EXPECT_EQ(rowText(shots[1].cells, 3), "  SCORE =  40               LEVEL =  4");
    EXPECT_EQ(shots[2].name, "tables");
    EXPECT_EQ(rowText(shots[2].cells, 3).substr(0, 14), " 1  PIXEL (200");
    EXPECT_EQ(readBytes(tables()), before) << "the game plays on a copy";

    const std::vector<Shot> again = playScriptedGame(tables());
    for (size_t i = 0; i < shots.size(); ++i)
        EXPECT_EQ(again[i].cells, shots[i].cells) << shots[i].name;
}

TEST_F(Snapshot, IconsComeInEveryHicolorSizeAndShowTheTrailAndABlob) {
    const std::vector<Shot> shots = playScriptedGame(tables());
    const std::vector<Icon> icons = makeIcons(fixtureFont(), shots[1].cells);
    ASSERT_EQ(icons.size(), IconSizes.size());
    for (size_t i = 0; i < icons.size(); ++i) {
        const Icon& icon = icons[i];
        EXPECT_EQ(icon.size, IconSizes[i]);
        ASSERT_EQ(icon.rgba.size(), static_cast<size_t>(icon.size) * static_cast<size_t>(icon.size) * 4);
        bool trail = false, blob = false;
        for (size_t at = 0; at < icon.rgba.size(); at += 4) {
            const std::uint32_t rgb = std::uint32_t{icon.rgba[at]} << 16 |
                                      std::uint32_t{icon.rgba[at + 1]} << 8 | icon.rgba[at + 2];
            // Exact matches work because nearest-neighbour scaling copies colours without blending
            // them.
            trail |= rgb == VgaPalette[10];
            blob |= rgb == VgaPalette[14]; // level 4's blobs are yellow
        }
        EXPECT_TRUE(trail && blob) << icon.size << " px";
    }
}

} // namespace
} // namespace zigzo::testing
