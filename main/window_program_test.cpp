// The whole program in the window backend on SDL's offscreen driver, played through SDL's own event
// queue: at every screen of the script the window's pixels are the raster's frame of the grid.

#include "console/console.h"
#include "main/program.h"
#include "platform/window/window_platform.h"
#include "scores/score_file.h"
#include "testing/screen_text.h"
#include "testing/window_testing.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace zigzo::testing {
namespace {

namespace fs = std::filesystem;

// A window that plays a script: at each present it looks for the next step's text on the screen
// and, once it shows, checks the window's pixels against the raster and pushes the step's events.
class ScriptedWindow : public WindowPlatform {
  public:
    // One step of the script: `shows` is searched for as a substring of the screen's text, and
    // `then` runs once when it is found, with the window at hand for pushing events or checking
    // state.
    struct Step {
        std::string shows;
        std::function<void(ScriptedWindow&)> then;
    };
    ScriptedWindow(WindowOptions options, std::vector<Step> steps)
        : WindowPlatform(testFont(), std::move(options)), steps_(std::move(steps)) {}

    // The script advances from inside the program's own drawing, so no second thread is needed.
    // The base class presents first, because the pixels read back below must be those of this
    // frame.
    void present(const Grid& cells, const Cursor& cursor) override {
        WindowPlatform::present(cells, cursor);
        // The test of `done()` comes first: after the last step `next_` equals the size, and
        // `steps_[next_]` would be out of range. One present runs at most one step.
        if (done() || screenText(cells).find(steps_[next_].shows) == std::string::npos) return;
        // The expected frame is built with the window's current blink phase, so blinking cells or
        // a blinking cursor do not count as differences.
        const std::string difference =
            firstDifference(readPixels(), expectedFrame(cells, cursor, blinkPhase()), area());
        // A mismatch does not stop the script: the step's events are still pushed, since without
        // them the program would go on waiting for its keys.
        EXPECT_EQ(difference, "") << "at the step showing \"" << steps_[next_].shows << "\"";
        // `next_` has already moved on when the step's function runs, so inside it `stepsDone()`
        // counts the current step.
        steps_[next_++].then(*this);
    }
    bool done() const { return next_ == steps_.size(); }
    size_t stepsDone() const { return next_; }

  private:
    std::vector<Step> steps_;
    size_t next_ = 0;
};

class WindowGame : public ::testing::Test {
  protected:
    // The process id keeps test processes running at once apart, and the removal clears what an
    // earlier process with the same id left. The game plays on a copy of the score file, so the
    // source tree's stays unchanged.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zigzo-window-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const char* source = std::getenv("ZIGZO_SOURCE_DIR");
        // This must be fatal: the next line would build a path from a null pointer.
        ASSERT_NE(source, nullptr);
        fs::copy_file(fs::path(source) / "data" / "ZIGZO4.HST", dir / "ZIGZO4.HST");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(WindowGame, AClassicGameSteeredIntoTheWallThenTheTablesAndTheClosingScreen) {
    using Step = ScriptedWindow::Step;
    // Order matters, as the menu's text appears twice: the first time C starts a game, the second
    // time Q leaves.
    ScriptedWindow window(offscreen(2), {
                                            Step{"Press either C or L", [](auto&) { pushText("C"); }},
                                            // Up: at most 15 steps, so the score stays below the tables' 20.
                                            Step{"THE ZIGZO GAME", [](auto&) { pushText("'"); }},
                                            Step{"PRESS SPACE", [](auto&) { pushText(" "); }},
                                            Step{"High Scores - Classic", [](auto&) { pushText(" "); }},
                                            Step{"Press either C or L", [](auto&) { pushText("Q"); }},
                                            Step{"Press enter to finish",
                                                 [](auto&) {
                                                     pushKeyDown(SDLK_RETURN,
                                                                 KMOD_LALT); // not Enter: full screen
                                                     pushKeyDown(SDLK_F10);
                                                     pushText("ok");
                                                 }},
                                            Step{"Press enter to finishok",
                                                 [](ScriptedWindow& w) {
                                                     // The "ok" was queued after Alt+Enter and F10, so
                                                     // once it shows both have been handled. It also
                                                     // shows that Alt+Enter did not finish the prompt.
                                                     EXPECT_TRUE(w.fullscreen());
                                                     EXPECT_EQ(w.aspect(), Aspect::Pc4x3);
                                                     pushKeyDown(SDLK_RETURN);
                                                 }},
                                        });
    Console console(window);
    ScoreFileStore scores(dir / "ZIGZO4.HST");
    const ProgramResult result = runProgram(console, scores);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.finalLine, "");
    // The program may end early with status 0, and the checks of steps not reached would then be
    // skipped unnoticed.
    EXPECT_TRUE(window.done()) << "the script stopped after step " << window.stepsDone();
}

TEST_F(WindowGame, ClosingTheWindowAndCtrlCAreTheBreak) {
    const struct {
        const char* name;
        std::function<void()> press;
    } cases[] = {
        {"SDL_QUIT", [] { pushQuit(); }},
        {"Ctrl+C", [] { pushKeyDown(SDLK_c, KMOD_LCTRL); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        using Step = ScriptedWindow::Step;
        // The break is pressed only once the game's screen shows, so it interrupts play and not
        // the menu.
        ScriptedWindow window(offscreen(), {Step{"Press either C or L", [&](auto&) { pushText("C"); }},
                                            Step{"THE ZIGZO GAME", [&](auto&) { c.press(); }}});
        Console console(window);
        ScoreFileStore scores(dir / "ZIGZO4.HST");
        const ProgramResult result = runProgram(console, scores);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_TRUE(window.done());
        EXPECT_TRUE(window.breakPressed());
    }
}

} // namespace
} // namespace zigzo::testing
