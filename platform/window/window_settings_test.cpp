// The window's settings file: its lines read and written, damaged lines passed over with a word.

#include "platform/window/window_settings.h"

#include "testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace zigzo {
namespace {

// Each case runs the parser on one text and compares the whole result and every complaint, in
// order. Fields that a case does not set are expected at their defaults, so a damaged line that
// leaked into a setting would show.
TEST(WindowSettings, LinesRead) {
    using enum Aspect;
    using enum CellWidth;
    const WindowSettings defaults{};
    const struct {
        const char* name;
        // A view with its own length, not a C string, because the binary case holds a NUL byte
        // that would otherwise end the text after 6 of its 8 bytes.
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
        {"the last of a key counts",
         "cells = 9\ncells = 8\n",
         {std::nullopt, std::nullopt, SquarePixels, EightDots, false},
         {}},
        {"4:3 in whole pixels",
         "shape = 4:3 whole\n",
         {std::nullopt, std::nullopt, Pc4x3WholePixels, std::nullopt, false},
         {}},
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
         {"line 1: unknown setting \"\\x01\\x02\\xff\"", "line 2: not a setting (key = value)"}},
        // A terminal's controls in a damaged file reach stderr escaped, text in UTF-8 as it is.
        {"controls escaped",
         "\x1b]0;pwned\x07 = 1\nshape = \x1b[2J\xc2\x9b\x7f\ngr\xc3\xb6\xc3\x9f"
         "e = 1\ncells = "
         "\xe2\x82\xac\xe2\x82\n",
         defaults,
         {"line 1: unknown setting \"\\x1b]0;pwned\\x07\"",
          "line 2: bad value \"\\x1b[2J\\xc2\\x9b\\x7f\" for shape",
          "line 3: unknown setting \"gr\xc3\xb6\xc3\x9f"
          "e\"",
          "line 4: bad value \"\xe2\x82\xac\\xe2\\x82\" for cells"}},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, since the parser appends and never clears.
        std::vector<std::string> complaints;
        EXPECT_EQ(parseWindowSettings(c.text, complaints), c.settings) << c.name;
        EXPECT_EQ(complaints, c.complaints) << c.name;
    }
}

// Ties the writer to the parser: a word changed in one of them alone fails here. The samples
// include the plain defaults, everything set, no size, and no cell width, as the optional fields
// must come back absent when they were absent.
TEST(WindowSettings, WhatIsWrittenReadsBackTheSame) {
    using enum Aspect;
    using enum CellWidth;
    for (const WindowSettings& settings :
         {WindowSettings{}, WindowSettings{1366, 768, Pc4x3, NineDots, true},
          WindowSettings{std::nullopt, std::nullopt, Pc4x3, EightDots, false},
          WindowSettings{640, 400, Pc4x3WholePixels, std::nullopt, false}}) {
        std::vector<std::string> complaints;
        EXPECT_EQ(parseWindowSettings(formatWindowSettings(settings), complaints), settings);
        EXPECT_EQ(complaints, std::vector<std::string>{});
    }
    // The exact text is pinned too, because a round trip would still pass if writer and parser
    // changed together, and files already on disk would then no longer be understood.
    EXPECT_EQ(formatWindowSettings({1280, 800, Pc4x3, NineDots, true}),
              "# zigzo-window's settings, written as it closes.\nsize = 1280x800\nshape = 4:3\ncells = 9\n"
              "fullscreen = yes\n");
}

// Follows one path through its states in order: nothing there, a file saved and loaded, then a
// folder in its place. Afterwards it checks where the path comes from, which needs the process's
// environment changed and put back.
TEST(WindowSettings, TheFileRoundTripAndItsPlace) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time apart, and the removal below clears what an
    // earlier process with the same id may have left.
    const fs::path folder = fs::temp_directory_path() / ("zigzo-settings-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    const fs::path path = folder / "config" / "zigzo" / "window.conf";
    // Both are shared by the loads that follow and not reset between them, so each check also
    // shows that the loads so far added nothing.
    std::vector<std::string> complaints;
    std::optional<std::string> refusal;
    EXPECT_EQ(loadWindowSettings(path, complaints, refusal), WindowSettings{}) << "no file: the defaults";
    EXPECT_TRUE(complaints.empty());
    EXPECT_EQ(refusal, std::nullopt);

    // Differs from the defaults in size, shape and cell width, so a load that quietly fell back to
    // them could not pass.
    const WindowSettings mine{1366, 768, Aspect::Pc4x3, CellWidth::NineDots, false};
    EXPECT_EQ(saveWindowSettings(path, mine), std::nullopt) << "the folders are made";
    EXPECT_EQ(loadWindowSettings(path, complaints, refusal), mine);
    EXPECT_TRUE(complaints.empty());
    EXPECT_EQ(refusal, std::nullopt);
    // Counts the folder's entries: a temporary file left over from the save would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "nothing beside the file";

    // The file has to go first, as a folder cannot be made over it.
    fs::remove(path);
    fs::create_directory(path); // a folder in its place: defaults, refused, and no write
    EXPECT_EQ(loadWindowSettings(path, complaints, refusal), WindowSettings{});
    EXPECT_TRUE(complaints.empty());
    EXPECT_EQ(refusal, "not a regular file: left alone");
    // The reason is the system's own wording for EISDIR, which ties this check to the platform's
    // message text.
    EXPECT_EQ(saveWindowSettings(path, mine), "Is a directory");

    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate what getenv returned. From here on the
    // old pointers serve only to tell whether the variable was set.
    const std::string keepConfig = oldConfig ? oldConfig : "", keepHome = oldHome ? oldHome : "";
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(windowSettingsPath(), fs::path("/x/config/zigzo/window.conf"));
    // With HOME set as well, the result shows that a relative folder is passed over in favour of
    // HOME and not joined to anything.
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(windowSettingsPath(), fs::path("/home/p/.config/zigzo/window.conf"));
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(windowSettingsPath(), std::nullopt);
    // A variable that was not set before needs nothing here, since both were unset just above.
    if (oldConfig) setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
    if (oldHome) setenv("HOME", keepHome.c_str(), 1);
    fs::remove_all(folder);
}

// What may be in the file's place: only a small regular file (or the player's link to one) is read,
// and the rest gives the defaults and the reason the window leaves it alone.
TEST(WindowSettings, OnlyASmallRegularFileIsRead) {
    namespace fs = std::filesystem;
    testing::ScratchDir dir;
    const fs::path path = dir / "window.conf";
    // One thing to put at the path, and the refusal expected for it. No refusal means that the
    // file must be read and give nine dots.
    struct Case {
        const char* name;
        std::function<void()> make;
        std::optional<std::string> refusal;
    };
    // The makers only run later, one per turn of the loop. They hold path and dir by reference, so
    // both must outlive this list.
    const std::vector<Case> cases = {
        {"a FIFO without a writer", [&] { ::mkfifo(path.c_str(), 0600); }, "not a regular file: left alone"},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", path); },
         "not a regular file: left alone"},
        {"a file of a gigabyte",
         [&] {
             // The file starts with a good line, so if the size limit were not kept, the cell
             // width would come back as nine dots instead of absent.
             testing::writeBytes(path, "cells = 9\n");
             fs::resize_file(path, 1 << 30); // sparse: no gigabyte written
         },
         "larger than 64 KiB: left alone"},
        {"a link to a file of settings",
         [&] {
             // The link's target is relative and resolves from the link's own folder, where "kept"
             // lies.
             testing::writeBytes(dir / "kept", "cells = 9\n");
             fs::create_symlink("kept", path);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Clears what the case before put there. Removing a link takes the link itself and not its
        // target, so the device is not touched.
        fs::remove(path, ignored);
        // Opening a FIFO to read can wait for a writer, so a loader that did this without care
        // would hang here rather than fail.
        c.make();
        std::vector<std::string> complaints;
        std::optional<std::string> refusal;
        const WindowSettings read = loadWindowSettings(path, complaints, refusal);
        EXPECT_EQ(refusal, c.refusal);
        // A refused file must leave the width absent, as in the defaults; the one case without a
        // refusal proves that the link was followed.
        EXPECT_EQ(read.cellWidth, c.refusal ? std::nullopt : std::optional(CellWidth::NineDots));
        EXPECT_TRUE(complaints.empty());
    }
}

// A dotfile manager's link: the settings go to its target, and the link stays. Another user's link
// is not written through.
TEST(WindowSettings, WrittenThroughThePlayersLinkOnly) {
    namespace fs = std::filesystem;
    testing::ScratchDir dir;
    fs::create_directory(dir / "dotfiles");
    testing::writeBytes(dir / "dotfiles/window.conf", "cells = 8\n");
    fs::create_directories(dir / "config/zigzo");
    const fs::path path = dir / "config/zigzo/window.conf";
    // Resolved from config/zigzo: two steps up lead to the scratch folder, then down into
    // dotfiles. A save that took the link's text relative to the working folder would miss the
    // target.
    fs::create_symlink("../../dotfiles/window.conf", path);
    const WindowSettings mine{800, 600, Aspect::SquarePixels, CellWidth::NineDots, true};
    EXPECT_EQ(saveWindowSettings(path, mine), std::nullopt);
    // Renaming a new file over the path itself would have replaced the link with a regular file.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "config/zigzo"), fs::directory_iterator()), 1);
    // Comparing all bytes also shows that the old "cells = 8" is gone and was not added to.
    EXPECT_EQ(testing::readBytes(dir / "dotfiles/window.conf"), formatWindowSettings(mine));
    // The skip ends the test here, with the checks above already made.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link of another user";
    // Changes the owner of the link itself, where chown would follow it to the target. An
    // assertion, because the refusal below means nothing unless the link has changed hands.
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
    // Saves the defaults, which differ from what the target holds, so a write that got through
    // would show in the bytes compared next.
    EXPECT_EQ(saveWindowSettings(path, WindowSettings{}), "Permission denied");
    EXPECT_EQ(testing::readBytes(dir / "dotfiles/window.conf"), formatWindowSettings(mine));
}

} // namespace
} // namespace zigzo
