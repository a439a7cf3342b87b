#include "main/program.h"

#include "console/failure.h"
#include "game/state.h"
#include "main/loop.h"
#include "scores/high_scores.h"
#include "screens/closing.h"

#include <new>

namespace zigzo {

namespace {

ProgramResult fatal(const Failure& failure, const std::string& where) {
    return {1, "Error " + std::to_string(failure.failureCode()) + " (location " +
                   std::to_string(failure.locationCode()) + ")" + where};
}

GameResult resultOf(const GameState& g) {
    return GameResult{g.Mode == 1, static_cast<long>(finalScore(g))};
}

// Tells of the game when its start is left, however it is left, if the game ended with a crash.
class GameEndReport {
  public:
    GameEndReport(const GameState& g, const std::function<void(const GameResult&)>& gameEnded)
        : g_(g), gameEnded_(gameEnded) {}
    GameEndReport(const GameEndReport&) = delete;
    GameEndReport& operator=(const GameEndReport&) = delete;
    ~GameEndReport() {
        if (!gameEnded_ || g_.GameOver != 1) return;
        try {
            gameEnded_(resultOf(g_));
        } catch (...) {
            // Only a recording's header hears of it; the game goes on as it would without.
        }
    }

  private:
    const GameState& g_;
    const std::function<void(const GameResult&)>& gameEnded_;
};

// Nobody answered for too long: the farewell that "Q" at the menu shows, which waits no more (the
// idle limit answers its prompt at once), then the end.
ProgramResult endIdle(Console& console, GameState& g) {
    try {
        showClosingScreen(console, g);
    } catch (const IdleEnd&) {
    } catch (const Failure&) {
    } catch (const std::bad_alloc&) {
    }
    ProgramResult result;
    result.idleEnded = true;
    return result;
}

} // namespace

ProgramResult runProgram(Console& console, ScoreStore& scores,
                         const std::function<void(const GameResult&)>& gameEnded,
                         const std::function<void(const GameResult&)>& gameOver) {
    try {
        for (;;) {
            GameState g; // the handler is armed: a failure from here on lands below
            const GameEndReport report(g, gameEnded);
            const auto over = [&] {
                if (!gameOver) return;
                try {
                    gameOver(resultOf(g));
                } catch (...) {
                    // Only the page's Share link hears of it here; the game goes on as it would without.
                }
            };
            try {
                try {
                    try {
                        startUp(console, g, scores, over);
                        continue;
                    } catch (const std::bad_alloc&) {
                        throw Failure(code::OutOfMemory);
                    }
                } catch (const Failure& failure) {
                    if (failure.failureCode() >= code::FirstFatal) return fatal(failure, "");
                    const std::string reporting =
                        " while reporting error " + std::to_string(failure.failureCode());
                    try {
                        showErrorScreen(console, g, failure); // running: returns on SPACE
                    } catch (const Failure& again) {
                        return fatal(again, reporting);
                    } catch (const std::bad_alloc&) {
                        return fatal(Failure(code::OutOfMemory), reporting);
                    }
                }
            } catch (const IdleEnd&) {
                return endIdle(console, g);
            }
        }
    } catch (const ProgramEnd& end) {
        return {end.exitStatus, ""};
    }
}

} // namespace zigzo
