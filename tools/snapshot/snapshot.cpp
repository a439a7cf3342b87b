/*
 * Plays a whole game with no person at the keyboard and turns its screens into pictures and icons.
 * A scripted player stands in as the platform: the program presents its screens to it, and before
 * a wait the player reads the current screen and queues the next key. The screens it keeps on the
 * way are handed back once the program has returned with exit status 0. Rendering shares no state
 * with the game: it takes a stored screen, and the icons are cut from one rendered frame where a
 * scoring search finds the best window.
 */
#include "tools/snapshot/snapshot.h"

#include "main/program.h"
#include "platform/headless.h"
#include "platform/raster/raster.h"
#include "scores/score_file.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t TrailCode = 8, BlobCode = 1, WallCode = 219, TrailColour = 10;
// Rows and columns count from 1. The interior is 15 by 38 cells; bestWindow goes one cell further
// on each side, to rows 6 to 22 and columns 1 to 40, to take in the walls.
constexpr int FirstRow = 7, LastRow = 21, FirstColumn = 2, LastColumn = 39; // the field's interior

const Cell& at(const Grid& cells, int row, int column) {
    return cells[static_cast<size_t>(cellIndex(row, column))];
}

// Searches row by row, so a text that wraps onto the next row is not found.
bool shows(const Grid& cells, std::string_view text) {
    for (int row = 1; row <= ScreenRows; ++row) {
        std::string line;
        for (int column = 1; column <= ScreenColumns; ++column)
            line += static_cast<char>(at(cells, row, column).code);
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

bool inField(int row, int column) {
    return row >= FirstRow && row <= LastRow && column >= FirstColumn && column <= LastColumn;
}

// A player who looks only at the screen: it follows the head as the newest trail cell, steers towards
// the largest open area, and once the picture of the level is taken runs straight into whatever lies
// ahead. It keeps the screens the program waits on.
class ScriptedPlayer : public HeadlessPlatform {
  public:
    ScriptedPlayer() : HeadlessPlatform(36000.0, {2003, 3, 5}) { stopAfter(1200); }

    void present(const Grid& cells, const Cursor& cursor) override {
        // Copied before the base class takes the new screen, because a trail cell counts as new
        // only where it differs from the screen before.
        const Grid before = display();
        HeadlessPlatform::present(cells, cursor);
        for (int row = FirstRow; row <= LastRow; ++row)
            for (int column = FirstColumn; column <= LastColumn; ++column) {
                const Cell& cell = at(cells, row, column);
                if (cell.code == TrailCode && cell.attribute.foreground == TrailColour &&
                    !(at(before, row, column) == cell)) {
                    // The first trail cell of a level only sets the head, so steps_ reaches 40
                    // with the 41st new cell. If one screen brings several new cells, the last in
                    // row order becomes the head.
                    if (head_) ++steps_;
                    head_ = {row, column};
                }
            }
    }

    void waitFor(std::optional<std::int64_t> tick) override {
        // Decides first, so that a key queued for this screen is already there when the base class
        // waits.
        decide();
        HeadlessPlatform::waitFor(tick);
    }

    std::vector<Shot> shots;
    std::string progress() const {
        return "level " + std::to_string(level_) + ", " + std::to_string(steps_) + " steps, " +
               std::to_string(shots.size()) + " pictures";
    }

  private:
    struct Place {
        int row = 0, column = 0;
    };

    void keep(const char* name) { shots.push_back({name, display(), displayCursor()}); }
    bool taken(const char* name) const {
        return std::any_of(shots.begin(), shots.end(), [&](const Shot& s) { return s.name == name; });
    }

    void decide() {
        // Keys still queued answer a screen already seen. Without this return the same screen
        // could be answered twice, and level_ could go up twice for one finished level.
        if (keysLeft() > 0) return;
        const double now = elapsedSeconds();
        const Grid& cells = display();
        // The first match wins, so a prompt that shares the screen with the game's heading is
        // answered before any steering. The title comes up twice: the first time it is kept and
        // the game started, the second time the program is quit.
        if (shows(cells, "Press either C or L")) {
            if (!taken("title")) {
                keep("title");
                type("L", now + 0.5);
            } else {
                type("Q", now + 0.5);
            }
        } else if (shows(cells, "Thanks for playing Zigzo.")) {
            type("\r", now + 0.5);
        } else if (shows(cells, "CONGRATULATIONS!")) {
            // Counting starts at 1, so the third of these screens brings level_ to 4, the pictured
            // level.
            ++level_;
            startLevel();
            type(" ", now + 0.5);
        } else if (shows(cells, "High Scores - Levels")) {
            if (!taken("tables")) keep("tables");
            type(" ", now + 0.5);
        } else if (shows(cells, "Please enter your name: ") && displayCursor().visible) {
            type("PIXEL\r", now + 0.5);
        } else if (shows(cells, "PRESS SPACE")) {
            type(" ", now + 0.3);
        } else if (shows(cells, "THE ZIGZO GAME") && head_) {
            // Once the picture is kept, the next line stops steering for good and no more turns
            // are typed.
            if (level_ == PicturedLevel && steps_ >= PicturedSteps && !taken("level")) keep("level");
            if (!taken("level")) steer(now);
        }
    }

    void startLevel() {
        // An empty head keeps decide from steering until the new level's first trail cell shows,
        // and a null heading leaves all four directions open.
        head_.reset();
        heading_ = nullptr;
        steps_ = 0;
    }

    // Flood fill over blank cells from the given place. Anything else, blobs included, blocks it,
    // so a start on such a cell gives 0. Counting stops at 200 cells, which makes all roomy
    // directions equal.
    int openArea(int row, int column) const {
        bool seen[ScreenRows + 1][ScreenColumns + 1] = {};
        std::vector<Place> todo{{row, column}};
        int area = 0;
        while (!todo.empty() && area < 200) {
            const Place p = todo.back();
            todo.pop_back();
            // The field test must come first: it keeps the indexes into seen within bounds.
            if (!inField(p.row, p.column) || seen[p.row][p.column] ||
                at(display(), p.row, p.column).code != ' ')
                continue;
            seen[p.row][p.column] = true;
            ++area;
            todo.insert(
                todo.end(),
                {{p.row + 1, p.column}, {p.row - 1, p.column}, {p.row, p.column + 1}, {p.row, p.column - 1}});
        }
        return area;
    }

    void steer(double now) {
        struct Move {
            const char* key;
            int dRow, dColumn;
            const char* reverse;
        };
        // One static table, so heading_ can be compared with a key by address below. The reverse
        // keys are separate literals and are compared by text.
        static constexpr Move Moves[] = {
            {"Z", 0, -1, "X"}, {"X", 0, 1, "Z"}, {"'", -1, 0, "/"}, {"/", 1, 0, "'"}};
        const char* best = nullptr;
        int bestArea = 0;
        for (const Move& m : Moves) {
            if (heading_ && std::string_view(heading_) == m.reverse) continue; // the game refuses a reversal
            const int area = openArea(head_->row + m.dRow, head_->column + m.dColumn);
            // A tie goes to the present heading, which avoids needless turns: heading "'" with 200
            // cells open to the left, right and above first picks "Z", then returns to "'". If
            // every direction gives 0, no key is typed.
            if (area > bestArea || (area == bestArea && heading_ == m.key)) best = m.key, bestArea = area;
        }
        if (best && best != heading_) {
            type(best, now);
            heading_ = best;
        }
    }

    int level_ = 1;
    int steps_ = 0; // trail cells laid on this level
    std::optional<Place> head_;
    const char* heading_ = nullptr; // the steering key in force; none before the first
};

// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "zigzo-snapshot-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so path_ is taken from pattern only
        // afterwards.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // The error code overload reports a failed removal without throwing from the destructor.
        fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

} // namespace

std::vector<Shot> playScriptedGame(const fs::path& tablesFile) {
    // Declared first so that it is destroyed last, after the store that uses the file inside it.
    TemporaryFolder folder;
    const fs::path scores = folder.path() / "ZIGZO4.HST";
    fs::copy_file(tablesFile, scores);
    ScriptedPlayer player;
    Console console(player);
    try {
        ScoreFileStore store(scores);
        const ProgramResult result = runProgram(console, store);
        if (result.exitStatus != 0) throw std::runtime_error("the game ended with " + result.finalLine);
    } catch (const ScriptEnded&) {
        throw std::runtime_error("the scripted game did not end (" + player.progress() + ")");
    }
    std::vector<Shot> shots;
    // Puts the pictures in a fixed order whatever order they were kept in; main takes the level
    // screen as shots[1].
    for (const char* name : {"title", "level", "tables"}) {
        const auto shot = std::find_if(player.shots.begin(), player.shots.end(),
                                       [&](const Shot& s) { return s.name == name; });
        if (shot == player.shots.end())
            throw std::runtime_error(std::string("the scripted game never showed the ") + name + " screen (" +
                                     player.progress() + ")");
        shots.push_back(*shot);
    }
    return shots;
}

std::vector<std::uint8_t> renderFrame(const Font& font, const Grid& cells, const Cursor& cursor) {
    Raster raster(font);
    raster.draw(cells, cursor, {true, true});
    return {raster.frame().begin(), raster.frame().end()};
}

namespace {

struct Window {
    int row = 0, column = 0, cells = 0; // the top left cell and the side, in cells
};

// The square of `side` cells in the field (walls included) that shows the most: a blob and the
// trail, and on a large square a piece of wall too; the first such square wins a tie.
Window bestWindow(const Grid& field, int side) {
    Window best{FirstRow - 1, FirstColumn - 1, side};
    int bestScore = -1;
    for (int row = FirstRow - 1; row + side - 1 <= LastRow + 1; ++row)
        for (int column = FirstColumn - 1; column + side - 1 <= LastColumn + 1; ++column) {
            int blobs = 0, trail = 0, walls = 0;
            for (int r = row; r < row + side; ++r)
                for (int c = column; c < column + side; ++c) {
                    const std::uint8_t code = at(field, r, c).code;
                    blobs += code == BlobCode;
                    trail += code == TrailCode;
                    walls += code == WallCode;
                }
            const bool large = side >= 4;
            // A blob outweighs any amount of trail in these small windows. With side 4, a blob, 5
            // trail cells and 6 wall cells give 1000 + 50 + 500 + 4 = 1554; with side 2, a blob, 1
            // trail cell and 2 wall cells give 1000 + 10 - 2 = 1008, since there walls only take
            // up room.
            const int score = (blobs > 0 ? 1000 : 0) + trail * 10 +
                              (large && walls > 0 ? 500 + std::min(walls, side) : -walls);
            if (score > bestScore) best = {row, column, side}, bestScore = score;
        }
    return best;
}

} // namespace

std::vector<Icon> makeIcons(const Font& font, const Grid& field) {
    const std::vector<std::uint8_t> frame = renderFrame(font, field, {});
    std::vector<Icon> icons;
    for (int size : IconSizes) {
        // Two cells a side up to 32 pixels, so that a glyph keeps a few pixels; four above.
        const Window window = bestWindow(field, size <= 32 ? 2 : 4);
        // Cells count from 1 and pixels from 0, hence the minus 1.
        const int left = (window.column - 1) * CellPixelWidth, top = (window.row - 1) * CellPixelHeight;
        const int side = window.cells * CellPixelWidth;
        Icon icon{size, std::vector<std::uint8_t>(static_cast<size_t>(size) * static_cast<size_t>(size) * 4)};
        // The sampled offset stays below side: for a side of 32 and a size of 16, x = 0 reads
        // offset 1 and x = 15 reads offset 31.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // The source pixel under the middle of each icon pixel.
                const int sx = left + (2 * x + 1) * side / (2 * size),
                          sy = top + (2 * y + 1) * side / (2 * size);
                const std::uint8_t* from = frame.data() + (static_cast<size_t>(sy) * FrameWidth + sx) * 4;
                std::copy(from, from + 4,
                          icon.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * size + x) * 4);
            }
        icons.push_back(std::move(icon));
    }
    return icons;
}

} // namespace zigzo
