#pragma once
// The replay platform: gives a game the answers of a recording, in order, shows its frames through a
// real backend and paces them by the recorded clock. The player's own keys never reach the game:
// they are the viewer's (replay_viewer.h: Esc or Q ends the replay, Space pauses and resumes it,
// others step a frame and change the speed), and the break ends the program as always.
// When the game asks for something the recording does not hold next (another kind of answer, or
// any answer after its end), the replay stops with one line that says where; it never plays on with
// answers of its own.
//
//   ReplayPlatform replay(recording.answers, &terminal, 1.0);   // real speed in the terminal
//   ReplayPlatform check(recording.answers, nullptr, 0);        // at once, nothing shown
//   ... run the program on it; ReplayStopped unwinds out of it ...
//   replay.ranToTheEnd()

#include "console/platform.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/replay_viewer.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zigzo {

// Thrown out of a platform call when the replay stops before its end; `what()` is one line.
struct ReplayStopped : std::runtime_error {
    // RanOut: the game asked on after the recording's last answer (a recording may end between
    // games: the web page shares the session up to the end of the game just played).
    // Damaged: an answer of the recording does not decode.
    // Restart: the viewer went back to the start of game `game` (from 1): the recording cannot be
    // played backwards, so it is to be played again from its beginning, unseen up to that game.
    enum class Why { Player, Break, Diverged, RanOut, Damaged, Restart };
    ReplayStopped(Why w, const std::string& line, int g = 0) : std::runtime_error(line), why(w), game(g) {}
    Why why;
    int game;
};

// What a replay's status line knows of the whole recording before it plays (a first pass over it):
// its length on the recorded clock, its games and the mode of each that ended.
struct RecordingOverview {
    std::int64_t ticks = -1;        // below 0: not known
    int games = 0;                  // 0: not known
    std::vector<std::string> modes; // of the games that ended, in order: "Classic", "Levels"
};

class ReplayPlatform : public Platform {
  public:
    // `display`: the backend that shows the frames and gives the player's keys; none to show nothing.
    // `speed`: 1 plays at the recorded pace, 2 twice as fast, 0 (or no display) at once.
    ReplayPlatform(std::vector<ReplayAnswer> answers, Platform* display, double speed = 1.0);
    // The same with the answers taken one at a time from `answers`, which outlives the platform.
    ReplayPlatform(AnswerSource& answers, Platform* display, double speed = 1.0);

    // Every answer given, and none asked for beyond them.
    bool ranToTheEnd() const { return next_ == answers_->count(); }
    size_t answersGiven() const { return next_; }
    // How long the recorded clock has run so far, in its ticks.
    std::int64_t recordedTicks() const { return recordedStart_ ? recordedNow_ - *recordedStart_ : 0; }

    // The viewer's jumps: the program's loop tells of every game's end (the next game's title
    // follows), and `isCrash` tells a crash's frames (none: no jump to a crash).
    void gameEnded();
    // On at once, nothing shown, through the ends of the first `games` games (a link's chosen game).
    void skipGames(int games);
    // A screen that stood longer than `seconds` in the recording stands that long (0: as long as it
    // stood).
    void setIdleLimit(double seconds) {
        idleLimit_ = static_cast<std::int64_t>(std::ceil(seconds / TickSeconds));
    }
    void setCrashFrames(std::function<bool(const Grid&)> isCrash) { isCrash_ = std::move(isCrash); }
    // Watching a game in progress: on at once, nothing shown, until `answers` have been given, then
    // the last frame of them at once and on at the recorded pace; of the viewer's keys only Esc and
    // Q act (they stop it), the others are dropped.
    void joinLive(size_t answers);
    // The answers after a wait for more of them: on at the recorded pace from here, now.
    void paceFromHere();
    // `isTitle` tells a game's title screen: the previous game from there is the one before.
    void setTitleFrames(std::function<bool(const Grid&)> isTitle) { isTitle_ = std::move(isTitle); }
    // Hears of every frame the game draws, shown or not (a first pass over the recording).
    void setFrameWatch(std::function<void(const Grid&)> watch) { watch_ = std::move(watch); }
    // What the status line beside the screen tells of the whole recording.
    void setOverview(RecordingOverview overview) { overview_ = std::move(overview); }
    // The game's keys the recording answers with are shown on the status line as they come.
    void setShowKeys(bool show) { viewer_.showKeys = show; }
    // The viewer's speed, pause and keys shown go on from a replay restarted at a game.
    const ViewerState& viewer() const { return viewer_; }
    void carryOn(const ViewerState& viewer);

    void present(const Grid& cells, const Cursor& cursor) override;
    std::optional<KeyPress> readKey() override;
    bool breakPressed() override;
    std::int64_t ticksSinceMidnight() override;
    CalendarDate today() override;
    void waitFor(std::optional<std::int64_t> tick) override;

    // The recorded outcome of the next load or save of the high-score file: {0, 0} where it went
    // through, else its failure and location codes (ReplayStopped where the recording holds another
    // answer next).
    std::pair<int, int> storeAnswer();

  private:
    ReplayAnswer take(ReplayAnswer::Kind kind);
    void followClock(std::int64_t tick);
    void pace();
    std::int64_t dueTick(std::int64_t paced) const; // the display's tick where `paced` is due
    template <class Due> void waitUntil(Due due);   // the display's tick that `due()` gives
    void holdShownFrame();
    void takePlayersKeys();
    void updateStatus();
    double shownSeconds();
    double position(double now) const;
    void endSkip();
    std::int64_t displayTicks(); // the display's clock, counted on past midnight

    std::unique_ptr<AnswerList> own_;
    AnswerSource* answers_;
    size_t next_ = 0;
    Platform* display_;
    double speed_;
    ViewerState viewer_;
    double pausedAt_ = 0; // where on the recorded clock the pause began
    enum class Skip { None, ToGameEnd, ToCrash, ToAnswer };
    Skip skip_ = Skip::None;
    bool live_ = false;
    size_t skipTo_ = 0; // ToAnswer: the answers to give first
    // The last frame drawn while nothing was shown, for a join's first frame.
    std::optional<std::pair<Grid, Cursor>> unshown_;
    std::function<bool(const Grid&)> isCrash_;
    bool leftCrash_ = false; // a frame without the crash came since the jump began
    int gamesToSkip_ = 0;    // game ends still to pass in a jump to a game
    int gamesEnded_ = 0;
    std::function<bool(const Grid&)> isTitle_;
    bool atTitle_ = false; // the frame in view is a game's title
    std::function<void(const Grid&)> watch_;

    // The status line.
    RecordingOverview overview_;
    std::string keyShown_;
    std::int64_t keyShownAt_ = 0; // the display's tick
    std::string statusShown_;
    double playedShown_ = 0;

    // The recorded clock, counted on past midnight, and where it began.
    std::optional<std::int64_t> recordedStart_;
    std::int64_t recordedNow_ = 0;
    std::int64_t lastRecordedTick_ = 0;
    // The recorded clock as the replay paces it: its time since it began, long waits cut short.
    std::int64_t pacedNow_ = 0;
    std::int64_t sinceFrame_ = 0; // the recorded time since the last frame shown
    std::int64_t idleLimit_ = 0;
    // The display's clock when the recorded one began (moved on by pauses).
    double displayStart_ = 0;
    std::int64_t lastDisplayTick_ = -1;
    std::int64_t displayDays_ = 0;
    // The display's clock when the frame in view was shown.
    std::optional<std::int64_t> frameShownAt_;
    bool frameStood_ = false; // the game waited while it was in view
};

} // namespace zigzo
