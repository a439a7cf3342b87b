#include "main/loop.h"

#include "console/device_keys.h"
#include "game/pacing.h"
#include "scores/score_file.h"
#include "testing/game_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string_view>

namespace zigzo::testing {
namespace {

namespace fs = std::filesystem;

// A score file of 25 empty lines: every entry loads as its default.
fs::path freshScoreDirectory(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("zigzo-loop-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "ZIGZO4.HST", std::ios::binary) << [] {
        std::string empty;
        for (int i = 0; i < 25; ++i)
            empty += "\r\n";
        return empty;
    }();
    return dir;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// ---- one level, driven by scripted keys on a field set up by hand ----

class PlayLevel : public GameFixture {
  protected:
    void SetUp() override {
        g.WallColour = 1;
        drawStatus(console, g);
        drawWalls(console, g);
        g.Key = g.DirKey = "F";
        g.HeadX = 10;
        g.HeadY = 10;
    }
    void put(int column, int row, char glyph) {
        g.board(float(column), float(row)) = 1;
        g.PlotText = Text(1, glyph);
        g.HeadX = float(column), g.HeadY = float(row);
        plotAtHead(console, g);
        g.HeadX = 10, g.HeadY = 10;
    }
    // Keys one per tick from `at` seconds: each ends its tick at once.
    void steer(const std::string& keys, double at = 0.3) {
        for (char key : keys)
            platform.type(std::string(1, key), at), at += 0.5;
    }
};

TEST_F(PlayLevel, TheHeadStandsStillUntilASteeringKeyAndTheScoreShowsEveryTick) {
    platform.stopAfter(1.0);
    EXPECT_THROW(playLevel(console, g), ScriptEnded);
    EXPECT_EQ(g.Score, 0);
    EXPECT_EQ(rowText(console.screen().cells(), 3), "  SCORE =  0                LEVEL =  1");
    EXPECT_EQ(cell(3, 12).attribute.foreground, 14);
    EXPECT_EQ(cell(10, 10).code, TrailCode) << "the head is drawn at its start cell every tick";
    EXPECT_EQ(cell(10, 10).attribute.foreground, 10);
    EXPECT_EQ(g.board(10, 10), 0) << "the start cell is not marked";
}

TEST_F(PlayLevel, ACrashLeavesTheSteppedCellAndTheScoreAsTheyWereAndDrawsTheHeadWhereTheTextFlashed) {
    put(7, 10, 1); // a blob two cells to the left of the start
    steer("Z");
    platform.type(" ", 2.0);
    playLevel(console, g);
    EXPECT_EQ(g.Score, 2);
    EXPECT_EQ(g.GameOver, 1);
    EXPECT_EQ(cell(10, 7).code, 1) << "the crashed-into cell keeps its glyph";
    for (int column : {8, 9, 10})
        EXPECT_EQ(cell(10, column).code, TrailCode);
    EXPECT_EQ(rowText(console.screen().cells(), 3), "  SCORE =  2                LEVEL =  1");
    EXPECT_EQ(cell(12, 19).code, TrailCode);
    EXPECT_EQ(cell(12, 19).attribute.foreground, 10);
    for (int column = 20; column <= 24; ++column)
        EXPECT_EQ(cell(12, column).code, ' ');
    EXPECT_EQ(rowText(console.screen().cells(), 5), "              PRESS SPACE");
    EXPECT_EQ(cell(5, 15).attribute.foreground, 14) << "the crash texts take the score's yellow";
}

TEST_F(PlayLevel, EveryKindOfTakenCellIsACrashWithTheScoreUnchanged) {
    struct Case {
        const char* what;
        std::string keys;  // from (10,10), queued together at 0.3 s: one a tick
        std::string later; // queued at 0.45 s, after one tick without a key
        int expectedScore;
    };
    // An obstacle "#" at (10,8), a blob at (12,10); the wall at row 6; the trail behind the head.
    const Case cases[] = {
        {"obstacle", "'", "", 1},  // (10,9) then (10,8)
        {"blob", "X", "", 1},      // (11,10) then (12,10)
        {"wall", "/", "", 11},     // down to row 21, then the wall at row 22
        {"trail", "Z'X", "/Z", 6}, // round over the free start cell and on into (9,10)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessPlatform keys;
        Console screen(keys);
        GameState state = g;
        state.board(10, 8) = 1;
        state.board(12, 10) = 1;
        keys.type(c.keys, 0.3);
        keys.type(c.later, 0.45);
        keys.type(" ", 5.0);
        playLevel(screen, state);
        EXPECT_EQ(state.Score, c.expectedScore);
        EXPECT_EQ(state.GameOver, 1);
    }
}

TEST_F(PlayLevel, TheStartCellCanBeSteppedOntoOnceAndReversalsAreRefused) {
    // Queued together, one key a tick: right; left is refused and the head steps on right; down;
    // left, and a tick later on left; then up onto the start cell (10,10), free, so it scores; then
    // right onto (11,10), the trail.
    platform.type("XZ/Z", 0.3);
    platform.type("'X", 0.45);
    platform.type(" ", 3.0);
    playLevel(console, g);
    EXPECT_EQ(g.Score, 6); // (11,10) (12,10) (12,11) (11,11) (10,11) (10,10)
    EXPECT_EQ(g.GameOver, 1);
}

TEST_F(PlayLevel, AStartCellOnABlobIsTakenAsItComesAndOnlyTheCellSteppedOntoCounts) {
    put(10, 10, 1); // the random start fell on a blob
    platform.type("X", 0.3);
    platform.type(" ", 2.0);
    platform.stopAfter(0.3 + 3 * TickSeconds);
    EXPECT_THROW(playLevel(console, g), ScriptEnded);
    EXPECT_EQ(g.Score, 2) << "the first step away is judged by (11,10) alone";
    EXPECT_EQ(g.GameOver, 0);
}

TEST_F(PlayLevel, TheStepThatReachesTheTrailLengthEndsTheLevelAfterTheHeadIsDrawn) {
    g.Score = 58;
    steer("X");
    playLevel(console, g);
    EXPECT_EQ(g.Score, 60);
    EXPECT_EQ(g.LevelOver, 1);
    EXPECT_EQ(g.GameOver, 0);
    EXPECT_EQ(rowText(console.screen().cells(), 3), "  SCORE =  60               LEVEL =  1");
    EXPECT_EQ(cell(10, 12).code, TrailCode);
}

// ---- whole games, played by a bot that looks at the game as a player looks at the screen ----

// The free cells reached from (column, row), up to 200.
int openArea(const GameState& g, int column, int row) {
    bool seenCell[41][24] = {};
    std::vector<std::pair<int, int>> todo{{column, row}};
    int area = 0;
    while (!todo.empty() && area < 200) {
        auto [c, r] = todo.back();
        todo.pop_back();
        if (c < 1 || c > 40 || r < 6 || r > 22 || seenCell[c][r] || g.board(float(c), float(r)) != 0)
            continue;
        seenCell[c][r] = true;
        ++area;
        todo.insert(todo.end(), {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}});
    }
    return area;
}

// Steers away from danger towards the largest open area; after `levelsToPlay` levels, or once the
// score reaches `untilScore`, it stops turning and runs into whatever lies ahead.
class Player : public HeadlessPlatform {
  public:
    Player(GameState& state, std::string mode, int levelsToPlay, float untilScore = 1e9f)
        : HeadlessPlatform(36000.0), g_(state), mode_(std::move(mode)), levels_(levelsToPlay),
          untilScore_(untilScore) {
        stopAfter(600);
    }

    void waitFor(std::optional<std::int64_t> tick) override {
        if (g_.GameOver == 0 && shows("PRESS SPACE")) lastCrashScreen = display();
        decide();
        HeadlessPlatform::waitFor(tick);
    }

    std::vector<std::string> seen; // screens at every change of phase, in order
    int levelUps = 0;
    int tablesShown = 0;
    std::optional<Grid> lastCrashScreen;  // the crash sequence as the player last saw it
    std::optional<Grid> namePromptScreen; // the name prompt as it first waited for a key

  private:
    bool shows(const char* text) const { return screenText(display()).find(text) != std::string::npos; }

    void note(const std::string& phase) {
        if (phase_ == phase) return;
        phase_ = phase;
        seen.push_back(phase + "\n" + screenText(display()));
    }

    void decide() {
        if (keysLeft() > 0) return;
        const double now = elapsedSeconds();
        if (shows("Press either C or L")) {
            note("title");
            type(mode_, now);
        } else if (shows("CONGRATULATIONS!")) {
            note("level up " + std::to_string(++levelUps));
            type(" ", now + 0.5);
        } else if (shows("High Scores - Levels")) {
            note("tables");
            ++tablesShown;
            type(" ", now + 0.5);
        } else if (shows("Please enter your name: ") && displayCursor().visible) {
            note("name");
            if (!namePromptScreen) namePromptScreen = display();
            type("BOT\r", now);
        } else if (g_.GameOver == 1 || shows("PRESS SPACE")) {
            note("crash");
            type(" ", now + 0.3);
        } else if (shows("THE ZIGZO GAME")) {
            note("level " + std::to_string(int(g_.Level)));
            steer(now);
        }
    }

    void steer(double now) {
        if (int(g_.Level) > levels_ ||
            g_.Score >= untilScore_) { // done playing: straight on into whatever lies below
            if (g_.Key == "F") type("/", now);
            return;
        }
        struct Move {
            const char* key;
            int dx, dy;
        };
        static constexpr Move Moves[] = {{"Z", -1, 0}, {"X", 1, 0}, {"'", 0, -1}, {"/", 0, 1}};
        const Text current = g_.Key;
        const char* best = nullptr;
        int bestArea = 0;
        for (const Move& m : Moves) {
            if (filterKey(m.key, current) != m.key && current != "F") continue; // a reversal
            const int area = openArea(g_, int(g_.HeadX) + m.dx, int(g_.HeadY) + m.dy);
            if (area > bestArea || (area == bestArea && current == m.key)) best = m.key, bestArea = area;
        }
        if (best && current != best) type(best, now);
    }

    GameState& g_;
    std::string mode_;
    int levels_;
    float untilScore_;
    std::string phase_;
};

// Plays until the program starts over; on a script that runs out, says where the game stood.
void playThrough(Console& console, GameState& g, Player& player, const fs::path& file) {
    try {
        ScoreFileStore scores(file);
        startUp(console, g, scores);
    } catch (const ScriptEnded&) {
        std::string phases;
        for (const auto& screen : player.seen)
            phases += screen.substr(0, screen.find('\n')) + ", ";
        FAIL() << "the game did not end; phases: " << phases << "\nlast screen:\n"
               << screenText(player.display());
    }
}

TEST(Game, ALevelsGameRunsThroughSeveralLevelsToACrashAndItsEntryInTheTables) {
    const fs::path dir = freshScoreDirectory("levels");
    GameState g;
    Player player(g, "L", 3);
    Console console(player);
    playThrough(console, g, player, dir / "ZIGZO4.HST");

    EXPECT_EQ(player.levelUps, 3);
    EXPECT_EQ(g.Level, 4);
    EXPECT_EQ(g.GameOver, 1);
    const float result = 60 * 3 + g.Score;
    // Each level starts afresh with its own status line, after the level-up screen that names it.
    std::vector<std::string> phases;
    for (const auto& screen : player.seen)
        phases.push_back(screen.substr(0, screen.find('\n')));
    EXPECT_EQ(phases,
              (std::vector<std::string>{"title", "level 1", "level up 1", "level 2", "level up 2", "level 3",
                                        "level up 3", "level 4", "crash", "name", "tables"}));
    EXPECT_NE(player.seen[2].find("YOU ARE NOW ON LEVEL  2"), std::string::npos);
    EXPECT_NE(player.seen[3].find("LEVEL =  2"), std::string::npos);

    // The new entry leads the Levels table in the file and on the screen.
    const std::string file = readFile(dir / "ZIGZO4.HST");
    EXPECT_EQ(file.substr(0, 8), " 2003 \r\n");
    EXPECT_EQ(file.substr(8, 12), "BOT (2003)\r\n");
    std::string row = " 1  BOT (2003)";
    row.resize(29, ' ');
    EXPECT_EQ(rowText(player.display(), 3), row + std::to_string(int(result)));
    fs::remove_all(dir);
}

// The end of a game takes over the screen the crash sequence left: the congratulation and the prompt
// are printed over the field, and the crashing tick's last step has drawn the head at row 12,
// column 19, where "CRASH!" flashed. So the prompt shows a lone trail glyph there that the crash
// screen did not: the game's own order of drawing, not a stale cell.
TEST(Game, TheNamePromptStandsOverTheLastCrashScreenWithTheHeadWhereTheCrashTextFlashed) {
    const fs::path dir = freshScoreDirectory("prompt");
    GameState g;
    Player player(g, "C", 1, 25); // a Classic trail of 25 beats the tables' 20
    Console console(player);
    playThrough(console, g, player, dir / "ZIGZO4.HST");
    ASSERT_TRUE(player.lastCrashScreen && player.namePromptScreen);

    const Grid& crash = *player.lastCrashScreen;
    EXPECT_EQ(rowText(crash, 5), "              PRESS SPACE");
    for (int column = 19; column <= 24; ++column)
        EXPECT_EQ(crash[size_t(cellIndex(12, column))].code, ' ')
            << "blanked after the last flash, column " << column;

    Grid expected = crash;
    expected[size_t(cellIndex(12, 19))] = Cell{TrailCode, Attribute{10, 0, false}};
    const auto print = [&](int row, int column, std::string_view text) {
        for (char c : text)
            expected[size_t(cellIndex(row, column++))] = Cell{std::uint8_t(c), Attribute{15, 0, false}};
    };
    print(9, 4, "Congratulations - a high score!");
    print(10, 4, "Please enter your name: ");
    EXPECT_TRUE(matchesScreen(*player.namePromptScreen, screenText(expected), colourText(expected)));
    fs::remove_all(dir);
}

TEST(Game, AClassicGameNeverLeavesTheFirstLevel) {
    const fs::path dir = freshScoreDirectory("classic");
    GameState g;
    Player player(g, "C", 1); // plays the whole first level: in Classic it never ends
    player.stopAfter(120);
    Console console(player);
    try {
        ScoreFileStore scores(dir / "ZIGZO4.HST");
        startUp(console, g, scores); // the bot may fill the field and crash in the end
    } catch (const ScriptEnded&) {
    }
    EXPECT_EQ(g.Mode, 1);
    EXPECT_EQ(g.LevelTrail, 10000);
    EXPECT_EQ(g.Level, 1);
    EXPECT_EQ(player.levelUps, 0);
    EXPECT_GT(g.Score, 60);
    fs::remove_all(dir);
}

// ---- a whole game with a gamepad alone, its buttons made keys by the screens the game shows ----

// Presses buttons whenever the game waits for a key and none is left: the next of `steps` where the
// screen shows the text it waits for; a step of PadButton::Other steers with the d-pad towards
// the largest open area until the score reaches 25, then runs straight on. The pad sees every frame
// presented, as the window and the page hand it theirs.
class PadPlayer : public HeadlessPlatform {
  public:
    struct Step {
        const char* shows;
        PadButton button;
    };
    PadPlayer(GameState& state, std::vector<Step> steps)
        : HeadlessPlatform(36000.0), g_(state), steps_(std::move(steps)) {
        stopAfter(600);
    }

    void present(const Grid& cells, const Cursor& cursor) override {
        HeadlessPlatform::present(cells, cursor);
        pad_.shown(cells, cursor);
    }

    void waitFor(std::optional<std::int64_t> tick) override {
        // A button that gives no key (a letter taken) lets the next step follow at once.
        while (keysLeft() == 0 && next_ < steps_.size()) {
            const Step& step = steps_[next_];
            if (step.button == PadButton::Other && g_.Score < 25) {
                steer();
                break;
            }
            if (screenText(display()).find(step.shows) == std::string::npos) break;
            if (step.button != PadButton::Other) button(step.button);
            ++next_;
        }
        HeadlessPlatform::waitFor(tick);
    }

    size_t next_ = 0;

  private:
    void button(PadButton pressed, double after = 0.2) {
        for (const KeyPress& key : pad_.press(pressed, keysLeft() > 0))
            press(key, elapsedSeconds() + after);
    }

    void steer() {
        struct Move {
            const char* key;
            PadButton button;
            int dx, dy;
        };
        static constexpr Move Moves[] = {{"Z", PadButton::DpadLeft, -1, 0},
                                         {"X", PadButton::DpadRight, 1, 0},
                                         {"'", PadButton::DpadUp, 0, -1},
                                         {"/", PadButton::DpadDown, 0, 1}};
        const Move* best = nullptr;
        int bestArea = 0;
        for (const Move& m : Moves) {
            if (filterKey(m.key, g_.Key) != m.key && g_.Key != "F") continue; // a reversal
            const int area = openArea(g_, int(g_.HeadX) + m.dx, int(g_.HeadY) + m.dy);
            if (area > bestArea || (area == bestArea && g_.Key == m.key)) best = &m, bestArea = area;
        }
        if (best && g_.Key != best->key) button(best->button, 0);
    }

    GameState& g_;
    PadKeys pad_;
    std::vector<Step> steps_;
};

TEST(Game, AGamepadAlonePlaysFromTheTitleToTheTablesWithANameChosenLetterByLetter) {
    const fs::path dir = freshScoreDirectory("pad");
    using enum PadButton;
    std::vector<PadPlayer::Step> steps = {
        {"Press either C or L", South},           // A: Classic
        {"THE ZIGZO GAME", Other},                // steered to 25, then straight on
        {"PRESS SPACE", Start},                   // Start: Space
        {"Please enter your name: ", Start},      // nothing typed yet: the first letter, A, to choose
        {"Please enter your name: A", DpadUp},    // B
        {"Please enter your name: B", DpadRight}, // taken
    };
    for (int up = 0; up < 15; ++up) // A to O
        steps.push_back({"Please enter your name: B", DpadUp});
    steps.insert(steps.end(), {{"Please enter your name: BO", Back},   // the line cleared
                               {"Please enter your name: ", DpadDown}, // 9
                               {"Please enter your name: 9", South},   // taken
                               {"Please enter your name: 9", East},    // taken back
                               {"Please enter your name: ", Start},    // A again
                               {"Please enter your name: A", DpadRight},
                               {"Please enter your name: A", DpadUp},
                               {"Please enter your name: AA", Start}, // entered
                               {"AA (2003)", South}});                // the tables: Space
    GameState g;
    PadPlayer player(g, steps);
    Console console(player);
    try {
        ScoreFileStore scores(dir / "ZIGZO4.HST");
        startUp(console, g, scores);
    } catch (const ScriptEnded&) {
        FAIL() << "stood at step " << player.next_ << " of " << steps.size() << ":\n"
               << screenText(player.display());
    }
    EXPECT_EQ(player.next_, steps.size()) << "every step taken";
    EXPECT_EQ(g.Mode, 1) << "A at the title played Classic";
    const std::string file = readFile(dir / "ZIGZO4.HST");
    EXPECT_NE(file.find("\nAA (2003)\r\n"), std::string::npos) << "the name the pad chose:\n" << file;
    fs::remove_all(dir);
}

TEST(Game, TheSameScriptAndStartTimeGiveTheSameScreens) {
    const auto play = [](const char* name) {
        const fs::path dir = freshScoreDirectory(name);
        GameState g;
        Player player(g, "L", 2);
        Console console(player);
        playThrough(console, g, player, dir / "ZIGZO4.HST");
        fs::remove_all(dir);
        return player.seen;
    };
    EXPECT_EQ(play("a"), play("b"));
}

} // namespace
} // namespace zigzo::testing
