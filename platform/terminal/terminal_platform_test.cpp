// The terminal platform on a pseudo-terminal: what it does to the terminal's settings, what it sends,
// and that every way out gives the terminal back. The pure parts have their own tables.

#include "platform/terminal/terminal_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zigzo {
namespace {

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A pseudo-terminal: the platform gets the slave side; the test plays the terminal on the master.
class Pty {
  public:
    Pty(int columns, int rows) {
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty failed");
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        closeMaster();
        close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int slave() const { return slave_; }
    termios settings() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }
    void type(std::string_view bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void resize(int columns, int rows) const {
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
    }
    void closeMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    // Everything the platform has sent, once nothing more comes for `quietMs`.
    std::string output(int quietMs = 30) const {
        std::string bytes;
        for (;;) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, quietMs) <= 0) return bytes;
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return bytes;
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    // Reads until `wanted` has come (or a few seconds have passed); returns all read.
    std::string outputUntil(std::string_view wanted) const {
        std::string bytes;
        for (int i = 0; i < 100 && bytes.find(wanted) == std::string::npos; ++i)
            bytes += output(50);
        return bytes;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

Grid gridWith(std::uint8_t code) {
    Grid cells;
    cells.fill(Cell{});
    cells[static_cast<size_t>(cellIndex(1, 1))].code = code;
    return cells;
}

// The next key, waiting a few seconds at most (so a fault fails the test instead of hanging it).
std::optional<KeyPress> nextKey(TerminalPlatform& platform) {
    for (int i = 0; i < 20; ++i) {
        if (auto key = platform.readKey()) return key;
        platform.waitFor(platform.ticksSinceMidnight() + 4);
    }
    return std::nullopt;
}

TEST(TerminalPlatform, RefusesWhatIsNotATerminal) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    try {
        TerminalPlatform platform(pipeFds[0], pipeFds[1]);
        ADD_FAILURE() << "a pipe was taken for a terminal";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("terminal"), std::string::npos) << error.what();
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    Pty pty(80, 25);
    EXPECT_NO_THROW(TerminalPlatform(pty.slave(), pty.slave())) << "the refusal left nothing behind";
}

TEST(TerminalPlatform, TakesTheTerminalOverAndGivesItBackExactly) {
    Pty pty(80, 25);
    const termios before = pty.settings();
    struct sigaction winchBefore {};
    sigaction(SIGWINCH, nullptr, &winchBefore);

    TerminalPlatform platform(pty.slave(), pty.slave());
    const termios during = pty.settings();
    EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(platform.size(), (TerminalSize{80, 25}));
    EXPECT_EQ(pty.output().rfind(EnterSequence, 0), 0u) << "alternate screen, cursor hidden, no wrap";
    EXPECT_THROW(TerminalPlatform(pty.slave(), pty.slave()), std::logic_error);

    platform.present(gridWith('A'), Cursor{});
    EXPECT_NE(pty.output().find("A "), std::string::npos);
    platform.present(gridWith('A'), Cursor{});
    EXPECT_EQ(pty.output(), "") << "a present without a change writes nothing";
    platform.present(gridWith('B'), Cursor{});
    EXPECT_EQ(pty.output(), "\x1b[1;1HB ");

    platform.restore();
    EXPECT_TRUE(sameSettings(pty.settings(), before));
    const std::string leaving = pty.output();
    EXPECT_TRUE(leaving.ends_with(LeaveSequence)) << "colours reset, wrap and cursor on, shell screen back";
    struct sigaction winchAfter {};
    sigaction(SIGWINCH, nullptr, &winchAfter);
    EXPECT_EQ(winchAfter.sa_handler, winchBefore.sa_handler);

    platform.restore();
    platform.present(gridWith('C'), Cursor{});
    EXPECT_EQ(pty.output(), "") << "restore is done once; nothing is drawn after it";
    EXPECT_TRUE(sameSettings(pty.settings(), before));
}

TEST(TerminalPlatform, KeysArriveInTheOrderTyped) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    pty.type("Zz\x1b[D\r\x7f"
             "\xc3\xa9");
    platform.waitFor(std::nullopt); // returns once the keys are there
    const std::vector<KeyPress> expected{{'Z', 44}, {'z', 44}, {0, 75}, {13, 28}, {8, 14}, {130, 0}};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(nextKey(platform), expected[i]) << "key " << i;
    EXPECT_EQ(platform.readKey(), std::nullopt);

    pty.type("\x1b"); // a lone ESC is the Esc key once the short delay has passed
    EXPECT_EQ(nextKey(platform), (KeyPress{27, 1}));
    EXPECT_FALSE(platform.breakPressed());

    pty.type("\x03");
    EXPECT_EQ(nextKey(platform), (KeyPress{3, 46}));
    EXPECT_TRUE(platform.breakPressed());
}

TEST(TerminalPlatform, WaitsUntilTheTick) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    const std::int64_t start = platform.ticksSinceMidnight();
    platform.waitFor(start + 2);
    const std::int64_t end = platform.ticksSinceMidnight();
    EXPECT_TRUE(end >= start + 2 || end < start) << start << " " << end;
}

TEST(TerminalPlatform, ResizeRedrawsAtOnceEvenWhileWaiting) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    platform.present(gridWith('Q'), Cursor{});
    pty.output();

    pty.resize(30, 10);
    raise(SIGWINCH);
    platform.waitFor(platform.ticksSinceMidnight() + 2);
    EXPECT_NE(pty.output().find("needs a terminal"), std::string::npos);
    EXPECT_EQ(platform.size(), (TerminalSize{30, 10}));

    pty.resize(40, 24);
    raise(SIGWINCH);
    EXPECT_EQ(platform.readKey(), std::nullopt);
    const std::string redrawn = pty.output();
    EXPECT_NE(redrawn.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(redrawn.find("Q"), std::string::npos);
}

TEST(TerminalPlatform, TermSignalIsTheBreak) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    EXPECT_FALSE(platform.breakPressed());
    raise(SIGTERM);
    EXPECT_TRUE(platform.breakPressed());
    EXPECT_TRUE(platform.readKey().has_value()) << "a key waits, so the console acts on the break";
}

TEST(TerminalPlatform, HangUpIsTheBreak) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    pty.closeMaster();
    EXPECT_TRUE(nextKey(platform).has_value());
    EXPECT_TRUE(platform.breakPressed());
    platform.waitFor(std::nullopt); // returns at once: nothing more can come
}

// Runs `body` in a child process that has a TerminalPlatform on the pty, and waits for it to end.
template <typename Body> int inChild(Pty& pty, Body body) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO); // keep crash reports out of the test's output
        TerminalPlatform platform(pty.slave(), pty.slave());
        body(platform);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(TerminalPlatform, FatalEndsGiveTheTerminalBack) {
    const struct {
        const char* name;
        void (*end)();
    } cases[] = {
        {"SIGSEGV", [] { raise(SIGSEGV); }},
        {"SIGABRT", [] { std::abort(); }},
        {"std::terminate", [] { std::terminate(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty(80, 25);
        const termios before = pty.settings();
        const int status = inChild(pty, [&](TerminalPlatform&) { c.end(); });
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child was meant to die";
        EXPECT_TRUE(sameSettings(pty.settings(), before));
        const std::string sent = pty.output();
        const size_t entered = sent.find(EnterSequence);
        ASSERT_NE(entered, std::string::npos);
        EXPECT_NE(sent.find(LeaveSequence, entered), std::string::npos);
    }
}

TEST(TerminalPlatform, CtrlZStopsWithTheTerminalGivenBackAndResumesRaw) {
    Pty pty(80, 25);
    const termios before = pty.settings();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0); // a group of its own, so that the stop is not ignored as in an orphaned group
        TerminalPlatform platform(pty.slave(), pty.slave());
        platform.present(gridWith('S'), Cursor{});
        for (int i = 0; i < 200; ++i) {
            const auto key = platform.readKey();
            if (key && key->code == 'q') break;
            platform.waitFor(platform.ticksSinceMidnight() + 2);
        }
        platform.restore();
        _exit(0);
    }
    pty.outputUntil("S ");
    pty.type("\x1a");

    int status = 0;
    for (int i = 0; i < 500 && waitpid(child, &status, WUNTRACED | WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(WIFSTOPPED(status)) << "Ctrl+Z stops the program";
    EXPECT_TRUE(sameSettings(pty.settings(), before)) << "the shell gets the terminal as it was";
    EXPECT_TRUE(pty.output().ends_with(LeaveSequence));

    kill(child, SIGCONT);
    const std::string back = pty.outputUntil("S ");
    EXPECT_NE(back.find(EnterSequence), std::string::npos);
    EXPECT_NE(back.find("S "), std::string::npos) << "the screen is drawn again";
    EXPECT_FALSE(pty.settings().c_lflag & (ECHO | ICANON));

    pty.type("q");
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(sameSettings(pty.settings(), before));
}

} // namespace
} // namespace zigzo
