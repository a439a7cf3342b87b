#include "platform/terminal/terminal_platform.h"

#include "console/keyboard.h"
#include "console/ticks.h"
#include "platform/clock.h"
#include "platform/terminal/terminal_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#if defined(__linux__)
#include <sys/epoll.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace zigzo {

namespace {

TerminalPlatform* instance = nullptr;

constexpr KeyPress CtrlZ{26, scan::Z};

// Reads of input per look at the terminal, so that a stream that never pauses cannot hold the game.
constexpr int ReadsPerLook = 128;
// How long a look that found no input holds: the keys are not looked at again for this long (the
// rest of a tick's work, between the wait that ran out and the next one). A key typed meanwhile
// ends the next wait's poll at once, so it is taken there.
constexpr std::int64_t QuietLookUs = 2000;

// A descriptor of its own for the terminal's output, opened anew so that making it non-blocking does
// not change the shell's descriptor (they share one open file otherwise). -1 when it cannot be had.
int openOwnOutput(int fd) {
    char path[256];
    if (ttyname_r(fd, path, sizeof path) != 0) return -1;
    const int own = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return -1;
    struct stat mine {};
    struct stat theirs {};
    if (fstat(own, &mine) != 0 || fstat(fd, &theirs) != 0 || mine.st_rdev != theirs.st_rdev) {
        close(own);
        return -1;
    }
    return own;
}

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

termios rawModeOf(const termios& saved) {
    termios raw = saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

TerminalPlatform::TerminalPlatform() : TerminalPlatform(STDIN_FILENO, STDOUT_FILENO) {}

TerminalPlatform::TerminalPlatform(int inputFd, int outputFd)
    : TerminalPlatform(inputFd, outputFd, localeCharset()) {}

TerminalPlatform::TerminalPlatform(int inputFd, int outputFd, const LocaleCharset& locale)
    : in_(inputFd), out_(outputFd),
      decoder_(locale.charset == Charset::Utf8 ? KeyDecoder() : KeyDecoder(locale.upperHalf)),
      renderer_(terminalLooks(outputFd, locale.charset)) {
    if (instance) throw std::logic_error("a terminal platform is already running");
    if (!isatty(in_) || !isatty(out_))
        throw std::runtime_error(
            "Zigzo must be run in a terminal: its standard input and output are not one");
    if (tcgetattr(in_, &saved_) != 0) throw systemError("cannot read the terminal settings");
    openSignalPipe();

    instance = this;
    watchForWaits();
    ownOut_ = openOwnOutput(out_);
    if (ownOut_ >= 0) out_ = ownOut_;
    setTerminalToGiveBack(in_, out_, saved_);
    try {
        installSignalHandlers();
        active_ = true;
        enterRawMode();
        resizeTo(querySize());
    } catch (...) {
        giveBack();
        throw;
    }
}

TerminalPlatform::~TerminalPlatform() {
    giveBack();
}

void TerminalPlatform::enterRawMode() {
    const termios raw = rawModeOf(saved_);
    markTerminalTaken();
    if (tcsetattr(in_, TCSANOW, &raw) != 0) throw systemError("cannot set up the terminal");
    send(EnterSequence);
}

void TerminalPlatform::giveBack() noexcept {
    if (instance != this) return;
    // The window's own title back: blank first, for a terminal that keeps no stack of them.
    if (titleSaved_) {
        try {
            send("\x1b]2;\x07\x1b[23;2t");
        } catch (...) {
        }
        titleSaved_ = false;
    }
    const bool taken = terminalTaken();
    giveBackTerminal();
    // Drops keys typed for the game, not the shell. Not TCSAFLUSH: that waits until the output has
    // gone out, for ever on a terminal whose output is stopped.
    if (active_ && taken) tcflush(in_, TCIFLUSH);
    active_ = false;

    removeSignalHandlers();
    if (ownOut_ >= 0) close(ownOut_);
    ownOut_ = -1;
    if (waitSet_ >= 0) close(waitSet_);
    waitSet_ = -1;
    instance = nullptr;
}

bool TerminalPlatform::ending() const {
    return keys_.breakMarked() || breakSignalled() || inputClosed_;
}

void TerminalPlatform::send(std::string_view bytes) {
    if (outputBroken_ || !active_ || away_) return;
    while (!bytes.empty()) {
        if (ending()) {
            dropOutput();
            return;
        }
        const ssize_t n = write(out_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Ctrl+Z while the terminal takes nothing: the stop comes first, the rest of these bytes
            // are dropped and the whole screen is drawn again once the game is continued.
            if (suspendWanted_ && !away_) {
                renderer_.invalidate();
                return;
            }
            waitToWrite();
        } else {
            outputBroken_ = true; // the terminal has gone: nothing more is shown
            renderer_.invalidate();
            return;
        }
    }
}

void TerminalPlatform::waitToWrite() {
    // The terminal takes no output for now (stopped, or nobody reads it): wait for it, but take the
    // signals and the keys meanwhile, so that a break ends the wait.
    pollfd ready[3] = {{out_, POLLOUT, 0}, {signalNoteFd(), POLLIN, 0}, {inputClosed_ ? -1 : in_, POLLIN, 0}};
    if (poll(ready, 3, -1) <= 0) return; // a signal: look again
    if (ready[1].revents) noteSignals();
    if (ready[2].revents) readInput(ready[2].revents);
}

void TerminalPlatform::dropOutput() {
    // Ending while the terminal takes no output: what waits for it is dropped, nothing more is sent
    // but the give-back.
    if (!outputBroken_) tcflush(out_, TCOFLUSH);
    outputBroken_ = true;
    renderer_.invalidate();
}

TerminalSize TerminalPlatform::querySize() const {
    for (int fd : {out_, in_}) {
        winsize size{};
        if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
            return {size.ws_col, size.ws_row};
    }
    return {80, 24};
}

void TerminalPlatform::noteSignals() {
    const SignalNotes notes = takeSignalNotes();
    if (notes.resized) timing_.resizeCame(monotonicMs());
    if (notes.continued) continuePending_ = true;
    if (notes.stopped) suspendWanted_ = true;
    // A signal whose note found the pipe full has still been signalled: its key is queued all the same.
    if (notes.broke || (breakSignalled() && !keys_.breakMarked())) keys_.markBreak();
}

bool TerminalPlatform::mayRetake() const {
    // Not with a break waiting (kill %1 sends SIGTERM and SIGCONT to a stopped job), nor from the
    // background (bg, or a shell that kept the terminal): there the game would only be stopped again
    // by SIGTTOU. A terminal that is not ours to control has no foreground to ask about.
    if (ending()) return false;
    const pid_t foreground = tcgetpgrp(in_);
    return foreground < 0 || foreground == getpgrp();
}

TerminalPlatform::AfterSignals TerminalPlatform::actOnSignals() {
    if (signalNoteWaiting()) noteSignals(); // else the pipe is empty: no read
    bool continued = std::exchange(continuePending_, false);
    if (std::exchange(resumeWanted_, false)) continued = true;
    if (continued && active_ && !away_) {
        if (mayRetake()) {
            // Stopped and continued from outside: whoever had the terminal meanwhile may have changed it.
            try {
                enterRawMode();
            } catch (const std::runtime_error&) {
            }
        } else if (!terminalTaken()) {
            away_ = true; // the terminal stays the shell's; the program ends
            keys_.markBreak();
        }
    }
    const bool resized = timing_.resizePending() && timing_.takeResize(monotonicMs());
    if (!resized && !continued) return AfterSignals::AsItWas;
    resizeTo(querySize());
    return AfterSignals::Redraw;
}

void TerminalPlatform::resizeTo(TerminalSize size) {
    size_ = size;
    atNotice_ = layoutFor(size_) == Layout::TooSmall;
    timing_.noticeShown(atNotice(), monotonicMs());
    if (atNotice()) dropKeys_ = true;
}

double TerminalPlatform::clockSecondsSinceMidnight() const {
    // The monotonic clock is read only once the notice has held the game's clock.
    return localNow(timing_.clockHeld() ? timing_.heldMs(monotonicMs()) : 0).secondsSinceMidnight;
}

bool TerminalPlatform::inputKnownQuiet() const {
    return quietSinceUs_ && monotonicUs() - *quietSinceUs_ < QuietLookUs;
}

void TerminalPlatform::readInput(short revents) {
    quietSinceUs_.reset();
    for (int reads = 0; reads < ReadsPerLook && !inputClosed_;) {
        if (revents == 0) {
            pollfd ready{in_, POLLIN, 0};
            const int found = poll(&ready, 1, 0);
            if (found < 0 && errno == EINTR) continue;
            if (found == 0) quietSinceUs_ = monotonicUs();
            if (found <= 0) break;
            revents = ready.revents;
        }
        const short seen = std::exchange(revents, short{0});
        if (seen & POLLIN) {
            std::uint8_t bytes[512];
            const ssize_t n = read(in_, bytes, sizeof bytes);
            if (n > 0) {
                decoder_.feed(std::span<const std::uint8_t>(bytes, static_cast<size_t>(n)));
                timing_.bytesCame(monotonicMs());
                queueDecodedKeys(dropKeys_ || atNotice());
                ++reads;
                if (static_cast<size_t>(n) == sizeof bytes) continue;
                quietSinceUs_ = monotonicUs(); // a terminal gives all it holds: nothing more waits
                break;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n == 0 && !(seen & (POLLHUP | POLLERR))) break;
        }
        // Hung up, or the end of input: the player is gone, so the program ends.
        inputClosed_ = true;
        keys_.markBreak();
    }
}

void TerminalPlatform::takeInput() {
    if (!active_) return;
    bool redrawWanted = actOnSignals() == AfterSignals::Redraw;
    if (!inputKnownQuiet()) readInput();
    if (decoder_.pending() && timing_.escapeDue(monotonicMs())) decoder_.expire();
    queueDecodedKeys(dropKeys_ || atNotice());
    dropKeys_ = atNotice(); // what was read up to now was typed at the notice
    if (suspendWanted_ && !away_) {
        suspendWanted_ = false;
        suspend();
        redrawWanted = true;
    }
    if (redrawWanted) redraw();
}

void TerminalPlatform::queueDecodedKeys(bool atNotice) {
    while (!decoder_.empty()) { // asked in line: a quiet tick does not call into the decoder
        const auto key = decoder_.take();
        if (*key == CtrlZ) {
            suspendWanted_ = true;
        } else if (*key == BreakKey) {
            keys_.markBreak();
        } else if (!atNotice) {
            keys_.push(*key);
        }
    }
}

void TerminalPlatform::suspend() {
    // The give-back waits a bounded time for the terminal to take its bytes; the settings then
    // apply at once. Not TCSADRAIN: that waits until the output has gone out, for ever on a terminal
    // whose output is stopped (and the bytes already sent are not changed by the settings).
    giveBackTerminal();
    tcsetattr(in_, TCSANOW, &saved_);

    struct sigaction stopNow {};
    struct sigaction ours {};
    sigemptyset(&stopNow.sa_mask);
    stopNow.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stopNow, &ours);
    raise(SIGTSTP); // the process stops here until it is continued
    sigaction(SIGTSTP, &ours, nullptr);

    resumeWanted_ = true; // taken over again with the note of the continue, or without one
    actOnSignals();       // the callers redraw after a stop in any case
}

void TerminalPlatform::redraw() {
    renderer_.invalidate();
    if (cells_) send(renderer_.render(*cells_, cursor_, size_));
}

void TerminalPlatform::present(const Grid& cells, const Cursor& cursor) {
    cells_ = cells;
    cursor_ = cursor;
    if (!active_) return;
    if (actOnSignals() == AfterSignals::Redraw) renderer_.invalidate();
    send(renderer_.render(cells, cursor, size_));
    if (suspendWanted_ && !away_) { // Ctrl+Z, or SIGTSTP, came while this was sent
        suspendWanted_ = false;
        suspend();
        redraw();
    }
}

int TerminalPlatform::statusWidth() {
    if (const int room = ScreenRenderer::statusRoom(size_); room > 0) return room;
    return renderer_.looks().titles ? 2 * WideColumns : 0;
}

void TerminalPlatform::showStatus(std::string_view line) {
    renderer_.setStatus(line);
    if (!active_) return;
    if (ScreenRenderer::statusRoom(size_) > 0) {
        if (cells_) send(renderer_.render(*cells_, cursor_, size_));
        return;
    }
    if (!renderer_.looks().titles) return;
    // Printable ASCII only: nothing in it can end the sequence or start another.
    std::string title(line.substr(0, static_cast<size_t>(2 * WideColumns)));
    for (char& c : title)
        if (c < ' ' || c > '~') c = '?';
    if (title == title_) return;
    title_ = title;
    std::string bytes;
    if (!titleSaved_) bytes += "\x1b[22;2t"; // the title it had, kept on the terminal's stack
    titleSaved_ = true;
    bytes += "\x1b]2;" + title + "\x07";
    send(bytes);
}

std::optional<KeyPress> TerminalPlatform::readKey() {
    takeInput();
    // While the notice is up the game waits: only the break gets through.
    if (atNotice() && !breakPressed()) return std::nullopt;
    return keys_.pop();
}

bool TerminalPlatform::breakPressed() {
    return keys_.breakMarked() || breakSignalled();
}

std::int64_t TerminalPlatform::ticksSinceMidnight() {
    return ticksOfSeconds(clockSecondsSinceMidnight());
}

CalendarDate TerminalPlatform::today() {
    return localNow().date;
}

void TerminalPlatform::waitFor(std::optional<std::int64_t> tick) {
    const std::int64_t startTick = ticksSinceMidnight();
    while (active_) {
        takeInput();
        if (breakPressed() || (!keys_.empty() && !atNotice())) return;

        // At the notice the clock stands still: only a resize or a key wakes.
        const std::optional<std::int64_t> until = atNotice() ? std::nullopt : tick;
        // The monotonic clock only when a lone ESC or a storm of resizes waits to be settled.
        const bool settling = decoder_.pending() || timing_.resizePending();
        const WaitStep step =
            planWait(until, startTick, clockSecondsSinceMidnight(),
                     settling ? timing_.wakeInMs(decoder_.pending(), monotonicMs()) : std::nullopt);
        if (step.done) return;

        // Only what this wait finds ready is read: a signal's note is known to be waiting
        // (signalNoteWaiting), and input that did not come is known not to be there.
        short input = 0;
        const int found = waitReady(step.sleepMs, input); // a signal (EINTR) only means: look again
        if (found == 0 || (found > 0 && input == 0)) quietSinceUs_ = monotonicUs();
        if (found > 0 && input) readInput(input);
    }
}

void TerminalPlatform::watchForWaits() {
#if defined(__linux__)
    // The signal pipe and the keys stay registered with the kernel, so a wait does not hand both
    // over and take them back each tick, as poll() does; where this cannot be had, poll() it is.
    waitSet_ = epoll_create1(EPOLL_CLOEXEC);
    if (waitSet_ < 0) return;
    epoll_event signals{};
    signals.events = EPOLLIN;
    signals.data.u32 = 0;
    epoll_event keys{};
    keys.events = EPOLLIN;
    keys.data.u32 = 1;
    if (epoll_ctl(waitSet_, EPOLL_CTL_ADD, signalNoteFd(), &signals) != 0 ||
        epoll_ctl(waitSet_, EPOLL_CTL_ADD, in_, &keys) != 0) {
        close(waitSet_);
        waitSet_ = -1;
    }
#endif
}

int TerminalPlatform::waitReady(int timeoutMs, short& input) {
    input = 0;
#if defined(__linux__)
    if (waitSet_ >= 0) {
        if (inputClosed_ && inputWatched_) { // the end of input is not waited for again
            epoll_ctl(waitSet_, EPOLL_CTL_DEL, in_, nullptr);
            inputWatched_ = false;
        }
        epoll_event ready[2];
        const int found = epoll_wait(waitSet_, ready, 2, timeoutMs);
        for (int i = 0; i < found; ++i) {
            if (ready[i].data.u32 != 1) continue;
            const std::uint32_t events = ready[i].events;
            input =
                static_cast<short>(((events & EPOLLIN) ? POLLIN : 0) | ((events & EPOLLHUP) ? POLLHUP : 0) |
                                   ((events & EPOLLERR) ? POLLERR : 0));
        }
        return found;
    }
#endif
    pollfd ready[2] = {{signalNoteFd(), POLLIN, 0}, {inputClosed_ ? -1 : in_, POLLIN, 0}};
    const int found = poll(ready, 2, timeoutMs);
    if (found > 0) input = ready[1].revents;
    return found;
}

} // namespace zigzo
