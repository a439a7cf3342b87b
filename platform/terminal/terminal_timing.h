#pragma once
// The terminal backend's own clocks, apart from the game's: when a storm of resizes has settled,
// how long the game's clock has stood still behind the too-small notice, and when a lone ESC is the
// Esc key rather than the start of a sequence. Pure: it reads no clock; every call is told the
// monotonic time in milliseconds, so its rules are tables of moments.
//
//   TerminalTiming timing;
//   timing.resizeCame(now);                      // SIGWINCH
//   if (timing.takeResize(now)) redrawAtTheNewSize();
//   timing.bytesCame(now);                       // input read
//   if (decoder.pending() && timing.escapeDue(now)) decoder.expire();
//   timing.noticeShown(tooSmall, now);           // at every change of size
//   clock = localTime - timing.heldMs(now);
//   poll(..., timing.wakeInMs(decoder.pending(), now));

#include "platform/terminal/key_decoder.h"

#include <cstdint>
#include <optional>

namespace zigzo {

class TerminalTiming {
  public:
    // The first resize after a quiet spell of this long is acted on at once; the ones that follow it
    // closer together wait until none has come for this long. A storm of them (a window dragged at
    // its corner) is two redraws: at its start and once it has settled.
    static constexpr std::int64_t ResizeSettleMs = 40;
    // How long an ESC waits for the rest of its sequence before it is the Esc key.
    static constexpr std::int64_t EscapeDelayMs = KeyDecoder::EscapeDelayMs;

    // A resize came.
    void resizeCame(std::int64_t nowMs);
    // True when a resize waits and is due now (the first of a storm, or the storm has settled); the
    // resize is then taken and no longer waits.
    bool takeResize(std::int64_t nowMs);
    bool resizePending() const { return resizePending_; }

    // Bytes of input came.
    void bytesCame(std::int64_t nowMs) { lastByteMs_ = nowMs; }
    // True once no byte has come for EscapeDelayMs: what the decoder holds (a lone ESC) is settled.
    bool escapeDue(std::int64_t nowMs) const { return nowMs - lastByteMs_ >= EscapeDelayMs; }

    // The notice is up, or not, from now on. Told at every change of size, up or not; only a change
    // counts.
    void noticeShown(bool shown, std::int64_t nowMs);
    bool atNotice() const { return noticeSinceMs_.has_value(); }
    // How long the game's clock has stood still: the time at the notice, this spell of it so far
    // included.
    std::int64_t heldMs(std::int64_t nowMs) const;
    // False while heldMs is 0 whatever the time (no notice has been up yet), so the clock need not
    // be read for it.
    bool clockHeld() const { return noticeMs_ != 0 || noticeSinceMs_.has_value(); }

    // Milliseconds from now until a lone ESC (when the decoder holds one: `escapePending`) or a
    // storm of resizes is settled, whichever comes first; 0 or less when already due; nothing when
    // neither waits.
    std::optional<std::int64_t> wakeInMs(bool escapePending, std::int64_t nowMs) const;

  private:
    bool resizePending_ = false;
    bool resizeAtOnce_ = false;                 // the resize waiting is the first of a storm
    std::optional<std::int64_t> lastResizeMs_;  // nothing before the first
    std::int64_t lastByteMs_ = 0;               // the last input bytes came
    std::optional<std::int64_t> noticeSinceMs_; // the notice went up, while it is up
    std::int64_t noticeMs_ = 0;                 // the time the notice was up before that
};

} // namespace zigzo
