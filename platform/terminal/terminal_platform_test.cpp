// The terminal platform on a pseudo-terminal: what it does to the terminal's settings, what it sends,
// and that every way out gives the terminal back. The pure parts have their own tables; the timing
// of resizes, of the notice's clock and of a lone Esc is tabled in terminal_timing_test.cpp, and the
// tests here that wait for it only show that the platform keeps to it on a real terminal.

#include "platform/terminal/terminal_platform.h"

#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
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
    // As much of the bytes as the terminal takes now: how many, or -1 when it takes none.
    ssize_t typeSome(std::string_view bytes) const { return write(master_, bytes.data(), bytes.size()); }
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

// The locale the platform finds in the environment, for the life of a test.
class ScopedLocale {
  public:
    explicit ScopedLocale(const char* name) {
        if (const char* old = std::getenv("LC_ALL")) previous_ = old;
        setenv("LC_ALL", name, 1);
    }
    ~ScopedLocale() {
        if (previous_)
            setenv("LC_ALL", previous_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

  private:
    std::optional<std::string> previous_;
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

    platform.giveBack();
    EXPECT_TRUE(sameSettings(pty.settings(), before));
    const std::string leaving = pty.output();
    EXPECT_TRUE(leaving.ends_with(LeaveSequence)) << "colours reset, wrap and cursor on, shell screen back";
    struct sigaction winchAfter {};
    sigaction(SIGWINCH, nullptr, &winchAfter);
    EXPECT_EQ(winchAfter.sa_handler, winchBefore.sa_handler);

    platform.giveBack();
    platform.present(gridWith('C'), Cursor{});
    EXPECT_EQ(pty.output(), "") << "the give-back is done once; nothing is drawn after it";
    EXPECT_TRUE(sameSettings(pty.settings(), before));
}

TEST(TerminalPlatform, KeysArriveInTheOrderTyped) {
    const ScopedLocale utf8("C.UTF-8");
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

// In a locale that is not UTF-8 the screen goes out in ASCII and the keys come in as 8-bit characters.
TEST(TerminalPlatform, TheLocaleChoosesTheCharacters) {
    const struct {
        const char* locale;
        bool ascii;
    } cases[] = {{"C.UTF-8", false}, {"C", true}, {"POSIX", true}, {"no_SUCH.locale", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const ScopedLocale locale(c.locale);
        EXPECT_EQ(localeCharset().charset, c.ascii ? Charset::Ascii : Charset::Utf8);
        Pty pty(80, 25);
        TerminalPlatform platform(pty.slave(), pty.slave());
        Grid cells = gridWith(8);
        cells[static_cast<size_t>(cellIndex(1, 2))].code = 219;
        platform.present(cells, Cursor{});
        const std::string shown = pty.output();
        const bool ascii = std::all_of(shown.begin(), shown.end(), [](char b) { return (b & 0x80) == 0; });
        EXPECT_EQ(ascii, c.ascii);
        EXPECT_NE(shown.find(c.ascii ? "o " : "\xe2\x97\x98 "), std::string::npos) << "the trail";

        // é as the terminal sends it in this locale: code page 437's 130 either way. A C1 control
        // byte and a character the code page lacks are dropped, never taken as a control key.
        pty.type(c.ascii ? "\xe9\x9b\xa4\xfe" : "\xc3\xa9\xc2\x9b\xc2\xa4\xc3\xbe");
        EXPECT_EQ(nextKey(platform), (KeyPress{130, 0}));
        EXPECT_EQ(platform.readKey(), std::nullopt);
    }
}

TEST(TerminalPlatform, WaitsUntilTheTick) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    const std::int64_t start = platform.ticksSinceMidnight();
    platform.waitFor(start + 2);
    const std::int64_t end = platform.ticksSinceMidnight();
    EXPECT_TRUE(end >= start + 2 || end < start) << start << " " << end;
}

TEST(TerminalPlatform, ResizeRedrawsEvenWhileWaiting) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    platform.present(gridWith('Q'), Cursor{});
    pty.output();

    pty.resize(30, 10);
    raise(SIGWINCH);
    EXPECT_EQ(platform.readKey(), std::nullopt);
    EXPECT_NE(pty.output().find("needs a terminal"), std::string::npos);
    EXPECT_EQ(platform.size(), (TerminalSize{30, 10}));

    // A storm of resizes is redrawn at its first (if that comes after a quiet spell) and once the
    // size stays (the rule to the millisecond: TerminalTiming).
    pty.resize(40, 24);
    std::string redrawn;
    for (int i = 0; i < 200; ++i) {
        raise(SIGWINCH);
        EXPECT_EQ(platform.readKey(), std::nullopt);
        redrawn += pty.output(0);
    }
    platform.waitFor(platform.ticksSinceMidnight() + 2);
    redrawn += pty.output();
    size_t redraws = 0;
    for (size_t at = redrawn.find("\x1b[2J"); at != std::string::npos; at = redrawn.find("\x1b[2J", at + 1))
        ++redraws;
    EXPECT_GE(redraws, 1u);
    EXPECT_LE(redraws, 2u) << "redrawn for every resize";
    EXPECT_NE(redrawn.find("Q"), std::string::npos);
}

// The clock's reading in seconds since midnight, from whole ticks.
double secondsOf(std::int64_t ticks) {
    return static_cast<double>(ticks) * TickSeconds;
}

std::int64_t msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// While the terminal is too small the game stands still: no key, no tick, no return from a wait,
// until the terminal fits again; then the screen comes back and the clock goes on from where it was
// (how much it is held, to the millisecond: TerminalTiming).
TEST(TerminalPlatform, AtTheNoticeTheGameWaits) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    platform.present(gridWith('Q'), Cursor{});
    pty.output();

    pty.resize(80, 22);
    raise(SIGWINCH);
    EXPECT_EQ(platform.readKey(), std::nullopt);
    EXPECT_NE(pty.output().find("needs a terminal of at least 40 x 23; this one is 80 x 22."),
              std::string::npos);
    const std::int64_t atNotice = platform.ticksSinceMidnight();
    const auto start = std::chrono::steady_clock::now();

    pty.type("ZX\r");
    std::thread fits([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        pty.resize(80, 23);
        kill(getpid(), SIGWINCH);
    });
    EXPECT_EQ(platform.readKey(), std::nullopt) << "keys typed at the notice do not reach the game";
    platform.waitFor(atNotice + 1);
    const std::int64_t waited = msSince(start);
    fits.join();
    EXPECT_GE(waited, 400) << "the wait lasted until the terminal fitted";
    EXPECT_NE(pty.output().find("Q"), std::string::npos) << "the screen is drawn again";
    EXPECT_EQ(platform.readKey(), std::nullopt) << "the keys typed at the notice were dropped";

    // About 7 ticks have passed on the wall clock; the game's clock has not moved on for them.
    const std::int64_t after = platform.ticksSinceMidnight();
    if (after >= atNotice) { // not across midnight
        EXPECT_LE(secondsOf(after - atNotice), 0.2) << atNotice << " " << after;
    }
    pty.type("Y");
    EXPECT_EQ(nextKey(platform), (KeyPress{'Y', 21}));
    platform.waitFor(platform.ticksSinceMidnight() + 1);
    EXPECT_GE(platform.ticksSinceMidnight(), after + 1) << "the clock runs again";
}

// A wait that ran out, or a look that found nothing, leaves the terminal and the signals unread
// until the next wait's poll finds one of them ready: what came just after such a look must still end
// that wait at once, and a signal must be acted on at the next key or present without any wait.
TEST(TerminalPlatform, WhatComesAfterALookThatFoundNothingIsTakenAtOnce) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    platform.present(gridWith('Q'), Cursor{});
    pty.output();
    for (int round = 0; round < 3; ++round) {
        platform.waitFor(platform.ticksSinceMidnight() + 1); // runs out: nothing came
        EXPECT_EQ(platform.readKey(), std::nullopt);
        pty.type("Y");
        const auto start = std::chrono::steady_clock::now();
        platform.waitFor(platform.ticksSinceMidnight() + 40); // two seconds, unless the key ends it
        EXPECT_LT(msSince(start), 1000) << "round " << round << ": the key ended the wait";
        EXPECT_EQ(platform.readKey(), (KeyPress{'Y', 21})) << "round " << round;
    }

    platform.waitFor(platform.ticksSinceMidnight() + 1);
    pty.resize(30, 10);
    raise(SIGWINCH);
    EXPECT_EQ(platform.readKey(), std::nullopt);
    EXPECT_EQ(platform.size(), (TerminalSize{30, 10})) << "the resize was taken without a wait";
    EXPECT_NE(pty.output().find("needs a terminal"), std::string::npos);
}

TEST(TerminalPlatform, TheBreakEndsTheWaitAtTheNotice) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    pty.resize(30, 10);
    raise(SIGWINCH);
    EXPECT_EQ(platform.readKey(), std::nullopt);
    pty.type("\x03");
    platform.waitFor(std::nullopt); // returns: the break gets through
    EXPECT_TRUE(platform.breakPressed());
    EXPECT_EQ(platform.readKey(), (KeyPress{3, 46})) << "with a key, so the console acts on it";
}

TEST(TerminalPlatform, TermSignalIsTheBreak) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    EXPECT_FALSE(platform.breakPressed());
    raise(SIGTERM);
    EXPECT_TRUE(platform.breakPressed());
    EXPECT_TRUE(platform.readKey().has_value()) << "a key waits, so the console acts on the break";
}

// Tens of thousands of signals that nobody took (the game was held up) fill the signal pipe, so the
// note of a SIGTERM is lost: its key must come all the same, or the waiting screens spin.
TEST(TerminalPlatform, TheBreakGetsThroughAFullSignalPipe) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    for (int i = 0; i < 70000; ++i)
        raise(SIGWINCH);
    raise(SIGTERM);
    EXPECT_TRUE(platform.breakPressed());
    platform.waitFor(std::nullopt); // returns: a key waits
    EXPECT_EQ(platform.readKey(), (KeyPress{3, 46}));
}

// A paste far beyond the queue, then Ctrl+C: the keys go to the one key queue of every backend (its
// limit and the break's place in it are console/key_queue_test.cpp's table), and the break typed
// after them still gets in. The paste goes in as fast as the terminal takes it; each time it takes no
// more, the platform takes what waits.
TEST(TerminalPlatform, APasteBeyondTheQueueKeepsItsFirstKeysAndTheBreakGetsIn) {
    Pty pty(80, 25);
    TerminalPlatform platform(pty.slave(), pty.slave());
    std::string typed(KeyQueue::Limit + 500, 'x');
    typed += '\x03';
    const auto takeWhatWaits = [&] {
        pollfd ready{pty.slave(), POLLIN, 0};
        poll(&ready, 1, 100);           // the terminal has passed some of it on, or nothing waits
        platform.waitFor(std::nullopt); // takes the input; keys wait, so it returns
    };
    for (std::string_view left = typed; !left.empty();) {
        const ssize_t n = pty.typeSome(left);
        if (n > 0) left.remove_prefix(static_cast<size_t>(n));
        takeWhatWaits();
    }
    // A look at the terminal that found it quiet is trusted for 2 ms, so the last bytes may wait
    // until a look after that.
    for (int i = 0; i < 50 && !platform.breakPressed(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        takeWhatWaits();
    }
    ASSERT_TRUE(platform.breakPressed());
    size_t keys = 0;
    KeyPress last{};
    while (const auto key = platform.readKey()) {
        EXPECT_TRUE((*key == KeyPress{'x', 45} || *key == BreakKey)) << int(key->code);
        ++keys;
        last = *key;
    }
    EXPECT_EQ(keys, KeyQueue::Limit + 1);
    EXPECT_EQ(last, BreakKey);
}

// Output that nobody takes (stopped with XOFF or Scroll Lock, a reader that does not read): a
// break still ends the wait at once, and the give-back goes out without blocking.
TEST(TerminalPlatform, ABreakEndsAWriteThatCannotGoOut) {
    Pty pty(80, 25);
    const termios before = pty.settings();
    const pid_t child = fork();
    if (child == 0) {
        TerminalPlatform platform(pty.slave(), pty.slave());
        tcflow(pty.slave(), TCOOFF);
        Grid cells = gridWith('A');
        for (int i = 0; i < 1000 && !platform.breakPressed(); ++i) {
            cells[0].code = static_cast<std::uint8_t>('A' + i % 26); // something new to send each time
            platform.present(cells, Cursor{});
        }
        const bool ended = platform.breakPressed();
        platform.giveBack();
        _exit(ended ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the output was meant to be blocked";
    kill(child, SIGTERM);
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (kill(child, 0) == 0 && waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        tcflow(pty.slave(), TCOON);
        FAIL() << "still blocked a second after SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(sameSettings(pty.settings(), before));
    EXPECT_TRUE(pty.outputUntil(LeaveSequence).ends_with(LeaveSequence))
        << "given back, the output restarted";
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
        platform.giveBack();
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
