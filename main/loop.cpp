/*
 * Runs one game from its constants and menu through the levels to the score tables. startUp fills
 * the shared GameState and hands it to runGame, which rebuilds screen and board for each level
 * before playLevel steps the head tick by tick. LevelOver ends the tick loop and GameOver the
 * level loop, so a crash has to set both.
 */
#include "main/loop.h"

#include "game/field.h"
#include "game/pacing.h"
#include "levels/levels.h"
#include "scores/high_scores.h"
#include "screens/title.h"

namespace zigzo {

namespace {

constexpr const char* CreditText = "Pebblewick Games";
constexpr float CreditYear = 2003;

} // namespace

void startUp(Console& console, GameState& g, ScoreStore& scores, const std::function<void()>& over) {
    g.CreditText = CreditText;
    g.Version = 4.03f;
    g.CreditYear = CreditYear;
    g.Title = "Zigzo";
    g.ShadeCh = charText(ShadeCode);
    console.seedRandom(console.clockSeconds());
    g.BoardW = 40;
    g.BoardH = 23;
    g.Level = 1;
    g.LevelTrail = 60;
    showTitleAndMenu(console, g);
    g.BlobCh = charText(BlobCode);
    g.TrailCh = charText(TrailCode);
    g.WallCh = charText(WallCode);
    g.TickLen = 0.1f;
    g.board = Board{};
    runGame(console, g, scores, over);
}

void runGame(Console& console, GameState& g, ScoreStore& scores, const std::function<void()>& over) {
    while (g.GameOver == 0) {
        console.clearScreen();
        // "F" steers nowhere and is no key's reversal, so the head stands still until the first
        // steering key, which may point any way.
        g.Key = Text("F"); // a Text, not = "F": GCC 12's -Wrestrict misreads that in optimised builds
        g.DirKey = Text("F");
        g.Score = 0;
        g.LevelOver = 0;
        drawStatus(console, g);
        clearBoard(g);
        setUpLevel(console, g);
        drawWalls(console, g);
        placeBlobs(console, g);
        randomCell(console, g); // the start cell: taken as it comes, not tested, not marked
        playLevel(console, g);
        if (g.Score >= g.LevelTrail && g.GameOver == 0) {
            g.Level = g.Level + 1;
            showLevelUp(console, g);
        }
    }
    if (over) over();
    const ScoreTables tables = offerHighScore(console, g, scores);
    console.clearScreen();
    showScores(console, tables);
    console.newLine();
    waitForSpace(console);
}

void playLevel(Console& console, GameState& g) {
    while (g.LevelOver == 0) {
        waitTick(console, g);
        filterKey(g);
        g.MoveState = 0;
        for (const SteeringKey& step : SteeringKeys) {
            if (!textIs(g.Key, step.key)) continue;
            g.HeadX += step.columns;
            g.HeadY += step.rows;
            g.MoveState = 1;
        }
        // The 2 keeps the crash test below from taking the cell just marked for an obstacle; a
        // step onto a taken cell stays at 1 and scores nothing.
        if (g.MoveState == 1 && g.board(g.HeadX, g.HeadY) == 0) {
            g.MoveState = 2;
            g.board(g.HeadX, g.HeadY) = 1;
            g.Score += 1;
        }
        console.setColour(14);
        console.moveCursor(3, 11);
        console.printNumber(g.Score);
        console.newLine();
        // With LevelTrail at 60, the step from 59 ends the level here, yet the tick runs on and
        // draws the head.
        if (g.Score >= g.LevelTrail) g.LevelOver = 1;
        if (g.MoveState == 1 && g.board(g.HeadX, g.HeadY) == 1) {
            crashSequence(console, g);
            g.LevelOver = 1;
            g.GameOver = 1;
        }
        // Reached after a crash too: crashSequence has by then moved the head position to where
        // its text flashed, so the cell run into keeps its glyph.
        g.PlotText = g.TrailCh;
        console.setColour(10);
        plotAtHead(console, g);
    }
}

} // namespace zigzo
