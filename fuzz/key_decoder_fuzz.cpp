// Any bytes from the terminal. The first byte seeds where the rest is cut into reads; its top bit
// makes the decoder one for an 8-bit locale (Latin-1) instead of UTF-8.
//   - Read whole, or cut into pieces at any points (with expire() only where nothing waits, as the
//     terminal backend calls it), the bytes give the same keys: a read boundary never changes a key.
//   - With expire() after every piece (a slow line) as with none: once expire() has run nothing is
//     pending; there are never more keys than bytes; a key without a character carries a known PC scan
//     code; and a control code (below 32) comes out no more often than the bytes that stand for it
//     came in, so no pasted glyph or sequence ever turns into Enter, Esc, the break or the suspend key.

#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace zigzo;

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::array<std::uint8_t, 24> ExtendedScans = {3,  15, 59, 60, 61, 62, 63, 64, 65, 66, 67,  68,
                                                        71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};

std::vector<KeyPress> drain(KeyDecoder& decoder) {
    std::vector<KeyPress> keys;
    while (auto key = decoder.take())
        keys.push_back(*key);
    return keys;
}

// Cuts the bytes into pieces of 1 to 16 bytes, chosen by a small generator from the seed.
template <typename Piece>
void inPieces(std::span<const std::uint8_t> bytes, std::uint32_t seed, Piece piece) {
    std::uint32_t state = seed * 2654435761u + 1;
    size_t at = 0;
    while (at < bytes.size()) {
        state = state * 1664525u + 1013904223u;
        const size_t length = std::min<size_t>(bytes.size() - at, 1 + (state >> 28));
        piece(bytes.subspan(at, length));
        at += length;
    }
}

void checkKeys(std::span<const std::uint8_t> bytes, const std::vector<KeyPress>& keys) {
    check(keys.size() <= bytes.size());
    std::array<size_t, 256> bytesOf{};
    for (std::uint8_t b : bytes)
        ++bytesOf[b];
    std::array<size_t, 32> keysOf{};
    for (const KeyPress& key : keys) {
        if (key.code == 0) {
            check(key.scan != 0 &&
                  std::find(ExtendedScans.begin(), ExtendedScans.end(), key.scan) != ExtendedScans.end());
        } else if (key.code < 32) {
            ++keysOf[key.code];
        }
    }
    for (int c = 1; c < 32; ++c) {
        size_t sources = bytesOf[static_cast<size_t>(c)];
        if (c == 8) sources += bytesOf[0x7f];
        if (c == 13) sources += bytesOf['\n'] + bytesOf['M']; // LF alone, and keypad Enter ESC O M
        check(keysOf[static_cast<size_t>(c)] <= sources);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::uint32_t seed = data[0] & 0x7f;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const KeyDecoder fresh = data[0] & 0x80 ? KeyDecoder(latin1UpperHalf()) : KeyDecoder();

    KeyDecoder whole = fresh;
    whole.feed(bytes);
    whole.expire();
    check(!whole.pending());
    const std::vector<KeyPress> keys = drain(whole);
    checkKeys(bytes, keys);

    KeyDecoder cut = fresh;
    inPieces(bytes, seed, [&](std::span<const std::uint8_t> piece) {
        cut.feed(piece);
        if (!cut.pending()) cut.expire();
    });
    cut.expire();
    check(drain(cut) == keys);

    KeyDecoder slow = fresh;
    std::vector<KeyPress> slowKeys;
    inPieces(bytes, seed, [&](std::span<const std::uint8_t> piece) {
        slow.feed(piece);
        slow.expire();
        check(!slow.pending());
        for (const KeyPress& key : drain(slow))
            slowKeys.push_back(key);
    });
    checkKeys(bytes, slowKeys);
    return 0;
}
