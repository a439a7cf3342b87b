// The window's settings file: its lines read and written, damaged lines passed over with a word.

#include "platform/window/window_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <unistd.h>

namespace zigzo {
namespace {

// Checks settings and complaints together, so a line cannot be dropped without a word or
// complained about and still counted. The bad sizes fail for different reasons: "0x400" splits
// into a width of 0, "99999x400" fits five digits but exceeds the largest side, "640x" has an
// empty height, and "-640x400" falls under the lower bound.
TEST(WindowSettings, LinesRead) {
    using enum Aspect;
    using enum CellWidth;
    const WindowSettings defaults{};
    const struct {
        const char* name;
        std::string_view text;
        WindowSettings settings;
        std::vector<std::string> complaints;
    } cases[] = {
        {"empty", "", defaults, {}},
        {"all of it",
         "size = 1280x800\nshape = 4:3\ncells = 9\nfullscreen = yes\n",
         {1280, 800, Pc4x3, NineDots, true},
         {}},
        {"spaces, CR LF, comments, blank lines, no last line end",
         "# mine\r\n\r\n  size=720 x 400 \r\n\tcells = 8\r\nshape = square\r\nfullscreen = no",
         {720, 400, SquarePixels, EightDots, false},
         {}},
        {"the last of a key counts", "cells = 9\ncells = 8\n", defaults, {}},
        {"damaged and unknown lines are passed over, the rest counts",
         "size = big\ncolour = green\nshape = 16:9\njunk\ncells = 9\nfullscreen = 1\nsize = 0x400\n"
         "size = 99999x400\nsize = 640x\nsize = -640x400\n",
         {std::nullopt, std::nullopt, SquarePixels, NineDots, false},
         {"line 1: bad value \"big\" for size", "line 2: unknown setting \"colour\"",
          "line 3: bad value \"16:9\" for shape", "line 4: not a setting (key = value)",
          "line 6: bad value \"1\" for fullscreen", "line 7: bad value \"0x400\" for size",
          "line 8: bad value \"99999x400\" for size", "line 9: bad value \"640x\" for size",
          "line 10: bad value \"-640x400\" for size"}},
        {"binary noise",
         std::string_view("\x01\x02\xff=\xfe\n\0\n", 8),
         defaults,
         {"line 1: unknown setting \"\x01\x02\xff\"", "line 2: not a setting (key = value)"}},
    };
    for (const auto& c : cases) {
        // New for each case, since the parser appends to the list and does not clear it.
        std::vector<std::string> complaints;
        EXPECT_EQ(parseWindowSettings(c.text, complaints), c.settings) << c.name;
        EXPECT_EQ(complaints, c.complaints) << c.name;
    }
}

// The three settings cover the defaults, every field changed, and a changed shape without a size;
// the last shows that the missing size line reads back as no size.
TEST(WindowSettings, WhatIsWrittenReadsBackTheSame) {
    using enum Aspect;
    using enum CellWidth;
    for (const WindowSettings& settings :
         {WindowSettings{}, WindowSettings{1366, 768, Pc4x3, NineDots, true},
          WindowSettings{std::nullopt, std::nullopt, Pc4x3, EightDots, false}}) {
        std::vector<std::string> complaints;
        EXPECT_EQ(parseWindowSettings(formatWindowSettings(settings), complaints), settings);
        EXPECT_EQ(complaints, std::vector<std::string>{});
    }
    // The exact text is pinned too: a round trip alone would still pass if writer and parser
    // changed a word in the same way.
    EXPECT_EQ(formatWindowSettings({1280, 800, Pc4x3, NineDots, true}),
              "# zigzo-window's settings, written as it closes.\nsize = 1280x800\nshape = 4:3\ncells = 9\n"
              "fullscreen = yes\n");
}

TEST(WindowSettings, TheFileRoundTripAndItsPlace) {
    namespace fs = std::filesystem;
    // The process number keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("zigzo-settings-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same number may have left, since the first load has to
    // find no file.
    fs::remove_all(folder);
    const fs::path path = folder / "config" / "zigzo" / "window.conf";
    std::vector<std::string> complaints;
    EXPECT_EQ(loadWindowSettings(path, complaints), WindowSettings{}) << "no file: the defaults";
    EXPECT_TRUE(complaints.empty());

    // Differs from the defaults in size, shape and cell width, so a load that fell back to the
    // defaults would not compare equal.
    const WindowSettings mine{1366, 768, Aspect::Pc4x3, CellWidth::NineDots, false};
    EXPECT_EQ(saveWindowSettings(path, mine), std::nullopt) << "the folders are made";
    EXPECT_EQ(loadWindowSettings(path, complaints), mine);
    EXPECT_TRUE(complaints.empty());
    // The rename has used up the temporary file.
    EXPECT_FALSE(fs::exists(path.string() + ".new"));

    fs::remove(path);
    fs::create_directory(path); // a folder in its place: defaults, one complaint, and no write
    EXPECT_EQ(loadWindowSettings(path, complaints), WindowSettings{});
    // The list was still empty before this load, so the one complaint comes from the folder.
    EXPECT_EQ(complaints.size(), 1u);
    // A file cannot be renamed over a folder, so the save gets as far as its last step and returns
    // the reason.
    EXPECT_NE(saveWindowSettings(path, mine), std::nullopt);

    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate what getenv returned. The old pointers
    // are afterwards only tested for null, to tell an unset variable from an empty one.
    const std::string keepConfig = oldConfig ? oldConfig : "", keepHome = oldHome ? oldHome : "";
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(windowSettingsPath(), fs::path("/x/config/zigzo/window.conf"));
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(windowSettingsPath(), fs::path("/home/p/.config/zigzo/window.conf"));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // With both variables gone there is no folder to build on, and no path is made up.
    EXPECT_EQ(windowSettingsPath(), std::nullopt);
    // Both are unset by now, so a variable that was missing at the start needs nothing. The checks
    // above are EXPECTs, which go on after a failure, so this is still reached.
    if (oldConfig) setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
    if (oldHome) setenv("HOME", keepHome.c_str(), 1);
    fs::remove_all(folder);
}

} // namespace
} // namespace zigzo
