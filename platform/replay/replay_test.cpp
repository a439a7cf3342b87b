// The recording's file and the replay platform on their own: answers through the file and back, every
// field damaged, and a replay's pacing and the player's keys on the headless backend.

#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/replay_platform.h"

#include "platform/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace zigzo {
namespace {

using Kind = ReplayAnswer::Kind;

Recording sample() {
    Recording r;
    r.header = {ReplayFormatVersion, "4.03", "levels", 245, {2026, 12, 22}};
    r.scoreFile = std::string(" 2003 \r\nANN (2003)\r\n", 19);
    r.answers.push_back({Kind::Clock, TicksPerDay - 3});
    for (int t = 0; t < 40; ++t) {
        r.answers.push_back({Kind::Clock, (TicksPerDay - 3 + 2 * t) % TicksPerDay}); // over midnight
        r.answers.push_back(
            ReplayAnswer::key(t % 7 == 3 ? std::optional<KeyPress>({'Z', 44}) : std::nullopt));
        r.answers.push_back({Kind::WaitEnd, (TicksPerDay - 1 + 2 * t) % TicksPerDay});
    }
    r.answers.push_back({Kind::Break, 1});
    r.answers.push_back(ReplayAnswer::date({2026, 12, 22}));
    r.answers.push_back(ReplayAnswer::date({2026, 12, 22}));
    r.answers.push_back(ReplayAnswer::date({2027, 1, 1}));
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
    std::string link = "http://127.0.0.1:8000/#replay=";
    for (const char c : text.substr(0, text.find_last_not_of('\n') + 1)) {
        if (std::isalnum(static_cast<unsigned char>(c)) ||
            std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
            link += c;
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            link += escape;
        }
    }
    return link;
}

TEST(ReplayFile, AnswersHeaderAndTablesComeBackAsTheyWentInAlsoWrappedOrWithCrLf) {
    Recording r = sample();
    // Keys with the US keyboard's scan code for their character, and without (format 2 writes the
    // difference).
    for (const KeyPress k : {KeyPress{'a', 30}, KeyPress{'A', 30}, KeyPress{'a', 31}, KeyPress{13, 28},
                             KeyPress{0, 72}, KeyPress{'\'', 40}, KeyPress{'/', 53}, KeyPress{255, 255}})
        r.answers.push_back(ReplayAnswer::key(k));
    const std::string text = writeRecording(r);
    EXPECT_EQ(text.substr(0, text.find('\n')), "zigzo-replay 2 4.03 levels 2026-12-22 245");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    Recording inFormat1 = r;
    inFormat1.header.format = 1;

    std::string wrapped = text; // as a mail or a chat may pass it on
    wrapped.replace(wrapped.find('\n'), 1, "\r\n");
    for (size_t at = wrapped.find('\n') + 30; at < wrapped.size() - 1; at += 31)
        wrapped.insert(at, "\r\n ");
    for (const auto& [t, wanted] :
         {std::pair{text, r}, std::pair{wrapped, r}, std::pair{writeRecording(inFormat1), inFormat1},
          std::pair{pageLink(text), r}, std::pair{pageLink(text) + "\r\n", r}}) {
        const Recording back = readRecording(t, "4.03");
        EXPECT_EQ(back.header, wanted.header);
        EXPECT_EQ(back.scoreFile, wanted.scoreFile);
        EXPECT_EQ(back.answers, wanted.answers);
    }
    const Recording old = readRecording(SampleInFormat1, "4.03");
    EXPECT_EQ(old.header.format, 1);
    EXPECT_EQ(old.answers, sample().answers);
    EXPECT_EQ(old.scoreFile, sample().scoreFile);
    Recording again = sample();
    again.header.format = 1;
    EXPECT_EQ(writeRecording(again), SampleInFormat1) << "format 1 is written as it always was";

    Recording none;
    none.header.gameVersion = "4.03";
    const Recording back = readRecording(writeRecording(none));
    EXPECT_EQ(back.header, none.header);
    EXPECT_FALSE(back.scoreFile);
    EXPECT_TRUE(back.answers.empty());
}

TEST(ReplayFile, LongRunsOfTheSameAnswersTakeAFewBytes) {
    Recording r = sample();
    r.scoreFile.reset();
    r.answers.clear();
    // A game standing still: the same few answers each tick, for ten minutes.
    for (std::int64_t t = 0; t < 6000; ++t) {
        r.answers.push_back({Kind::Clock, 2 * t});
        r.answers.push_back(ReplayAnswer::key(std::nullopt));
        r.answers.push_back({Kind::Clock, 2 * t});
        r.answers.push_back({Kind::WaitEnd, 2 * t + 2});
    }
    const std::string text = writeRecording(r);
    EXPECT_LT(text.size() - text.find('\n'), 40u) << text;
    EXPECT_EQ(readRecording(text).answers, r.answers);
}

TEST(ReplayFile, EveryDamageIsOneClearLine) {
    const std::string good = writeRecording(sample());
    const size_t eol = good.find('\n');
    const std::string body = good.substr(eol + 1);
    const auto withHeader = [&](const std::string& header) { return header + "\n" + body; };
    Recording other = sample();
    other.header.gameVersion = "4.02";

    struct Case {
        std::string text;
        const char* line;
    };
    const Case cases[] = {
        {"", "not a Zigzo recording"},
        {"ZIGZO4.HST\r\n 2003 \r\n", "not a Zigzo recording"},
        {good.substr(0, eol), "cut short (it has no answers)"},
        {good.substr(0, eol + 1), "cut short"},
        {good.substr(0, eol + 1 + body.size() / 2), "cut short"},
        {good.substr(0, eol + 1 + body.size() / 2 + 1), "cut short"},
        {good.substr(0, good.size() - 2), "cut short"},
        {good.substr(0, eol + 20) + (good[eol + 20] == 'A' ? "B" : "A") + good.substr(eol + 21), "check sum"},
        {good.substr(0, eol + 5) + "*" + good.substr(eol + 6), "a character that base64url does not use"},
        {good.substr(0, eol + 2), "cut short"},
        {withHeader("zigzo-replay 3 4.03 levels 2026-12-22 245"),
         "a recording of format 3; this game reads formats 1 and 2"},
        {withHeader("zigzo-replay 0 4.03 levels 2026-12-22 245"),
         "a recording of format 0; this game reads formats 1 and 2"},
        {withHeader("zigzo-replay 1 4.03 levels 2026-12-22 245"), "check sum"},
        {withHeader("zigzo-replay x 4.03 levels 2026-12-22 245"), "the header is damaged (its format)"},
        {withHeader("zigzo-replay 2 4.04 levels 2026-12-22 245"), "check sum"},
        {writeRecording(other), "a recording of Zigzo 4.02; this is Zigzo 4.03"},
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
        // Links the page shared, damaged on the way.
        {pageLink(good).substr(0, pageLink(good).size() / 2), "cut short"},
        {pageLink(good).substr(0, pageLink(good).size() - 1) + "%4", "an escape that does not decode"},
        {"http://127.0.0.1:8000/#replay=%E0%A4%A", "an escape that does not decode"},
        {"http://127.0.0.1:8000/#replay=", "not a Zigzo recording"},
        {"http://127.0.0.1:8000/#replay=%zz", "an escape that does not decode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + std::to_string(c.text.size()));
        try {
            readRecording(c.text, "4.03");
            ADD_FAILURE() << "read";
        } catch (const ReplayError& e) {
            const std::string line = e.what();
            EXPECT_NE(line.find(c.line), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos);
        }
    }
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
    for (const double speed : {1.0, 2.0, 4.0, 0.0}) {
        SCOPED_TRACE(speed);
        HeadlessPlatform display(50000);
        ReplayPlatform replay(standingGame(100), &display, speed);
        play(replay, 100);
        EXPECT_TRUE(replay.ranToTheEnd());
        const double recorded = 200 * TickSeconds;
        EXPECT_NEAR(display.elapsedSeconds(), speed > 0 ? recorded / speed : 0.0, 2 * TickSeconds);
        EXPECT_EQ(display.presents(), 100);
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
        display.type(c.keys, 2.0);
        ReplayPlatform replay(standingGame(100), &display, 1);
        try {
            play(replay, 100);
            ADD_FAILURE() << "played on";
        } catch (const ReplayStopped& stopped) {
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
    answers[3 * 50 + 1] = ReplayAnswer::key(KeyPress{'/', 53});
    ReplayPlatform replay(answers, &display, 1);
    Grid grid{};
    for (int t = 0; t < 100; ++t) {
        replay.ticksSinceMidnight();
        replay.present(grid, Cursor{});
        const auto key = replay.readKey();
        EXPECT_EQ(key.has_value(), t == 50);
        replay.waitFor(0);
    }
    EXPECT_TRUE(replay.ranToTheEnd());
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

TEST(ReplayPlatform, AQuestionTheRecordingDoesNotHoldNextStopsTheReplay) {
    ReplayPlatform replay(standingGame(2), nullptr);
    replay.ticksSinceMidnight();
    try {
        replay.breakPressed();
        ADD_FAILURE();
    } catch (const ReplayStopped& stopped) {
        EXPECT_EQ(stopped.why, ReplayStopped::Why::Diverged);
        EXPECT_STREQ(stopped.what(),
                     "the replay diverged at answer 2 of 6, 0.0 s into the recording: the game asked "
                     "for the break, the recording holds a key");
    }
    ReplayPlatform over(standingGame(1), nullptr);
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
    backend.type("Z", 0.3);
    RecordingPlatform recorder(backend);
    recorder.today();
    const std::int64_t start = recorder.ticksSinceMidnight();
    recorder.readKey();
    recorder.waitFor(start + 3);
    recorder.waitFor(std::nullopt);
    recorder.readKey();
    recorder.breakPressed();
    const std::vector<ReplayAnswer> expected = {ReplayAnswer::date({2004, 2, 29}),
                                                {Kind::Clock, start},
                                                ReplayAnswer::key(std::nullopt),
                                                {Kind::WaitEnd, start + 3},
                                                {Kind::WaitEnd, backend.ticksSinceMidnight()},
                                                ReplayAnswer::key(KeyPress{'Z', 44}),
                                                {Kind::Break, 0}};
    EXPECT_EQ(recorder.answers(), expected);
}

} // namespace
} // namespace zigzo
