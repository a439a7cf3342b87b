#pragma once
// The terminal backend: the console's screen and keyboard on a Unix terminal, through raw termios
// and ECMA-48 / xterm escape sequences (see platform/terminal/README.md).
//
//   zigzo::TerminalPlatform platform;     // takes the terminal over, or throws std::runtime_error
//   zigzo::Console console(platform);
//   ... platform.giveBack();              // gives it back; the destructor does so too
//
// While it lives the terminal is in raw mode (no echo, no line editing, no signals from keys) on
// its alternate screen with the cursor hidden. Keys: Ctrl+C is the break (it sets the mark and
// queues a key, so the console ends the program at its next key or print); SIGTERM, SIGHUP and
// SIGINT do the same, and so does a hang-up of the terminal. Keys wait in the one KeyQueue of every
// backend (console/key_queue.h): at most KeyQueue::Limit, later ones dropped, never the break. Ctrl+Z (and
// SIGTSTP) gives the terminal back and stops the process; on resume the terminal is taken over again and
// redrawn, unless a break waits or the process is no longer in the terminal's foreground (kill %1, bg): then
// the program ends without taking it. A resize redraws at once, also during waitFor; of a storm of them only
// the first and the last, once none has come for 40 ms. A terminal too small shows a notice until it fits.
// While the notice is up the game waits: readKey() finds no key and waitFor() does not return until the
// terminal fits again, keys typed meanwhile are dropped (all but the break, which still ends the program at
// once), and the clock stands still: the ticks the game sees leave out the time at the notice, so play goes
// on where it stood.
//
// Output goes through a descriptor of its own, non-blocking: while the terminal takes no output
// (stopped with XOFF or Scroll Lock, or nobody reads it) the game waits for it, but a break or one
// of those signals ends the wait, drops the waiting output and lets the program end.
//
// Whatever way the process leaves (giveBack(), the destructor, std::terminate, or any signal whose
// default action ends the process: SIGSEGV, SIGABRT, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGPIPE,
// the real-time signals...), the saved terminal settings are put back and the alternate screen is
// left, so the shell finds the terminal as it was; a signal then ends the process by its own default
// action (terminal_signals.h).
//
// Only one TerminalPlatform may exist at a time (signal handlers are process-wide). Not thread-safe.

#include "console/key_queue.h"
#include "console/platform.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_timing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <termios.h>

namespace zigzo {

class TerminalPlatform : public Platform {
  public:
    // Takes over the terminal on standard input and output.
    TerminalPlatform();
    // Takes over the terminal open on these descriptors (the same one twice is fine). Throws
    // std::runtime_error, having undone whatever it had done, when they are not a terminal or the
    // terminal cannot be set up, and std::logic_error while another TerminalPlatform exists.
    TerminalPlatform(int inputFd, int outputFd);
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    // Gives the terminal back: leaves the alternate screen (the shell's screen comes back), shows the
    // cursor, resets colours, puts back the exact saved settings (echo, line mode, signals) and the
    // previous signal handlers. Idempotent; never throws. Afterwards present() and readKey() do
    // nothing and waitFor() returns at once; the clock and the date still work.
    void giveBack() noexcept;

    void present(const Grid& cells, const Cursor& cursor) override;
    std::optional<KeyPress> readKey() override;
    bool breakPressed() override;
    std::int64_t ticksSinceMidnight() override;
    CalendarDate today() override;
    void waitFor(std::optional<std::int64_t> tick) override;

    // A replay's status line: on the line below the grid where the terminal has a 26th, else in
    // the title of its window (the title it had comes back when the terminal is given back), else
    // nowhere.
    int statusWidth() override;
    void showStatus(std::string_view line) override;

    TerminalSize size() const { return size_; }
    ColourMode colourMode() const { return renderer_.mode(); }

  private:
    TerminalPlatform(int inputFd, int outputFd, const LocaleCharset& locale);
    void enterRawMode();
    void takeInput(); // signals, then whatever bytes wait on the terminal; never blocks
    // Acts on the signals that came (terminal_signals.h): the break, a stop, a continue, a resize.
    enum class AfterSignals { AsItWas, Redraw };
    AfterSignals actOnSignals();
    void noteSignals(); // takes the signals' notes, acting only on the break
    // The bytes that wait, decoded into the key queue; `revents` is what a poll just found on the
    // input, if one did (then it is not polled again first).
    void readInput(short revents = 0);
    bool inputKnownQuiet() const;         // a look just now found no input: no need to look again yet
    void queueDecodedKeys(bool atNotice); // at the notice, all but the break and Ctrl+Z are dropped
    void resizeTo(TerminalSize size);
    bool atNotice() const { return atNotice_; }
    double clockSecondsSinceMidnight() const; // the local time less the time at the notice
    void suspend();
    bool mayRetake() const; // after a stop: may the game take the terminal over again
    bool ending() const;    // the break came (or the input went): the program is about to end
    void redraw();
    void send(std::string_view bytes);
    void waitToWrite();
    void watchForWaits(); // the wait set: the signal pipe and the keys
    // Waits up to timeoutMs for a signal's note or input, as poll() does; `input` is what was found
    // on the input (poll's revents), 0 when nothing.
    int waitReady(int timeoutMs, short& input);
    void dropOutput();
    TerminalSize querySize() const;

    int in_;
    int out_;
    int ownOut_ = -1;          // out_ opened anew, non-blocking: writes that can wait for the break
    int waitSet_ = -1;         // the kernel's wait set (epoll) of the signal pipe and the keys; -1: poll()
    bool inputWatched_ = true; // the keys are in the wait set
    bool active_ = false;      // raw mode on, handlers installed
    bool suspendWanted_ = false;
    bool resumeWanted_ = false; // back from our own stop: take the terminal over again
    bool inputClosed_ = false;  // hang-up or end of input: the terminal is not read any more
    bool outputBroken_ = false; // a write failed for good (or ending, blocked): nothing more is sent
    bool away_ = false;         // stopped and not taken back: the terminal is the shell's
    bool continuePending_ = false;
    TerminalSize size_{};
    bool atNotice_ = false; // the size is too small: the notice is up
    KeyDecoder decoder_;
    KeyQueue keys_;
    TerminalTiming timing_; // the resize settle, the clock held at the notice, the Esc deadline
    bool dropKeys_ = false; // the bytes read next were typed at the notice
    std::optional<std::int64_t> quietSinceUs_; // the last look that found no input (steady clock)
    termios saved_{};           // the settings as found: read at the start, at a stop and at the end only
    std::optional<Grid> cells_; // the last grid presented, for redraws
    std::string title_;         // the window's title as the status line set it
    bool titleSaved_ = false;   // the title the window had is kept on the terminal's stack
    Cursor cursor_{};
    // Last, as it is large: what a quiet tick looks at above stays together, away from it.
    ScreenRenderer renderer_;
};

// Terminal settings for play: no echo, no line editing, no signal keys, no flow control, no CR/NL
// translation on input, 8-bit characters, reads that return at once.
termios rawModeOf(const termios& saved);

} // namespace zigzo
