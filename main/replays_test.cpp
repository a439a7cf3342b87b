// Recordings of whole sessions on the headless backend, played back: every frame the same, the
// header naming the last game, and a clear line for every recording that cannot be played.

#include "main/replays.h"
#include "main/shared_table.h"

#include "main/recorded_store.h"
#include "main/watch.h"

#include "console/console.h"
#include "console/failure.h"
#include "console/file_system.h"
#include "platform/headless.h"
#include "platform/idle_quit.h"
#include "platform/replay/replay_platform.h"
#include "scores/score_file.h"
#include "testing/sample_files.h"
#include "testing/scratch_dir.h"
#include "testing/screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>

#include <unistd.h>

namespace zigzo::testing {
namespace {

// A recording file read whole, every answer decoded.
Recording recordingIn(const std::filesystem::path& file) {
    return readRecording(readBytes(file), rulesVersion());
}

namespace fs = std::filesystem;

// The character code ScreenPlayer::present looks for: a cell that newly holds it gives the
// position of the player's head.
constexpr std::uint8_t Trail = 8;

// One presented picture, cells and cursor together. The defaulted comparison covers both, so a
// replay that draws the right text but leaves the cursor elsewhere still counts as different.
struct Frame {
    Grid cells;
    Cursor cursor;
    friend bool operator==(const Frame&, const Frame&) = default;
};

// Keeps every frame it is shown.
class FrameSink : public HeadlessPlatform {
  public:
    using HeadlessPlatform::HeadlessPlatform;
    void present(const Grid& cells, const Cursor& cursor) override {
        HeadlessPlatform::present(cells, cursor);
        frames.push_back({cells, cursor});
        shownAt.push_back(elapsedSeconds());
    }
    std::vector<Frame> frames;
    std::vector<double> shownAt; // when each came, in seconds since the start
};

// A player that looks only at the screen: picks the mode, steers towards the most open space, types
// a name, presses SPACE where asked, and after its games quits at the menu. It finds its head as the
// newest trail glyph on the field.
struct Plan {
    std::string modes;            // one letter per game, then Q
    int levels = 1;               // levels to complete before it runs straight on
    int untilScore = 1000;        // the score of a level at which it runs straight on
    double breakAt = -1;          // seconds after the start
    const char* awayAt = nullptr; // the player walks away once a screen shows this text
};

class ScreenPlayer : public FrameSink {
  public:
    ScreenPlayer(Plan plan, double start) : FrameSink(start), plan_(std::move(plan)) {
        stopAfter(900);
        // Reads plan_, not the parameter, which has been moved from by now.
        if (plan_.breakAt >= 0) pressBreak(plan_.breakAt);
    }

    // Compares the new picture with the last stored one, so the scan has to come before
    // FrameSink::present appends the new one. Done the other way round, every trail cell would
    // equal itself and head_ would never move.
    void present(const Grid& cells, const Cursor& cursor) override {
        // The scan is one cell narrower on each side than the range free() accepts, so a trail
        // glyph on that outer ring does not move head_.
        for (int row = 7; row <= 21; ++row)
            for (int column = 2; column <= 39; ++column) {
                const size_t i = size_t(cellIndex(row, column));
                // With no earlier frame every trail glyph counts as new. If several are new at
                // once the last one scanned wins, which is the lowest row and in it the rightmost
                // column.
                if (cells[i].code == Trail && (frames.empty() || frames.back().cells[i].code != Trail))
                    head_ = {column, row};
            }
        FrameSink::present(cells, cursor);
    }

    // The keys are chosen before the wait begins, so that a key due shortly is already queued when
    // the backend starts waiting.
    void waitFor(std::optional<std::int64_t> tick) override {
        decide();
        HeadlessPlatform::waitFor(tick);
    }

  private:
    bool shows(const char* text) const { return screenText(display()).find(text) != std::string::npos; }
    // The range test comes first because it guards the cell index, and openArea() leans on it for
    // its own array as well. Both a space and code 0 count as empty.
    bool free(int column, int row) const {
        if (column < 1 || column > 40 || row < 6 || row > 22) return false;
        const std::uint8_t code = display()[size_t(cellIndex(row, column))].code;
        return code == ' ' || code == 0;
    }

    void decide() {
        if (keysLeft() > 0) return;
        const double now = elapsedSeconds();
        if (awaySince >= 0) return;
        if (plan_.awayAt && shows(plan_.awayAt)) {
            awaySince = now;
            return;
        }
        if (shows("Press either C or L")) {
            const char mode = game_ < plan_.modes.size() ? plan_.modes[game_++] : 'Q';
            type(std::string(1, mode), now + 0.4);
            level_ = 0;
        } else if (shows("Press enter to finish")) {
            type("\r", now + 0.3);
        } else if (shows("CONGRATULATIONS!")) {
            ++level_;
            type(" ", now + 0.5);
        } else if (shows("High Scores - Levels")) {
            type(" ", now + 0.5);
        } else if (shows("Please enter your name: ") && displayCursor().visible) {
            type("ANN\r", now + 0.6);
        } else if (shows("PRESS SPACE")) {
            type(" ", now + 0.3);
        } else if (shows("THE ZIGZO GAME")) {
            steer(now);
        }
        if (!shows("THE ZIGZO GAME")) key_ = "F";
    }

    // Counts the free cells reachable from a cell by a flood fill, 0 when the cell itself is
    // taken. It stops at 150, so larger areas all tie and steer() then prefers to keep its
    // direction.
    int openArea(int column, int row) const {
        bool seen[41][24] = {};
        std::vector<std::pair<int, int>> todo{{column, row}};
        int area = 0;
        while (!todo.empty() && area < 150) {
            auto [c, r] = todo.back();
            todo.pop_back();
            // free() has to be asked before seen is indexed: neighbours are pushed unchecked, and
            // column 41 would lie outside the array. A cell may be pushed several times, and seen
            // makes it count once.
            if (!free(c, r) || seen[c][r]) continue;
            seen[c][r] = true;
            ++area;
            todo.insert(todo.end(), {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}});
        }
        return area;
    }

    // Reads four characters of screen row 3, from offset 10. Blanks there give 0, which is below
    // every untilScore the tests use.
    int score() const {
        const std::string row = rowText(display(), 3);
        return std::atoi(row.substr(10, 4).c_str());
    }

    // Picks the neighbouring cell that opens onto the most free space and types its key. Once the
    // plan's levels or score are reached it stops avoiding anything, which is how a game is
    // brought to its end.
    void steer(double now) {
        if (level_ >= plan_.levels || score() >= plan_.untilScore) {
            // The key is needed only when no direction has been typed since the last reset;
            // otherwise the current direction simply carries on.
            if (key_ == "F") type(key_ = "/", now); // done: straight on into whatever lies below
            return;
        }
        struct Move {
            const char* key;
            const char* reversal;
            int dx, dy;
        };
        // The order matters for ties: among equal areas the first entry wins, unless a later one
        // is the current direction.
        static constexpr Move Moves[] = {
            {"Z", "X", -1, 0}, {"X", "Z", 1, 0}, {"'", "/", 0, -1}, {"/", "'", 0, 1}};
        const char* best = nullptr;
        int bestArea = 0;
        for (const Move& m : Moves) {
            // Turning straight back is never considered: after "Z" (left), the entry for "X" names
            // "Z" as its reversal and is skipped.
            if (key_ == m.reversal) continue;
            const int area = openArea(head_.first + m.dx, head_.second + m.dy);
            // A tie goes to the current direction, which avoids needless turns. Heading down with
            // 150 everywhere, "Z" is taken first, "X" does not beat it, "'" is skipped as the
            // reversal, and "/" replaces "Z" because it is the current key.
            if (area > bestArea || (area == bestArea && key_ == m.key)) best = m.key, bestArea = area;
        }
        // Nothing is typed when the direction stays the same or when every way is blocked; in both
        // cases the game just moves on.
        if (best && key_ != best) type(key_ = best, now + 0.02);
    }

  public:
    std::optional<KeyPress> readKey() override {
        const std::optional<KeyPress> key = HeadlessPlatform::readKey();
        if (key) lastKeyAt = elapsedSeconds();
        return key;
    }
    double awaySince = -1; // when the player walked away (awayAt)
    double lastKeyAt = 0;  // when the program last read a key

  private:
    Plan plan_;
    size_t game_ = 0;
    int level_ = 0;
    std::string key_ = "F";
    // Used until the first trail glyph is seen: column 20, row 14.
    std::pair<int, int> head_{20, 14};
};

// Binary mode keeps the file's line ends byte for byte, as the game would find them.
std::string defaultTables() {
    std::ifstream in(ZIGZO_DEFAULT_TABLES, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Session {
    std::string text;          // the recording
    std::vector<Frame> frames; // as the player saw them
    std::string tablesAfter;   // the score file after the session
    ProgramResult result;
    double awaySince = -1; // when the player walked away
    double lastKeyAt = 0;  // when the program last read a key
    double endedAt = 0;    // seconds after the start
};

// The session `plan` plays, with the idle limit of that many minutes under the recorder (0: none).
Session record(const Plan& plan, double start, const std::optional<std::string>& tables,
               double idleMinutes = 0) {
    ScratchDir dir;
    if (tables) writeBytes(dir / "ZIGZO4.HST", *tables);
    ScreenPlayer player(plan, start);
    IdleQuitPlatform idle(player, IdleQuitPlatform::ticksOfMinutes(idleMinutes > 0 ? idleMinutes : 1));
    Platform& played = idleMinutes > 0 ? static_cast<Platform&>(idle) : player;
    SessionRecorder recorder(played, dir / "ZIGZO4.HST");
    Console console(recorder.platform());
    ScoreFileStore scores(dir / "ZIGZO4.HST");
    const ProgramResult result = runProgram(console, recorder.store(scores), recorder.gameEnded());
    std::ifstream in(dir / "ZIGZO4.HST", std::ios::binary);
    return {recorder.text(),
            player.frames,
            {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
            result,
            player.awaySince,
            player.lastKeyAt,
            player.elapsedSeconds()};
}

bool anyFrameShows(const std::vector<Frame>& frames, const char* text) {
    for (const Frame& f : frames)
        if (screenText(f.cells).find(text) != std::string::npos) return true;
    return false;
}

struct Case {
    const char* name;
    Plan plan;
    double start;
    const char* mode; // of the last game, as the recording names it
    const char* seen; // a text some frame shows
};

TEST(Replays, EveryFrameOfAReplayIsTheOriginalsAndTheHeaderNamesTheLastGame) {
    const Case cases[] = {
        {"a Classic game with the name prompt",
         {"C", 1, 30},
         36000,
         "classic",
         "Congratulations - a high score!"},
        {"a Levels game with two level-ups", {"L", 2, 1000}, 36000, "levels", "YOU ARE NOW ON LEVEL  3"},
        {"two games", {"CL", 0, 1000}, 36000, "levels", "High Scores - Classic"},
        {"a long Levels run", {"L", 10, 1000}, 36000, "levels", "YOU ARE NOW ON LEVEL  9"},
        {"a game over midnight", {"C", 1, 140}, 86400 - 8, "classic", "Timing Error! Game continues."},
        {"the break during play", {"L", 1, 1000, 4.0}, 36000, "none", "SCORE ="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Session original = record(c.plan, c.start, defaultTables());
        ASSERT_TRUE(anyFrameShows(original.frames, c.seen));
        const std::string header = original.text.substr(0, original.text.find('\n'));
        EXPECT_EQ(header, "zigzo-replay 5 " + std::string(rulesVersion()) + " 2003-03-05");
        std::printf("[ size     ] %s: %zu bytes\n", c.name, original.text.size());

        const Recording recording = readRecording(original.text, rulesVersion());
        EXPECT_EQ(recording.header.mode, c.mode);
        FrameSink display;
        const ReplayOutcome outcome = replaySession(recording, &display, 0);
        EXPECT_TRUE(outcome.ranToTheEnd) << outcome.line;
        EXPECT_TRUE(outcome.matchesHeader) << describeResult(outcome.lastGame);
        ASSERT_EQ(display.frames.size(), original.frames.size());
        for (size_t i = 0; i < display.frames.size(); ++i)
            ASSERT_TRUE(display.frames[i] == original.frames[i])
                << "frame " << i << "\n"
                << screenText(display.frames[i].cells) << "\nwas\n"
                << screenText(original.frames[i].cells);

        // With no display the same game ends the same way.
        const ReplayOutcome check = replaySession(recording, nullptr, 0);
        EXPECT_TRUE(check.ranToTheEnd && check.matchesHeader);
        EXPECT_EQ(check.lastGame, outcome.lastGame);
    }
}

TEST(IdleQuit, AScreenLeftWaitingForAKeyEndsAtTheLimitAsQWouldAndTheRecordingEndsThereToo) {
    struct IdleCase {
        const char* name;
        Plan plan;
        const char* left; // what the screen showed when the player left
    };
    const IdleCase cases[] = {
        {"the title", {"C", 1, 30, -1, "Press either C or L"}, "Press either C or L to play, Q to quit"},
        {"the crash", {"C", 1, 30, -1, "PRESS SPACE"}, "PRESS SPACE"},
        {"the name prompt",
         {"C", 1, 30, -1, "Please enter your name: "},

         "Congratulations - a high score!"},
        {"the tables", {"C", 1, 30, -1, "High Scores - Levels"}, "High Scores - Classic"},
        {"a level-up", {"L", 2, 1000, -1, "CONGRATULATIONS!"}, "CONGRATULATIONS!"},
        {"a level waiting for its first key", {"C", 1, 30, -1, "THE ZIGZO GAME"}, "THE ZIGZO GAME"},
    };
    constexpr double Minutes = 10;
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Session session = record(c.plan, 36000, defaultTables(), Minutes);
        ASSERT_GE(session.awaySince, 0) << "the player never saw the screen to leave at\n"
                                        << screenText(session.frames.back().cells);
        EXPECT_TRUE(session.result.idleEnded);
        EXPECT_EQ(session.result.exitStatus, 0);
        // Counted from the player's last key.
        EXPECT_GE(session.endedAt - session.lastKeyAt, Minutes * 60 - TickSeconds);
        EXPECT_LE(session.endedAt - session.lastKeyAt, Minutes * 60 + 0.2);
        ASSERT_GE(session.frames.size(), 2u);
        EXPECT_NE(screenText(session.frames[session.frames.size() - 2].cells).find(c.left), std::string::npos)
            << screenText(session.frames[session.frames.size() - 2].cells);
        EXPECT_NE(screenText(session.frames.back().cells).find("Thanks for playing Zigzo."),
                  std::string::npos)
            << screenText(session.frames.back().cells);

        // The replay, which knows nothing of the limit, ends there too, on the same screens.
        const Recording recording = readRecording(session.text, rulesVersion());
        FrameSink display;
        const ReplayOutcome outcome = replaySession(recording, &display, 0);
        EXPECT_TRUE(outcome.ranToTheEnd) << outcome.line;
        EXPECT_TRUE(outcome.program.idleEnded);
        EXPECT_TRUE(display.frames == session.frames);
    }
}

TEST(IdleQuit, EveryKeyStartsTheCountAgainTheErrorScreenEndsTooAndWithoutTheLimitTheTitleWaitsOn) {
    // Lower-case keys at the title do nothing, but somebody is there.
    HeadlessPlatform player;
    player.stopAfter(3600);
    for (double at : {50.0, 100.0, 150.0})
        player.type("x", at);
    IdleQuitPlatform idle(player, IdleQuitPlatform::ticksOfMinutes(1));
    Console console(idle);
    MemoryScoreStore scores(defaultTables());
    const ProgramResult result = runProgram(console, scores);
    EXPECT_TRUE(result.idleEnded);
    EXPECT_NEAR(player.elapsedSeconds(), 210.0, 0.1);
    EXPECT_NE(screenText(player.display()).find("Press enter to finish"), std::string::npos);

    // The error screen (a game's end with no high-score file) left unanswered.
    ScratchDir dir;
    HeadlessPlatform crasher;
    crasher.stopAfter(3600);
    crasher.type("C", 0.5);
    crasher.type("Z", 1.0);
    crasher.type(" ", 8.0); // ends the crash sequence
    IdleQuitPlatform limited(crasher, IdleQuitPlatform::ticksOfMinutes(1));
    Console crashing(limited);
    ScoreFileStore missing(dir / "ZIGZO4.HST");
    EXPECT_TRUE(runProgram(crashing, missing).idleEnded);
    EXPECT_NEAR(crasher.elapsedSeconds(), 68.0, 0.1);

    HeadlessPlatform alone;
    alone.stopAfter(3600);
    Console waiting(alone);
    MemoryScoreStore same(defaultTables());
    EXPECT_THROW(runProgram(waiting, same), ScriptEnded);
    EXPECT_NE(screenText(alone.display()).find("Press either C or L"), std::string::npos);
}

TEST(Replays, TheViewersJumpsGoOnToTheNextGameOrCrashOrBackAGameShowingNothingOnTheWay) {
    const Session original = record({"CL", 0, 1000}, 36000, defaultTables());
    const Recording recording = readRecording(original.text, rulesVersion());
    const auto shows = [](const Frame& f, const char* text) {
        return screenText(f.cells).find(text) != std::string::npos;
    };
    // The original's frames at which the first game's crash begins and the next game's title shows.
    size_t crash = 0, nextTitle = 0;
    while (crash < original.frames.size() && !shows(original.frames[crash], "CRASH!"))
        ++crash;
    nextTitle = crash;
    while (nextTitle < original.frames.size() && !shows(original.frames[nextTitle], "Press either C or L"))
        ++nextTitle;
    ASSERT_LT(nextTitle, original.frames.size());
    size_t secondCrash = nextTitle;
    while (secondCrash < original.frames.size() && !shows(original.frames[secondCrash], "CRASH!"))
        ++secondCrash;
    ASSERT_LT(secondCrash, original.frames.size());

    struct Jump {
        std::vector<std::pair<const char*, double>> keys; // typed at these seconds of the display's
        size_t lands;         // the original's frame the replay goes on from, to its end
        double shownBy = 1e9; // the second by which that frame shows
    };
    // The first game's title stands 0.4 s; after N at 0.5 s the second's stands from 0.5 s to 0.9 s.
    const Jump jumps[] = {
        {{{"N", 0.5}}, nextTitle},
        {{{"n", 0.5}}, nextTitle},
        {{{"C", 0.5}}, crash},
        {{{"c", 0.5}}, crash},
        {{{"P", 0.2}}, 0},                                   // at the first game's title: the first again
        {{{"p", 1.5}}, 0},                                   // in its play: back to its start
        {{{"N", 0.5}, {"P", 1.5}}, nextTitle},               // in the second game's play: back to its start
        {{{"N", 0.5}, {"P", 0.7}}, 0},                       // at its title: back to the first game
        {{{"N", 0.5}, {"P", 1.5}, {"P", 1.7}}, 0},           // and again from there
        {{{"N", 0.5}, {"P", 1.5}, {"C", 1.6}}, secondCrash}, // from the second game's start on
        // Paused, the game gone back to shows its title and stays paused there until Space.
        {{{" ", 1.5}, {"P", 2.0}, {" ", 4.0}}, 0, 2.01},
        {{{"N", 0.5}, {" ", 1.5}, {"P", 2.0}, {" ", 4.0}}, nextTitle, 2.01},
        {{{"N", 0.5}, {" ", 0.6}, {"P", 2.0}, {" ", 4.0}}, 0, 2.01}, // at the second game's title
    };
    for (const Jump& jump : jumps) {
        std::string name;
        for (const auto& [keys, at] : jump.keys)
            name += std::string(keys) + "@" + std::to_string(at) + " ";
        SCOPED_TRACE(name);
        FrameSink display;
        for (const auto& [keys, at] : jump.keys)
            display.type(keys, at);
        const ReplayOutcome outcome = replaySession(recording, &display, 1);
        EXPECT_TRUE(outcome.ranToTheEnd) << outcome.line;
        EXPECT_TRUE(outcome.matchesHeader);
        // The frames shown end with the original's from where the last jump lands, and something
        // was shown before it.
        const size_t tail = original.frames.size() - jump.lands;
        ASSERT_GT(display.frames.size(), tail);
        const size_t from = display.frames.size() - tail;
        for (size_t i = from; i < display.frames.size(); ++i)
            ASSERT_TRUE(display.frames[i] == original.frames[jump.lands + i - from]) << "frame " << i;
        EXPECT_LE(display.shownAt[from], jump.shownBy);
        // Before one jump, the original's from its start.
        if (jump.keys.size() == 1) {
            for (size_t i = 0; i < from; ++i)
                ASSERT_TRUE(display.frames[i] == original.frames[i]) << "frame " << i;
        }
    }
}

TEST(Replays, TheStatusLineTellsTheReplayAsItPlays) {
    const Session original = record({"CL", 0, 1000}, 36000, defaultTables());
    const Recording recording = readRecording(original.text, rulesVersion());
    FrameSink display;
    display.setStatusWidth(40);
    display.type("+", 0.2);
    display.type(" ", 1.5);
    display.type(" ", 2.5);
    const ReplayOutcome outcome = replaySession(recording, &display, 1, 0, true);
    EXPECT_TRUE(outcome.ranToTheEnd) << outcome.line;
    const std::vector<std::string>& lines = display.statusLines();
    ASSERT_GT(lines.size(), 10u);
    std::string all;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 40u) << line;
        EXPECT_EQ(line.rfind("REPLAY ", 0), 0u) << line;
        all += line + "\n";
    }
    // The whole length, as the last line has it where the replay has played it all.
    const std::string& last = lines.back();
    const size_t slash = last.find(" / ");
    ASSERT_NE(slash, std::string::npos) << last;
    const std::string length = last.substr(slash + 3, last.find(' ', slash + 3) - slash - 3);
    EXPECT_EQ(last.substr(7, slash - 7), length) << last;
    EXPECT_NE(last.find("the end"), std::string::npos) << last;
    EXPECT_EQ(lines.front(), "REPLAY 0:00 / " + length + " Classic game 1 of 2");
    const char* seen[] = {
        "Classic 1/2 x2 key: C", // the mode asked for, at twice the pace
        "Levels 2/2 x2 paused",  // at the second game's title
        "Levels 2/2 x2 key: L",
        "key: Space", // at the tables
        "key: Q",     // at the last title, which ends the session
    };
    for (const char* text : seen)
        EXPECT_NE(all.find(text), std::string::npos) << text << " in\n" << all;
    // The played time only goes on.
    std::string before = "0:00";
    for (const std::string& line : lines) {
        const size_t from = line.find_first_not_of(' ', 6);
        const std::string played = line.substr(from, line.find_first_of(" /", from) - from);
        EXPECT_GE(std::make_pair(played.size(), played), std::make_pair(before.size(), before)) << line;
        before = played;
    }
}

TEST(Replays, AReplayInMemoryStartsAtTheGameAsked) {
    const Session original = record({"CCL", 0, 1000}, 36000, defaultTables());
    const Recording recording = readRecording(original.text, rulesVersion());
    // The original's frames where each game's title shows (after the first, once its tables went).
    std::vector<size_t> titles{0};
    bool inGame = false;
    for (size_t i = 0; i < original.frames.size(); ++i) {
        const std::string text = screenText(original.frames[i].cells);
        if (text.find("CRASH!") != std::string::npos) inGame = true;
        if (inGame && text.find("Press either C or L") != std::string::npos) {
            titles.push_back(i);
            inGame = false;
        }
    }
    ASSERT_EQ(titles.size(), 4u); // three games, then the title where Q ends it
    for (const int game : {1, 2, 3, 4, 9}) {
        SCOPED_TRACE(game);
        FrameSink display;
        const ReplayOutcome outcome = replayInMemory(recording, &display, 4, 0, game);
        EXPECT_TRUE(outcome.ranToTheEnd) << outcome.line;
        EXPECT_TRUE(outcome.matchesHeader);
        const size_t from = game <= 4 ? titles[size_t(game - 1)] : original.frames.size();
        ASSERT_EQ(display.frames.size(), original.frames.size() - from);
        for (size_t i = 0; i < display.frames.size(); ++i)
            ASSERT_TRUE(display.frames[i] == original.frames[from + i]) << "frame " << i;
    }
}

TEST(Replays, AReplayPlaysOnACopyOfTheTablesTheSessionFoundAndNeverOnThePlayers) {
    // The tables of the session decide the name prompt; the replay brings them along.
    std::string lowTables = " 2003 \r\n";
    for (int i = 0; i < 12; ++i)
        lowTables += "BEN (2003)\r\n 1 \r\n";
    const Session original = record({"C", 1, 12}, 36000, lowTables);
    ASSERT_TRUE(anyFrameShows(original.frames, "Congratulations - a high score!"));
    EXPECT_NE(original.tablesAfter.find("ANN (2003)"), std::string::npos);

    ScratchDir here; // a score file in the working folder stays as it is
    writeBytes(here / "ZIGZO4.HST", "untouched");
    const fs::path before = fs::current_path();
    fs::current_path(here.path());
    FrameSink display;
    const ReplayOutcome outcome = replaySession(readRecording(original.text, rulesVersion()), &display, 0);
    fs::current_path(before);
    EXPECT_TRUE(outcome.ranToTheEnd) << outcome.line;
    EXPECT_TRUE(anyFrameShows(display.frames, "Congratulations - a high score!"));
    std::ifstream in(here / "ZIGZO4.HST");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "untouched");

    // A session that found no file ends its game on the error screen, and so does its replay.
    const Session missing = record({"C", 1, 5}, 36000, std::nullopt);
    ASSERT_TRUE(anyFrameShows(missing.frames, "ERR  53"));
    FrameSink again;
    const ReplayOutcome replayed = replaySession(readRecording(missing.text, rulesVersion()), &again, 0);
    EXPECT_TRUE(replayed.ranToTheEnd) << replayed.line;
    EXPECT_TRUE(again.frames == missing.frames);
}

// The web page's replay: the scratch copy in memory, in place of the system's files only while it
// plays. The same frames as the session's, with its tables and without a file.
TEST(Replays, AReplayInMemoryPlaysAsOnDiskAndTouchesNoFile) {
    std::string lowTables = " 2003 \r\n";
    for (int i = 0; i < 12; ++i)
        lowTables += "BEN (2003)\r\n 1 \r\n";
    ScratchDir here;
    writeBytes(here / "ZIGZO4.HST", "untouched");
    const fs::path before = fs::current_path();
    fs::current_path(here.path());
    for (const std::optional<std::string>& tables :
         {std::optional<std::string>(lowTables), std::optional<std::string>()}) {
        SCOPED_TRACE(tables ? "with the tables" : "without a file");
        const Session original = record({"C", 1, 12}, 36000, tables);
        ASSERT_TRUE(anyFrameShows(original.frames, tables ? "Congratulations - a high score!" : "ERR  53"));
        FrameSink display;
        const ReplayOutcome outcome =
            replayInMemory(readRecording(original.text, rulesVersion()), &display, 0);
        EXPECT_TRUE(outcome.ranToTheEnd) << outcome.line;
        EXPECT_TRUE(outcome.matchesHeader);
        EXPECT_TRUE(display.frames == original.frames);
    }
    fs::current_path(before);
    EXPECT_EQ(readBytes(here / "ZIGZO4.HST"), "untouched");
    EXPECT_EQ(here.listing(), "ZIGZO4.HST\n");
}

// A check needs no disk: with no temporary folder to be had it runs all the same, and it leaves
// nothing behind, in the working folder or the temporary one.
TEST(Replays, AReplayWritesNothingAndNeedsNoTemporaryFolder) {
    const Session original = record({"C", 1, 30}, 36000, defaultTables());
    ASSERT_TRUE(anyFrameShows(original.frames, "Congratulations - a high score!"));
    ScratchDir here;
    fs::create_directory(here / "tmp");
    writeBytes(here / "not-a-folder", "a file");
    const char* const oldTmp = std::getenv("TMPDIR");
    const std::string kept = oldTmp ? oldTmp : "";
    const fs::path before = fs::current_path();
    fs::current_path(here.path());
    for (const char* tmp : {"tmp", "not-a-folder", "missing"}) {
        SCOPED_TRACE(tmp);
        ::setenv("TMPDIR", (here / tmp).c_str(), 1);
        RecordingReader reader(original.text, ReadOptions{});
        ReplayOutcome outcome;
        EXPECT_NO_THROW(outcome = replaySession(reader, nullptr, 0));
        EXPECT_TRUE(outcome.ranToTheEnd && outcome.matchesHeader) << outcome.line;
    }
    if (oldTmp)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    fs::current_path(before);
    EXPECT_EQ(here.listing(), "not-a-folder\ntmp\n");
    EXPECT_TRUE(fs::is_empty(here / "tmp"));
}

// A store whose first load or first save fails as a file system made it fail.
class FailingStore : public ScoreStore {
  public:
    enum class Step { Load, Save };
    FailingStore(std::string tables, Step step, int failureCode, int locationCode)
        : inner_(std::move(tables)), step_(step), failure_(failureCode, locationCode) {}
    StoredScores load() override {
        failOnce(Step::Load);
        return inner_.load();
    }
    void save(const Update& update) override {
        failOnce(Step::Save);
        inner_.save(update);
    }
    bool failed() const { return failed_; }

  private:
    void failOnce(Step step) {
        if (step != step_ || failed_) return;
        failed_ = true;
        if (failure_.failureCode() == code::OutOfMemory) throw std::bad_alloc();
        throw failure_;
    }
    MemoryScoreStore inner_;
    Step step_;
    Failure failure_;
    bool failed_ = false;
};

// The session's loads and saves of the high-score file are answers of the recording: one that failed
// fails again in the replay (by both replay entries and in the check), with the same codes on its error
// screen, though the replay's scratch copy would not have failed.
TEST(Replays, ALoadOrSaveThatFailedFailsTheSameWayInTheReplay) {
    std::string lowTables = " 2003 \r\n";
    for (int i = 0; i < 12; ++i)
        lowTables += "BEN (2003)\r\n 1 \r\n";
    using Step = FailingStore::Step;
    struct Fault {
        const char* name;
        Step step;
        int failureCode;
        int locationCode;
        const char* seen;
    };
    const Fault faults[] = {
        {"a full disk", Step::Save, code::DiskFull, location::CreateScoreFile, "ERR  61  --- ERL  5000"},
        {"a read-only file", Step::Save, code::AccessDenied, location::CreateScoreFile,
         "ERR  75  --- ERL  5000"},
        {"a write-protected file system", Step::Save, code::WriteProtected, location::CreateScoreFile,
         "ERR  70  --- ERL  5000"},
        {"a folder gone", Step::Save, code::PathMissing, location::CreateScoreFile, "ERR  76  --- ERL  5000"},
        {"too many open files", Step::Save, code::TooManyFiles, location::CreateScoreFile,
         "ERR  67  --- ERL  5000"},
        {"a device failing at the rename", Step::Save, code::DeviceFailure, location::CloseAfterWriting,
         "ERR  57  --- ERL  5050"},
        {"a file that no longer reads again", Step::Save, code::FileEnded, location::ReadScore,
         "ERR  62  --- ERL  5130"},
        {"no memory for the save", Step::Save, code::OutOfMemory, 0, "ERR  7  --- ERL  0"},
        {"a file we may not read", Step::Load, code::AccessDenied, location::OpenScoreFile,
         "ERR  75  --- ERL  5100"},
        {"a read failing at the close", Step::Load, code::DataError, location::CloseAfterReading,
         "ERR  72  --- ERL  5150"},
        {"a file gone at the load", Step::Load, code::FileMissing, location::OpenScoreFile,
         "ERR  53  --- ERL  5100"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        FailingStore store(lowTables, fault.step, fault.failureCode, fault.locationCode);
        ScreenPlayer player({"C", 1, 12}, 36000);
        SessionRecorder recorder(player, &lowTables);
        Console console(recorder.platform());
        runProgram(console, recorder.store(store), recorder.gameEnded());
        recorder.finish();
        ASSERT_TRUE(store.failed());
        ASSERT_TRUE(anyFrameShows(player.frames, fault.seen));
        ASSERT_TRUE(anyFrameShows(player.frames, "THE ZIGZO GAME")) << "a game was played";

        const Recording recording = readRecording(recorder.text(), rulesVersion());
        for (const bool inMemory : {false, true}) {
            SCOPED_TRACE(inMemory ? "replayInMemory" : "replaySession");
            FrameSink display;
            const ReplayOutcome outcome =
                inMemory ? replayInMemory(recording, &display, 0) : replaySession(recording, &display, 0);
            EXPECT_TRUE(outcome.ranToTheEnd && outcome.matchesHeader) << outcome.line;
            EXPECT_TRUE(display.frames == player.frames);
        }
        const ReplayOutcome check = replaySession(recording, nullptr, 0);
        EXPECT_TRUE(check.ranToTheEnd && check.matchesHeader) << check.line;
    }
}

// A recording of the answers says how each load and save ended: one that holds another answer there
// stops with one line.
TEST(Replays, AStoreAnswerWhereTheGameAskedForAnotherStopsWithOneLine) {
    const Session original = record({"C", 1, 10}, 36000, defaultTables());
    Recording changed = readRecording(original.text, rulesVersion());
    const auto store =
        std::find_if(changed.answers.begin(), changed.answers.end(),
                     [](const ReplayAnswer& a) { return a.kind == ReplayAnswer::Kind::Store; });
    ASSERT_NE(store, changed.answers.end()) << "the load at the start is recorded";
    changed.answers.erase(store);
    const ReplayOutcome outcome =
        replaySession(readRecording(writeRecording(changed), rulesVersion()), nullptr, 0);
    EXPECT_FALSE(outcome.ranToTheEnd);
    EXPECT_NE(outcome.line.find("the game asked for the high-score file's answer"), std::string::npos)
        << outcome.line;
}

TEST(Replays, ARecordingThatDoesNotFitStopsWithOneLineSayingWhere) {
    const Session original = record({"C", 1, 10}, 36000, defaultTables());
    const Recording whole = readRecording(original.text, rulesVersion());
    const size_t n = whole.answers.size();
    struct Cut {
        const char* name;
        std::function<void(std::vector<ReplayAnswer>&)> change;
        const char* line;
    };
    const Cut cuts[] = {
        {"cut short", [](auto& a) { a.resize(a.size() / 2); }, "after the recording's end"},
        {"an answer left out", [](auto& a) { a.erase(a.begin() + long(a.size() / 3)); },
         "the replay diverged at answer"},
        {"an answer of another kind",
         [](auto& a) { a.insert(a.begin() + 40, ReplayAnswer::key(std::nullopt)); },
         "the replay diverged at answer 41 of"},
        {"answers after the end", [](auto& a) { a.push_back(ReplayAnswer::key(std::nullopt)); },
         "the game ended after answer"},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        Recording changed = whole;
        cut.change(changed.answers);
        const ReplayOutcome outcome =
            replaySession(readRecording(writeRecording(changed), rulesVersion()), nullptr, 0);
        EXPECT_FALSE(outcome.ranToTheEnd);
        EXPECT_NE(outcome.line.find(cut.line), std::string::npos) << outcome.line;
        EXPECT_EQ(outcome.line.find('\n'), std::string::npos);
    }
    EXPECT_GT(n, 100u);
}

// The header's date against the recorded clock's: the date the game asked for (at the name prompt),
// less the midnights the clock passed before it. The headless clock's date never turns, so each case
// gives the recording's dates as a real one would.
TEST(Replays, AHeaderDateThatIsNotTheRecordedClocksFailsTheCheckNamingBoth) {
    struct DateCase {
        const char* name;
        double start;
        CalendarDate header, asked; // the header's date, and the date each of the game's questions got
        const char* line;           // what --check says; none where they agree
    };
    const DateCase cases[] = {
        {"the day it was played", 36000, {2003, 3, 5}, {2003, 3, 5}, nullptr},
        {"a header a day late",
         36000,
         {2003, 3, 6},
         {2003, 3, 5},
         "dates it 2003-03-06, but its clock 2003-03-05"},
        {"a header a day early",
         36000,
         {2003, 3, 4},
         {2003, 3, 5},
         "dates it 2003-03-04, but its clock 2003-03-05"},
        {"a header of another year",
         36000,
         {2004, 3, 5},
         {2003, 3, 5},
         "dates it 2004-03-05, but its clock 2003-03-05"},
        {"over midnight, into the next month", 86400 - 2, {2003, 2, 28}, {2003, 3, 1}, nullptr},
        {"over midnight, a date that did not turn",
         86400 - 2,
         {2003, 3, 5},
         {2003, 3, 5},
         "dates it 2003-03-05, but its clock 2003-03-04"},
        {"the header read an instant before midnight", 0.5, {2003, 3, 4}, {2003, 3, 5}, nullptr},
        {"a header two days early an instant after midnight",
         0.5,
         {2003, 3, 3},
         {2003, 3, 5},
         "dates it 2003-03-03, but its clock 2003-03-05"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recording recording = readRecording(record({"C", 1, 60}, c.start, defaultTables()).text);
        recording.header.date = c.header;
        int asked = 0;
        for (ReplayAnswer& answer : recording.answers)
            if (answer.kind == ReplayAnswer::Kind::Date) answer = ReplayAnswer::date(c.asked), ++asked;
        ASSERT_GT(asked, 0) << "the name prompt asks for the year";
        const std::string text = writeRecording(recording);
        RecordingReader reader(text, ReadOptions{});
        const ReplayOutcome outcome = replaySession(reader, nullptr, 0);
        EXPECT_TRUE(outcome.ranToTheEnd && outcome.matchesHeader) << outcome.line;
        EXPECT_EQ(outcome.datesAgree, c.line == nullptr);

        SessionOptions options;
        options.replay = "g.zigzo";
        options.check = true;
        ::testing::internal::CaptureStdout();
        const int status = reportReplay(options, "zigzo", reader, outcome);
        const std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.line ? 1 : 0);
        if (c.line)
            EXPECT_EQ(said, "g.zigzo: the recording's header " + std::string(c.line) + "\n");
        else
            EXPECT_TRUE(said.ends_with("; the recording ran to its end\n")) << said;
    }
}

TEST(Replays, TheSessionSoFarRunsToTheEndOfItsLastGame) {
    // The web page's Share link holds the session up to the end of the game just played: replayed,
    // the game asks on past it, which is that recording's end and not a divergence.
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    ScreenPlayer player({"CL", 1, 10}, 36000);
    SessionRecorder recorder(player, dir / "ZIGZO4.HST");
    Console console(recorder.platform());
    const std::function<void(const GameResult&)> noteHeader = recorder.gameEnded();
    std::vector<std::pair<std::string, GameResult>> soFar;
    ScoreFileStore scores(dir / "ZIGZO4.HST");
    runProgram(console, recorder.store(scores), [&](const GameResult& game) {
        noteHeader(game);
        soFar.emplace_back(recorder.text(), game);
    });
    ASSERT_EQ(soFar.size(), 2u);
    for (const auto& [text, game] : soFar) {
        const ReplayOutcome outcome = replaySession(readRecording(text, rulesVersion()), nullptr, 0);
        EXPECT_TRUE(outcome.ranToTheEnd) << outcome.line;
        EXPECT_TRUE(outcome.matchesHeader);
        ASSERT_TRUE(outcome.lastGame);
        EXPECT_EQ(outcome.lastGame->classic, game.classic);
        EXPECT_EQ(outcome.lastGame->score, game.score);
    }
}

// The score store of the shared table as the helper meets it: each save hands over the session's
// recording as it stands then (up to the name just typed) and saves as ever.
class HandingOverStore : public ScoreStore {
  public:
    HandingOverStore(ScoreStore& inner, const SessionRecorder& recorder)
        : inner_(inner), recorder_(recorder) {}
    StoredScores load() override { return inner_.load(); }
    void save(const Update& update) override {
        handedOver.push_back(recorder_.text());
        inner_.save(update);
    }
    std::vector<std::string> handedOver;

  private:
    ScoreStore& inner_;
    const SessionRecorder& recorder_;
};

TEST(SharedTable, TheCheckTakesTheEntryAGameSavedAndRefusesEveryOtherClaimWithOneLine) {
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    // Two Classic games that make the tables, the second after the first's entry.
    ScreenPlayer player({"CC", 1, 25}, 36000);
    SessionRecorder recorder(player, dir / "ZIGZO4.HST");
    Console console(recorder.platform());
    ScoreFileStore scores(dir / "ZIGZO4.HST");
    HandingOverStore handing(scores, recorder);
    std::vector<GameResult> games;
    const std::function<void(const GameResult&)> noteHeader = recorder.gameEnded();
    runProgram(console, recorder.store(handing), [&](const GameResult& game) {
        noteHeader(game);
        games.push_back(game);
    });
    ASSERT_EQ(games.size(), 2u);
    ASSERT_EQ(handing.handedOver.size(), 2u);
    const CalendarDate today{2003, 3, 5};
    for (size_t i = 0; i < 2; ++i) {
        const std::string& text = handing.handedOver[i];
        const GameResult& game = games[i];
        const EntryCheck taken = checkRecording(text, {true, game.score}, today, 1);
        ASSERT_TRUE(taken.entry) << taken.refusal;
        EXPECT_EQ(taken.entry->table, 2);
        EXPECT_EQ(taken.entry->score, static_cast<float>(game.score));
        EXPECT_EQ(taken.entry->name, "ANN (2003)");
        EXPECT_EQ(taken.entry->saveYear, 2003.0f);
        // Through the line the helper's halves pass it, the same entry.
        const std::optional<SavedEntry> back = parseEntryLine(entryLine(*taken.entry));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name, taken.entry->name);
        EXPECT_EQ(back->score, taken.entry->score);

        const std::string score = std::to_string(game.score);
        const std::string cut = text.substr(0, text.size() * 2 / 3);
        struct Refused {
            const char* why;
            std::string recording;
            EntryClaim claim;
            CalendarDate today;
            double realSeconds;
            std::string line;
        };
        const Refused refusals[] = {
            {"a higher score",
             text,
             {true, game.score + 1},
             today,
             1,
             "the replay reached Classic, final score " + score + ", not Classic, final score " +
                 std::to_string(game.score + 1)},
            {"another mode",
             text,
             {false, game.score},
             today,
             1,
             "the replay reached Classic, final score " + score + ", not Levels, final score " + score},
            {"a date two days on",
             text,
             {true, game.score},
             {2003, 3, 7},
             1,
             "the recording's date 2003-03-05 is more than a day from today's, 2003-03-07"},
            {"a clock that ran slow",
             text,
             {true, game.score},
             today,
             1000,
             "the recording's clock ran slow: "},
            {"the session up to the game's end, past its save",
             recorder.textUpToGame(i),
             {true, game.score},
             today,
             1,
             "the recording does not end where its last game's entry goes into the tables"},
            {"cut short", cut, {true, game.score}, today, 1, "the recording does not"},
            {"not a recording", "hello\n", {true, game.score}, today, 1, "the recording does not read: "},
            {"too long",
             std::string(MaxRecordingBytes + 1, ' '),
             {true, game.score},
             today,
             1,
             "the recording is too long (more than 4 MiB)"},
        };
        for (const Refused& r : refusals) {
            const EntryCheck check = checkRecording(r.recording, r.claim, r.today, r.realSeconds);
            EXPECT_FALSE(check.entry) << r.why;
            EXPECT_EQ(check.refusal.rfind(r.line, 0), 0u) << r.why << ": " << check.refusal;
            EXPECT_EQ(check.refusal.find('\n'), std::string::npos) << r.why;
        }
    }
    // A day either way of the helper's is taken (time zones), and a clock a little slow.
    EXPECT_TRUE(checkRecording(handing.handedOver[0], {true, games[0].score}, {2003, 3, 6}, 1).entry);
    EXPECT_TRUE(checkRecording(handing.handedOver[0], {true, games[0].score}, {2003, 3, 4}, 1).entry);
}

TEST(Replays, SessionsTheGameRecordedInEveryFormatStillReplay) {
    const struct {
        const char* file;
        int format;
        const char* mode;
    } sessions[] = {{"classic.zigzo", 1, "classic"},
                    {"levels-format2.zigzo", 2, "levels"},
                    {"levels-format3.zigzo", 3, "levels"},
                    // Its save met a read-only file: the replay's does too.
                    {"classic-format4-read-only.zigzo", 4, "classic"},
                    // Two minutes of five games at a person's pace, its tables the shipped ones.
                    {"levels-format5.zigzo", 5, "levels"}};
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.file);
        const std::unique_ptr<RecordingReader> recording =
            readRecordingFile(fs::path(ZIGZO_RECORDED_SESSIONS) / session.file);
        EXPECT_EQ(recording->header().format, session.format);
        EXPECT_EQ(recording->header().mode, session.mode);
        const ReplayOutcome outcome = replaySession(*recording, nullptr, 0);
        EXPECT_TRUE(outcome.ranToTheEnd && outcome.matchesHeader)
            << outcome.line << "\nA rule of the game changed: raise RulesVersion (main/recording_files.h), "
            << "so that recordings of the old rules are refused, and record these sessions again.";
    }
}

TEST(Replays, ARecordingTakenAsSoonAsAGameIsOverReplaysAsThatGame) {
    // The page's Share link from the end of a game's crash sequence on: the session up to there,
    // before the game's tables, replays to that game's end and names it.
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    ScreenPlayer player({"CL", 1, 30}, 36000);
    SessionRecorder recorder(player, dir / "ZIGZO4.HST");
    Console console(recorder.platform());
    const std::function<void(const GameResult&)> noteHeader = recorder.gameEnded();
    std::vector<GameResult> ended, over;
    std::vector<std::string> soon;
    ScoreFileStore scores(dir / "ZIGZO4.HST");
    runProgram(
        console, recorder.store(scores),
        [&](const GameResult& game) {
            noteHeader(game);
            ended.push_back(game);
        },
        [&](const GameResult& game) {
            over.push_back(game);
            soon.push_back(recorder.textEndingWith(game));
        });
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(over, ended) << "each game told of as soon as it was over, with its result";
    for (size_t game = 0; game < soon.size(); ++game) {
        SCOPED_TRACE(game);
        const Recording early = readRecording(soon[game], rulesVersion());
        EXPECT_EQ(early.header.mode, ended[game].classic ? "classic" : "levels");
        EXPECT_EQ(early.header.score, ended[game].score);
        const std::vector<ReplayAnswer> whole = readRecording(recorder.textUpToGame(game)).answers;
        ASSERT_LT(early.answers.size(), whole.size()) << "the tables left out";
        EXPECT_TRUE(std::equal(early.answers.begin(), early.answers.end(), whole.begin()))
            << "the same session";
        const ReplayOutcome outcome = replaySession(early, nullptr, 0);
        EXPECT_TRUE(outcome.ranToTheEnd && outcome.matchesHeader) << outcome.line;
        EXPECT_EQ(outcome.lastGame, ended[game]);
    }
}

TEST(Replays, TheRecordingFileIsTheSessionAsItGoes) {
    // Written as the session goes: at each game's end the file reads as the session up to there, and
    // at the session's end it is the recording, with nothing left beside it.
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    ScreenPlayer player({"CL", 1, 10}, 36000);
    SessionRecorder recorder(player, dir / "ZIGZO4.HST");
    SessionOptions options;
    options.record = dir / "g.zigzo";
    recorder.writeAsItGoes(options);
    EXPECT_EQ(readRecording(readBytes(dir / "g.zigzo")).answers.size(), 0u)
        << "the header and tables at once";
    Console console(recorder.platform());
    const std::function<void(const GameResult&)> noteHeader = recorder.gameEnded();
    int games = 0;
    ScoreFileStore scores(dir / "ZIGZO4.HST");
    runProgram(console, recorder.store(scores), [&](const GameResult& game) {
        noteHeader(game);
        ++games;
        const Recording soFar = readRecording(readBytes(dir / "g.zigzo"), rulesVersion());
        EXPECT_EQ(soFar.header.mode, game.classic ? "classic" : "levels");
        EXPECT_EQ(soFar.header.score, game.score);
        EXPECT_EQ(soFar.answers, recordingIn(dir / "g.zigzo").answers);
        EXPECT_EQ(soFar.answers, readRecording(recorder.textUpToGame(recorder.gamesEnded() - 1)).answers);
    });
    EXPECT_EQ(games, 2);
    EXPECT_FALSE(recorder.writtenAsItWent()) << "not until the session has ended";
    recorder.finish();
    EXPECT_EQ(readBytes(dir / "g.zigzo"), recorder.text());
    EXPECT_EQ(recorder.writtenAsItWent(), dir / "g.zigzo");
    EXPECT_EQ(dir.listing(), "ZIGZO4.HST\ng.zigzo\n");
    const ReplayOutcome outcome = replaySession(recordingIn(dir / "g.zigzo"), nullptr, 0);
    EXPECT_TRUE(outcome.ranToTheEnd && outcome.matchesHeader) << outcome.line;
}

// Keeps every frame it is shown and the virtual time it came at.
class TimedSink : public FrameSink {
  public:
    using FrameSink::FrameSink;
    void present(const Grid& cells, const Cursor& cursor) override {
        FrameSink::present(cells, cursor);
        at.push_back(elapsedSeconds());
    }
    std::vector<double> at;
};

// The frames a replay shows, with `join` answers passed unseen first (none: from the start).
std::vector<Frame> replayedFrames(const std::string& text, std::optional<size_t> join,
                                  double* firstAt = nullptr) {
    const Recording recording = readRecording(text, rulesVersion());
    AnswerList answers(recording.answers);
    TimedSink display;
    display.stopAfter(3600);
    ReplayPlatform platform(answers, &display, 1.0);
    if (join) platform.joinLive(*join);
    Console console(platform);
    MemoryScoreStore scratch(recording.scoreFile);
    ReplayScoreStore store(scratch, platform);
    try {
        runProgram(console, store, [&](const GameResult&) { platform.gameEnded(); });
    } catch (const ReplayStopped&) {
    }
    if (firstAt && !display.at.empty()) *firstAt = display.at.front();
    return display.frames;
}

TEST(Watch, AWatcherJoiningMidGameSeesTheScreenOfThatMomentAtOnceAndEveryFrameAfter) {
    const Session session = record({"CL", 1, 30}, 36000, defaultTables());
    const std::vector<Frame> whole = replayedFrames(session.text, std::nullopt);
    ASSERT_EQ(whole.size(), session.frames.size());
    const std::vector<ReplayAnswer> answers = readRecording(session.text, rulesVersion()).answers;
    // At the second game's title, which stood while the player chose: the answer of the "L".
    size_t atTitle = 0;
    for (size_t i = 0; i < answers.size(); ++i)
        if (answers[i].kind == ReplayAnswer::Kind::Key && answers[i].keyPress() == KeyPress{'L', 38})
            atTitle = i;
    ASSERT_GT(atTitle, 0u);
    for (const double part : {0.0, 0.4, 0.7, 0.95}) {
        SCOPED_TRACE(part);
        double firstAt = -1;
        const size_t join =
            part == 0 ? atTitle : static_cast<size_t>(part * static_cast<double>(answers.size()));
        const std::vector<Frame> joined = replayedFrames(session.text, join, &firstAt);
        if (part == 0) {
            ASSERT_FALSE(joined.empty());
            EXPECT_NE(screenText(joined.front().cells).find("Press either C or L"), std::string::npos)
                << screenText(joined.front().cells);
        }
        ASSERT_FALSE(joined.empty());
        ASSERT_LE(joined.size(), whole.size());
        if (part > 0.5) {
            EXPECT_LT(joined.size(), whole.size() / 2) << "the frames before were passed unseen";
        }
        EXPECT_EQ(firstAt, 0.0) << "the screen of the moment, at once";
        // The frames after it are the player's, every one, in order.
        const std::vector<Frame> tail(whole.end() - static_cast<std::ptrdiff_t>(joined.size()), whole.end());
        EXPECT_TRUE(joined == tail);
    }
}

TEST(Watch, AGrowingRecordingIsListedAndFollowedToItsSessionsEnd) {
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    std::optional<SessionRecorder> recorder;
    ScreenPlayer player({"CL", 1, 10}, 36000);
    recorder.emplace(player, dir / "ZIGZO4.HST");
    SessionOptions options;
    options.record = dir / "g.zigzo";
    recorder->writeAsItGoes(options);
    writeBytes(dir / "finished.zigzo", recorder->text()); // no session holds it
    EXPECT_EQ(gamesInProgress(dir.path()), std::vector<fs::path>{dir / "g.zigzo"});

    Console console(recorder->platform());
    const std::function<void(const GameResult&)> noteHeader = recorder->gameEnded();
    ScoreFileStore scores(dir / "ZIGZO4.HST");
    std::optional<FollowedRecording> followed;
    std::uint64_t atFirstEnd = 0;
    runProgram(console, recorder->store(scores), [&](const GameResult& game) {
        noteHeader(game);
        if (followed) return;
        followed.emplace(dir / "g.zigzo");
        EXPECT_FALSE(followed->ended());
        atFirstEnd = followed->available();
        EXPECT_GT(atFirstEnd, 0u);
        EXPECT_EQ(followed->count(), static_cast<std::uint64_t>(MaxReplayAnswers)) << "more to come";
    });
    ASSERT_TRUE(followed);
    EXPECT_TRUE(followed->refresh()) << "the second game came";
    EXPECT_GT(followed->available(), atFirstEnd);
    recorder->finish();
    followed->refresh();
    EXPECT_TRUE(followed->ended()) << "closed";
    const std::uint64_t all = followed->available();
    EXPECT_EQ(followed->count(), all);
    EXPECT_EQ(all, readRecording(recorder->text(), rulesVersion()).answers.size());
    for (std::uint64_t i = 0; i < all; ++i)
        followed->next();
    EXPECT_THROW(followed->next(), ReplayStopped);
    recorder.reset(); // the session's end lets the lock go
    EXPECT_TRUE(gamesInProgress(dir.path()).empty());
}

// A session played in `dir`, its recording kept in dir/replays as the launcher asks for it. What
// keepRecording said on stderr.
std::string playAndKeep(const fs::path& dir, const Plan& plan, double start) {
    ScreenPlayer player(plan, start);
    SessionRecorder recorder(player, dir / "ZIGZO4.HST");
    Console console(recorder.platform());
    ScoreFileStore scores(dir / "ZIGZO4.HST");
    runProgram(console, recorder.store(scores), recorder.gameEnded());
    SessionOptions options;
    options.replays = dir / "replays";
    ::testing::internal::CaptureStderr();
    keepRecording(options, recorder, "zigzo", dir / "ZIGZO4.HST");
    return ::testing::internal::GetCapturedStderr();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order; sorting lets the tests pick names by position and
    // compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(KeptRecordings, TheLastAlwaysAndTheGamesInTheTablesNamedByModeScoreAndTime) {
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    // A high score, then a game of no place: the first stays under its name, the last is the second.
    EXPECT_EQ(playAndKeep(dir.path(), {"C", 1, 30}, 36000), "");
    std::vector<std::string> names = namesIn(dir / "replays");
    ASSERT_EQ(names.size(), 2u);
    const std::string named = names[0];
    EXPECT_EQ(names[1], "last.zigzo");
    EXPECT_TRUE(named.starts_with("classic-")) << named;
    EXPECT_TRUE(named.ends_with("-2003-03-05-100000-1.zigzo")) << named;
    EXPECT_EQ(readBytes(dir / "replays" / named), readBytes(dir / "replays/last.zigzo"));
    const Recording kept = recordingIn(dir / "replays" / named);
    EXPECT_EQ(keptRecordingResult(named), (GameResult{true, static_cast<long>(kept.header.score)}));
    const ReplayOutcome outcome = replaySession(kept, nullptr, 0);
    EXPECT_TRUE(outcome.ranToTheEnd && outcome.matchesHeader) << outcome.line;

    EXPECT_EQ(playAndKeep(dir.path(), {"C", 1, 5}, 40000), "");
    EXPECT_EQ(namesIn(dir / "replays"), (std::vector<std::string>{named, "last.zigzo"}));
    EXPECT_EQ(recordingIn(dir / "replays/last.zigzo").header.mode, "classic");
    EXPECT_LT(recordingIn(dir / "replays/last.zigzo").header.score, 20);
}

TEST(KeptRecordings, EachGameOfASessionThatMadeTheTablesIsKeptAsItsOwn) {
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    // Two games with places in the tables, then Q: the first kept as the session up to its end, the
    // second as the whole session.
    EXPECT_EQ(playAndKeep(dir.path(), {"CL", 1, 30}, 36000), "");
    std::vector<std::string> names = namesIn(dir / "replays");
    ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
    // In name order: classic-..., last.zigzo, levels-...
    const std::string classic = names[0], levels = names[2];
    EXPECT_EQ(names[1], "last.zigzo");
    EXPECT_TRUE(classic.starts_with("classic-")) << classic;
    EXPECT_TRUE(levels.starts_with("levels-")) << levels;
    EXPECT_EQ(readBytes(dir / "replays" / levels), readBytes(dir / "replays/last.zigzo"));
    const Recording first = recordingIn(dir / "replays" / classic);
    const Recording whole = recordingIn(dir / "replays/last.zigzo");
    EXPECT_LT(first.answers.size(), whole.answers.size());
    for (const std::string& name : {classic, levels}) {
        SCOPED_TRACE(name);
        const Recording kept = recordingIn(dir / "replays" / name);
        EXPECT_EQ(keptRecordingResult(name),
                  (GameResult{kept.header.mode == "classic", static_cast<long>(kept.header.score)}));
        const ReplayOutcome outcome = replaySession(kept, nullptr, 0);
        EXPECT_TRUE(outcome.ranToTheEnd && outcome.matchesHeader)
            << outcome.line << "\nA rule of the game changed: raise RulesVersion (main/recording_files.h), "
            << "so that recordings of the old rules are refused, and record these sessions again.";
    }
}

TEST(KeptRecordings, TwoGamesOfOneModeAndScoreEachKeepTheirOwn) {
    // Two Classic games of 20 in one session (the default tables hold six of 20): each under its own
    // name, the first as the session up to its end, the second as the whole session.
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    HeadlessPlatform backend;
    SessionRecorder recorder(backend, dir / "ZIGZO4.HST");
    const std::function<void(const GameResult&)> ended = recorder.gameEnded();
    for (int game = 0; game < 2; ++game) {
        for (int tick = 0; tick < 3 + game; ++tick)
            recorder.platform().ticksSinceMidnight();
        ended(GameResult{true, 20});
    }
    recorder.finish();
    SessionOptions options;
    options.replays = dir / "replays";
    ::testing::internal::CaptureStderr();
    keepRecording(options, recorder, "zigzo", dir / "ZIGZO4.HST");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(namesIn(dir / "replays"),
              (std::vector<std::string>{"classic-20-2003-03-05-100000-1.zigzo",
                                        "classic-20-2003-03-05-100000-2.zigzo", "last.zigzo"}));
    EXPECT_EQ(readBytes(dir / "replays/classic-20-2003-03-05-100000-1.zigzo"), recorder.textUpToGame(0));
    EXPECT_EQ(readBytes(dir / "replays/classic-20-2003-03-05-100000-2.zigzo"), recorder.text());
    EXPECT_EQ(recordingIn(dir / "replays/classic-20-2003-03-05-100000-1.zigzo").answers.size(), 3u);
}

TEST(KeptRecordings, OfOneSessionTheLaterGamesAreTheNewerAndOlderNamesArePrunedToo) {
    // Seven recordings of Classic 20, which the tables hold five times after the game below: one of
    // an older session named as before each game had its own, and games 7 to 12 of a later session.
    // The newest five stay: games 8 to 12 (by their numbers, not their names' order: 12 after 9).
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    fs::create_directory(dir / "replays");
    const std::string older = "classic-20-2001-01-01-000000.zigzo";
    writeBytes(dir / "replays" / older, "a recording");
    std::vector<std::string> wanted = {"last.zigzo"};
    for (int game = 7; game <= 12; ++game) {
        const std::string name = "classic-20-2001-01-05-000000-" + std::to_string(game) + ".zigzo";
        writeBytes(dir / "replays" / name, "a recording");
        if (game > 7) wanted.push_back(name);
    }
    EXPECT_EQ(playAndKeep(dir.path(), {"C", 1, 30}, 36000), "");
    std::vector<std::string> names = namesIn(dir / "replays");
    std::erase_if(names,
                  [](const std::string& name) { return name.ends_with("-2003-03-05-100000-1.zigzo"); });
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted);
}

TEST(KeptRecordings, ThoseWhoseEntryLeftTheTablesGoAndThePlayersOwnFilesStay) {
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    fs::create_directory(dir / "replays");
    // Seven of a score the Classic table holds five times after the game below, one it never held,
    // and files that are not ours by their names.
    const std::vector<std::string> twenties = {
        "classic-20-2001-01-01-000000.zigzo", "classic-20-2001-01-02-000000.zigzo",
        "classic-20-2001-01-03-000000.zigzo", "classic-20-2001-01-04-000000.zigzo",
        "classic-20-2001-01-05-000000.zigzo", "classic-20-2001-01-06-000000.zigzo",
        "classic-20-2001-01-07-000000.zigzo"};
    const std::vector<std::string> others = {"classic-20-2001-01-07.zigzo",
                                             "levels-20-x001-01-01-000000.zigzo", "mine.zigzo",
                                             "classic-20-2001-01-01-000000.zigzo.txt"};
    for (const std::string& name : twenties)
        writeBytes(dir / "replays" / name, "a recording");
    for (const std::string& name : others)
        writeBytes(dir / "replays" / name, "the player's");
    writeBytes(dir / "replays/classic-999-2002-01-01-000000.zigzo", "gone from the tables");
    EXPECT_EQ(playAndKeep(dir.path(), {"C", 1, 30}, 36000), "");
    std::vector<std::string> names = namesIn(dir / "replays");
    std::vector<std::string> wanted(twenties.begin() + 2, twenties.end()); // the newest five
    wanted.insert(wanted.end(), others.begin(), others.end());
    wanted.push_back("last.zigzo");
    for (const std::string& name : names)
        if (name.ends_with("-2003-03-05-100000-1.zigzo")) wanted.push_back(name);
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted);
    EXPECT_EQ(names.size(), 5 + others.size() + 2);
}

TEST(KeptRecordings, AFolderThatCannotBeWrittenIsALineAndTheTablesStay) {
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    // A plain file holds the name, so the folder cannot be made.
    writeBytes(dir / "replays", "a file where the folder should be");
    const std::string said = playAndKeep(dir.path(), {"C", 1, 30}, 36000);
    EXPECT_TRUE(said.starts_with("zigzo: the recording was not kept: ")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The game wrote its tables before keepRecording ran, so the failure costs only the recording.
    EXPECT_NE(readBytes(dir / "ZIGZO4.HST"), defaultTables()); // the high score is in
}

// What the folder of kept recordings may hold that the programs did not write: none of it is
// removed, and the session says nothing of it.
TEST(KeptRecordings, OnlyRegularFilesOfThePlayersAreRemoved) {
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    fs::create_directory(dir / "replays");
    writeBytes(dir / "outside", "the player's notes");
    // Gone from the tables by their scores, each of them:
    fs::create_directory(dir / "replays/classic-999-2002-01-01-000000.zigzo");
    fs::create_directory(dir / "replays/classic-998-2002-01-01-000000.zigzo");
    writeBytes(dir / "replays/classic-998-2002-01-01-000000.zigzo/inside", "x");
    fs::create_symlink(dir / "outside", dir / "replays/classic-997-2002-01-01-000000.zigzo");
    std::vector<std::string> stay = {"classic-997-2002-01-01-000000.zigzo",
                                     "classic-998-2002-01-01-000000.zigzo",
                                     "classic-999-2002-01-01-000000.zigzo"};
    if (::geteuid() == 0) {
        writeBytes(dir / "replays/classic-996-2002-01-01-000000.zigzo", "another user's");
        ASSERT_EQ(::chown((dir / "replays/classic-996-2002-01-01-000000.zigzo").c_str(), 65534, 65534), 0);
        stay.insert(stay.begin(), "classic-996-2002-01-01-000000.zigzo");
    }
    writeBytes(dir / "replays/classic-995-2002-01-01-000000.zigzo", "the programs'");
    EXPECT_EQ(playAndKeep(dir.path(), {"C", 1, 30}, 36000), "");
    std::vector<std::string> names = namesIn(dir / "replays");
    std::erase_if(names,
                  [](const std::string& name) { return name.ends_with("-2003-03-05-100000-1.zigzo"); });
    stay.push_back("last.zigzo");
    EXPECT_EQ(names, stay);
    EXPECT_EQ(readBytes(dir / "outside"), "the player's notes");
}

TEST(KeptRecordings, ThroughThePlayersLinkWrittenButNothingRemoved) {
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    fs::create_directory(dir / "elsewhere");
    writeBytes(dir / "elsewhere/classic-999-2002-01-01-000000.zigzo", "not the programs' to remove");
    fs::create_symlink("elsewhere", dir / "replays");
    EXPECT_EQ(playAndKeep(dir.path(), {"C", 1, 30}, 36000), "");
    EXPECT_TRUE(fs::is_symlink(dir / "replays"));
    EXPECT_EQ(readBytes(dir / "elsewhere/classic-999-2002-01-01-000000.zigzo"),
              "not the programs' to remove");
    EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere/last.zigzo"));
}

TEST(KeptRecordings, AnotherUsersLinkOrOpenFolderKeepsNothingWithOneLine) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link or folder of another user";
    struct Planted {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string said;
    };
    const std::vector<Planted> cases = {
        {"another user's link to a folder of the player's",
         [](const fs::path& dir) {
             fs::create_symlink("mine", dir / "replays");
             ASSERT_EQ(::lchown((dir / "replays").c_str(), 65534, 65534), 0);
         },
         "replays: Permission denied"},
        {"another user's folder that others may write",
         [](const fs::path& dir) {
             fs::create_directory(dir / "replays");
             ASSERT_EQ(::chown((dir / "replays").c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chmod((dir / "replays").c_str(), 0777), 0);
         },
         "replays is a folder of another user's that others may write in"},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeBytes(dir / "ZIGZO4.HST", defaultTables());
        fs::create_directory(dir / "mine");
        c.make(dir.path());
        const std::string said = playAndKeep(dir.path(), {"C", 1, 30}, 36000);
        EXPECT_EQ(said, "zigzo: the recording was not kept: " + (dir / c.said).string() + "\n");
        EXPECT_TRUE(fs::is_empty(dir / "mine"));
        if (!fs::is_symlink(dir / "replays")) {
            EXPECT_TRUE(fs::is_empty(dir / "replays"));
        }
    }
}

TEST(KeptRecordings, AFileThatCannotBeWrittenIsOneLineForTheSession) {
    ScratchDir dir;
    writeBytes(dir / "ZIGZO4.HST", defaultTables());
    fs::create_directories(dir / "replays/last.zigzo");
    // Two games in the tables, whose recordings would follow.
    const std::string said = playAndKeep(dir.path(), {"CL", 1, 30}, 36000);
    EXPECT_EQ(said, "zigzo: the recording was not kept: cannot write " +
                        (dir / "replays/last.zigzo").string() + ": Is a directory\n");
}

TEST(KeptRecordings, NamesReadBack) {
    ReplayHeader header;
    header.mode = "levels";
    header.score = 245;
    header.date = {2026, 12, 24};
    EXPECT_EQ(keptRecordingName(header, 0, 1), "levels-245-2026-12-24-000000-1.zigzo");
    EXPECT_EQ(keptRecordingName(header, TicksPerDay - 1, 12), "levels-245-2026-12-24-235959-12.zigzo");
    EXPECT_EQ(keptRecordingResult("levels-245-2026-12-24-235959-12.zigzo"), (GameResult{false, 245}));
    // As they were named before each game had its own.
    EXPECT_EQ(keptRecordingResult("levels-245-2026-12-24-235959.zigzo"), (GameResult{false, 245}));
    for (const char* name :
         {"last.zigzo", "none--1-2026-12-24-000000.zigzo", "classic--2026-12-24-000000.zigzo",
          "classic-1x-2026-12-24-000000.zigzo", "classic-1-2026-12-24-00000.zigzo",
          "classic-99999999999-2026-12-24-000000.zigzo", "classic-1-2026-12-24-000000-0.zigzo",
          "classic-1-2026-12-24-000000-01.zigzo", "classic-1-2026-12-24-000000-.zigzo",
          "classic-1-2026-12-24-000000-1x.zigzo", "classic-1-2026-12-24-000000_1.zigzo",
          "classic-1-2026-12-24-000000-12345678.zigzo", "classic-1-2026-12-24-000000-1.zigzo.txt"})
        EXPECT_EQ(keptRecordingResult(name), std::nullopt) << name;
}

} // namespace
} // namespace zigzo::testing
