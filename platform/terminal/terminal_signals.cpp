#include "platform/terminal/terminal_signals.h"

#include "platform/terminal/screen_renderer.h" // LeaveSequence

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zigzo {

namespace {

// What the signal handlers may touch: plain values set before the handlers are installed.
int signalPipe[2] = {-1, -1}; // the handlers write one byte; the loop reads them
volatile std::sig_atomic_t breakCame = 0;
volatile std::sig_atomic_t signalNoted = 0;  // a note may wait in the pipe: set after each write
volatile std::sig_atomic_t terminalHeld = 0; // raw mode on: a fatal exit must put it back
int restoreInFd = -1;
int restoreOutFd = -1; // non-blocking where it could be opened so
termios restoreSettings{};

std::terminate_handler previousTerminate = nullptr;

constexpr char ResizeNote = 'W';
constexpr char ContinueNote = 'C';
constexpr char StopNote = 'Z';
constexpr char BreakNote = 'B';

constexpr std::array NotifiedSignals{SIGWINCH, SIGCONT, SIGTSTP, SIGTERM, SIGHUP, SIGINT};
// Every other signal whose default action ends the process: faults, and signals that a user, a
// limit (SIGXCPU) or another program may send. The real-time signals, which end the process too,
// are taken from SIGRTMIN to SIGRTMAX as well.
constexpr std::array FatalSignals{SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,   SIGQUIT,
                                  SIGTRAP,   SIGSYS,  SIGXCPU, SIGUSR1, SIGUSR2,   SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGPIPE};
struct sigaction previousActions[NSIG];

// How long the give-back waits for a terminal that takes no output, once its waiting output has
// been dropped and its output restarted.
constexpr int GiveBackWaitMs = 200;

void onNotifiedSignal(int signal) {
    const int savedErrno = errno;
    char note = BreakNote;
    if (signal == SIGWINCH) note = ResizeNote;
    if (signal == SIGCONT) note = ContinueNote;
    if (signal == SIGTSTP) note = StopNote;
    if (note == BreakNote) breakCame = 1;
    if (signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = write(signalPipe[1], &note, 1);
    }
    signalNoted = 1;
    errno = savedErrno;
}

void onFatalSignal(int signal) {
    giveBackTerminal();
    // Let the handler that was there before (the default, or a sanitizer's report) deal with it.
    sigaction(signal, &previousActions[signal], nullptr);
    raise(signal);
}

template <typename Step> void forEachFatalSignal(Step step) {
    for (int signal : FatalSignals)
        step(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        step(signal);
}

void onTerminate() {
    giveBackTerminal();
    if (previousTerminate) previousTerminate();
    std::abort();
}

} // namespace

void openSignalPipe() {
    if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make the signal pipe: ") + std::strerror(errno));
    breakCame = 0;
    signalNoted = 0;
}

int signalNoteFd() {
    return signalPipe[0];
}

bool signalNoteWaiting() {
    return signalNoted != 0;
}

bool breakSignalled() {
    return breakCame != 0;
}

SignalNotes takeSignalNotes() {
    // Cleared before the reads: a signal that comes during them sets it again.
    signalNoted = 0;
    SignalNotes notes;
    char bytes[64];
    for (;;) {
        const ssize_t n = signalPipe[0] >= 0 ? read(signalPipe[0], bytes, sizeof bytes) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            notes.resized |= bytes[i] == ResizeNote;
            notes.continued |= bytes[i] == ContinueNote;
            notes.stopped |= bytes[i] == StopNote;
            notes.broke |= bytes[i] == BreakNote;
        }
        if (static_cast<size_t>(n) < sizeof bytes) break; // a pipe gives all it holds: it is empty
    }
    return notes;
}

void setTerminalToGiveBack(int inputFd, int outputFd, const termios& saved) {
    restoreInFd = inputFd;
    restoreOutFd = outputFd;
    restoreSettings = saved;
}

void installSignalHandlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = onNotifiedSignal;
    for (int signal : NotifiedSignals)
        sigaction(signal, &action, &previousActions[signal]);
    action.sa_handler = onFatalSignal;
    forEachFatalSignal([&](int signal) {
        sigaction(signal, nullptr, &previousActions[signal]);
        if (previousActions[signal].sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    });
    previousTerminate = std::set_terminate(onTerminate);
}

void removeSignalHandlers() {
    for (int signal : NotifiedSignals)
        sigaction(signal, &previousActions[signal], nullptr);
    forEachFatalSignal([](int signal) { sigaction(signal, &previousActions[signal], nullptr); });
    std::set_terminate(previousTerminate);
    for (int& fd : signalPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void markTerminalTaken() {
    terminalHeld = 1;
}

bool terminalTaken() {
    return terminalHeld != 0;
}

// Async-signal-safe: write(), poll(), tcflush(), tcflow() and tcsetattr() only.
void giveBackTerminal() {
    if (!terminalHeld) return;
    terminalHeld = 0;
    const char* bytes = LeaveSequence.data();
    size_t left = LeaveSequence.size();
    bool dropped = false;
    int waitedMs = 0;
    while (left > 0) {
        const ssize_t n = write(restoreOutFd, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitedMs < GiveBackWaitMs) {
            if (!dropped) {
                tcflush(restoreOutFd, TCOFLUSH);
                tcflow(restoreOutFd, TCOON);
                dropped = true;
                continue;
            }
            pollfd writable{restoreOutFd, POLLOUT, 0};
            poll(&writable, 1, 20);
            waitedMs += 20;
            continue;
        }
        if (n <= 0) break;
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    tcsetattr(restoreInFd, TCSANOW, &restoreSettings);
}

} // namespace zigzo
