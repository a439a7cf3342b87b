#pragma once
// The replay platform: gives a game the answers of a recording, in order, shows its frames through a
// real backend and paces them by the recorded clock. The player's own keys never reach the game:
// Esc or Q ends the replay, Space pauses and resumes it, the break ends the program as always.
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

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zigzo {

// Thrown out of a platform call when the replay stops before its end; `what()` is one line.
struct ReplayStopped : std::runtime_error {
    // RanOut: the game asked on after the recording's last answer (a recording may end between
    // games: the web page shares the session up to the end of the game just played).
    // Damaged: an answer of the recording does not decode.
    enum class Why { Player, Break, Diverged, RanOut, Damaged };
    ReplayStopped(Why w, const std::string& line) : std::runtime_error(line), why(w) {}
    Why why;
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
    void takePlayersKeys();
    std::int64_t displayTicks(); // the display's clock, counted on past midnight

    std::unique_ptr<AnswerList> own_;
    AnswerSource* answers_;
    size_t next_ = 0;
    Platform* display_;
    double speed_;
    bool paused_ = false;

    // The recorded clock, counted on past midnight, and where it began.
    std::optional<std::int64_t> recordedStart_;
    std::int64_t recordedNow_ = 0;
    std::int64_t lastRecordedTick_ = 0;
    // The display's clock when the recorded one began (moved on by pauses).
    double displayStart_ = 0;
    std::int64_t lastDisplayTick_ = -1;
    std::int64_t displayDays_ = 0;
};

} // namespace zigzo
