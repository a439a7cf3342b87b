/*
 * Finds recordings that another process is still writing and replays one on the viewer's display
 * as it grows. The list loop looks in the folder for locked recordings and hands the chosen one to
 * a replay, whose program run draws its answers from the growing file. When those run out, the
 * answer source calls back to wait a tick and read the keys, then looks at the file again. A stop,
 * a break or the session's end travels out of the program run as an exception, which decides
 * between returning to the list and quitting.
 */
#include "main/watch.h"

#include "console/console.h"
#include "console/failure.h"
#include "console/keyboard.h"
#include "console/safe_file.h"
#include "main/program.h"
#include "main/recorded_store.h"
#include "main/recording_files.h"
#include "main/session_options.h"
#include "platform/idle_quit.h"
#include "platform/replay/replay_platform.h"
#include "scores/score_store.h"

#include <algorithm>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<RecordingReader> readerOf(const std::string& text) {
    ReadOptions options;
    options.gameVersion = rulesVersion();
    // The session may be in the middle of a write when the file is read.
    options.partialEnd = true;
    return std::make_unique<RecordingReader>(text, options);
}

// Turns a failed read into a ReplayError, so that callers catch one type for a file that cannot be
// read and for text that is no recording.
std::string textOf(const fs::path& file) {
    const FileRead read = readRegularFile(file, MaxRecordingBytes);
    if (read.error != 0) throw ReplayError("cannot read it: " + fileErrorText(read.error));
    return read.bytes;
}

} // namespace

bool recordingInProgress(const fs::path& file) {
    // O_NONBLOCK keeps a FIFO of this name from hanging the open, and O_NOFOLLOW refuses a
    // symbolic link.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // F_OFD_GETLK takes no lock: it asks whether a read lock over the whole file (zero length)
    // would be granted. The kernel sets l_type to F_UNLCK if so; otherwise it describes the
    // writer's lock in the way.
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 &&
                      lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

std::vector<fs::path> gamesInProgress(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code failed;
    // A folder that cannot be opened gives an empty list. A status error on one entry does not end
    // the walk, because the increment sets the error code afresh.
    for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
        const fs::path& file = it->path();
        if (file.extension() != ".zigzo" || it->symlink_status(failed).type() != fs::file_type::regular)
            continue;
        if (!recordingInProgress(file)) continue;
        std::error_code ignored;
        found.emplace_back(fs::last_write_time(file, ignored), file);
    }
    // Newest first by name (the server's begin with their time), the same order on every look.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<fs::path> games;
    for (auto& [when, file] : found)
        games.push_back(std::move(file));
    return games;
}

FollowedRecording::FollowedRecording(fs::path file) : file_(std::move(file)) {
    text_ = textOf(file_);
    reader_ = readerOf(text_);
    ended_ = reader_->closed() || !recordingInProgress(file_);
}

FollowedRecording::~FollowedRecording() = default;

// The reference comes from the current reader, so do not keep it across refresh(), which may
// replace that reader.
const ReplayHeader& FollowedRecording::header() const {
    return reader_->header();
}
const std::optional<std::string>& FollowedRecording::scoreFile() const {
    return reader_->scoreFile();
}
std::uint64_t FollowedRecording::available() const {
    return reader_->count();
}

std::uint64_t FollowedRecording::count() const {
    // Until its session ends, as many as a recording may hold: the replay asks on.
    return ended_ ? reader_->count() : static_cast<std::uint64_t>(MaxReplayAnswers);
}

bool FollowedRecording::refresh() {
    if (ended_) return false;
    // Looked at before the read: a session that ended after it wrote its last answers.
    const bool playing = recordingInProgress(file_);
    // Read again only where the file changed (its size or its time): a watcher looks every tick.
    struct stat st {};
    if (::stat(file_.c_str(), &st) == 0) {
        const std::pair<std::int64_t, std::int64_t> stamp{
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        // Once the lock is free, even an unchanged file goes on to the end of this function, where
        // ended_ is set. Without that, next() would wait for ever on a session that stopped
        // without closing its recording.
        if (stamp == stamp_ && playing) return false;
        // Taken before the read: a write that lands between the two leaves an older stamp here, so
        // the next look reads again.
        stamp_ = stamp;
    }
    std::string text;
    try {
        text = textOf(file_);
    } catch (const ReplayError&) {
        ended_ = true; // gone (the server keeps only so many)
        return false;
    }
    bool grew = false;
    if (text != text_) {
        std::unique_ptr<RecordingReader> reader;
        try {
            reader = readerOf(text);
        } catch (const ReplayError&) {
            reader.reset(); // read in the middle of a write that readers do not expect: next time
        }
        // Never step back to fewer answers, or the skip below could run past the end. An equal
        // count is accepted, since the new text may only add the recording's closing.
        if (reader && reader->count() >= reader_->count()) {
            // A new reader starts at the first answer, so it is moved to where the old one stood.
            // With 120 given and a count grown from 120 to 125, it drops 120 and the next one out
            // is the 121st.
            for (std::uint64_t i = 0; i < given_; ++i)
                reader->next();
            grew = reader->count() > reader_->count();
            reader_ = std::move(reader);
            text_ = std::move(text);
        }
    }
    if (reader_->closed() || !playing) ended_ = true;
    return grew;
}

// given_ must match the reader's position, because refresh() skips that many answers in a new
// reader.
void FollowedRecording::rewind() {
    reader_->rewind();
    given_ = 0;
}

// Answers already read are given out before ended_ is looked at, so the last ones are not lost. If
// waiting throws, given_ has not moved.
ReplayAnswer FollowedRecording::next() {
    bool waited = false;
    while (given_ >= reader_->count()) {
        if (ended_) throw ReplayStopped(ReplayStopped::Why::RanOut, "the game's session ended");
        if (waiting) waiting();
        waited = true;
        refresh();
    }
    ++given_;
    const ReplayAnswer answer = reader_->next();
    if (waited && resumed) resumed();
    return answer;
}

namespace {

// Ended and Stopped both lead back to the list; Break ends the watcher.
enum class Followed { Ended, Stopped, Break };

// Follows one game from where it stands until its session ends, or Esc or Q.
Followed follow(const fs::path& file, Platform& display) {
    std::optional<FollowedRecording> recording;
    try {
        recording.emplace(file);
    } catch (const ReplayError&) {
        // The file may have gone between the list and the key press: back to the list.
        return Followed::Ended;
    }
    MemoryScoreStore scratch(recording->scoreFile());
    ReplayPlatform platform(*recording, &display, 1.0);
    platform.joinLive(recording->available());
    recording->waiting = [&display] {
        // A look at the file about every tick of the clock; the viewer's keys meanwhile.
        display.waitFor(display.ticksSinceMidnight() + 1);
        if (display.breakPressed()) throw ReplayStopped(ReplayStopped::Why::Break, "the break");
        // Empties the key queue at each look, dropping other keys.
        while (const std::optional<KeyPress> key = display.readKey())
            if (*key == EscapeKey || key->code == 'Q' || key->code == 'q')
                throw ReplayStopped(ReplayStopped::Why::Player, "stopped");
    };
    recording->resumed = [&platform] { platform.paceFromHere(); };
    Console console(platform);
    ReplayScoreStore recorded(scratch, platform);
    // Formats that record the store's answers go through the replaying store, others straight to
    // the scratch store.
    ScoreStore& store =
        recordsStoreAnswers(recording->header().format) ? static_cast<ScoreStore&>(recorded) : scratch;
    try {
        runProgram(console, store, [&](const GameResult&) { platform.gameEnded(); });
    } catch (const ReplayStopped& stopped) {
        if (stopped.why == ReplayStopped::Why::Break) return Followed::Break;
        if (stopped.why == ReplayStopped::Why::Player) return Followed::Stopped;
    }
    return Followed::Ended;
}

// One digit key picks a game, so the list stops at 9.
constexpr size_t MaxListed = 9;

void drawList(Console& console, const std::vector<fs::path>& games) {
    console.clearScreen();
    console.setColour(11);
    console.printText("Zigzo - games in progress");
    console.newLine();
    console.newLine();
    for (size_t i = 0; i < games.size() && i < MaxListed; ++i) {
        console.setColour(9);
        console.printText(" ");
        console.printText(std::to_string(i + 1));
        console.printText("  ");
        console.setColour(14);
        console.printText(games[i].stem().string().substr(0, 34));
        console.newLine();
    }
    console.newLine();
    console.setColour(games.empty() ? 7 : 15);
    if (games.empty())
        console.printText("No game in progress yet.");
    else if (games.size() == 1)
        console.printText("Press 1 to watch it");
    else
        console.printText("Press 1 to " + std::to_string(std::min(games.size(), MaxListed)) +
                          " to watch a game");
    console.newLine();
    console.setColour(7);
    console.printText("Q quits");
    console.newLine();
}

} // namespace

int watchGames(const fs::path& folder, Platform& display, double idleQuitMinutes, std::string& finalLine) {
    for (;;) {
        // A fresh count for every look at the list: a watcher following a game is there.
        IdleQuitPlatform idle(display,
                              IdleQuitPlatform::ticksOfMinutes(idleQuitMinutes > 0 ? idleQuitMinutes : 720));
        // With no idle limit the console reads the display itself, and the 720 minutes above only
        // fill the constructor's argument.
        Platform& keys = idleQuitMinutes > 0 ? static_cast<Platform&>(idle) : display;
        Console console(keys);
        std::optional<fs::path> chosen;
        try {
            std::vector<fs::path> games = gamesInProgress(folder);
            drawList(console, games);
            float lookedAt = console.clockSeconds();
            while (!chosen) {
                const Text key = console.pollKey(); // the break ends the program here
                if (key == "Q" || key == "q" || (key.size() == 1 && key[0] == 0x1b)) return 0;
                if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
                    // Key '3' gives index 2, the third line. A digit past the list is ignored.
                    const size_t n = static_cast<size_t>(key[0] - '1');
                    if (n < games.size() && n < MaxListed) chosen = games[n];
                    continue;
                }
                if (!key.empty()) continue;
                const float now = console.clockSeconds();
                // The second test catches a clock that has gone back, as at midnight: from 86399
                // to 0 the difference is negative and would hold off the next look for a day.
                if (now - lookedAt >= 1 || now < lookedAt) {
                    lookedAt = now;
                    std::vector<fs::path> again = gamesInProgress(folder);
                    // games changes only together with the screen, so a digit picks the game shown
                    // beside it.
                    if (again != games) drawList(console, games = std::move(again));
                }
                console.idleUntilElapsed(lookedAt, 1);
            }
        } catch (const IdleEnd&) {
            finalLine = idleQuitLine(idleQuitMinutes);
            return 0;
        } catch (const ProgramEnd& end) {
            return end.exitStatus;
        }
        // Outside the try and on the plain display, so the idle limit does not run while a game is
        // followed.
        if (follow(*chosen, display) == Followed::Break) return 0;
    }
}

} // namespace zigzo
