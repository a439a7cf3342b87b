// The recording's file and the replay platform on their own: answers through the file and back, every
// field damaged, and a replay's pacing and the player's keys on the headless backend.

#include "platform/replay/recording_bytes.h"
#include "platform/replay/recording_platform.h"
#include "platform/replay/recording_stream.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/replay_platform.h"
#include "platform/replay/replay_viewer.h"
#include "platform/replay/shipped_tables.h"

#include "platform/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace zigzo {
namespace {

using Kind = ReplayAnswer::Kind;

// Builds recordings by hand, sends them through the file codec, the growing stream, the replay and
// the recorder, and compares what comes out with the list that went in. The file tests start from
// sample(), written in an older format through inFormat(), while withBody() and chunked() go round
// the writer to make bytes it would not produce. GrowingFile plays the disk for the stream tests.
// The replay tests hand standingGame() or a list of their own to a ReplayPlatform and ask for the
// answers in recorded order, as play() does, because a question out of order stops the replay.
// Time is the headless display's own elapsed seconds, so lengths are compared within a few ticks.
Recording sample() {
    Recording r;
    r.header = {ReplayFormatVersion, "4.03", "levels", 245, {2026, 12, 22}};
    r.scoreFile = std::string(" 2003 \r\nANN (2003)\r\n", 19);
    // The first clock answer stands 3 ticks before midnight and the loop's first turn repeats it,
    // so two equal clock answers come one after the other.
    r.answers.push_back({Kind::Clock, TicksPerDay - 3});
    for (int t = 0; t < 40; ++t) {
        // A turn is 2 ticks: turn 0 reads TicksPerDay - 3, turn 1 TicksPerDay - 1 and turn 2 reads
        // 1. The value falls once while time goes on, which the file has to carry without losing
        // the order or the day's wrap.
        r.answers.push_back({Kind::Clock, (TicksPerDay - 3 + 2 * t) % TicksPerDay}); // over midnight
        r.answers.push_back(
            ReplayAnswer::key(t % 7 == 3 ? std::optional<KeyPress>({'Z', 44}) : std::nullopt));
        // The wait ends on the tick that the next turn's clock answer gives, so the two values
        // agree from turn to turn, also over midnight.
        r.answers.push_back({Kind::WaitEnd, (TicksPerDay - 1 + 2 * t) % TicksPerDay});
    }
    r.answers.push_back({Kind::Break, 1});
    // The same date twice and then one in a new year: a repeated date and a changed one both have
    // to come back.
    r.answers.push_back(ReplayAnswer::date({2026, 12, 22}));
    r.answers.push_back(ReplayAnswer::date({2026, 12, 22}));
    r.answers.push_back(ReplayAnswer::date({2027, 1, 1}));
    // The two keys hold the ends of the byte range, 0 and 255, once as the character and once as
    // the scan code, so a swap of the two fields would show.
    r.answers.push_back(ReplayAnswer::key(KeyPress{0, 255}));
    r.answers.push_back(ReplayAnswer::key(KeyPress{255, 0}));
    return r;
}

// sample() as the game wrote it in format 1, before format 2: it reads as it always did.
constexpr const char* SampleInFormat1 = "zigzo-replay 1 4.03 levels 2026-12-22 245\n"
                                        "fxQPIA8yDzAfMwMPDQ8KD0EPThQPKAgYCA8pCQAPxI3ABw8CDwAPFwIfyo3ABwESH-"
                                        "GFBwEUIAHSAVKAAVHhAVHhAVHhAVFPBg_3-Mi8Ag8"
                                        "ED46K3LwCD4AKD4X2EwCH1Uz6\n";

// The link the web page's Share button makes: the page's address, "#replay=" and the recording
// without its last line break through encodeURIComponent (which leaves A-Z a-z 0-9 - _ . ! ~ * ' ( )).
std::string pageLink(const std::string& text) {
    // The text before the fragment stands for any page address; the reader has to find the
    // recording behind "#replay=".
    std::string link = "http://127.0.0.1:8000/#replay=";
    // Trailing line breaks are left out. For a text that is empty or all line breaks
    // find_last_not_of gives npos, and npos + 1 wraps to 0, so the loop has nothing to encode.
    for (const char c : text.substr(0, text.find_last_not_of('\n') + 1)) {
        // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can
        // be where char is signed.
        if (std::isalnum(static_cast<unsigned char>(c)) ||
            std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
            link += c;
        } else {
            // Room for the percent sign, two hex digits and the closing zero: a space becomes %20
            // and a line feed %0A.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            link += escape;
        }
    }
    return link;
}

// Takes the recording by value, so the caller's copy keeps its own format and one sample can be
// written in several.
Recording inFormat(Recording r, int format) {
    r.header.format = format;
    return r;
}

// A chunked recording wrapped as a mail or a chat may pass it on: line breaks and spaces inside its
// chunks, CR LF for LF.
std::string wrapped(std::string text) {
    // Turns the header's line feed into CR LF. The text must hold a line feed, since replace
    // throws when find gives npos.
    text.replace(text.find('\n'), 1, "\r\n");
    // Breaks go in from 30 characters past the header's line feed. An inserted break is 3
    // characters long and the step is 31, so 28 characters of the recording lie between two
    // breaks. The bound is read again each time because the text grows, and it keeps the last
    // character out of it. A place beside a full stop is skipped, so the mark that ends a chunk
    // keeps its line break right behind it.
    for (size_t at = text.find('\n') + 30; at < text.size() - 1; at += 31)
        if (text[at] != '.' && text[at - 1] != '.') text.insert(at, "\r\n ");
    return text;
}

// Each format is written once, then read back from several dresses of the same text: wrapped, as a
// link, behind a byte order mark or behind blank lines. The recording wanted is paired with its
// text, since the header read back must carry the format it was written in.
TEST(ReplayFile, AnswersHeaderAndTablesComeBackAsTheyWentInAlsoWrappedOrWithCrLf) {
    Recording r = sample();
    // Keys with the US keyboard's scan code for their character, and without (formats 2 and 3 write
    // the difference).
    for (const KeyPress k : {KeyPress{'a', 30}, KeyPress{'A', 30}, KeyPress{'a', 31}, KeyPress{13, 28},
                             KeyPress{0, 72}, KeyPress{'\'', 40}, KeyPress{'/', 53}, KeyPress{255, 255}})
        r.answers.push_back(ReplayAnswer::key(k));
    // Set by hand because sample() takes the newest format, and this test pins the layout of
    // format 3.
    r.header.format = 3;
    const std::string text = writeRecording(r);
    // The first line of format 3 has no mode and no score, yet the comparison of headers below
    // expects "levels" and 245 back: they travel with the answers' chunk. Format 2 still has both
    // in its first line.
    EXPECT_EQ(text.substr(0, text.find('\n')), "zigzo-replay 3 4.03 2026-12-22");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "the header, the tables, the answers";
    const Recording r2 = inFormat(r, 2);
    const std::string text2 = writeRecording(r2);
    EXPECT_EQ(text2.substr(0, text2.find('\n')), "zigzo-replay 2 4.03 levels 2026-12-22 245");
    EXPECT_EQ(std::count(text2.begin(), text2.end(), '\n'), 2);
    const Recording r1 = inFormat(r, 1);

    // What a text editor or a chat program puts before the header: a byte order mark, blank lines.
    const std::string bom = "\xEF\xBB\xBF";
    for (const auto& [t, wanted] :
         {std::pair{text, r}, std::pair{wrapped(text), r}, std::pair{text2, r2},
          std::pair{wrapped(text2), r2}, std::pair{writeRecording(r1), r1}, std::pair{pageLink(text), r},
          std::pair{pageLink(text) + "\r\n", r}, std::pair{pageLink(text2), r2}, std::pair{bom + text, r},
          std::pair{"\n\r\n \t\n" + text, r}, std::pair{bom + "\r\n\r\n" + text2, r2},
          std::pair{bom + pageLink(text), r}}) {
        // The texts are long, so a failure names its case by the first 40 characters, enough to
        // tell a link, a mark or a plain header apart.
        SCOPED_TRACE(t.substr(0, 40));
        // Passing the game version makes the reader refuse a recording of another version, so this
        // also shows that "4.03" is found behind a mark or inside a link.
        const Recording back = readRecording(t, "4.03");
        EXPECT_EQ(back.header, wanted.header);
        EXPECT_EQ(back.scoreFile, wanted.scoreFile);
        EXPECT_EQ(back.answers, wanted.answers);
    }
    const Recording old = readRecording(SampleInFormat1, "4.03");
    EXPECT_EQ(old.header.format, 1);
    EXPECT_EQ(old.answers, sample().answers);
    EXPECT_EQ(old.scoreFile, sample().scoreFile);
    // Reading the old text is not enough: the writer must also give the same characters for the
    // same answers, so a change to the coding of format 1 fails here even if it can read its own
    // output.
    EXPECT_EQ(writeRecording(inFormat(sample(), 1)), SampleInFormat1)
        << "format 1 is written as it always was";

    // A recording with neither tables nor answers is the smallest one. It must read as such, not
    // as a file that was cut short.
    for (const int format : {2, 3}) {
        Recording none;
        none.header.format = format;
        none.header.gameVersion = "4.03";
        const Recording back = readRecording(writeRecording(none));
        EXPECT_EQ(back.header, none.header);
        // No high-score file is a state of its own, apart from an empty file, so the optional has
        // to come back without a value.
        EXPECT_FALSE(back.scoreFile);
        EXPECT_TRUE(back.answers.empty());
    }
}

// How the high-score file's loads and saves ended (format 4): through the file and back, and into
// the replay; a format 3 file holds none, and a value no failure gives is damage.
TEST(ReplayFile, TheHighScoreFilesAnswersComeBackAndOnlyFromFormat4) {
    // Pairs of a failure and a location: nothing failed, some failures with a location, one
    // without, and the largest of both, 255 and 65535.
    const std::vector<ReplayAnswer> outcomes = {
        ReplayAnswer::store(0, 0),     ReplayAnswer::store(61, 5000), ReplayAnswer::store(75, 5100),
        ReplayAnswer::store(62, 5130), ReplayAnswer::store(7, 0),     ReplayAnswer::store(255, 65535)};
    Recording r = sample();
    for (const ReplayAnswer& outcome : outcomes) {
        // Position 5 is inside the first turns of play. Each insert pushes the one before it back,
        // so the six stand there in reverse order, and then again in order at the end.
        r.answers.insert(r.answers.begin() + 5, outcome);
        r.answers.push_back(outcome);
        r.answers.push_back({Kind::Break, 0}); // a break beside it stays a break
    }
    // Formats below 4 cannot hold these answers, so the test makes sense only while sample() takes
    // a format that can.
    ASSERT_GE(r.header.format, 4);
    const Recording back = readRecording(writeRecording(r));
    EXPECT_EQ(back.answers, r.answers);

    // With no display the replay only hands out answers. It gets its own copy of the list, and the
    // loop below asks once for each outcome in the same order.
    ReplayPlatform replay(std::vector<ReplayAnswer>(outcomes), nullptr);
    for (const ReplayAnswer& outcome : outcomes) {
        const auto [failure, location] = replay.storeAnswer();
        EXPECT_EQ(ReplayAnswer::store(failure, location), outcome);
    }
    EXPECT_TRUE(replay.ranToTheEnd());

    // In format 3 a break is off or on and nothing else. The outcomes share the break's kind with
    // larger values, so the reader of format 3 takes them for a damaged break.
    r.header.format = 3;
    try {
        readRecording(writeRecording(r));
        ADD_FAILURE() << "a format 3 file read with the high-score file's answers";
    } catch (const ReplayError& e) {
        EXPECT_STREQ(e.what(), "the recording is damaged (a break that is neither on nor off)");
    }

    struct Damage {
        const char* name;
        std::uint64_t value;
    };
    // The value packs the location in its low 16 bits and the failure above them, so store(61,
    // 5000) would be 61 * 65536 + 5000. A plain 5000 has failure 0 with a location, and 256 << 16
    // is one past the largest failure.
    for (const Damage& d :
         {Damage{"a location without a failure", 5000}, Damage{"a failure past 255", 256u << 16}}) {
        SCOPED_TRACE(d.name);
        AnswerSymbols symbols(4);
        try {
            // A symbol is a value times 5 plus the answer's kind. Break values 0 and 1 are off and
            // on, so an outcome starts at 2. Building the symbol by hand reaches values that no
            // ReplayAnswer::store call in these tests makes.
            symbols.answerOf((2 + d.value) * 5 + static_cast<std::uint64_t>(Kind::Break));
            ADD_FAILURE();
        } catch (const ReplayError& e) {
            EXPECT_STREQ(e.what(), "the recording is damaged (a high-score file's answer no file gives)");
        }
    }
}

// The high-score file the session found, coded against the shipped tables: as they are a byte (the
// chunk's line 8 characters with its check, 97 in format 4), with a game's entry in them 56 (123);
// every file comes back as it went in, and formats 3 and 4 are read as they were written.
TEST(ReplayFile, TheTablesTheSessionFoundRideAsTheirDifferenceFromTheShippedOnes) {
    const std::string shipped(shippedTables());
    // The edits below search the tables for text, and replace and insert throw when the search
    // finds nothing. This stops the test with a clear failure if the tables are missing.
    ASSERT_GT(shipped.size(), 200u);
    std::string entered = shipped; // a save of 2027 with ANNA's 175 at the top of the Classic table
    // The year has the same length before and after, so this edit moves nothing; the insertion
    // that follows does, and a difference coding has to find the shifted text again.
    entered.replace(entered.find("2003"), 4, "2027");
    entered.insert(entered.find("Mr. Grey"), "ANNA (2027)\r\n 175 \r\n");
    // With one argument erase cuts from there to the end of the string, so the last entry goes
    // with everything behind it.
    entered.erase(entered.rfind("Mr. Grey"));
    struct TablesCase {
        const char* name;
        std::optional<std::string> file;
        // The bound counts the full stop but not the line break. One byte and its 4 check bytes
        // are 5 bytes, which base64url writes in 7 characters, and the full stop makes 8.
        size_t mostCharacters; // of the tables' chunk line in format 5
    };
    // The last case needs its length of 11 spelled out because its first byte is zero, which would
    // otherwise end the string at once. The empty file and the missing file are separate cases, as
    // they must not read back as each other.
    const TablesCase cases[] = {
        {"no file", std::nullopt, 8},
        {"the shipped tables", shipped, 8},
        {"the shipped tables with a game's entry", entered, 60},
        {"an empty file", std::string(), 10},
        {"the shipped tables and a byte", shipped + "x", 20},
        {"other bytes", std::string("\0\x1a\xff ZIGZO\r\n", 11), 40},
    };
    // Gives the second line of a recording, where the tables' chunk stands from format 3 on,
    // without its line break.
    const auto tablesLine = [](const std::string& text) {
        const size_t begin = text.find('\n') + 1;
        return text.substr(begin, text.find('\n', begin) - begin);
    };
    for (const TablesCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = sample();
        r.scoreFile = c.file;
        // Indexed by the format number itself, so places 0 to 2 stay unused.
        size_t sizes[6] = {};
        for (const int format : {3, 4, 5}) {
            SCOPED_TRACE(format);
            r.header.format = format;
            const std::string text = writeRecording(r);
            sizes[format] = tablesLine(text).size();
            const Recording back = readRecording(text, "4.03");
            EXPECT_EQ(back.header.format, format);
            EXPECT_EQ(back.scoreFile, c.file);
            EXPECT_EQ(back.answers, r.answers);
        }
        EXPECT_LE(sizes[5], c.mostCharacters) << tablesLine(writeRecording(r));
        // Coding against the shipped tables must not cost anything for a file that has nothing in
        // common with them, as the case of other bytes checks.
        EXPECT_LE(sizes[5], sizes[4]);
    }
}

TEST(ReplayFile, LongRunsOfTheSameAnswersTakeAFewBytes) {
    Recording r = sample();
    r.scoreFile.reset();
    r.answers.clear();
    // A game standing still: the same few answers each tick, for ten minutes.
    for (std::int64_t t = 0; t < 6000; ++t) {
        // 6000 turns of 4 answers are 24000 answers. The clock values differ in every turn and
        // only their steps of 2 repeat, so the limits below hold only if the coding works on the
        // steps.
        r.answers.push_back({Kind::Clock, 2 * t});
        r.answers.push_back(ReplayAnswer::key(std::nullopt));
        r.answers.push_back({Kind::Clock, 2 * t});
        r.answers.push_back({Kind::WaitEnd, 2 * t + 2});
    }
    // The limit counts from the header's line break to the end. Format 3 gets 20 characters more
    // because its tables and its answers are separate chunks, each with a check of its own.
    for (const auto& [format, most] : {std::pair{2, 40u}, std::pair{3, 60u}}) {
        const std::string text = writeRecording(inFormat(r, format));
        EXPECT_LT(text.size() - text.find('\n'), most) << text;
        EXPECT_EQ(readRecording(text).answers, r.answers);
    }
}

// A recording's body made by hand: its bytes under a header, with a good check sum, so that what is
// refused is what the bytes say.
std::string withBody(const std::string& header, const std::string& bytes) {
    std::string body = bytes;
    putCheck(body, crc32(header, bytes));
    return header + "\n" + base64url(body) + "\n";
}

// Format 3's chunks made by hand, each with its check chained to the one before.
std::string chunked(const std::string& header, const std::vector<std::string>& chunks) {
    std::string text = header + "\n";
    std::string before = header;
    for (const std::string& bytes : chunks) {
        std::string chunk = bytes;
        const std::uint32_t check = crc32(before, bytes);
        putCheck(chunk, check);
        // putCheck has just added the 4 check bytes at the end, so these are what the next chunk
        // is chained to.
        before = chunk.substr(chunk.size() - 4);
        text += base64url(chunk) + ".\n";
    }
    return text;
}

// Lets a test write a chunk as the numbers in it. The list's type is 64 bits wide, so a product
// such as a run's length with its place can be given whole.
std::string varints(std::initializer_list<std::uint64_t> values) {
    std::string bytes;
    for (const std::uint64_t v : values)
        putVarint(bytes, v);
    return bytes;
}

// Each case is paired with a piece of the message expected, and the order of the reader's tests
// shows in them: an unknown format is named before the check sum is looked at, but a header that
// merely says 4.04 over an unchanged body fails on the check sum, not on the version.
TEST(ReplayFile, EveryDamageIsOneClearLine) {
    const std::string good2 = writeRecording(inFormat(sample(), 2));
    const size_t eol = good2.find('\n');
    const std::string body = good2.substr(eol + 1);
    // Puts another first line over the unchanged format 2 body. A line that cannot be parsed gives
    // its own message, and one that can, such as a score of 246 for 245, fails on the check sum.
    const auto withHeader = [&](const std::string& header) { return header + "\n" + body; };
    const std::string good = writeRecording(sample());
    const size_t eol3 = good.find('\n');
    const std::string chunks = good.substr(eol3 + 1);
    // The place behind the tables' chunk and its line break: what lies before is a header with
    // tables, what lies behind is the answers.
    const size_t tablesEnd = good.find(".\n", eol3) + 2;
    // Written by the writer with its own good check, so the version is what is refused here and
    // not the check sum.
    Recording other = sample();
    other.header.gameVersion = "4.02";
    const std::string header3 = "zigzo-replay 3 4.03 2026-12-22";
    // A tables chunk holding a single 0 stands for no high-score file, which gets the handmade
    // cases past the tables and on to the answers.
    const std::string noTables = varints({0});

    struct Case {
        std::string text;
        const char* line;
    };
    // A case that damages one character puts 'B' for an 'A' and 'A' for anything else, so the
    // character always changes and stays one that base64url uses; only the check sum can notice
    // it. In the handmade answer chunks the first number is the count of answers times 8 with a
    // game's ending in the low bits: 8 + 1 and then 1000000000 is one answer and a score too large
    // to accept.
    const Case cases[] = {
        {"", "not a Zigzo recording"},
        {"ZIGZO4.HST\r\n 2003 \r\n", "not a Zigzo recording"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" + good, "not a Zigzo recording"},
        // Format 2.
        {good2.substr(0, eol), "cut short (it has no answers)"},
        {good2.substr(0, eol + 1), "cut short"},
        {good2.substr(0, eol + 1 + body.size() / 2), "cut short"},
        {good2.substr(0, eol + 1 + body.size() / 2 + 1), "cut short"},
        {good2.substr(0, good2.size() - 2), "cut short"},
        {good2.substr(0, eol + 20) + (good2[eol + 20] == 'A' ? "B" : "A") + good2.substr(eol + 21),
         "check sum"},
        {good2.substr(0, eol + 5) + "*" + good2.substr(eol + 6), "a character that base64url does not use"},
        {good2.substr(0, eol + 2), "cut short"},
        {withHeader("zigzo-replay 6 4.03 levels 2026-12-22 245"),
         "a recording of format 6; this game reads formats 1 to 5"},
        {withHeader("zigzo-replay 0 4.03 levels 2026-12-22 245"),
         "a recording of format 0; this game reads formats 1 to 5"},
        {withHeader("zigzo-replay 1 4.03 levels 2026-12-22 245"), "check sum"},
        {withHeader("zigzo-replay x 4.03 levels 2026-12-22 245"), "the header is damaged (its format)"},
        {withHeader("zigzo-replay 2 4.04 levels 2026-12-22 245"), "check sum"},
        {writeRecording(inFormat(other, 2)), "a recording of Zigzo 4.02; this is Zigzo 4.03"},
        {withHeader("zigzo-replay 2 4/03 levels 2026-12-22 245"), "the header is damaged (its game version)"},
        {withHeader("zigzo-replay 2 4.03 arcade 2026-12-22 245"), "the header is damaged (its mode)"},
        {withHeader("zigzo-replay 2 4.03 levels 2026-13-22 245"), "the header is damaged (its date)"},
        {withHeader("zigzo-replay 2 4.03 levels 22.12.2026 245"), "the header is damaged (its date)"},
        {withHeader("zigzo-replay 2 4.03 levels 2026-12-22 2x5"), "the header is damaged (its score)"},
        {withHeader("zigzo-replay 2 4.03 levels 2026-12-22 -"),
         "the header is damaged (its mode and score disagree)"},
        {withHeader("zigzo-replay 2 4.03 levels 2026-12-22"),
         "the header is damaged (it should have 6 fields)"},
        {withHeader("zigzo-replay 2 4.03 levels 2026-12-22 245 "),
         "the header is damaged (it should have 6 fields)"},
        {withHeader("zigzo-replay 2 4.03 levels 2026-12-22 246"), "check sum"},
        // A few bytes that claim days of answers, and a header that does not end.
        {withBody("zigzo-replay 2 4.03 none 2026-12-24 -",
                  varints({std::uint64_t{1} << 25, 0, (std::uint64_t{1} << 25) * 32})),
         "more answers than its length can hold"},
        {"zigzo-replay 2 4.03 none 2026-12-24 -" + std::string(100000, ' ') + "\nAAAA\n", "longer than 256"},
        {"zigzo-replay 3 4.03" + std::string(300, ' '), "longer than 256"},
        {std::string(MaxRecordingBytes + 1, ' '), "too long"},
        // Format 3.
        {header3 + " levels", "the header is damaged (it should have 4 fields)"},
        {header3, "cut short (it has no answers)"},
        {header3 + "\n", "cut short (it has no answers)"},
        {good.substr(0, tablesEnd - 2), "cut short (its last chunk has no end)"},
        {good.substr(0, good.size() - 4) + (good[good.size() - 4] == 'A' ? "B" : "A") +
             good.substr(good.size() - 3),
         "a chunk's check sum does not match"},
        {good.substr(0, eol3 + 20) + (good[eol3 + 20] == 'A' ? "B" : "A") + good.substr(eol3 + 21),
         "check sum"},
        {good.substr(0, tablesEnd) + good.substr(tablesEnd, 12) + "*" + good.substr(tablesEnd + 13),
         "a character that base64url does not use"},
        {good + good.substr(tablesEnd), "a chunk after its end"},
        {"zigzo-replay 3 4.03 2026-12-23\n" + chunks, "check sum"},
        {writeRecording(other), "a recording of Zigzo 4.02; this is Zigzo 4.03"},
        {chunked(header3, {noTables, varints({(MaxChunkAnswers + 1) * 8, 0})}),
         "more answers than its length"},
        {chunked(header3, {noTables, varints({8 + 3, 5, 0})}), "a game's mode or score"},
        {chunked(header3, {noTables, varints({8 + 1, 1000000000, 0})}), "a game's mode or score"},
        {chunked(header3, {noTables + "x"}), "bytes after its high-score file"},
        {chunked(header3, {noTables, ""}), "a chunk too short"},
        {chunked(header3, {noTables, varints({8 * 2, 3 * 32})}), "a run too long"},
        {chunked(header3, {noTables, varints({8 * 1, 32 + 1})}), "an answer after its end"},
        {chunked(header3, {noTables, varints({8 * 2, 0})}), "an answer it never held"},
        {chunked(header3, {noTables, varints({8 * 1, 0 * 32 + 31, 5 * 65537 + 0, 0})}),
         "a key that no keyboard gives"},
        {chunked(header3, {noTables, varints({8 * 1, 32, 7})}), "bytes after its end"},
        // Links the page shared, damaged on the way: never growing, so a chunk without its end is a cut.
        {pageLink(good).substr(0, pageLink(good).size() / 2), "cut short"},
        {pageLink(good2).substr(0, pageLink(good2).size() / 2), "cut short"},
        {pageLink(good).substr(0, pageLink(good).size() - 1) + "%4",
         "the link is damaged (an escape that does not decode)"},
        {"http://127.0.0.1:8000/#replay=%E0%A4%A", "the link is damaged (an escape that does not decode)"},
        {"#replay=%E0%A4%A", "the link is damaged (an escape that does not decode)"},
        {"http://127.0.0.1:8000/#replay=", "not a Zigzo recording"},
        {"http://127.0.0.1:8000/#replay=%zz", "the link is damaged (an escape that does not decode)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.text.substr(0, 60));
        try {
            // Reading must throw. Coming back with a recording is the failure, whatever the
            // recording holds.
            readRecording(c.text, "4.03");
            ADD_FAILURE() << "read";
        } catch (const ReplayError& e) {
            const std::string line = e.what();
            // Only a piece of the message is compared, so its opening words may change without
            // touching the table; the message must still be a single line.
            EXPECT_NE(line.find(c.line), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos);
        }
    }
}

// ---- the stream ----

// The file a stream writes, as the reader of a growing file finds it at every flush.
struct GrowingFile {
    // What is on the disk so far. Tests read it directly between two writes.
    std::string text;
    int writes = 0;
    // The callback holds a pointer to this object, so the GrowingFile has to outlive the stream
    // and stay where it is.
    RecordingStream::Changed changed() {
        return [this](size_t offset, std::string_view tail) {
            // A write may start inside the file or right at its end, but never behind it, which
            // would leave a gap.
            ASSERT_LE(offset, text.size());
            // The stream sends a new tail from an offset on: what stood behind the offset is
            // dropped first, because the chunk still open is written again as it grows.
            text.resize(offset);
            text += tail;
            ++writes;
        };
    }
};

ReplayHeader streamHeader() {
    // A stream begins before a game has ended, so it starts with mode "none" and score -1.
    // endGame() brings the real ones, and they are read from the chunks.
    return {3, "4.03", "none", -1, {2026, 12, 22}};
}

// Every step adds to the stream and to a plain list, and flushed() reads the file as another
// program would at that moment. The test measures how far the file is behind the list, not what
// the stream believes it has written.
TEST(RecordingStream, WhatWasFlushedReadsAsTheSessionUpToThereAndTheLastQuarterSecondAtMostIsLost) {
    GrowingFile file;
    RecordingStream stream(streamHeader(), std::string("TABLES"), file.changed());
    EXPECT_EQ(readRecording(file.text + "", "4.03").answers.size(), 0u) << "the header and tables at once";
    std::vector<ReplayAnswer> all;
    const auto add = [&](const ReplayAnswer& a) {
        stream.add(a);
        all.push_back(a);
    };
    const auto flushed = [&] {
        ReadOptions options;
        // Lets the reader accept a file that is still being written.
        options.partialEnd = true;
        RecordingReader reader(file.text, options);
        std::vector<ReplayAnswer> got;
        for (std::uint64_t i = 0; i < reader.count(); ++i)
            got.push_back(reader.next());
        reader.end();
        // The comparison walks as far as the answers read, so it relies on the file never holding
        // more answers than were added.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << "a prefix of the answers";
        return got.size();
    };
    // A game ticking 2 ticks a step, a key now and then: the file is never more than a quarter of a
    // second (5 ticks, 3 steps) behind.
    for (std::int64_t t = 0; t < 400; ++t) {
        add({Kind::Clock, 1000 + 2 * t});
        add(ReplayAnswer::key(t % 13 == 5 ? std::optional<KeyPress>({'Z', 44}) : std::nullopt));
        add({Kind::WaitEnd, 1000 + 2 * t + 2});
        // Read after each whole step of 3 answers. The limit is 3 steps of 3 answers and one more
        // step, 12 answers.
        const size_t behind = all.size() - flushed();
        EXPECT_LE(behind, 3u * 3 + 3) << "at tick " << t;
    }
    // 400 steps of 2 ticks are 800 ticks; one write in 5 ticks makes 160, and 5 more are allowed
    // for the start and the odd early write.
    EXPECT_LT(file.writes, 800 / 5 + 5) << "a write each quarter of a second, not one a tick";
    // A wait for a key: what came before it is written before it begins.
    add(ReplayAnswer::key(std::nullopt));
    // A wait without a tick can last for any time, and a kill during it must not lose what was
    // already answered. The stream is therefore told before the wait, not after it.
    stream.aboutToWait(std::nullopt);
    EXPECT_EQ(flushed(), all.size());
    add({Kind::WaitEnd, 5000});

    stream.endGame("classic", 175);
    EXPECT_EQ(flushed(), all.size()) << "at the end of a game";
    // A finished recording taken from a stream that goes on: the closed chunks and an end whose
    // check is chained to the last of them. The stream and its file are not changed by it, as the
    // later answers show.
    const std::string game = stream.closedText() + RecordingStream::endAfter(stream.lastCheck());
    // Read as a plain recording, with no leave for an open end, the file already gives the mode
    // and score of the game that just ended.
    EXPECT_EQ(readRecording(file.text, "4.03").header.mode, "classic");
    EXPECT_EQ(readRecording(file.text, "4.03").header.score, 175);
    add(ReplayAnswer::key(KeyPress{'Q', 16}));
    stream.finish();
    EXPECT_EQ(file.text, stream.text());
    const Recording whole = readRecording(file.text, "4.03");
    EXPECT_EQ(whole.answers, all);
    EXPECT_EQ(whole.scoreFile, "TABLES");
    EXPECT_EQ(whole.header.mode, "classic");
    ReadOptions options;
    EXPECT_TRUE(RecordingReader(file.text, options).closed());
    EXPECT_TRUE(RecordingReader(game, options).closed()) << "a game's recording is closed at its end";
    // The copy was taken before the Q was added, so it is one answer shorter than the whole
    // session.
    EXPECT_EQ(readRecording(game, "4.03").answers.size(), all.size() - 1);
}

// Cuts the file at each length from nothing to whole. Behind the tables a cut must read as a
// prefix of the answers; before their end it must be refused.
TEST(RecordingStream, AFileCutAnywhereReadsToItsLastWholeChunk) {
    // As a kill or a reader that comes in the middle of a write finds it.
    GrowingFile file;
    RecordingStream stream(streamHeader(), std::nullopt, file.changed());
    std::vector<ReplayAnswer> all;
    for (std::int64_t t = 0; t < 300; ++t) {
        for (const ReplayAnswer& a :
             {ReplayAnswer{Kind::Clock, 2 * t},
              ReplayAnswer::key(t % 7 ? std::nullopt : std::optional<KeyPress>({'X', 45}))}) {
            stream.add(a);
            all.push_back(a);
        }
        // Games end after turns 99, 199 and 299, so the file has closed chunks in the middle and
        // cuts fall on both sides of their ends.
        if (t % 100 == 99) stream.endGame("levels", t);
    }
    stream.finish();
    const std::string text = file.text;
    // The shortest readable length takes in the full stop of the tables' chunk but not the line
    // break behind it.
    const size_t tablesEnd = text.find(".\n") + 1;
    ReadOptions options;
    options.partialEnd = true;
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string part = text.substr(0, cut);
        try {
            RecordingReader reader(part, options);
            ASSERT_GE(cut, tablesEnd);
            for (std::uint64_t i = 0; i < reader.count(); ++i)
                ASSERT_EQ(reader.next(), all[i]);
            reader.end();
            // A cut right behind a full stop or a line break leaves whole chunks and is not
            // counted as a cut. The part is not empty here, because the check above has put it
            // past the tables.
            EXPECT_EQ(reader.cutShort(), part.back() != '\n' && part.back() != '.');
            // The last line break may be missing: the end's own full stop is enough to close the
            // recording.
            EXPECT_EQ(reader.closed(), cut >= text.size() - 1);
        } catch (const ReplayError& e) {
            EXPECT_LT(cut, tablesEnd) << e.what();
        }
    }
}

TEST(RecordingStream, ALastChunkReadInTheMiddleOfItsRewriteIsLeftOutOfAGrowingFile) {
    GrowingFile file;
    RecordingStream stream(streamHeader(), std::nullopt, file.changed());
    for (std::int64_t t = 0; t < 100; ++t)
        stream.add({Kind::Clock, 2 * t});
    // Ending the game closes the chunk with the first 100 answers, so only the second hundred is
    // in the chunk damaged below.
    stream.endGame("classic", 5);
    for (std::int64_t t = 100; t < 200; ++t)
        stream.add({Kind::Clock, 2 * t});
    stream.flush();
    // Old bytes and new in the open chunk, as a read in the middle of a write may see them.
    std::string torn = file.text;
    // The search starts 3 characters before the end and so passes over the last chunk's own full
    // stop and line break. It finds the end of the chunk before, and 2 characters on the last
    // chunk begins.
    const size_t open = torn.rfind(".\n", torn.size() - 3) + 2;
    torn[open + 3] = torn[open + 3] == 'A' ? 'B' : 'A';
    ReadOptions options;
    options.partialEnd = true;
    RecordingReader growing(torn, options);
    EXPECT_TRUE(growing.cutShort());
    EXPECT_EQ(growing.count(), 100u) << "the chunks before it";
    // The score comes from the last whole chunk, so it stays readable while the chunk behind it is
    // left out.
    EXPECT_EQ(growing.header().score, 5);
    // Not the last chunk, or not a file being written: damaged.
    for (const auto& [text, partial] : {std::pair{torn, false}, std::pair{torn + torn.substr(open), true}}) {
        options.partialEnd = partial;
        EXPECT_THROW(RecordingReader(text, options), ReplayError);
    }
}

TEST(RecordingStream, ItsRecordingsAreWithinAFewBytesOfTheTwoLineFormat) {
    // A game and a half of a person's pace, standing in for the benchmark's sessions.
    Recording r = sample();
    r.answers.clear();
    std::int64_t t = 1000;
    for (int game = 0; game < 6; ++game) {
        // A key comes at steps 11, 34, 57 and so on, 13 times in a game, and ends its wait one
        // tick early. The next step still starts 2 ticks on, so the rhythm breaks there as a
        // person's does.
        for (int step = 0; step < 300; ++step, t += 2) {
            r.answers.push_back({Kind::Clock, t});
            r.answers.push_back(ReplayAnswer::key(
                step % 23 == 11 ? std::optional<KeyPress>({static_cast<std::uint8_t>("ZX'/"[step % 4]), 44})
                                : std::nullopt));
            r.answers.push_back({Kind::WaitEnd, t + (step % 23 == 11 ? 1 : 2)});
        }
    }
    const size_t two = writeRecording(inFormat(r, 2)).size();
    GrowingFile file;
    RecordingStream stream(streamHeader(), r.scoreFile, file.changed());
    for (size_t i = 0; i < r.answers.size(); ++i) {
        stream.add(r.answers[i]);
        // 300 steps of 3 answers are 900 answers, so this ends a game after answers 899, 1799 and
        // so on, six times in all.
        if (i % 900 == 899) stream.endGame("classic", 40);
    }
    stream.finish();
    std::printf("[ size     ] six games: %zu bytes in format 2, %zu as a stream\n", two, file.text.size());
    // A tenth more than format 2 and 60 bytes, for the checks that each chunk carries. The product
    // comes before the division to keep the whole numbers exact.
    EXPECT_LT(file.text.size(), two * 11 / 10 + 60);
}

// ---- the replay platform ----

std::vector<ReplayAnswer> standingGame(int ticks) {
    std::vector<ReplayAnswer> a;
    for (int t = 0; t < ticks; ++t) {
        a.push_back({Kind::Clock, 1000 + 2 * t});
        a.push_back(ReplayAnswer::key(std::nullopt));
        a.push_back({Kind::WaitEnd, 1000 + 2 * t + 2});
    }
    return a;
}

// Asks for the answers as the game would, with a frame every tick.
void play(Platform& p, int ticks) {
    Grid grid{};
    for (int t = 0; t < ticks; ++t) {
        p.ticksSinceMidnight();
        p.present(grid, Cursor{});
        p.readKey();
        p.waitFor(0);
    }
}

TEST(ReplayPlatform, PacesByTheRecordedClockAtTheSpeedAsked) {
    // Speed 0 means no pacing at all: the replay takes no time on the display but still shows all
    // 100 frames.
    for (const double speed : {1.0, 2.0, 4.0, 0.0}) {
        SCOPED_TRACE(speed);
        HeadlessPlatform display(50000);
        ReplayPlatform replay(standingGame(100), &display, speed);
        play(replay, 100);
        EXPECT_TRUE(replay.ranToTheEnd());
        // 100 turns of 2 ticks are 200 ticks, so at speed 4 the display's clock moves by 50.
        const double recorded = 200 * TickSeconds;
        EXPECT_NEAR(display.elapsedSeconds(), speed > 0 ? recorded / speed : 0.0, 2 * TickSeconds);
        EXPECT_EQ(display.presents(), 100);
    }
}

// A display that keeps when each frame came, on the headless backend's clock.
class FrameTimes : public Platform {
  public:
    explicit FrameTimes(HeadlessPlatform& inner) : inner_(inner) {}
    std::vector<double> shown; // seconds into the replay, one a frame
    void present(const Grid& cells, const Cursor& cursor) override {
        // The frame is passed on first and the time taken afterwards, so any time spent in showing
        // it is counted.
        inner_.present(cells, cursor);
        shown.push_back(inner_.elapsedSeconds());
    }
    std::optional<KeyPress> readKey() override { return inner_.readKey(); }
    bool breakPressed() override { return inner_.breakPressed(); }
    std::int64_t ticksSinceMidnight() override { return inner_.ticksSinceMidnight(); }
    CalendarDate today() override { return inner_.today(); }
    void waitFor(std::optional<std::int64_t> tick) override { inner_.waitFor(tick); }

  private:
    // A reference and not a copy, so the test and the replay see the same clock; the inner
    // platform has to outlive this one.
    HeadlessPlatform& inner_;
};

TEST(ReplayPlatform, EveryFrameTheGameWaitedOnShowsThoughItsClockStepHeldMore) {
    // The game's ticks of two clock steps. At some the player turned within the step that had drawn
    // the head, once or twice, so two or three frames came in one clock step, each waited on; at
    // others keys typed ahead made frames one after another with no wait between.
    struct Frame {
        std::int64_t tick;
        bool waited;
    };
    std::vector<Frame> frames;
    std::vector<ReplayAnswer> answers;
    std::int64_t tick = 1000;
    for (int t = 0; t < 77; ++t, tick += 2) {
        // The first rule that fits decides: turn 34 fits both 7 and 5 and gets 3 frames, turn 10
        // gets 4 and turn 54, which fits 5 and 11, gets 2.
        const int inStep = t % 7 == 6 ? 3 : t % 5 == 4 ? 2 : t % 11 == 10 ? 4 : 1;
        // The count of 4 is asked for as well, because turns 54 and 76 also leave 10 over 11 but
        // got their frames from another rule and are waited on.
        const bool typedAhead = t % 11 == 10 && inStep == 4;
        for (int f = 0; f < inStep; ++f) {
            const bool last = f == inStep - 1;
            // In a typed-ahead turn only the last frame is waited on; elsewhere every frame is.
            frames.push_back({tick, !typedAhead || last});
            answers.push_back({Kind::Clock, tick});
            answers.push_back(ReplayAnswer::key(f > 0 ? std::optional<KeyPress>({'Z', 44}) : std::nullopt));
            // A wait within the turn ends on the tick it began, cut off by the next key, and the
            // last one runs to the next turn. By the recorded clock alone such a frame would be on
            // the display for no time.
            if (frames.back().waited) answers.push_back({Kind::WaitEnd, last ? tick + 2 : tick});
        }
    }
    for (const double speed : {0.5, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(speed);
        HeadlessPlatform headless(50000);
        FrameTimes display(headless);
        ReplayPlatform replay(answers, &display, speed);
        Grid grid{};
        for (size_t f = 0; f < frames.size(); ++f) {
            replay.ticksSinceMidnight();
            grid[0].code = static_cast<std::uint8_t>(f); // every frame differs from the one before
            replay.present(grid, Cursor{});
            replay.readKey();
            // Asking for a wait that was not recorded would stop the replay, so the questions
            // follow the same flags as the answers.
            if (frames[f].waited) replay.waitFor(0);
        }
        EXPECT_TRUE(replay.ranToTheEnd());
        // An assertion and not an expectation, because the loop below reads one time for each
        // frame.
        ASSERT_EQ(display.shown.size(), frames.size());
        // The pace is the recording's: a frame held is late by a step at most, and never for long.
        EXPECT_NEAR(headless.elapsedSeconds(), 2 * 77 * TickSeconds / speed, 1.5 * TickSeconds);
        double shortest = 1e9, latest = 0;
        for (size_t f = 0; f < frames.size(); ++f) {
            const double due = static_cast<double>(frames[f].tick - 1000) * TickSeconds / speed;
            latest = std::max(latest, display.shown[f] - due);
            // Only the time after a frame that was waited on counts. Frames typed ahead may follow
            // one another at once.
            if (f + 1 < frames.size() && frames[f].waited)
                shortest = std::min(shortest, display.shown[f + 1] - display.shown[f]);
        }
        EXPECT_LE(latest, 2.01 * TickSeconds);
        // Above speed 1 a recorded step is shorter than the display's, and keeps its pace instead.
        if (speed <= 1) {
            EXPECT_GE(shortest, 0.99 * TickSeconds);
        }
    }
}

TEST(ReplayPlatform, ThePlayersKeysNeverReachTheGame) {
    struct Case {
        const char* keys; // typed at 2 s, and again at 5 s
        ReplayStopped::Why why;
        double at;
    };
    const Case cases[] = {
        {"\x1b", ReplayStopped::Why::Player, 2},
        {"Q", ReplayStopped::Why::Player, 2},
        {"q", ReplayStopped::Why::Player, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        HeadlessPlatform display(50000);
        // Typed 2 s into the replay, which lasts 200 ticks, so the key comes while it is playing.
        display.type(c.keys, 2.0);
        ReplayPlatform replay(standingGame(100), &display, 1);
        try {
            play(replay, 100);
            ADD_FAILURE() << "played on";
        } catch (const ReplayStopped& stopped) {
            // A stop leaves play() as an exception and its reason tells the player's key from a
            // break or a recording that ran out.
            EXPECT_EQ(stopped.why, c.why);
            EXPECT_NEAR(display.elapsedSeconds(), c.at, 2 * TickSeconds);
        }
    }

    // Other keys are ignored; Space pauses until Space again; the recorded keys are the ones given.
    HeadlessPlatform display(50000);
    display.type("ZX", 1.0);
    display.type(" ", 2.0);
    display.type(" ", 5.0);
    std::vector<ReplayAnswer> answers = standingGame(100);
    // The place of the key in turn 50: 3 answers a turn, and the key second.
    answers[3 * 50 + 1] = ReplayAnswer::key(KeyPress{'/', 53});
    ReplayPlatform replay(answers, &display, 1);
    Grid grid{};
    for (int t = 0; t < 100; ++t) {
        replay.ticksSinceMidnight();
        replay.present(grid, Cursor{});
        const auto key = replay.readKey();
        // The Z and X typed on the display at 1 s must not turn up here; turn 50 alone gives a
        // key, the recorded one.
        EXPECT_EQ(key.has_value(), t == 50);
        replay.waitFor(0);
    }
    EXPECT_TRUE(replay.ranToTheEnd());
    // The pause from 2 s to 5 s adds its 3 s, and nothing is skipped to catch up.
    EXPECT_NEAR(display.elapsedSeconds(), 200 * TickSeconds + 3.0, 2 * TickSeconds);

    HeadlessPlatform broken(50000);
    broken.pressBreak(3.0);
    ReplayPlatform ended(standingGame(100), &broken, 1);
    try {
        play(ended, 100);
        ADD_FAILURE() << "played on";
    } catch (const ReplayStopped& stopped) {
        EXPECT_EQ(stopped.why, ReplayStopped::Why::Break);
    }
}

TEST(ReplayViewer, EachKeyChangesTheViewersStateAsItSays) {
    struct Case {
        ViewerState before;
        KeyPress key;
        ViewerAction action;
        ViewerState after;
    };
    // Speeds go by powers of two from 1/8 to 16, and a speed between two of them moves to the next
    // in the direction asked: 3 goes to 2 or to 4. Stepping always pauses and adds a frame to
    // those owed, and resuming clears them. The jumps between games leave the state alone, since
    // the action is for the caller to carry out.
    const Case cases[] = {
        {{1, false, 0}, {' ', 57}, ViewerAction::Pause, {1, true, 0}},
        {{1, true, 2}, {' ', 57}, ViewerAction::Resume, {1, false, 0}},
        {{1, false, 0}, {'.', 52}, ViewerAction::Step, {1, true, 1}},
        {{1, true, 1}, {0, scan::Right}, ViewerAction::Step, {1, true, 2}},
        {{1, false, 0}, {'-', 12}, ViewerAction::Speed, {0.5, false, 0}},
        {{1, false, 0}, {0, scan::Down}, ViewerAction::Speed, {0.5, false, 0}},
        {{0.125, false, 0}, {'-', 12}, ViewerAction::Speed, {0.125, false, 0}}, // the slowest stays
        {{3, false, 0}, {'-', 12}, ViewerAction::Speed, {2, false, 0}},         // --speed 3: between steps
        {{1, false, 0}, {'+', 13}, ViewerAction::Speed, {2, false, 0}},
        {{1, false, 0}, {'=', 13}, ViewerAction::Speed, {2, false, 0}},
        {{3, true, 0}, {0, scan::Up}, ViewerAction::Speed, {4, true, 0}},
        {{16, false, 0}, {'+', 13}, ViewerAction::Speed, {16, false, 0}}, // the fastest stays
        {{40, false, 0}, {'+', 13}, ViewerAction::Speed, {16, false, 0}}, // --speed 40: down to it
        {{8, true, 0}, {'1', 2}, ViewerAction::Speed, {1, true, 0}},
        {{1, false, 0}, {'n', 49}, ViewerAction::NextGame, {1, false, 0}},
        {{1, false, 0}, {0, scan::PageDown}, ViewerAction::NextGame, {1, false, 0}},
        {{1, false, 0}, {'P', 25}, ViewerAction::PreviousGame, {1, false, 0}},
        {{1, false, 0}, {0, scan::PageUp}, ViewerAction::PreviousGame, {1, false, 0}},
        {{1, false, 0}, {'c', 46}, ViewerAction::NextCrash, {1, false, 0}},
        {{1, false, 0, false}, {'k', 37}, ViewerAction::ShowKeys, {1, false, 0, true}},
        {{2, true, 0, true}, {'K', 37}, ViewerAction::ShowKeys, {2, true, 0, false}},
        {{1, true, 0}, {27, scan::Escape}, ViewerAction::Stop, {1, true, 0}},
        {{1, false, 0}, {'q', 16}, ViewerAction::Stop, {1, false, 0}},
        {{1, false, 0}, {'Q', 16}, ViewerAction::Stop, {1, false, 0}},
        {{1, false, 0}, {'Z', 44}, ViewerAction::None, {1, false, 0}}, // the game's keys are not the viewer's
        {{1, true, 0}, {'/', 53}, ViewerAction::None, {1, true, 0}},
        {{1, false, 0}, {0, scan::Left}, ViewerAction::None, {1, false, 0}},
        {{1, false, 0}, {0, scan::function(1)}, ViewerAction::None, {1, false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key.code) + "/" + std::to_string(c.key.scan));
        // viewerKey() changes the state it is given, so each case works on a copy and compares the
        // fields after the call.
        ViewerState state = c.before;
        EXPECT_EQ(viewerKey(state, c.key), c.action);
        EXPECT_EQ(state.speed, c.after.speed);
        EXPECT_EQ(state.paused, c.after.paused);
        EXPECT_EQ(state.framesToStep, c.after.framesToStep);
        EXPECT_EQ(state.showKeys, c.after.showKeys);
    }
}

TEST(ReplayViewer, TheStatusLineSaysAllThatFitsItsRoom) {
    ReplayStatus playing;
    // The part of a second is dropped and not rounded: 62.9 s shows as 1:02.
    playing.played = 62.9;
    playing.length = 133;
    playing.mode = "Classic";
    playing.game = 2;
    playing.games = 6;
    ReplayStatus fast = playing;
    fast.speed = 2;
    fast.paused = true;
    fast.key = "Space";
    ReplayStatus slow = playing;
    slow.speed = 0.125;
    // From an hour on the hours are shown too: 3725 s is 1:02:05 and 4000 s is 1:06:40.
    slow.played = 3725;
    slow.length = 4000;
    slow.game = 12;
    slow.games = 14;
    slow.mode = "Levels";
    slow.key = "Z";
    ReplayStatus unknown; // the length, the games and the mode not known
    unknown.played = 5;
    unknown.speed = 3;
    ReplayStatus ended = playing;
    // A game number past the number of games stands for the time after the last one, and the line
    // says so in place of the game.
    ended.game = 7;
    struct Case {
        // Refers to the statuses above, which live as long as the table.
        const ReplayStatus& status;
        int width;
        const char* line;
    };
    // The widest form that fits is taken. With double spaces the first line is 41 characters, so
    // at 40 it goes to single spaces and 38. Width 20 is filled exactly. When room is short the
    // mode and the length go before the speed, the pause and the key: with the length the paused
    // line would be 41 characters at width 40.
    const Case cases[] = {
        {playing, 80, "REPLAY  1:02 / 2:13  Classic  game 2 of 6"},
        {playing, 40, "REPLAY 1:02 / 2:13 Classic game 2 of 6"},
        {playing, 30, "REPLAY 1:02/2:13 Classic 2/6"},
        {playing, 20, "REPLAY 1:02/2:13 2/6"},
        {playing, 12, "REPLAY 1:02"},
        {playing, 0, ""},
        {fast, 80, "REPLAY  1:02 / 2:13  Classic  game 2 of 6  x2  paused  key: Space"},
        {fast, 40, "REPLAY 1:02 2/6 x2 paused key: Space"},
        {slow, 80, "REPLAY  1:02:05 / 1:06:40  Levels  game 12 of 14  x1/8  key: Z"},
        {slow, 40, "REPLAY 1:02:05/1:06:40 12/14 x1/8 key: Z"},
        {unknown, 40, "REPLAY  0:05  game 1  x3"},
        {ended, 40, "REPLAY  1:02 / 2:13  the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(statusLine(c.status, c.width), c.line);
    }
}

TEST(ReplayViewer, TheGamesKeysAreNamedAsOnTheKeyboard) {
    struct Case {
        KeyPress key;
        const char* name;
    };
    // A character other than 0 gives the name, and only a 0 leaves it to the scan code. Enter, Esc
    // and Bksp come before the rule for control letters, under which 13 would be Ctrl+M. A code or
    // scan code with no name shows its number, so 0x8E is #142.
    const Case cases[] = {
        {{'Z', 44}, "Z"},
        {{'z', 44}, "z"},
        {{'\'', 40}, "'"},
        {{'/', 53}, "/"},
        {{' ', 57}, "Space"},
        {{13, 28}, "Enter"},
        {{27, 1}, "Esc"},
        {{8, 14}, "Bksp"},
        {{1, 30}, "Ctrl+A"},
        {{0x8E, 0}, "#142"},
        {{0, scan::Left}, "Left"},
        {{0, scan::PageUp}, "PgUp"},
        {{0, scan::function(12)}, "F12"},
        {{0, 99}, "scan 99"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyName(c.key), c.name);
}

TEST(ReplayViewer, ALinkStartsAtTheGameItNames) {
    struct Case {
        const char* link;
        int game;
        const char* left; // the link for the reader
    };
    // The game's part is taken off the link whether its number is good or not, and a bad one
    // starts at game 1. A number is taken whole or not at all: 2x is not 2, and one too large for
    // an int is refused.
    const Case cases[] = {
        {"#replay=zigzo-replay%203%204.03%202026-12-24%0Arw.", 1,
         "#replay=zigzo-replay%203%204.03%202026-12-24%0Arw."},
        {"#replay=rw.%0A6U.&game=3", 3, "#replay=rw.%0A6U."},
        {"#replay=rw.&game=1", 1, "#replay=rw."},
        {"#replay=rw.&game=0", 1, "#replay=rw."},
        {"#replay=rw.&game=", 1, "#replay=rw."},
        {"#replay=rw.&game=2x", 1, "#replay=rw."},
        {"#replay=rw.&game=-2", 1, "#replay=rw."},
        {"#replay=rw.&game=99999999999", 1, "#replay=rw."},
        {"#replay=rw.&game=12", 12, "#replay=rw."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // A copy, since takeLinkGame() shortens the string it is given.
        std::string link = c.link;
        EXPECT_EQ(takeLinkGame(link), c.game);
        EXPECT_EQ(link, c.left);
    }
}

TEST(ReplayViewer, TheKeysDriveTheReplayOnTheHeadlessBackend) {
    // standingGame(100): a frame every 2 clock steps, 200 steps in all (about 11 s at the recorded pace).
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, double>> keys; // typed at these seconds of the display's
        double seconds;                                   // the replay's whole length on the display
        int framesBy3s;                                   // frames shown in its first 3 s
        double speed = 1;                                 // --speed
    };
    const double whole = 200 * TickSeconds;
    // A frame is shown every 2 ticks and the first one at 0 s, which is the one added.
    const int framesIn3s = static_cast<int>(3 / (2 * TickSeconds)) + 1;
    // The lengths are worked out piece by piece. Slower at 1 s and back at 3 s: the first second
    // plays 1 s, the next two play 1 s at half speed, and whole - 2 remains. At --speed 4, faster
    // at 1 s: 4 s are played by then, and the rest runs at 8. A frame stepped while paused is 2
    // ticks that need no playing later. A count of 0 frames means that it is not checked.
    const Case cases[] = {
        {"as recorded", {}, whole, framesIn3s},
        {"faster from 1 s", {{"+", 1}}, 1 + (whole - 1) / 2, 0},
        {"faster twice from 1 s", {{"+", 1}, {"=", 1}}, 1 + (whole - 1) / 4, 0},
        {"slower from 1 s", {{"-", 1}}, 1 + (whole - 1) * 2, 0},
        {"slower, then back to 1x at 3 s", {{"-", 1}, {"1", 3}}, 1 + 2 + (whole - 2), 0},
        {"paused 1 s to 4 s", {{" ", 1}, {" ", 4}}, whole + 3, 0},
        // Paused at 1 s, three frames on at 2 s: the replay resumes where the frames left it.
        {"three frames stepped while paused",
         {{" ", 1}, {"...", 2}, {" ", 4}},
         whole + 3 - 6 * TickSeconds,
         framesIn3s / 3 + 3},
        {"a frame stepped pauses", {{".", 1}, {" ", 4}}, whole + 3 - 2 * TickSeconds, 0},
        // The speed asked for on the command line stays through a pause, and the keys step from it.
        {"at --speed 4, paused 1 s to 2 s", {{" ", 1}, {" ", 2}}, whole / 4 + 1, 0, 4},
        {"at --speed 4, faster from 1 s", {{"+", 1}}, 1 + (whole / 4 - 1) / 2, 0, 4},
        {"at --speed 4, slower from 1 s", {{"-", 1}}, 1 + (whole / 4 - 1) * 2, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessPlatform headless(50000);
        // Keys in one string are typed at the same moment, so "..." asks for three frames at once.
        for (const auto& [keys, at] : c.keys)
            headless.type(keys, at);
        FrameTimes display(headless);
        AnswerList answers(standingGame(100)); // as a recording's reader gives them
        ReplayPlatform replay(answers, &display, c.speed);
        play(replay, 100);
        EXPECT_TRUE(replay.ranToTheEnd());
        EXPECT_NEAR(headless.elapsedSeconds(), c.seconds, 2.5 * TickSeconds);
        if (c.framesBy3s > 0) {
            const auto by3s =
                std::count_if(display.shown.begin(), display.shown.end(), [](double t) { return t < 3; });
            EXPECT_NEAR(static_cast<double>(by3s), c.framesBy3s, 1.0);
        }
    }
}

TEST(ReplayViewer, ALongWaitAtAScreenIsCutToTheIdleLimit) {
    // Ten ticks of play, a screen that stood 10 s waiting for a key, ten ticks more.
    std::vector<ReplayAnswer> answers = standingGame(10);
    // The ten seconds are turned into ticks and rounded down, and the turns that follow start from
    // the tick reached, so the clock has no gap.
    const std::int64_t waitEnds = 1020 + static_cast<std::int64_t>(10 / TickSeconds);
    answers.push_back({Kind::Clock, 1020});
    answers.push_back(ReplayAnswer::key(std::nullopt));
    answers.push_back({Kind::WaitEnd, waitEnds});
    for (int t = 0; t < 10; ++t) {
        answers.push_back({Kind::Clock, waitEnds + 2 * t});
        answers.push_back(ReplayAnswer::key(std::nullopt));
        answers.push_back({Kind::WaitEnd, waitEnds + 2 * t + 2});
    }
    const double played = 40 * TickSeconds;
    struct Case {
        double limit, speed, seconds;
    };
    // A limit of 0 is no limit. The limit counts recorded seconds, before the speed: 2 s at speed
    // 2 take 1 s on the display. A limit longer than the wait changes nothing.
    const Case cases[] = {
        {0, 1, played + 10},  {2, 1, played + 2},       {2, 2, (played + 2) / 2},
        {20, 1, played + 10}, {0.25, 1, played + 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " s at speed " + std::to_string(c.speed));
        HeadlessPlatform display(50000);
        ReplayPlatform replay(answers, &display, c.speed);
        replay.setIdleLimit(c.limit);
        // 10 turns before the screen, the screen itself and 10 after it.
        play(replay, 21);
        EXPECT_TRUE(replay.ranToTheEnd());
        // (A limit longer than a tick of the game leaves play as it is.)
        EXPECT_NEAR(display.elapsedSeconds(), c.seconds, 2.5 * TickSeconds);
    }
}

TEST(ReplayPlatform, AQuestionTheRecordingDoesNotHoldNextStopsTheReplay) {
    ReplayPlatform replay(standingGame(2), nullptr);
    // Takes the first of the 6 answers, so the break is asked for where the second, a key, is
    // next.
    replay.ticksSinceMidnight();
    try {
        replay.breakPressed();
        ADD_FAILURE();
    } catch (const ReplayStopped& stopped) {
        EXPECT_EQ(stopped.why, ReplayStopped::Why::Diverged);
        // The whole message is compared: answers count from 1, and the time is the recorded one,
        // still 0.0 s after a single clock answer.
        EXPECT_STREQ(stopped.what(),
                     "the replay diverged at answer 2 of 6, 0.0 s into the recording: the game asked "
                     "for the break, the recording holds a key");
    }
    ReplayPlatform over(standingGame(1), nullptr);
    // Uses up all 3 answers, so the next question is number 4 of 3 and stops for another reason
    // than a wrong kind.
    play(over, 1);
    try {
        over.today();
        ADD_FAILURE();
    } catch (const ReplayStopped& stopped) {
        EXPECT_EQ(stopped.why, ReplayStopped::Why::RanOut);
        EXPECT_STREQ(stopped.what(),
                     "the replay diverged at answer 4 of 3, 0.1 s into the recording: the game asked "
                     "for the date after the recording's end");
    }
}

TEST(RecordingPlatform, KeepsEveryAnswerAndWhereEachWaitEnded) {
    HeadlessPlatform backend(100.0, {2004, 2, 29});
    // The Z comes after 0.3 s, later than the first readKey() and the 3 ticks of the first wait,
    // so that wait ends by its tick and the open one by the key.
    backend.type("Z", 0.3);
    RecordingPlatform recorder(backend);
    recorder.today();
    const std::int64_t start = recorder.ticksSinceMidnight();
    recorder.readKey();
    recorder.waitFor(start + 3);
    // A wait without a tick ends when the key comes. The recorder keeps the tick at which it
    // ended, not the one that was asked for.
    recorder.waitFor(std::nullopt);
    recorder.readKey();
    recorder.breakPressed();
    // The high-score file is handled outside the platform, so its outcome is told to the recorder
    // and does not come from an answer of the backend.
    recorder.storeAnswered(61, 5000);
    // The end of the open wait is read from the backend afterwards. That works because reading a
    // key and asking for the break do not move the headless clock.
    const std::vector<ReplayAnswer> expected = {ReplayAnswer::date({2004, 2, 29}),
                                                {Kind::Clock, start},
                                                ReplayAnswer::key(std::nullopt),
                                                {Kind::WaitEnd, start + 3},
                                                {Kind::WaitEnd, backend.ticksSinceMidnight()},
                                                ReplayAnswer::key(KeyPress{'Z', 44}),
                                                {Kind::Break, 0},
                                                ReplayAnswer::store(61, 5000)};
    EXPECT_EQ(recorder.answers(), expected);
}

} // namespace
} // namespace zigzo
