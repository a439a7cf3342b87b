#pragma once
// Turns the bytes a terminal sends for key presses into PC key presses. Pure: no clock, no file
// descriptors, so it can be driven by tables and fuzzers.
//
//   KeyDecoder decoder;
//   decoder.feed(bytesJustRead);
//   if (decoder.pending()) ...            // an ESC or half a UTF-8 character waits for more bytes
//   ... no byte came for EscapeDelay: decoder.expire();   // a lone ESC becomes the Esc key
//   while (auto key = decoder.take()) use(*key);
//
// What comes out:
// - printable ASCII and UTF-8 characters: their code page 437 code, exactly as typed (case kept),
//   by typedKey; characters outside code page 437, glyphs of the control codes (a typed "♪" or
//   "⌂") and malformed UTF-8 are dropped. A decoder for an 8-bit set
//   (a terminal in a locale that is not UTF-8) takes each byte above 0x7f as the character of that
//   set instead, and drops it likewise when code page 437 lacks it.
// - CR or LF: Enter (13); a CR directly followed by LF counts once. DEL (0x7f) and BS: Backspace (8).
//   Other control bytes (Tab, Ctrl+letter, Ctrl+C = 3, Ctrl+Z = 26) come out as their own code.
// - ESC alone, settled by expire(): Esc (27). ESC followed by a byte that starts no sequence (an
//   Alt combination): Esc, then that byte's key.
// - cursor, editing and function keys, in their CSI (ESC [), SS3 (ESC O) and Linux console forms,
//   with or without modifier parameters: code 0 and the PC scan code (Left 75, F1 59, F12 134...).
// - any other escape sequence is read up to its final byte and dropped whole. A control byte inside
//   a sequence ends it (the sequence is dropped, the byte decoded afresh), so no key is lost.
// - a sequence once started (ESC [, ESC O) waits for its final byte however long it takes: a slow
//   link that cuts it never turns its rest into keys.

#include "console/keyboard.h" // typedKey and the scan codes of the keys
#include "console/platform.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>

namespace zigzo {

// The characters of an 8-bit set's upper half, bytes 0x80-0xff, as code points; 0 where it has none.
using UpperHalf = std::array<char32_t, 128>;

// ISO 8859-1: 0x80-0x9f are control codes, 0xa0-0xff the code points of the same numbers.
UpperHalf latin1UpperHalf();

class KeyDecoder {
  public:
    KeyDecoder() = default; // UTF-8
    explicit KeyDecoder(const UpperHalf& eightBitSet) : eightBit_(eightBitSet) {}

    // How long an ESC may wait for the byte that makes it a sequence before expire() settles it.
    // Terminals send a whole sequence in one write, but a slow link (SSH) may cut it; a tenth of a
    // second, as editors wait, covers such a gap and still feels at once to a person.
    static constexpr int EscapeDelayMs = 100;

    void feed(std::span<const std::uint8_t> bytes);
    void feed(std::string_view bytes);

    // True while the bytes fed so far end in an ESC or half a UTF-8 character that expire() would
    // settle. A started sequence (ESC [ 1 ;) is not pending: it waits for its final byte.
    bool pending() const { return state_ == State::Escape || state_ == State::Utf8; }

    // No more bytes came in time: a lone ESC becomes the Esc key; half a UTF-8 character is dropped.
    void expire();

    // The oldest decoded key, removed; nothing when none waits.
    std::optional<KeyPress> take();
    bool empty() const { return keys_.empty(); }

  private:
    enum class State { Ground, Escape, Csi, CsiBracket, Ss3, Utf8 };

    void step(std::uint8_t byte);
    void ground(std::uint8_t byte);
    void finishCsi(std::uint8_t final);
    void finishSs3(std::uint8_t final);
    void addCharacter(char32_t codePoint); // a typed character: its code page 437 code, if any
    void add(KeyPress key) { keys_.push_back(key); }
    void addExtended(std::uint8_t scanCode) { keys_.push_back({0, scanCode}); }

    State state_ = State::Ground;
    bool afterCr_ = false;    // the last byte was CR: an LF right after it is the same Enter
    bool csiStarted_ = false; // a byte after ESC [ came
    bool privateCsi_ = false; // ESC [ < ... and the like: reports, never keys
    int firstParam_ = -1;     // the first CSI parameter, -1 when absent
    bool inFirstParam_ = true;
    char32_t codePoint_ = 0; // UTF-8 character being assembled
    int utf8Left_ = 0;       // continuation bytes still to come
    int utf8Length_ = 0;
    std::deque<KeyPress> keys_;
    std::optional<UpperHalf> eightBit_; // the 8-bit set's characters; nothing for UTF-8
};

} // namespace zigzo
