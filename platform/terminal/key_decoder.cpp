#include "platform/terminal/key_decoder.h"

#include "console/cp437.h"

#include <algorithm>
#include <utility>

namespace zigzo {

namespace {

constexpr std::uint8_t Esc = 0x1b;
constexpr int ParamLimit = 10000; // larger parameters name no key

// The keys whose CSI and SS3 sequences end in a letter (ESC [ A, ESC O A, ESC [ 1 ; 5 A); 0 for
// other finals.
std::uint8_t scanOfLetterFinal(std::uint8_t final) {
    static constexpr std::string_view Finals = "ABCDHFPQRSZ";
    static constexpr std::uint8_t Scans[] = {
        scan::Up,          scan::Down,        scan::Right,       scan::Left,        scan::Home, scan::End,
        scan::function(1), scan::function(2), scan::function(3), scan::function(4), scan::Tab};
    const auto at = Finals.find(static_cast<char>(final));
    return at == std::string_view::npos ? 0 : Scans[at];
}

} // namespace

UpperHalf latin1UpperHalf() {
    UpperHalf half{};
    for (char32_t c = 0xa0; c <= 0xff; ++c)
        half[c - 0x80] = c;
    return half;
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes)
        step(byte);
}

void KeyDecoder::feed(std::string_view bytes) {
    for (char c : bytes)
        step(static_cast<std::uint8_t>(c));
}

void KeyDecoder::expire() {
    if (state_ == State::Escape) add(EscapeKey);
    if (pending()) state_ = State::Ground;
}

std::optional<KeyPress> KeyDecoder::take() {
    if (keys_.empty()) return std::nullopt;
    const KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::step(std::uint8_t byte) {
    const bool isFinal = byte >= 0x40 && byte <= 0x7e;
    const bool isParameter = byte >= 0x30 && byte <= 0x3f;
    const bool isIntermediate = byte >= 0x20 && byte <= 0x2f;

    switch (state_) {
    case State::Ground:
        ground(byte);
        return;

    case State::Escape:
        if (byte == '[' || byte == 'O') {
            state_ = byte == '[' ? State::Csi : State::Ss3;
            privateCsi_ = false;
            firstParam_ = -1;
            inFirstParam_ = true;
            csiStarted_ = false;
            return;
        }
        // An ESC that starts no sequence was the Esc key (Alt+key sends ESC and then the key).
        add(EscapeKey);
        state_ = State::Ground;
        ground(byte);
        return;

    case State::Csi:
        if (byte == '[' && !csiStarted_) {
            state_ = State::CsiBracket; // the Linux console's F1-F5: ESC [ [ A ... ESC [ [ E
            return;
        }
        csiStarted_ = true;
        if (isParameter) {
            if (byte >= '0' && byte <= '9') {
                if (inFirstParam_)
                    firstParam_ = std::min(ParamLimit, std::max(firstParam_, 0) * 10 + (byte - '0'));
            } else if (byte == ';' || byte == ':') {
                inFirstParam_ = false;
            } else {
                privateCsi_ = true; // < = > ? mark reports and private sequences
            }
            return;
        }
        if (isIntermediate) {
            privateCsi_ = true;
            return;
        }
        state_ = State::Ground;
        if (isFinal) {
            finishCsi(byte);
        } else {
            step(byte); // a control byte cuts the sequence short; it counts on its own
        }
        return;

    case State::CsiBracket:
        state_ = State::Ground;
        if (byte >= 'A' && byte <= 'E') {
            addExtended(scan::function(byte - 'A' + 1));
        } else if (!isFinal && !isParameter && !isIntermediate) {
            step(byte);
        }
        return;

    case State::Ss3:
        if (isParameter || isIntermediate) return; // modifiers, as in ESC O 2 P
        state_ = State::Ground;
        if (isFinal) {
            finishSs3(byte);
        } else {
            step(byte);
        }
        return;

    case State::Utf8:
        if (byte < 0x80 || byte > 0xbf) {
            state_ = State::Ground; // a broken character is dropped; the byte counts on its own
            step(byte);
            return;
        }
        codePoint_ = (codePoint_ << 6) | (byte & 0x3fu);
        if (--utf8Left_ > 0) return;
        state_ = State::Ground;
        {
            static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            const bool valid = codePoint_ >= Smallest[utf8Length_] && codePoint_ <= 0x10ffff &&
                               !(codePoint_ >= 0xd800 && codePoint_ <= 0xdfff);
            if (valid) addCharacter(codePoint_);
        }
        return;
    }
}

void KeyDecoder::addCharacter(char32_t codePoint) {
    // A glyph of the control range typed as a character must not act as Enter, Esc, the break or
    // the suspend key: those codes only come from the keys themselves.
    if (const auto key = typedKey(codePoint)) add(*key);
}

void KeyDecoder::ground(std::uint8_t byte) {
    const bool wasAfterCr = std::exchange(afterCr_, false);
    if (byte == Esc) {
        state_ = State::Escape;
    } else if (byte == '\r') {
        add(EnterKey);
        afterCr_ = true;
    } else if (byte == '\n') {
        if (!wasAfterCr) add(EnterKey);
    } else if (byte == 0x7f || byte == '\b') {
        add(BackspaceKey);
    } else if (byte == 0) {
        add({0, scanCodeOfAscii('@')}); // Ctrl+@, as the PC keyboard gives it
    } else if (byte < 0x1b) {
        add({byte, byte == '\t' ? scan::Tab : scanCodeOfAscii(static_cast<std::uint8_t>('a' + byte - 1))});
    } else if (byte < 0x20) {
        static constexpr char ControlKeys[] = "\\]^_"; // Ctrl+\ ] ^ _
        add({byte, scanCodeOfAscii(static_cast<std::uint8_t>(ControlKeys[byte - 0x1c]))});
    } else if (byte < 0x80) {
        add({byte, scanCodeOfAscii(byte)});
    } else if (eightBit_) {
        addCharacter((*eightBit_)[byte - 0x80u]);
    } else if (byte >= 0xc2 && byte <= 0xf4) {
        utf8Length_ = byte < 0xe0 ? 2 : (byte < 0xf0 ? 3 : 4);
        utf8Left_ = utf8Length_ - 1;
        codePoint_ = byte & (0x7fu >> utf8Length_);
        state_ = State::Utf8;
    }
    // Any other byte above 0x7f starts no character: dropped.
}

void KeyDecoder::finishCsi(std::uint8_t final) {
    if (privateCsi_) return;
    if (final != '~') {
        if (const std::uint8_t scanCode = scanOfLetterFinal(final)) addExtended(scanCode);
        return;
    }
    // ESC [ n ~: the editing keys and the function keys, numbered as on the VT220 and xterm.
    struct Numbered {
        int number;
        std::uint8_t scanCode;
    };
    static constexpr Numbered TildeKeys[] = {
        {1, scan::Home},         {2, scan::Insert},        {3, scan::Delete},        {4, scan::End},
        {5, scan::PageUp},       {6, scan::PageDown},      {7, scan::Home},          {8, scan::End},
        {11, scan::function(1)}, {12, scan::function(2)},  {13, scan::function(3)},  {14, scan::function(4)},
        {15, scan::function(5)}, {17, scan::function(6)},  {18, scan::function(7)},  {19, scan::function(8)},
        {20, scan::function(9)}, {21, scan::function(10)}, {23, scan::function(11)}, {24, scan::function(12)},
    };
    for (const Numbered& key : TildeKeys)
        if (key.number == firstParam_) addExtended(key.scanCode);
}

void KeyDecoder::finishSs3(std::uint8_t final) {
    if (const std::uint8_t scanCode = scanOfLetterFinal(final)) {
        addExtended(scanCode);
    } else if (final == 'M') {
        add(EnterKey); // keypad Enter in application mode
    } else {
        // The rest of the keypad in application mode: ESC O j ... ESC O y and ESC O X.
        static constexpr std::string_view KeypadFinals = "jklmnopqrstuvwxyX";
        static constexpr std::string_view KeypadChars = "*+,-./0123456789=";
        const auto at = KeypadFinals.find(static_cast<char>(final));
        if (at == std::string_view::npos) return;
        const auto c = static_cast<std::uint8_t>(KeypadChars[at]);
        add({c, scanCodeOfAscii(c)});
    }
}

} // namespace zigzo
