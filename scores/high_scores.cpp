/*
 * Decides whether a finished game enters the high scores, asks for the name, and draws both
 * tables. offerHighScore works from the game's state: the mode picks the table, finalScore gives
 * the result, and that is held against the table's last row. An entry goes in through insertScore,
 * called on the tables handed over at the save and not on those loaded at first. Tables are
 * numbered from 1 and kept sorted from the highest score down, which both the comparison and the
 * insertion rely on.
 */
#include "scores/high_scores.h"

#include "console/failure.h"
#include "console/number.h"

#include <cmath>
#include <utility>

namespace zigzo {

namespace {

std::array<ScoreEntry, TableSize>& tableAt(ScoreTables& tables, int table) {
    if (table < 1 || table > TableCount) throw Failure(code::BadIndex);
    return tables.tables[static_cast<size_t>(table - 1)];
}

Text askName(Console& console) {
    Text name;
    // An empty answer asks again at the same place; there is no way out without a name.
    while (name.empty()) {
        console.moveCursor(10, 4);
        name = console.inputLine("Please enter your name: ");
    }
    return name;
}

void showTable(Console& console, const std::array<ScoreEntry, TableSize>& table, int firstRow) {
    for (int rank = 1; rank <= TableSize; ++rank) {
        const int row = firstRow + rank - 1;
        const ScoreEntry& entry = table[static_cast<size_t>(rank - 1)];
        console.setColour(9);
        console.moveCursor(row, 1);
        console.printNumber(static_cast<float>(rank));
        console.newLine();
        console.setColour(14);
        console.moveCursor(row, 5);
        console.printText(entry.name);
        console.newLine();
        console.setColour(15);
        console.moveCursor(row, 30);
        console.printText(scoreField(entry.score));
        console.newLine();
    }
}

} // namespace

int tableOfMode(float mode) {
    if (mode == 0) return 1;
    if (mode == 1) return 2;
    throw Failure(code::BadIndex);
}

float finalScore(const GameState& state) {
    if (tableOfMode(state.Mode) == 2) return state.Score;
    // Adds LevelTrail once for each level before the current one: with LevelTrail 500, Level 3 and
    // Score 20 it gives 500 * 2 + 20 = 1020.
    return state.LevelTrail * (state.Level - 1) + state.Score;
}

ScoreTables offerHighScore(Console& console, const GameState& state, ScoreStore& scores) {
    ScoreTables tables = loadScores(scores);
    const int table = tableOfMode(state.Mode);
    const float result = finalScore(state);
    // A score equal to the last row's does not enter. Written as a negation, so that a result that
    // is not a number stays out too.
    if (!(tableAt(tables, table)[TableSize - 1].score < result)) {
        if (const std::optional<StoredScores> shown = scores.shownWithoutEntry())
            return parseScores(shown->bytes, shown->complete);
        return tables;
    }

    console.setColour(15);
    console.moveCursor(9, 4);
    console.printText("Congratulations - a high score!");
    console.newLine();
    const Text name = askName(console);

    const Text year = rightText(console.todayDate(), 4);
    const float saveYear = numberValue(year);
    // The name is cut before the year is added, so a long name cannot push the year off.
    const Text entryName = leftText(fileSafeName(name), NameLimit) + " (" + year + ")";
    // Entered into the tables as the file holds them at the save, so that the entry of a game that
    // ended meanwhile in another terminal stays.
    return saveUpdatedScores(scores, tables, [&](ScoreTables& now) {
        now.SaveYear = saveYear;
        insertScore(now, table, result, entryName);
    });
}

void insertScore(ScoreTables& tables, int table, float score, Text name) {
    // The new entry goes below equal scores; an old entry it pushes down goes below the ones that
    // followed it with the same score, so it is the old rank 6 that drops out even among ties.
    ScoreEntry carried{std::move(name), score};
    bool placed = false;
    for (ScoreEntry& entry : tableAt(tables, table)) {
        // Strict until placed, then not: from 50, 40, 40, 30, 20, 10 a new 45 swaps with the first
        // 40, and each row below then takes the one above it. The result is 50, 45, 40, 40, 30,
        // 20, with the 10 left in carried and dropped.
        if (placed ? entry.score <= carried.score : entry.score < carried.score) {
            std::swap(entry, carried);
            placed = true;
        }
    }
}

Text scoreField(float score) {
    // Halves round away from zero, so 12.5 becomes 13 and -2.5 becomes -3. The sum is made in
    // double, where adding 0.5 to a large float is not lost.
    const double magnitude = std::floor(std::fabs(static_cast<double>(score)) + 0.5);
    const float rounded = static_cast<float>(score < 0 ? -magnitude : magnitude);
    Text number = numberText(rounded);
    if (number.front() == ' ') number.erase(0, 1);
    // Up to three characters are padded on the left, so 7 becomes two spaces and "7". Longer ones
    // keep all their digits behind a percent sign: 1234 becomes "%1234".
    if (number.size() <= 3) return Text(3 - number.size(), ' ') + number;
    return "%" + number;
}

void showScores(Console& console, const ScoreTables& tables) {
    console.clearScreen();
    console.setColour(11);
    console.printText("High Scores - Levels");
    console.newLine();
    console.newLine();
    showTable(console, tables.tables[0], 3);
    // The second heading sets no row of its own. It follows from where showTable left the cursor,
    // so a change in the table's length moves it, while the rows of the second table stay fixed
    // from 13.
    console.newLine();
    console.newLine();
    console.setColour(11);
    console.printText("High Scores - Classic");
    console.newLine();
    console.newLine();
    showTable(console, tables.tables[1], 13);
}

} // namespace zigzo
