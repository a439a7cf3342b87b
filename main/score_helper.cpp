// zigzo-score: the one writer of the machine's shared high-score table, installed setgid games (never
// setuid) beside the game. It trusts nothing of its caller: the environment is cleared (the locale,
// TZ and the rest; the loader already ignores LD_PRELOAD and its kin for a setgid program), closed
// descriptors 0-2 are opened on /dev/null, the recording is read from standard input within the
// recordings' bound, and no path comes from the command line: the folder is the install's. The
// games group's privilege opens the folder and writes in it; the replay of the caller's recording
// runs in a child that has dropped it for good (the real group id everywhere) and hands back one
// line, the entry, which the parent checks again before it inserts it.
//
//   zigzo-score --tables               the shared table's bytes (the shipped tables where none is yet)
//   zigzo-score --begin < RECORDING    a session begins: prints its token's id
//   zigzo-score --save ID MODE SCORE < RECORDING
//                                      the entry of the recording's last game goes in: prints the next
//                                      token's id, then the table as the save found it
//
// Each refusal is one line on standard error and status 1; a misuse, status 2.

#include "console/failure.h"
#include "main/shared_table.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZIGZO_SHARED_DIR
#error "ZIGZO_SHARED_DIR: the shared folder must be built in"
#endif

namespace {

constexpr const char* SharedDir = ZIGZO_SHARED_DIR;
// A token never used goes after this long; and a player has at most this many (their oldest goes),
// so that no caller fills the folder with them.
constexpr std::time_t TokenLifetime = 2 * 24 * 3600;
constexpr size_t TokensPerPlayer = 32;

struct Refusal {
    std::string line;
};

[[noreturn]] void refuse(const std::string& line) {
    throw Refusal{line};
}

std::string systemReason(int error) {
    return std::strerror(error);
}

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that nothing the helper opens
// takes their place (and a write meant for standard error lands in the table).
void saneDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) std::_Exit(1); // nothing can be said anywhere
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// At most `limit` bytes of the descriptor, and whether more followed.
std::string readBounded(int fd, size_t limit, bool& tooLong) {
    std::string bytes;
    tooLong = false;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse("cannot read the recording: " + systemReason(errno));
        if (n == 0) return bytes;
        if (bytes.size() + static_cast<size_t>(n) > limit) {
            tooLong = true;
            return bytes;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
}

std::string readRecording() {
    bool tooLong = false;
    std::string recording = readBounded(0, zigzo::MaxRecordingBytes, tooLong);
    if (tooLong)
        refuse("the recording is too long (more than " + std::to_string(zigzo::MaxRecordingBytes >> 20) +
               " MiB)");
    return recording;
}

int openFolder() {
    const int fd = ::open(SharedDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        refuse(std::string("cannot open the shared folder ") + SharedDir + ": " + systemReason(errno));
    return fd;
}

std::int64_t bootNanos() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

zigzo::CalendarDate today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The tokens of sessions that never saved, once they are old, and the caller's oldest beyond the
// number a player may hold, the new one counted.
void pruneTokens(int folder) {
    const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::vector<std::pair<timespec, std::string>> mine;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, 8) != "session-") continue;
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (now - info.st_mtime > TokenLifetime)
            ::unlinkat(folder, entry->d_name, 0);
        else if (info.st_uid == ::getuid())
            mine.emplace_back(info.st_mtim, entry->d_name);
    }
    ::closedir(dir);
    if (mine.size() < TokensPerPlayer) return;
    std::sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) {
        return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec
                                                : a.first.tv_nsec < b.first.tv_nsec;
    });
    for (size_t i = 0; i + TokensPerPlayer <= mine.size(); ++i)
        ::unlinkat(folder, mine[i].second.c_str(), 0);
}

// A new token file for `token`: its id.
std::string newToken(int folder, const zigzo::SessionToken& token) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        unsigned char random[16];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            refuse("cannot draw a session token: " + systemReason(errno));
        std::string id;
        for (const unsigned char byte : random) {
            id += "0123456789abcdef"[byte >> 4];
            id += "0123456789abcdef"[byte & 15];
        }
        const std::string name = *zigzo::tokenFileName(id);
        const int fd =
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0)
            refuse("cannot make a session token in " + std::string(SharedDir) + ": " + systemReason(errno));
        const bool written = writeAll(fd, zigzo::tokenText(token));
        if (::close(fd) != 0 || !written) {
            ::unlinkat(folder, name.c_str(), 0);
            refuse("cannot write a session token in " + std::string(SharedDir));
        }
        return id;
    }
    refuse("cannot make a session token: every name drawn was taken");
}

// The caller's token of that id, taken (its file removed): another user's, or none, is a refusal.
zigzo::SessionToken takeToken(int folder, std::string_view id) {
    const std::optional<std::string> name = zigzo::tokenFileName(id);
    const std::string unknown = "no session of yours has that token (unknown, used, or another player's)";
    if (!name) refuse(unknown);
    const int fd = ::openat(folder, name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) refuse(unknown);
    struct stat info {};
    char text[200];
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::getuid())
        got = ::read(fd, text, sizeof text);
    ::close(fd);
    const std::optional<zigzo::SessionToken> token =
        got > 0 ? zigzo::parseToken(std::string_view(text, static_cast<size_t>(got))) : std::nullopt;
    if (!token || token->uid != ::getuid()) refuse(unknown);
    ::unlinkat(folder, name->c_str(), 0);
    return *token;
}

// The replay, in a child without the group's privilege: the entry line, or the refusal.
std::string checkedEntryLine(const std::string& recording, const zigzo::EntryClaim& claim, double realSeconds,
                             int folder) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) refuse("cannot check the recording: " + systemReason(errno));
    const pid_t child = ::fork();
    if (child < 0) refuse("cannot check the recording: " + systemReason(errno));
    if (child == 0) {
        ::close(fds[0]);
        ::close(folder);
        const gid_t real = ::getgid();
        gid_t r = 0, e = 0, s = 0;
        if (::setresgid(real, real, real) != 0 || ::getresgid(&r, &e, &s) != 0 || r != real || e != real ||
            s != real)
            std::_Exit(3);
        std::string line;
        try {
            const zigzo::EntryCheck check = zigzo::checkRecording(recording, claim, today(), realSeconds);
            line =
                check.entry ? "entry\t" + zigzo::entryLine(*check.entry) : "refused\t" + check.refusal + "\n";
        } catch (const std::exception& e2) {
            line = std::string("refused\tthe recording could not be checked: ") + e2.what() + "\n";
        }
        std::_Exit(writeAll(fds[1], line) ? 0 : 4);
    }
    ::close(fds[1]);
    bool tooLong = false;
    std::string answer;
    try {
        answer = readBounded(fds[0], 4096, tooLong);
    } catch (const Refusal&) {
        tooLong = true;
    }
    ::close(fds[0]);
    int status = 0;
    pid_t waited = -1;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != child || tooLong || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty() ||
        answer.back() != '\n')
        refuse("the recording could not be checked (its replay stopped)");
    return answer;
}

int tables() {
    const int folder = openFolder();
    if (::fchdir(folder) != 0) refuse("cannot enter the shared folder: " + systemReason(errno));
    std::string bytes;
    try {
        bytes = zigzo::sharedTableBytes();
    } catch (const zigzo::Failure& failure) {
        refuse(std::string("cannot read the shared table: ") + failure.what());
    }
    return writeAll(1, bytes) ? 0 : 1;
}

int begin() {
    const std::string recording = readRecording();
    const int folder = openFolder();
    pruneTokens(folder);
    const zigzo::SessionToken token{static_cast<std::uint32_t>(::getuid()),
                                    zigzo::recordingStartOf(recording), bootNanos(),
                                    static_cast<std::int64_t>(std::time(nullptr))};
    return writeAll(1, newToken(folder, token) + "\n") ? 0 : 1;
}

int save(std::string_view id, std::string_view mode, std::string_view score) {
    const std::optional<zigzo::EntryClaim> claim = zigzo::parseClaim(mode, score);
    if (!claim) refuse("the claim is not a mode (classic or levels) and a score");
    const std::string recording = readRecording();
    const int folder = openFolder();
    const zigzo::SessionToken token = takeToken(folder, id);
    // The session goes on with a token of its own for its next entry, whatever becomes of this one.
    const std::string next = newToken(folder, token);
    writeAll(1, next + "\n");
    if (zigzo::recordingStartOf(recording) != token.recordingStart)
        refuse("the recording is not of the session that token was given to");
    const std::int64_t elapsed = bootNanos() - token.bootNanos;
    if (elapsed < 0) refuse("the session's token is from before the machine last started");
    const std::string answer =
        checkedEntryLine(recording, *claim, static_cast<double>(elapsed) * 1e-9, folder);
    std::string_view rest = answer;
    const std::string_view kind = rest.substr(0, rest.find('\t'));
    rest.remove_prefix(std::min(rest.size(), kind.size() + 1));
    if (kind == "refused") {
        rest.remove_suffix(1);
        refuse(std::string(rest));
    }
    const std::optional<zigzo::SavedEntry> entry = zigzo::parseEntryLine(rest);
    if (kind != "entry" || !entry) refuse("the recording's check gave no entry");
    if (::fchdir(folder) != 0) refuse("cannot enter the shared folder: " + systemReason(errno));
    std::string before;
    try {
        before = zigzo::insertSharedEntry(*entry);
    } catch (const zigzo::Failure& failure) {
        refuse(std::string("the shared table could not be saved: ") + failure.what());
    }
    return writeAll(1, before) ? 0 : 1;
}

int misuse() {
    std::fputs("zigzo-score: usage: zigzo-score --tables | --begin | --save ID MODE SCORE "
               "(the game calls it; it reads the recording from standard input)\n",
               stderr);
    return 2;
}

} // namespace

#ifdef __SANITIZE_ADDRESS__
// The sanitizer build's helper: LeakSanitizer cannot stop the threads of a setgid process (the kernel
// keeps it from being traced), so it would fail every run at the exit; the rest of its checks stay.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}
#endif

int main(int argc, char** argv) {
    saneDescriptors();
    ::clearenv();
    ::umask(007);
    // The caller's signal mask and dispositions are not ours either: a SIGCHLD it ignored would
    // take the replaying child's status away. A reader gone, or a limit on file sizes, makes a
    // write fail rather than end the helper.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGCHLD, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string_view command = argc > 1 ? argv[1] : "";
    try {
        if (command == "--tables" && argc == 2) return tables();
        if (command == "--begin" && argc == 2) return begin();
        if (command == "--save" && argc == 5) return save(argv[2], argv[3], argv[4]);
        return misuse();
    } catch (const Refusal& refusal) {
        std::fprintf(stderr, "zigzo-score: %s\n", refusal.line.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zigzo-score: %s\n", e.what());
    }
    return 1;
}
