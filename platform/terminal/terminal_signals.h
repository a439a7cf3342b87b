#pragma once
// The terminal backend's process-wide half: the signal handlers, the pipe through which they tell
// the game what came, and the give-back of the terminal that every way out of the process runs.
//
// SIGWINCH, SIGCONT, SIGTSTP and the break's signals (SIGTERM, SIGHUP, SIGINT) only leave a note in
// the pipe, for the game to act on at its next look. Every other signal whose default action ends
// the process (SIGSEGV, SIGABRT, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGPIPE, the real-time
// signals...), and std::terminate, give the terminal back first: the saved settings are put back and
// the alternate screen is left, so the shell finds the terminal as it was; a signal then ends the
// process by its own default action. A signal ignored when the game started stays ignored.
//
//   openSignalPipe();                                    // throws std::runtime_error
//   setTerminalToGiveBack(in, out, saved);
//   installSignalHandlers();
//   markTerminalTaken(); tcsetattr(in, ..., raw);        // from now on every way out gives it back
//   ... if (signalNoteWaiting()) act(takeSignalNotes());
//   giveBackTerminal(); removeSignalHandlers();
//
// Only one terminal is held at a time: the handlers touch only plain values set up here before they
// are installed. Not thread-safe.

#include <termios.h>

namespace zigzo {

// What the notified signals asked for since the last look.
struct SignalNotes {
    bool resized = false;   // SIGWINCH
    bool continued = false; // SIGCONT
    bool stopped = false;   // SIGTSTP
    bool broke = false;     // SIGTERM, SIGHUP or SIGINT
};

// Makes the pipe the handlers write their notes to, with no note and no break signalled yet. Throws
// std::runtime_error when it cannot be had.
void openSignalPipe();
// The pipe's end to wait on for a note (poll, epoll); -1 while there is none.
int signalNoteFd();
// True when a note may wait: a handler has run since the last takeSignalNotes().
bool signalNoteWaiting();
// The notes that wait, taken from the pipe.
SignalNotes takeSignalNotes();
// True once a break's signal has come since the pipe was opened, even one whose note found the pipe
// full.
bool breakSignalled();

// The terminal the give-back restores: where to send LeaveSequence and the settings to put back.
void setTerminalToGiveBack(int inputFd, int outputFd, const termios& saved);
// Installs the handlers of both kinds and std::terminate's, keeping those found.
void installSignalHandlers();
// Puts back the handlers found and closes the pipe.
void removeSignalHandlers();

// Raw mode is about to be set: from now on the terminal is given back by any way out.
void markTerminalTaken();
bool terminalTaken();
// Sends LeaveSequence and puts the saved settings back, once a take-over (nothing when the terminal
// is not taken). Async-signal-safe; where the output is stopped (XOFF, Scroll Lock) or nobody reads
// it, what still waits for it is dropped and the output started again, so that the give-back goes
// out; it never waits longer than a fifth of a second.
void giveBackTerminal();

} // namespace zigzo
