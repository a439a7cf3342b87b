/*
 * Plays a session on a table kept by a separate helper program, running that program once for each
 * request and reading its answer. Construction fetches the tables as the session's copy, begin()
 * trades the recording for a first token, and a save hands over the current token with the
 * recording and takes the next token from the answer. The flag shared_ steers this: while it is
 * false, loads and saves go to the player's own store, and only construction sets it true.
 */
#include "main/shared_scores.h"

#include "console/failure.h"
#include "main/recording_files.h"
#include "scores/high_scores.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

// A file in memory for one of the helper's standard streams: no deadlock on pipes, no signal when
// the helper leaves without reading.
int memoryFile(const char* name) {
#ifdef __linux__
    return ::memfd_create(name, MFD_CLOEXEC);
#else
    (void)name;
    std::FILE* file = std::tmpfile();
    return file ? ::dup(::fileno(file)) : -1;
#endif
}

// The seek is needed because the child writes through a duplicate of this descriptor and leaves
// their common offset at the end. Whole chunks are taken, so the last may overshoot: with a limit
// of 1024 and 3000 bytes in the file, one read can bring all 3000 and the resize cuts them to
// 1024.
std::string readBack(int fd, size_t limit) {
    std::string bytes;
    if (::lseek(fd, 0, SEEK_SET) != 0) return bytes;
    char chunk[8192];
    for (ssize_t n; bytes.size() < limit && (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

// Ends by rewinding, so that the child, which shares the offset, reads from the first byte; empty
// input only rewinds.
bool writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

fs::path sharedHelper() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "zigzo-score";
    return fs::path(std::string(self, static_cast<size_t>(n))).parent_path() / "zigzo-score";
}

HelperRun runHelper(const fs::path& helper, const std::vector<std::string>& args, const std::string& input) {
    HelperRun run;
    const int in = memoryFile("zigzo-score-in"), out = memoryFile("zigzo-score-out"),
              err = memoryFile("zigzo-score-err");
    if (in >= 0 && out >= 0 && err >= 0 && writeAll(in, input)) {
        std::vector<std::string> words{helper.string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers are taken once the list is complete: growing it afterwards could move the
        // strings they point into.
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        char* noEnvironment[] = {nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in, 0);
        ::posix_spawn_file_actions_adddup2(&actions, out, 1);
        ::posix_spawn_file_actions_adddup2(&actions, err, 2);
        pid_t child = -1;
        const int failed =
            ::posix_spawn(&child, helper.c_str(), &actions, nullptr, argv.data(), noEnvironment);
        ::posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (failed == 0) {
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            // A helper killed by a signal never looks like a success: signal 9 gives 137.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Read only after the wait: a file in memory holds just what has been written so far
            // and cannot tell that more will come.
            run.output = readBack(out, ReadLimit + 64);
            run.line = firstLine(readBack(err, 1024));
            if (run.line.empty() && run.status != 0)
                run.line = helper.string() + " ended with status " + std::to_string(run.status);
        } else {
            run.line =
                "the shared table's helper " + helper.string() + " cannot be run: " + std::strerror(failed);
        }
    } else {
        run.line = "the shared table's helper cannot be given the recording";
    }
    for (const int fd : {in, out, err})
        if (fd >= 0) ::close(fd);
    return run;
}

SharedScoreStore::SharedScoreStore(fs::path helper, ScoreStore& own) : helper_(std::move(helper)), own_(own) {
    const HelperRun run = runHelper(helper_, {"--tables"}, "");
    if (run.status == 0) {
        start_ = run.output;
        copy_.bytes() = run.output;
        shared_ = true;
        return;
    }
    note_ = run.line + "; your scores go into your own tables";
    try {
        start_ = own_.load().bytes;
    } catch (const Failure&) {
        // No tables of the player's own either: the first game's end says so as ever.
    }
}

void SharedScoreStore::begin(std::function<std::string()> recording) {
    recording_ = std::move(recording);
    if (!shared_) return;
    // The recording is asked for at once, so the recorder behind it must already exist. An empty
    // token counts as a failure even with status 0.
    const HelperRun run = runHelper(helper_, {"--begin"}, recording_());
    token_ = firstLine(run.output);
    if (run.status != 0 || token_.empty()) {
        shared_ = false;
        note_ = run.line + "; your scores go into your own tables";
    }
}

StoredScores SharedScoreStore::load() {
    if (!shared_) return own_.load();
    return copy_.load();
}

std::optional<StoredScores> SharedScoreStore::shownWithoutEntry() {
    if (!shared_) return std::nullopt;
    const HelperRun run = runHelper(helper_, {"--tables"}, "");
    if (run.status != 0) return std::nullopt; // the session's copy, then
    return storedScores(run.output);
}

void SharedScoreStore::save(const Update& update) {
    if (!shared_) return own_.save(update);
    // The entry this save makes: the mode and score the helper is told to expect.
    std::optional<SavedEntry> entry = entryOfUpdate(update);
    HelperRun run;
    if (entry) {
        run = runHelper(helper_,
                        {"--save", token_, entry->table == 2 ? "classic" : "levels",
                         std::to_string(static_cast<long>(entry->score))},
                        recording_ ? recording_() : std::string());
        // The answer is a token line, then the tables: a token of 32 characters puts the newline
        // at 32 and the tables from 33 on. The token is taken before the status is looked at,
        // since a refusal may bring one too and the next save goes on it.
        const size_t newline = run.output.find('\n');
        if (newline != std::string::npos) token_ = run.output.substr(0, newline);
        if (run.status == 0 && newline != std::string::npos) {
            // Into the session's copy, as the replay's save puts it; then the tables to show: the
            // table as the helper's save found it, with the entry put in as it put it in.
            copy_.save(update);
            // This is the second call of `update`, on other tables than the first, so an update
            // must bear being run more than once.
            update(storedScores(run.output.substr(newline + 1)));
            return;
        }
    } else {
        run.line = "the entry could not be found in the save";
    }
    // Saved before the throw, so the entry is kept although the caller sees a failure. If this
    // save throws, its own failure goes out instead.
    own_.save(update);
    throw Failure(code::AccessDenied, location::SharedTable,
                  run.line + "; your entry went into your own tables");
}

} // namespace zigzo
