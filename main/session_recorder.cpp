#include "main/session_recorder.h"

#include "console/safe_file.h"
#include "main/recorded_store.h"
#include "main/session_options.h"

#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

// Read and written with stdio, not streams, so that the page does not carry the streams' machinery.
std::optional<std::string> fileBytes(const fs::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.append(chunk, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return std::nullopt;
    return bytes;
}

// Asked of the backend itself: the game never sees these answers.
ReplayHeader headerOfToday(Platform& backend) {
    ReplayHeader header;
    header.gameVersion = rulesVersion();
    header.date = backend.today();
    return header;
}

// A new file at `file` for a recording that grows, made as every file the programs write is
// (safe_file.h: through the player's own links only, in a folder no one else may tamper with, under a
// name no one can guess, then renamed over it), but kept open to be written on as the session goes:
// the file descriptor, or -1.
int newFileAt(const fs::path& file) {
    fs::path target;
    if (resolveLinks(file, target) != 0 || checkFolder(target.parent_path()) != 0) return -1;
    TempFile part(target, 0666);
    if (part.fd() < 0) return -1;
    const int fd = ::fcntl(part.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (part.place(target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SessionRecorder::SessionRecorder(Platform& backend, const fs::path& scoreFile)
    : SessionRecorder(backend, Bytes{fileBytes(scoreFile)}) {}

SessionRecorder::SessionRecorder(Platform& backend, const std::string* scoreFileBytes)
    : SessionRecorder(backend,
                      Bytes{scoreFileBytes ? std::optional<std::string>(*scoreFileBytes) : std::nullopt}) {}

SessionRecorder::SessionRecorder(Platform& backend, Bytes scoreFile)
    : header_(headerOfToday(backend)), startTick_(backend.ticksSinceMidnight()),
      stream_(header_, scoreFile.file,
              [this](size_t offset, std::string_view tail) {
                  if (toFile_) toFile_(offset, tail);
              }),
      recorder_(backend, &stream_) {}

SessionRecorder::~SessionRecorder() {
    if (file_ >= 0) ::close(file_);
}

void SessionRecorder::writeAsItGoes(const SessionOptions& options) {
    // Where it cannot be made, keepRecording tries again at the end, and says why.
    fs::path file;
    if (options.record) {
        file = *options.record;
    } else if (options.replays) {
        fs::path folder;
        if (resolveLinks(*options.replays, folder) != 0) return;
        std::error_code failed;
        fs::create_directories(folder, failed);
        if (failed || checkFolder(folder) != 0) return;
        file = folder / "last.zigzo";
    } else {
        return;
    }
    file_ = newFileAt(file);
    if (file_ < 0) return;
    // Locked while the session plays (a lock of the open file, which no other descriptor of the game
    // can drop): zigzo --watch tells a game in progress from one whose session is gone by it.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(file_, F_OFD_SETLK, &lock);
    filePath_ = file;
    fileWhole_ = true;
    toFile_ = [this](size_t offset, std::string_view tail) { written(offset, tail); };
    written(0, stream_.text());
}

void SessionRecorder::written(size_t offset, std::string_view tail) {
    if (file_ < 0) return;
    const FileSizeLimitLifted unlimited;
    bool ok = true;
    for (size_t done = 0; ok && done < tail.size();) {
        const ssize_t n =
            ::pwrite(file_, tail.data() + done, tail.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The open chunk never shrinks, but a file longer than the text would not read.
    if (ok && fileSize_ > offset + tail.size())
        ok = ::ftruncate(file_, static_cast<off_t>(offset + tail.size())) == 0;
    fileSize_ = offset + tail.size();
    if (!ok) {
        ::close(file_);
        file_ = -1;
        fileWhole_ = false;
    }
}

std::optional<fs::path> SessionRecorder::writtenAsItWent() const {
    // Unfinished (the program ended by an exception), its last second is in text() alone.
    if (!fileWhole_ || file_ < 0 || !stream_.finished()) return std::nullopt;
    return filePath_;
}

std::function<void(const GameResult&)> SessionRecorder::gameEnded() {
    return [this](const GameResult& result) {
        header_.mode = result.classic ? "classic" : "levels";
        header_.score = result.score;
        stream_.endGame(header_.mode, header_.score);
        games_.push_back({header_, stream_.closedText().size(), stream_.lastCheck()});
    };
}

ScoreStore& SessionRecorder::store(ScoreStore& scores) {
    store_ = std::make_unique<RecordingScoreStore>(scores, recorder_);
    return *store_;
}

void SessionRecorder::finish() {
    stream_.finish();
}

std::string SessionRecorder::text() const {
    return stream_.text();
}

std::string SessionRecorder::textEndingWith(const GameResult& result) const {
    return stream_.textEndingWithGame(result.classic ? "classic" : "levels", result.score);
}

std::string SessionRecorder::textUpToGame(size_t game) const {
    const EndedGame& ended = games_[game];
    return stream_.closedText().substr(0, ended.end) + RecordingStream::endAfter(ended.check);
}

} // namespace zigzo
