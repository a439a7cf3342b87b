// zigzo-ssh: the command sshd runs for every guest of a public Zigzo server (the ForceCommand of
// dist/ssh/sshd_config.d/zigzo.conf). It takes one of a fixed number of slots, and when none is free
// says "server full" and ends; otherwise it hands the process over to the game's launcher with the
// server's tables, a recording of this connection of its own, and the idle limit. "ssh -t
// zigzo@host watch" watches the games in progress instead (zigzo --watch), in a slot of the
// watchers.
//
// A slot is a file in the state folder locked with flock(2) on a descriptor that the game inherits
// and holds until it ends, however it ends: a session that crashed or whose connection dropped frees
// its slot with its last process, and nothing needs cleaning up. It trusts nothing of the guest's but
// the command, which picks one of the two things it does; the rest comes from its own command line.
//
//   zigzo-ssh [--game LAUNCHER] [--state DIR] [--slots N] [--watchers N] [--idle-quit MINUTES]
//             [--keep N]
//   zigzo-ssh -c 'zigzo-ssh OPTIONS...'    the same, as the account's login shell

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifndef ZIGZO_SSH_GAME
#define ZIGZO_SSH_GAME "/usr/games/zigzo"
#endif

namespace {

namespace fs = std::filesystem;

struct Settings {
    std::string game = ZIGZO_SSH_GAME; // the launcher
    fs::path state;                    // slots/, watch-slots/, recordings/, scores/
    long slots = 200;
    long watchers = 20;
    std::string idleQuit = "10";
    long keep = 1000; // recordings kept
};

[[noreturn]] void misuse(const std::string& line) {
    std::fprintf(stderr, "zigzo-ssh: %s\n", line.c_str());
    std::exit(2);
}

long countOf(const char* option, const char* text, long most) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < 1 || n > most)
        misuse(std::string("option '") + option + "' needs a whole number from 1 to " + std::to_string(most) +
               ", not '" + text + "'");
    return n;
}

Settings parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) misuse("option '" + arg + "' needs a value (or is unknown)");
        const char* value = argv[++i];
        if (arg == "--game") {
            s.game = value;
        } else if (arg == "--state") {
            s.state = value;
        } else if (arg == "--slots") {
            s.slots = countOf("--slots", value, 100000);
        } else if (arg == "--watchers") {
            s.watchers = countOf("--watchers", value, 100000);
        } else if (arg == "--keep") {
            s.keep = countOf("--keep", value, 1000000);
        } else if (arg == "--idle-quit") {
            char* end = nullptr;
            const double minutes = std::strtod(value, &end);
            if (end == value || *end != '\0' || !(minutes > 0 && minutes <= 720))
                misuse(std::string(
                           "option '--idle-quit' needs a number of minutes above 0 and at most 720, not '") +
                       value + "'");
            s.idleQuit = value;
        } else {
            misuse("unknown option '" + arg + "'");
        }
    }
    if (s.state.empty()) {
        // The guest account's home, which sshd set from the password file.
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') misuse("HOME is not set: give the state folder with --state DIR");
        s.state = home;
    }
    return s;
}

// Everything the guest sees before the game: lines on the terminal, which may be raw.
void say(const std::string& text) {
    // A raw terminal needs CR LF; a pipe (ssh -T) gets the lines as they are.
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    std::string out;
    for (const char c : text) {
        if (c == '\n' && terminal) out += '\r';
        out += c;
    }
    for (size_t done = 0; done < out.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
    if (terminal) ::tcdrain(STDOUT_FILENO); // on its way before the connection closes
}

[[noreturn]] void fail(const std::string& line) {
    std::fprintf(stderr, "zigzo-ssh: %s\n", line.c_str());
    std::exit(1);
}

void makeFolder(const fs::path& folder) {
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) fail("cannot make " + folder.string() + ": " + failed.message());
}

// A free slot's file, locked, on a descriptor that outlives exec (the game holds it); -1 when all
// are taken.
int takeSlot(const fs::path& folder, long slots) {
    makeFolder(folder);
    // From a slot of its own, so that guests arriving together do not all try the same first.
    const long first = static_cast<long>(::getpid()) % slots;
    for (long k = 0; k < slots; ++k) {
        const long slot = (first + k) % slots + 1;
        const fs::path file = folder / std::to_string(slot);
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0) fail("cannot open " + file.string() + ": " + std::strerror(errno));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        ::close(fd);
    }
    return -1;
}

// A session writes its recording under an open-file lock while it plays (main/session_recorder.cpp).
bool inProgress(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// The recordings stay at most `keep` (this one's included): the oldest finished ones go first. Only
// regular files named as this program names them are removed.
void pruneRecordings(const fs::path& folder, long keep) {
    std::vector<std::string> names;
    std::error_code failed;
    for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".zigzo") == 0 && name[0] >= '0' &&
            name[0] <= '9' && it->symlink_status().type() == fs::file_type::regular)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end()); // the names begin with their time
    for (size_t i = 0; i < names.size() && static_cast<long>(names.size() - i) >= keep; ++i) {
        const fs::path file = folder / names[i];
        if (!inProgress(file)) fs::remove(file, failed);
    }
}

std::string recordingName() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    return std::string(stamp) + "-" + std::to_string(::getpid()) + ".zigzo";
}

// The machine's shared table where the install set it up, as the launcher decides it: its helper
// setgid beside the game, its folder there. Else the guests share the server's own tables.
bool sharedTableInstalled() {
    struct stat helper {};
    struct stat folder {};
    return ::stat(ZIGZO_SSH_SCORE_HELPER, &helper) == 0 && (helper.st_mode & S_ISGID) != 0 &&
           ::stat(ZIGZO_SSH_SHARED_DIR, &folder) == 0 && S_ISDIR(folder.st_mode);
}

[[noreturn]] void run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    fail("cannot start " + args[0] + ": " + std::strerror(errno));
}

} // namespace

// As the account's login shell (setup-account.sh), sshd runs "zigzo-ssh -c STRING": STRING is the
// ForceCommand (this program and its options, plain words), or where there is none the guest's own
// command.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> found;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = text.find_first_of(" \t", at);
        found.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return found;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::optional<std::string> shellCommand;
    if (argc == 3 && args[1] == "-c") {
        const std::vector<std::string> given = words(args[2]);
        const bool ours = !given.empty() && fs::path(given[0]).filename() == "zigzo-ssh";
        if (!ours) shellCommand = args[2];
        args.resize(1);
        if (ours) args.insert(args.end(), given.begin() + 1, given.end());
    }
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    const Settings s = parse(static_cast<int>(pointers.size()), pointers.data());
    const char* asked = std::getenv("SSH_ORIGINAL_COMMAND");
    const std::string command = asked ? asked : shellCommand.value_or("");
    const bool watch = command == "watch";
    if (!watch && !command.empty() && command != "play") {
        say("This server plays Zigzo: 'ssh HOST' plays, 'ssh -t HOST watch' watches the games in "
            "progress.\n");
        return 2;
    }
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        say(std::string("Zigzo needs a terminal: 'ssh -t HOST") + (watch ? " watch" : "") + "'.\n");
        return 2;
    }

    const fs::path recordings = s.state / "recordings";
    makeFolder(recordings);
    const long cap = watch ? s.watchers : s.slots;
    if (takeSlot(s.state / (watch ? "watch-slots" : "slots"), cap) < 0) {
        say("\nZigzo: server full, " + std::to_string(cap) + (watch ? " watching" : " playing") +
            ", try later.\n\n");
        return 1;
    }
    if (watch) run({s.game, "--watch", recordings.string(), "--idle-quit", s.idleQuit});

    pruneRecordings(recordings, s.keep);
    std::vector<std::string> game{s.game};
    if (sharedTableInstalled())
        game.push_back("--shared");
    else
        game.insert(game.end(), {"--scores", (s.state / "scores").string()});
    game.insert(game.end(), {"--record", (recordings / recordingName()).string(), "--idle-quit", s.idleQuit});
    run(game);
}
