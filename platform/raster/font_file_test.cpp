/*
 * Writes small font files, sound and broken, into a temporary folder and loads them through
 * loadFontFile, checking the glyphs or the error text. The last test takes the installed font
 * instead, draws it with Raster and compares the frame pixel by pixel with the font's bits; it is
 * skipped where that font is absent.
 */
#include "platform/raster/font_file.h"

#include "platform/raster/raster.h"
#include "testing/fixture_font.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zigzo::testing {
namespace {

namespace fs = std::filesystem;

// Packs in one call: deflateBound gives the worst-case size, so Z_FINISH must end the stream at
// once, and the buffer is then cut to the bytes written. The 16 added to the window bits asks for
// the gzip wrapper that gunzipIfPacked recognises.
std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& bytes) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

class FontFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folder;
        // whatever an earlier run with the same id left is removed first.
        dir = fs::temp_directory_path() / ("zigzo-font-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = dir / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string fifo(const std::string& name) {
        const fs::path path = dir / name;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path.string();
    }
    fs::path dir;
};

TEST_F(FontFile, ReadsPlainAndGzippedFontsAlike) {
    const auto expected = fixtureGlyphs();
    EXPECT_EQ(loadFontFile(write("plain.psf", psf1Bytes())).rows, expected);
    EXPECT_EQ(loadFontFile(write("packed.psf.gz", gzip(psf1Bytes()))).rows, expected);
    EXPECT_EQ(loadFontFile(write("packed2.psf.gz", gzip(psf2Bytes()))).rows, expected);
    // A file named .gz that is not packed is read as it is: the magic decides, not the name.
    EXPECT_EQ(loadFontFile(write("plain.psf.gz", psf1Bytes())).rows, expected);
}

TEST_F(FontFile, AMissingOrDamagedFileNamesItselfAndThePackage) {
    auto damaged = gzip(psf1Bytes());
    damaged[damaged.size() / 2] ^= 0x55;
    auto badCheck = gzip(psf1Bytes());
    // The gzip trailer is 8 bytes, the CRC and then the length, 4 bytes each, so size - 6 is the
    // third byte of the CRC. The data itself still unpacks; only the final check fails.
    badCheck[badCheck.size() - 6] ^= 0xFF; // the CRC of the unpacked bytes
    auto cut = gzip(psf1Bytes());
    cut.resize(cut.size() / 2);
    // These 1,052,672 equal bytes pack so small that readFile lets the file through, so the limit
    // has to act during unpacking. The big.psf case below is the opposite: it is not packed and is
    // stopped while being read.
    const std::vector<std::uint8_t> bomb = gzip(std::vector<std::uint8_t>(MaxFontBytes + 4096, 0x36));
    ASSERT_LT(bomb.size(), 8192u) << "a small file that unpacks to more than the limit";
    const struct {
        const char* name;
        std::string path;
        const char* message;
    } cases[] = {
        {"missing", (dir / "nowhere.psf.gz").string(), "No such file or directory"},
        {"empty", write("empty.psf", {}), "not a PSF font"},
        {"damaged packing", write("damaged.psf.gz", damaged), "damaged"},
        {"a wrong check sum", write("check.psf.gz", badCheck), "damaged"},
        {"packing cut short", write("cut.psf.gz", cut), "cut short"},
        {"a gzip bomb", write("bomb.psf.gz", bomb), "more than 1 MiB"},
        {"too big unpacked", write("big.psf", std::vector<std::uint8_t>(MaxFontBytes + 1, 0x36)), "too big"},
        {"not a font inside", write("text.gz", gzip({'h', 'e', 'l', 'l', 'o'})), "not a PSF font"},
        {"a folder", dir.string(), "not a regular file"},
        // Without a writer a FIFO would hold a blocking open for ever.
        {"a FIFO", fifo("font.psf.gz"), "not a regular file"},
    };
    for (const auto& c : cases) {
        try {
            loadFontFile(c.path);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const FontError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.path), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find("install Debian's console-data package"), std::string::npos) << c.name;
        }
    }
}

TEST(InstalledFont, EveryGlyphOnTheFrameIsTheFontsBitmapAtItsCell) {
    if (!fs::exists(DefaultFontPath))
        GTEST_SKIP() << DefaultFontPath
                     << " is not installed (Debian's console-data package; tools/setup.sh)";
    const Font font = loadFontFile();
    ASSERT_EQ(font.height, 16);
    for (int y = 0; y < 16; ++y) {
        // A glyph is 16 bytes, one for each row, so glyph 219 starts at byte 3504.
        EXPECT_EQ(font.rows[219 * 16 + static_cast<size_t>(y)], 0xFF) << "219 is the full block";
        EXPECT_EQ(font.rows[32 * 16 + static_cast<size_t>(y)], 0x00) << "32 is the space";
    }
    // Codes 0-255 in cell order, four times over, in colours that change from cell to cell.
    Grid grid{};
    // Foregrounds run from 1 to 15 and backgrounds from 0 to 7; cell 300, for one, shows code 44
    // in colour 1 on colour 2.
    for (int index = 0; index < ScreenRows * ScreenColumns; ++index)
        grid[static_cast<size_t>(index)] = {
            static_cast<std::uint8_t>(index % 256),
            {static_cast<std::uint8_t>(index % 15 + 1), static_cast<std::uint8_t>(index / 7 % 8)}};
    Raster raster(font);
    raster.draw(grid, {}, {});
    int wrong = 0;
    for (int index = 0; index < ScreenRows * ScreenColumns; ++index) {
        const Cell& cell = grid[static_cast<size_t>(index)];
        const int left = index % ScreenColumns * CellPixelWidth,
                  top = index / ScreenColumns * CellPixelHeight;
        for (int y = 0; y < CellPixelHeight; ++y) {
            for (int x = 0; x < CellPixelWidth; ++x) {
                const std::uint8_t* p =
                    raster.pixels() + (static_cast<size_t>(top + y) * FrameWidth + left + x) * 4;
                // Red, green and blue packed as 0xRRGGBB to match the palette entries; the alpha
                // byte is not compared.
                const std::uint32_t rgb = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
                // Each font column is two frame pixels wide, so x = 6 and x = 7 both read column
                // 3.
                const int colour =
                    font.pixel(cell.code, x / 2, y) ? cell.attribute.foreground : cell.attribute.background;
                // Counts each wrong pixel but reports only the first five, so a wholly wrong frame
                // does not flood the output.
                if (rgb != VgaPalette[static_cast<size_t>(colour)] && ++wrong <= 5)
                    ADD_FAILURE() << "code " << int{cell.code} << " at cell " << index << ", pixel " << x
                                  << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace zigzo::testing
