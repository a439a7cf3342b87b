#include "platform/replay/recording_stream.h"

#include "platform/replay/recording_bytes.h"
#include "platform/replay/shipped_tables.h"

namespace zigzo {

namespace {

// A chunk's marks: the game that ended with it (1 Classic, 2 Levels), 4: the recording ends here.
constexpr unsigned ClassicEnded = 1;
constexpr unsigned LevelsEnded = 2;
constexpr unsigned RecordingEnds = 4;
constexpr std::uint64_t Marks = 8;

unsigned gameMark(const std::string& mode) {
    return mode.empty() ? 0 : mode == "classic" ? ClassicEnded : LevelsEnded;
}
// A chunk is closed when its bytes reach this, to keep each rewrite short.
constexpr size_t MaxOpenBytes = 8192;
// A quarter of a second of the clock (five ticks): the most a watcher of the file (zigzo --watch)
// waits for what was played, besides its own look at the file. The open chunk is at most 8 KiB.
constexpr std::int64_t FlushTicks = 5;
// A second: a wait longer than this is a pause, which what came before it must not wait out.
constexpr std::int64_t LongWaitTicks = 18;

std::string chunkLine(const std::string& bytes) {
    return base64url(bytes) + ".\n";
}

} // namespace

RecordingStream::RecordingStream(const ReplayHeader& header, const std::optional<std::string>& scoreFile,
                                 Changed changed)
    : runs_(header.format), symbols_(header.format), changed_(std::move(changed)) {
    const std::string line = headerLine(header);
    std::string bytes;
    putScoreFile(bytes, scoreFile, header.format);
    lastCheck_ = crc32(line + std::string(tablesCheckBase(header.format)), bytes);
    putCheck(bytes, lastCheck_);
    closed_ = line + "\n" + chunkLine(bytes);
    flush(); // the header and the tables at once
}

std::string RecordingStream::openChunk(unsigned marks, const std::string& mode, std::int64_t score) const {
    std::string bytes;
    putVarint(bytes, openCount_ * Marks + marks + gameMark(mode));
    if (!mode.empty()) putVarint(bytes, static_cast<std::uint64_t>(score < 0 ? 0 : score));
    bytes += tokens_;
    bytes += runs_.endToken();
    return bytes;
}

void RecordingStream::add(const ReplayAnswer& answer) {
    if (finished_ || answers_ >= static_cast<std::uint64_t>(MaxReplayAnswers)) return;
    runs_.add(symbols_.symbolOf(answer), tokens_);
    ++openCount_;
    ++answers_;
    dirty_ = true;
    if (openCount_ >= MaxChunkAnswers || tokens_.size() >= MaxOpenBytes) close(0, "", 0);
    if (answer.kind == ReplayAnswer::Kind::Clock || answer.kind == ReplayAnswer::Kind::WaitEnd) {
        lastTick_ = answer.value;
        // A quarter of a second on, or the clock gone back (midnight, or set back).
        if (flushedAt_ < 0 || answer.value - flushedAt_ >= FlushTicks || answer.value < flushedAt_) flush();
    }
}

void RecordingStream::aboutToWait(std::optional<std::int64_t> tick) {
    if (!tick || !lastTick_ || *tick - *lastTick_ > LongWaitTicks) flush();
}

void RecordingStream::close(unsigned marks, const std::string& mode, std::int64_t score) {
    std::string bytes = openChunk(marks, mode, score);
    std::string previous;
    putCheck(previous, lastCheck_);
    lastCheck_ = crc32(previous, bytes);
    putCheck(bytes, lastCheck_);
    closed_ += chunkLine(bytes);
    runs_.endStretch(tokens_);
    tokens_.clear();
    openCount_ = 0;
    dirty_ = true;
}

void RecordingStream::endGame(const std::string& mode, std::int64_t score) {
    if (finished_) return;
    close(0, mode, score);
    flush();
}

void RecordingStream::finish(const std::string& mode, std::int64_t score) {
    if (finished_) return;
    close(RecordingEnds, mode, score);
    finished_ = true;
    flush();
}

std::string RecordingStream::endAfter(std::uint32_t check) {
    std::string bytes;
    putVarint(bytes, RecordingEnds);
    putVarint(bytes, 0); // the stretch of no answers
    std::string previous;
    putCheck(previous, check);
    putCheck(bytes, crc32(previous, bytes));
    return chunkLine(bytes);
}

std::string RecordingStream::text() const {
    if (finished_ || openCount_ == 0) return closed_;
    std::string bytes = openChunk(0, "", 0);
    std::string previous;
    putCheck(previous, lastCheck_);
    putCheck(bytes, crc32(previous, bytes));
    return closed_ + chunkLine(bytes);
}

std::string RecordingStream::textEndingWithGame(const std::string& mode, std::int64_t score) const {
    if (finished_) return closed_;
    std::string bytes = openChunk(RecordingEnds, mode, score);
    std::string previous;
    putCheck(previous, lastCheck_);
    putCheck(bytes, crc32(previous, bytes));
    return closed_ + chunkLine(bytes);
}

void RecordingStream::flush() {
    if (lastTick_) flushedAt_ = *lastTick_;
    if (!dirty_ || !changed_) {
        dirty_ = false;
        return;
    }
    const std::string whole = text();
    changed_(told_, std::string_view(whole).substr(told_));
    told_ = closed_.size();
    dirty_ = false;
}

} // namespace zigzo
