#include "platform/terminal/key_decoder.h"

#include "console/cp437.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zigzo {
namespace {

constexpr KeyPress Enter{13, 28};
constexpr KeyPress Backspace{8, 14};
constexpr KeyPress Esc{27, 1};
constexpr KeyPress ext(std::uint8_t scanCode) {
    return {0, scanCode};
}
constexpr KeyPress Up = ext(72), Down = ext(80), Left = ext(75), Right = ext(77);

std::vector<KeyPress> drain(KeyDecoder& decoder) {
    std::vector<KeyPress> keys;
    while (auto key = decoder.take())
        keys.push_back(*key);
    return keys;
}

std::string describe(const std::vector<KeyPress>& keys) {
    std::string text;
    for (const KeyPress& key : keys)
        text += '{' + std::to_string(key.code) + ',' + std::to_string(key.scan) +
                "} "; // chars: GCC 12's -Wrestrict
    return text;
}

struct DecodeCase {
    std::vector<std::string> reads; // fed one read at a time
    bool expire;                    // the escape delay passes after the last read
    std::vector<KeyPress> keys;
};

void runCases(const std::vector<DecodeCase>& cases, const KeyDecoder& fresh = KeyDecoder()) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const DecodeCase& c = cases[i];
        KeyDecoder decoder = fresh;
        for (const std::string& read : c.reads)
            decoder.feed(read);
        if (c.expire) decoder.expire();
        const auto keys = drain(decoder);
        EXPECT_EQ(keys, c.keys) << "case " << i << ": got " << describe(keys) << "expected "
                                << describe(c.keys);
    }
}

TEST(KeyDecoder, CharactersAndControlBytes) {
    runCases({
        {{"aZz"}, false, {{'a', 30}, {'Z', 44}, {'z', 44}}},
        {{"'/X 1"}, false, {{'\'', 40}, {'/', 53}, {'X', 45}, {' ', 57}, {'1', 2}}},
        {{"~?\""}, false, {{'~', 41}, {'?', 53}, {'"', 40}}},
        {{"\r"}, false, {Enter}},
        {{"\n"}, false, {Enter}},
        {{"\r\n"}, false, {Enter}}, // one Enter, as a paste of a CR LF line end
        {{"\r", "\n"}, false, {Enter}},
        {{"\r\r\n\n"}, false, {Enter, Enter, Enter}},
        {{"\x7f"}, false, {Backspace}},
        {{"\b"}, false, {Backspace}},
        {{"\t"}, false, {{9, 15}}},
        {{"\x03"}, false, {{3, 46}}},  // Ctrl+C
        {{"\x1a"}, false, {{26, 44}}}, // Ctrl+Z
        {{"\x01\x11"}, false, {{1, 30}, {17, 16}}},
        {{std::string(1, '\0')}, false, {{0, 3}}},
        {{"\x1c\x1d"}, false, {{28, 43}, {29, 27}}},
    });
}

TEST(KeyDecoder, EscapeAloneWaitsForTheDelay) {
    KeyDecoder decoder;
    decoder.feed("\x1b");
    EXPECT_TRUE(decoder.pending());
    EXPECT_TRUE(decoder.empty()) << "ESC may still start a sequence";
    decoder.expire();
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(drain(decoder), std::vector<KeyPress>{Esc});

    decoder.feed("ab");
    EXPECT_FALSE(decoder.pending());
    decoder.expire(); // nothing waits: expiring changes nothing
    EXPECT_EQ(drain(decoder), (std::vector<KeyPress>{{'a', 30}, {'b', 48}}));

    // A started sequence is never cut into keys, however long its rest takes.
    for (const char* start : {"\x1b[", "\x1b[1;", "\x1bO", "\x1b[["}) {
        SCOPED_TRACE(start);
        decoder.feed(start);
        EXPECT_FALSE(decoder.pending()) << "nothing for expire() to settle";
        decoder.expire();
        EXPECT_TRUE(drain(decoder).empty());
        decoder.feed(std::string_view(start) == "\x1b[[" ? "A" : "5D");
        EXPECT_EQ(drain(decoder),
                  std::vector<KeyPress>{std::string_view(start) == "\x1b[[" ? ext(59) : Left});
    }
    decoder.feed("\xc3"); // half a character is dropped
    EXPECT_TRUE(decoder.pending());
    decoder.expire();
    decoder.feed("a");
    EXPECT_EQ(drain(decoder), (std::vector<KeyPress>{{'a', 30}}));
}

TEST(KeyDecoder, CursorAndEditingKeys) {
    runCases({
        {{"\x1b[A\x1b[B\x1b[C\x1b[D"}, false, {Up, Down, Right, Left}},
        {{"\x1bOA\x1bOB\x1bOC\x1bOD"}, false, {Up, Down, Right, Left}},
        {{"\x1b[H\x1b[F\x1bOH\x1bOF"}, false, {ext(71), ext(79), ext(71), ext(79)}},
        {{"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}, false, {ext(71), ext(79), ext(71), ext(79)}},
        {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, false, {ext(82), ext(83), ext(73), ext(81)}},
        {{"\x1b[1;5D\x1b[1;2A\x1b[3;2~"}, false, {Left, Up, ext(83)}},  // modifiers are ignored
        {{"\x1b[Z"}, false, {ext(15)}},                                 // Shift+Tab
        {{"\x1bOM\x1bOo\x1bOp"}, false, {Enter, {'/', 53}, {'0', 11}}}, // keypad, application mode
    });
}

TEST(KeyDecoder, FunctionKeys) {
    runCases({
        {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}, false, {ext(59), ext(60), ext(61), ext(62)}},
        {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}, false, {ext(59), ext(60), ext(61), ext(62), ext(63)}},
        {{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, false, {ext(64), ext(65), ext(66), ext(67), ext(68)}},
        {{"\x1b[23~\x1b[24~"}, false, {ext(133), ext(134)}},
        {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
         false,
         {ext(59), ext(60), ext(61), ext(62), ext(63)}}, // Linux console
        {{"\x1b[1;2P\x1bO2Q\x1b[15;5~"}, false, {ext(59), ext(60), ext(63)}},
    });
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
    runCases({
        {{"\x1b", "[", "D"}, false, {Left}},
        {{"\x1b[1", ";5", "C"}, false, {Right}},
        {{"\x1bO", "P"}, false, {ext(59)}},
        {{"\x1b[2", "4~"}, false, {ext(134)}},
        {{"\x1b[", "[", "E"}, false, {ext(63)}},
        {{"\xe2\x96", "\x88"}, false, {{219, 0}}},
        {{"\xc3", "\xa9"}, false, {{130, 0}}},
    });
}

TEST(KeyDecoder, PasteOfMixedBytesKeepsItsOrder) {
    runCases({
        {{"ab\x1b[Acd\r\x7f\x1bOPZ\xc3\xa9\n"},
         false,
         {{'a', 30},
          {'b', 48},
          Up,
          {'c', 46},
          {'d', 32},
          Enter,
          Backspace,
          ext(59),
          {'Z', 44},
          {130, 0},
          Enter}},
        {{std::string(300, 'Z')}, false, std::vector<KeyPress>(300, KeyPress{'Z', 44})},
    });
}

TEST(KeyDecoder, EscapeFollowedByNoSequence) {
    runCases({
        {{"\x1bx"}, false, {Esc, {'x', 45}}}, // Alt+x
        {{"\x1b\x1b"}, true, {Esc, Esc}},
        {{"\x1b\x1b[A"}, false, {Esc, Up}},
        {{"\x1b\r"}, false, {Esc, Enter}},
        {{"\x1b\x7f"}, false, {Esc, Backspace}},
    });
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
    runCases({
        {{"\x1b[99X", "q"}, false, {{'q', 16}}},
        {{"\x1b[?1;2c"}, false, {}},    // a device attributes report
        {{"\x1b[<0;10;5M"}, false, {}}, // a mouse report
        {{"\x1b[200~hi\x1b[201~"}, false, {{'h', 35}, {'i', 23}}},
        {{"\x1b[25~\x1b[9~\x1b[0~"}, false, {}},
        {{"\x1b[ q"}, false, {}}, // an intermediate byte
        {{"\x1bOz\x1bO~"}, false, {}},
        {{"\x1b[[Z"}, false, {}},
        {{"\x1b[99999999999999999999999~x"}, false, {{'x', 45}}},
        {{"\x1b[" + std::string(500, ';') + "1~" + "x"}, false, {{'x', 45}}}, // long: still consumed whole
        // A control byte cuts a sequence short and counts on its own: no key is lost.
        {{"\x1b[12\x03"}, false, {{3, 46}}},
        {{"\x1b[1\r"}, false, {Enter}},
        {{"\x1b[\x1b[A"}, false, {Up}},
        {{"\x1bO\x1b[B"}, false, {Down}},
    });
}

TEST(KeyDecoder, Utf8MapsBackToTheCodePage) {
    runCases({
        {{"\xc3\xa9\xc2\xa3\xe2\x96\x88\xe2\x96\x91"}, false, {{130, 0}, {156, 0}, {219, 0}, {176, 0}}},
        {{"\xc2\xa0"}, false, {{255, 0}}}, // no-break space
        {{"\xe2\x82\xac"}, false, {}},     // euro sign: not in the code page
        {{"\xf0\x9f\x98\x80"}, false, {}}, // emoji
        // Glyphs of the control range must not act as keys: smiley (1), heart (3), note (13),
        // left arrow (27), inverse bullet (8).
        {{"\xe2\x98\xba\xe2\x99\xa5\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98"}, false, {}},
        {{"\xe2\x8c\x82"}, false, {}}, // the house of 127, DEL: the byte 0x7f is Backspace, its glyph no key
        {{"\xff\xfe\x80\xbf"}, false, {}}, // bytes that start no character
        {{"\xc3"
          "a"},
         false,
         {{'a', 30}}},                         // a broken character; the byte after it stays
        {{"\xc0\xaf\xe0\x80\xaf"}, false, {}}, // overlong forms of "/"
        {{"\xed\xa0\x80"}, false, {}},         // a surrogate
        {{"\xc3"}, true, {}},                  // half a character, then nothing
    });
}

// A terminal in an 8-bit locale sends one byte a character: Latin-1 here.
TEST(KeyDecoder, EightBitCharactersMapBackToTheCodePage) {
    runCases(
        {
            {{"\xe9\xa3\xc7\xfc"}, false, {{130, 0}, {156, 0}, {128, 0}, {129, 0}}},
            {{"\xa0"}, false, {{255, 0}}},     // no-break space
            {{"\x80\x8d\x9b\x9f"}, false, {}}, // C1 control codes: dropped, never keys
            {{"\xa4\xa9\xfe"}, false, {}},     // not in the code page
            {{"\xc3\xa9"}, false, {}},         // UTF-8 read as Latin-1: two characters it lacks
            {{"Z\xe9\x1b[D\r"}, false, {{'Z', 44}, {130, 0}, Left, Enter}}, // with ASCII and sequences
            {{"\x1b"}, true, {Esc}},
        },
        KeyDecoder(latin1UpperHalf()));
    // A set of its own: whatever the locale says each byte is.
    UpperHalf greek{};
    greek[0xe1 - 0x80] = U'\x03B1'; // alpha, in ISO 8859-7
    runCases({{{"\xe1\xe9"}, false, {{224, 0}}}}, KeyDecoder(greek));
}

TEST(KeyDecoder, ScanCodesOfTheGameKeys) {
    const struct {
        char c;
        std::uint8_t scan;
    } cases[] = {{'Z', 44}, {'X', 45}, {'\'', 40}, {'/', 53}, {'C', 46}, {'L', 38},  {'Q', 16}, {' ', 57},
                 {'q', 16}, {'0', 11}, {'9', 10},  {'=', 13}, {'M', 50}, {'\\', 43}, {'|', 43}};
    for (const auto& c : cases)
        EXPECT_EQ(scanCodeOfAscii(static_cast<std::uint8_t>(c.c)), c.scan) << c.c;
    EXPECT_EQ(scanCodeOfAscii(200), 0);
}

TEST(KeyDecoder, CodePageRoundTrip) {
    for (int code = 32; code < 256; ++code) {
        EXPECT_EQ(cp437OfCodePoint(Cp437ToUnicode[static_cast<size_t>(code)]), code) << "code " << code;
    }
    EXPECT_EQ(cp437OfCodePoint(U' '), 32);
    EXPECT_EQ(cp437OfCodePoint(U'\x20AC'), std::nullopt);
}

// However the bytes are cut into reads, the same keys come out in the same order.
TEST(KeyDecoder, SplittingNeverChangesTheKeys) {
    std::mt19937 random(2003);
    const std::string pieces[] = {"\x1b[", "\x1bO", "\x1b", "[",  "O",    "1",    ";",    "~",
                                  "A",     "P",     "\r",   "\n", "\x7f", "\xc3", "\xa9", "\xe2\x96\x88",
                                  "z",     "\x03",  "?",    "<",  "\x80", "[["};
    for (int round = 0; round < 500; ++round) {
        std::string bytes;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
            bytes += pieces[random() % std::size(pieces)];

        KeyDecoder whole;
        whole.feed(bytes);
        KeyDecoder split;
        for (size_t at = 0; at < bytes.size();) {
            const size_t length = std::min<size_t>(bytes.size() - at, 1 + random() % 4);
            split.feed(std::string_view(bytes).substr(at, length));
            at += length;
        }
        ASSERT_EQ(whole.pending(), split.pending()) << "round " << round;
        whole.expire();
        split.expire();
        ASSERT_EQ(drain(whole), drain(split)) << "round " << round;
    }
}

} // namespace
} // namespace zigzo
