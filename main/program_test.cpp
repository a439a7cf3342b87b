#include "main/program.h"

#include "console/failure.h"

#include "platform/headless.h"
#include "scores/score_file.h"
#include "testing/screen_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>

namespace zigzo::testing {
namespace {

namespace fs = std::filesystem;

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zigzo-program-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        platform.stopAfter(300);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Plays a Classic game that runs left into whatever is there, then answers the error screen.
    void crashAGame(double at) {
        platform.type("C", at);
        platform.type("Z", at + 0.5);
        platform.type(" ", at + 8.0); // ends the crash sequence
    }
    ProgramResult run() {
        ScoreFileStore scores(dir / "ZIGZO4.HST");
        return runProgram(console, scores);
    }
    std::string shown() const { return screenText(console.screen().cells()); }

    fs::path dir;
    HeadlessPlatform platform;
    Console console{platform};
};

TEST_F(Program, QAtTheMenuShowsTheClosingScreenAndEnds) {
    platform.type("Q", 0.5);
    platform.type("\r", 1.0);
    const ProgramResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.finalLine, "");
    EXPECT_NE(shown().find("Thanks for playing Zigzo."), std::string::npos);
}

TEST_F(Program, AMissingScoreFileEndsEveryGameOnTheErrorScreenAndSpaceStartsOver) {
    crashAGame(0.5);
    platform.type(" ", 10.0); // the error screen: play again
    crashAGame(11.0);
    platform.type("q", 20.0); // lower case does nothing
    platform.type("Q", 21.0);
    const ProgramResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NEAR(platform.elapsedSeconds(), 21.0, 1e-6);
    EXPECT_NE(shown().find(" ERR  53  --- ERL  5100"), std::string::npos);
    EXPECT_NE(shown().find(" Be sure to copy all files from the ZIP"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "ZIGZO4.HST")) << "no file is made by reading";
}

// Mends the score file at a set time, as a player would between two games, and keeps the screens
// on which the program waited for the player.
class Repairing : public HeadlessPlatform {
  public:
    Repairing(fs::path file, double at) : file_(std::move(file)), at_(at) { stopAfter(300); }
    void waitFor(std::optional<std::int64_t> tick) override {
        if (!repaired_ && elapsedSeconds() >= at_) {
            // Scores no short game can beat, so the game ends without a name prompt.
            std::string tables = " 2003 \r\n";
            for (int i = 0; i < 12; ++i)
                tables += "ANN (2003)\r\n 1000 \r\n";
            std::ofstream(file_, std::ios::binary | std::ios::trunc) << tables;
            repaired_ = true;
        }
        const std::string shown = screenText(display());
        if (!tick && (screens.empty() || screens.back() != shown)) screens.push_back(shown);
        HeadlessPlatform::waitFor(tick);
    }
    std::vector<std::string> screens; // those of the waits for a key alone

  private:
    fs::path file_;
    double at_;
    bool repaired_ = false;
};

bool anyShows(const std::vector<std::string>& screens, const std::string& text) {
    for (const auto& screen : screens)
        if (screen.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(Program, AFileCutShortReportsItsStepAndTheNextGameReadsItAfresh) {
    const fs::path file = dir / "ZIGZO4.HST";
    std::ofstream(file, std::ios::binary) << " 2003 \r\nANN (2003)\r\n";
    Repairing player(file, 10.5);
    Console screen(player);
    // Keys queue in the order typed: each game, then the answer to its last screen.
    for (double at : {0.5, 11.0}) {
        player.type("C", at);
        player.type("Z", at + 0.5);
        player.type(" ", at + 8.0);
        player.type(" ", at + 9.5); // the error screen, then the tables: play again
    }
    player.type("Q", 22.0);
    player.type("\r", 23.0);
    ScoreFileStore scores(file);
    const ProgramResult result = runProgram(screen, scores);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(anyShows(player.screens, " ERR  62  --- ERL  5130"));
    EXPECT_FALSE(anyShows(player.screens, " ERR  55")) << "a failed load leaves no file open";
    EXPECT_TRUE(anyShows(player.screens, "%1000")) << "the mended file is read afresh";
    EXPECT_TRUE(anyShows(player.screens, "Thanks for playing Zigzo."));
}

TEST_F(Program, BreakEndsTheProgramAtTheNextKeyTaken) {
    platform.pressBreak(1.0);
    platform.type("x", 1.0);
    const ProgramResult result = run();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NEAR(platform.elapsedSeconds(), 1.0, 1e-6);
}

} // namespace
} // namespace zigzo::testing

namespace zigzo::testing {
namespace {

// A display that fails with `code` once the screen shows `trigger`; code 0 runs out of memory there.
class FailingDisplay : public HeadlessPlatform {
  public:
    FailingDisplay(std::string trigger, int code) : trigger_(std::move(trigger)), code_(code) {
        stopAfter(60);
    }
    void present(const Grid& cells, const Cursor& cursor) override {
        HeadlessPlatform::present(cells, cursor);
        if (screenText(cells).find(trigger_) == std::string::npos) return;
        if (code_ == 0) throw std::bad_alloc();
        throw Failure(code_);
    }

  private:
    std::string trigger_;
    int code_;
};

TEST(FailureHandler, RunningOutOfMemoryInsideTheErrorScreenEndsWithTheSameOneLine) {
    FailingDisplay display("*** ERROR ***", 0);
    Console console(display);
    display.type("C", 0.5);
    display.type("Z", 1.0);
    display.type(" ", 8.0);
    ScoreFileStore scores("/nonexistent-zigzo-dir/ZIGZO4.HST");
    const ProgramResult result = runProgram(console, scores);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.finalLine, "Error 7 (location 0) while reporting error 76");
}

TEST(FailureHandler, AFailureInsideTheErrorScreenEndsTheProgramWithOneLine) {
    FailingDisplay display("*** ERROR ***", 72);
    Console console(display);
    display.type("C", 0.5);
    display.type("Z", 1.0);
    display.type(" ", 8.0);
    ScoreFileStore scores("/nonexistent-zigzo-dir/ZIGZO4.HST");
    const ProgramResult result = runProgram(console, scores);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.finalLine.rfind("Error 72", 0), 0u) << result.finalLine;
}

TEST(FailureHandler, CodesFrom241UpNeverReachTheErrorScreen) {
    for (int code : {241, 255}) {
        FailingDisplay display("Press either C or L", code);
        Console console(display);
        ScoreFileStore scores;
        const ProgramResult result = runProgram(console, scores);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.finalLine.rfind("Error " + std::to_string(code), 0), 0u) << result.finalLine;
        EXPECT_EQ(screenText(display.display()).find("ERROR"), std::string::npos);
    }
    FailingDisplay display("Press either C or L", 240); // the last code the error screen reports
    Console console(display);
    display.type("Q", 1.0);
    ScoreFileStore scores;
    EXPECT_EQ(runProgram(console, scores).exitStatus, 1) << "the error screen's own redraw fails again";
}

} // namespace
} // namespace zigzo::testing
