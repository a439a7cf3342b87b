#include "platform/replay/replay_platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace zigzo {

namespace {

// A key the recording answered with stands on the status line this long (of the display's clock).
constexpr std::int64_t KeyShownTicks = 18;
// While a status line shows, a wait wakes this often to keep its time going.
constexpr std::int64_t StatusTicks = 3;

std::string secondsText(std::int64_t ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ticks) * TickSeconds);
    return text;
}

} // namespace

ReplayPlatform::ReplayPlatform(std::vector<ReplayAnswer> answers, Platform* display, double speed)
    : own_(std::make_unique<AnswerList>(std::move(answers))), answers_(own_.get()), display_(display),
      speed_(display ? speed : 0), viewer_{speed_} {}

ReplayPlatform::ReplayPlatform(AnswerSource& answers, Platform* display, double speed)
    : answers_(&answers), display_(display), speed_(display ? speed : 0), viewer_{speed_} {}

void ReplayPlatform::carryOn(const ViewerState& viewer) {
    viewer_.showKeys = viewer.showKeys;
    if (speed_ <= 0) return;
    viewer_.speed = viewer.speed;
    // Paused at the first frame of the game gone back to, which shows.
    viewer_.paused = viewer.paused;
    viewer_.framesToStep = viewer.paused ? 1 : 0;
    speed_ = viewer.speed;
}

ReplayAnswer ReplayPlatform::take(ReplayAnswer::Kind kind) {
    const auto at = [&] {
        return " at answer " + std::to_string(next_ + 1) + " of " + std::to_string(answers_->count()) + ", " +
               secondsText(recordedStart_ ? recordedNow_ - *recordedStart_ : 0) + " into the recording";
    };
    if (next_ == answers_->count())
        throw ReplayStopped(ReplayStopped::Why::RanOut, std::string("the replay diverged") + at() +
                                                            ": the game asked for " + describe(kind) +
                                                            " after the recording's end");
    ReplayAnswer answer;
    try {
        answer = answers_->next();
    } catch (const ReplayError& e) {
        throw ReplayStopped(ReplayStopped::Why::Damaged, std::string(e.what()) + at());
    }
    if (answer.kind != kind)
        throw ReplayStopped(ReplayStopped::Why::Diverged,
                            std::string("the replay diverged") + at() + ": the game asked for " +
                                describe(kind) + ", the recording holds " + describe(answer.kind));
    ++next_;
    if (skip_ == Skip::ToAnswer && next_ >= skipTo_) endSkip();
    return answer;
}

void ReplayPlatform::joinLive(size_t answers) {
    live_ = true;
    if (!display_) return;
    skip_ = Skip::ToAnswer;
    skipTo_ = answers;
    if (next_ >= skipTo_) endSkip();
}

void ReplayPlatform::paceFromHere() {
    if (skip_ != Skip::None || viewer_.paused) return;
    frameShownAt_.reset();
    endSkip();
}

void ReplayPlatform::followClock(std::int64_t tick) {
    if (!recordedStart_) {
        recordedStart_ = tick;
        recordedNow_ = tick;
        if (speed_ > 0) displayStart_ = static_cast<double>(displayTicks());
    } else {
        std::int64_t step = tick - lastRecordedTick_;
        if (step < -TicksPerDay / 2) step += TicksPerDay; // midnight passed
        if (step > 0) {                                   // a clock set back does not pace
            recordedNow_ += step;
            // A screen that stands longer than the idle limit stands for the limit alone.
            pacedNow_ += idleLimit_ > 0
                             ? std::min(sinceFrame_ + step, idleLimit_) - std::min(sinceFrame_, idleLimit_)
                             : step;
            sinceFrame_ += step;
        }
    }
    lastRecordedTick_ = tick;
    pace();
}

// A fall of more than half a day counts as midnight; a smaller one is taken as the clock set back.
// The -1 in lastDisplayTick_ keeps the first reading from being compared with anything.
std::int64_t ReplayPlatform::displayTicks() {
    const std::int64_t tick = display_->ticksSinceMidnight();
    if (lastDisplayTick_ >= 0 && tick < lastDisplayTick_ - TicksPerDay / 2) ++displayDays_;
    lastDisplayTick_ = tick;
    return displayDays_ * TicksPerDay + tick;
}

std::int64_t ReplayPlatform::dueTick(std::int64_t paced) const {
    return static_cast<std::int64_t>(std::ceil(displayStart_ + static_cast<double>(paced) / speed_ - 1e-9));
}

void ReplayPlatform::pace() {
    if (speed_ <= 0) return;
    waitUntil([this] { return dueTick(pacedNow_); });
}

template <class Due> void ReplayPlatform::waitUntil(Due due) {
    for (;;) {
        takePlayersKeys();
        if (skip_ != Skip::None) return; // on at once, nothing shown
        const std::int64_t now = displayTicks();
        updateStatus();
        const bool statusShown = !statusShown_.empty();
        // The display's clock falls back at midnight: a wait goes no further than that.
        const auto waitUntilTick = [&](std::int64_t tick) {
            const std::int64_t dayOfTick = tick - displayDays_ * TicksPerDay;
            display_->waitFor(dayOfTick < TicksPerDay ? dayOfTick : TicksPerDay);
        };
        if (viewer_.paused) {
            // Paused: a frame asked for is on its way at once, else nothing moves until a key (but
            // a key shown on the status line goes when its time is up).
            if (viewer_.framesToStep > 0) return;
            if (statusShown && !keyShown_.empty())
                waitUntilTick(std::max(now + 1, keyShownAt_ + KeyShownTicks));
            else
                display_->waitFor(std::nullopt);
            continue;
        }
        const std::int64_t until = due();
        if (now >= until) return;
        waitUntilTick(statusShown ? std::min(until, now + StatusTicks) : until);
    }
}

// The clock's steps are all a recording knows of time, so the frames of one step would follow one
// another at once: the step before a turn made within its tick, which the player saw for part of
// that tick, would never show. A frame the game waited on stands until the display's clock has
// moved on once: a frame late by that catches up at the game's next tick, which lasts two steps of
// the clock. Above speed 1 a recorded step is shorter than the display's, and a frame stands no
// longer than its recorded step, so the replay keeps its pace. Frames the game drew one after
// another without waiting (keys typed ahead) pass at once, as they did for the player.
void ReplayPlatform::holdShownFrame() {
    if (speed_ <= 0 || !recordedStart_ || !frameShownAt_ || !frameStood_) return;
    const std::int64_t shownAt = *frameShownAt_;
    waitUntil([this, shownAt] {
        if (speed_ <= 1) return shownAt + 1;
        const double stepEnds = displayStart_ + static_cast<double>(pacedNow_ + 1) / speed_ + 1e-9;
        return std::min(shownAt + 1, static_cast<std::int64_t>(std::floor(stepEnds)));
    });
}

void ReplayPlatform::takePlayersKeys() {
    if (!display_) return;
    if (display_->breakPressed())
        throw ReplayStopped(ReplayStopped::Why::Break, "the replay was ended by the break");
    while (const std::optional<KeyPress> key = display_->readKey()) {
        if (live_) {
            ViewerState ignored = viewer_;
            if (viewerKey(ignored, *key) == ViewerAction::Stop)
                throw ReplayStopped(ReplayStopped::Why::Player, "the replay was stopped");
            continue;
        }
        const bool wasPaused = viewer_.paused;
        const double wasSpeed = viewer_.speed;
        const ViewerAction action = viewerKey(viewer_, *key);
        if (action == ViewerAction::Stop)
            throw ReplayStopped(ReplayStopped::Why::Player, "the replay was stopped");
        if (speed_ <= 0 || !recordedStart_) {
            viewer_.speed = wasSpeed; // a replay at once stays at once; one not begun begins at its speed
            speed_ = speed_ > 0 ? wasSpeed : speed_;
            continue;
        }
        if (action == ViewerAction::PreviousGame) {
            // Back to the start of the game in view, or from its title to the game before (the
            // first restarts): the recording is played again from its beginning up to there.
            const int inView = gamesEnded_ + 1;
            throw ReplayStopped(ReplayStopped::Why::Restart, "the replay went back a game",
                                std::max(1, atTitle_ ? inView - 1 : inView));
        }
        if (action == ViewerAction::NextGame || (action == ViewerAction::NextCrash && isCrash_)) {
            // On at once, nothing shown, to the end of the game in view or its next crash.
            skip_ = action == ViewerAction::NextGame ? Skip::ToGameEnd : Skip::ToCrash;
            gamesToSkip_ = 1;
            leftCrash_ = false;
            viewer_.paused = false;
            frameShownAt_.reset();
            continue;
        }
        const double now = static_cast<double>(displayTicks());
        if (!wasPaused && viewer_.paused) pausedAt_ = position(now);
        if (action == ViewerAction::Speed && !viewer_.paused) {
            // On from where it stands, at the new pace.
            const double at = position(now);
            speed_ = viewer_.speed;
            displayStart_ = now - at / speed_;
        }
        speed_ = viewer_.speed;
        if (wasPaused && !viewer_.paused) {
            // On from where the pause left it, or the last frame stepped to: a pause takes no
            // recorded time.
            displayStart_ = now - pausedAt_ / speed_;
        }
        if (action == ViewerAction::ShowKeys && !viewer_.showKeys) keyShown_.clear();
        if (action != ViewerAction::None) updateStatus();
    }
}

// Where the replay stands on the recorded clock as the display shows it: the recorded clock less
// what the pace has yet to catch up (a long wait at a screen counts from its start).
double ReplayPlatform::shownSeconds() {
    if (!recordedStart_) return 0;
    double played = static_cast<double>(recordedNow_ - *recordedStart_);
    if (speed_ > 0) {
        const double at = viewer_.paused ? pausedAt_ : position(static_cast<double>(displayTicks()));
        played -= std::max(0.0, static_cast<double>(pacedNow_) - at);
    }
    playedShown_ = std::max(playedShown_, played * TickSeconds);
    return playedShown_;
}

void ReplayPlatform::updateStatus() {
    if (!display_ || skip_ != Skip::None) return;
    const int width = display_->statusWidth();
    if (width <= 0) return;
    ReplayStatus status;
    status.played = shownSeconds();
    status.length = overview_.ticks >= 0 ? static_cast<double>(overview_.ticks) * TickSeconds : -1;
    status.game = gamesEnded_ + 1;
    status.games = overview_.games;
    if (static_cast<size_t>(status.game) <= overview_.modes.size())
        status.mode = overview_.modes[static_cast<size_t>(status.game - 1)];
    status.speed = speed_ > 0 ? speed_ : viewer_.speed;
    status.paused = viewer_.paused;
    if (!keyShown_.empty() && (speed_ <= 0 || displayTicks() < keyShownAt_ + KeyShownTicks))
        status.key = keyShown_;
    else
        keyShown_.clear();
    std::string line = statusLine(status, width);
    if (line == statusShown_) return;
    statusShown_ = std::move(line);
    display_->showStatus(statusShown_);
}

void ReplayPlatform::gameEnded() {
    ++gamesEnded_;
    if (skip_ == Skip::ToGameEnd && --gamesToSkip_ <= 0) endSkip();
}

void ReplayPlatform::skipGames(int games) {
    if (!display_ || games <= 0) return;
    skip_ = Skip::ToGameEnd;
    gamesToSkip_ = games;
}

// The replay goes on from here at its pace, from the frame that follows (a join shows the last one
// it passed at once).
void ReplayPlatform::endSkip() {
    const bool joined = skip_ == Skip::ToAnswer;
    skip_ = Skip::None;
    if (joined && unshown_) {
        display_->present(unshown_->first, unshown_->second);
        unshown_.reset();
    }
    if (speed_ > 0 && recordedStart_) {
        pausedAt_ = static_cast<double>(pacedNow_);
        displayStart_ = static_cast<double>(displayTicks()) - pausedAt_ / speed_;
    }
}

// How far into the recorded clock the display's `now` stands.
double ReplayPlatform::position(double now) const {
    return (now - displayStart_) * speed_;
}

// The player's keys are looked at with every frame and every wait: never between two answers.
void ReplayPlatform::present(const Grid& cells, const Cursor& cursor) {
    if (watch_) watch_(cells);
    if (!display_) return;
    atTitle_ = isTitle_ && isTitle_(cells);
    if (skip_ == Skip::ToCrash && isCrash_) {
        if (!isCrash_(cells))
            leftCrash_ = true;
        else if (leftCrash_)
            endSkip();
    }
    if (skip_ != Skip::None) {
        if (skip_ == Skip::ToAnswer) unshown_.emplace(cells, cursor);
        takePlayersKeys();
        return;
    }
    holdShownFrame();
    display_->present(cells, cursor);
    if (speed_ > 0 && recordedStart_) frameShownAt_ = displayTicks();
    frameStood_ = false;
    sinceFrame_ = 0;
    if (viewer_.paused && viewer_.framesToStep > 0) {
        --viewer_.framesToStep;
        if (recordedStart_) pausedAt_ = static_cast<double>(pacedNow_);
    }
    updateStatus();
    takePlayersKeys();
}

std::optional<KeyPress> ReplayPlatform::readKey() {
    const std::optional<KeyPress> key = take(ReplayAnswer::Kind::Key).keyPress();
    if (key && viewer_.showKeys && display_ && skip_ == Skip::None) {
        keyShown_ = keyName(*key);
        keyShownAt_ = speed_ > 0 ? displayTicks() : 0;
        updateStatus();
    }
    return key;
}

bool ReplayPlatform::breakPressed() {
    return take(ReplayAnswer::Kind::Break).value != 0;
}

std::int64_t ReplayPlatform::ticksSinceMidnight() {
    const std::int64_t tick = take(ReplayAnswer::Kind::Clock).value;
    followClock(tick);
    return tick;
}

CalendarDate ReplayPlatform::today() {
    return take(ReplayAnswer::Kind::Date).calendarDate();
}

void ReplayPlatform::waitFor(std::optional<std::int64_t>) {
    followClock(take(ReplayAnswer::Kind::WaitEnd).value);
    frameStood_ = true;
}

std::pair<int, int> ReplayPlatform::storeAnswer() {
    const std::int64_t value = take(ReplayAnswer::Kind::Store).value;
    return {static_cast<int>(value >> 16), static_cast<int>(value & 65535)};
}

} // namespace zigzo
