#pragma once
// The end of a game: the result's test against its mode's table, the name entry, the new entry's
// insertion and the screen of both tables.
//
// The result (FinalScore) is the trail in Classic mode and LevelTrail x (Level - 1) + Score in Levels
// mode. It earns a place only when it beats the score at rank 6: an equal result does not. The typed
// name is cut to 16 characters, made safe for the file (fileSafeName) and stored as "NAME (YYYY)".

#include "console/console.h"
#include "game/state.h"
#include "scores/score_store.h"

namespace zigzo {

inline constexpr int NameLimit = 16;

// 1 + Mode: table 1 for Levels (Mode 0), table 2 for Classic (Mode 1). Fails with 9 for other modes.
int tableOfMode(float mode);
// The value a finished game enters into its table.
float finalScore(const GameState& state);

// Loads the tables; for a result that beats rank 6 of its table, congratulates at row 9, asks for a
// name at row 10 (again while the answer is empty), inserts the entry and saves the tables with
// SaveYear set to this year. The entry goes into the tables as the file holds them at the save
// (saveUpdatedScores), so entries that other games saved while this one asked for the name stay. A
// result that earns no place leaves the file untouched. Returns the tables as they now stand (as
// saved), for showScores. The store's failures leave at once (see score_store.h).
ScoreTables offerHighScore(Console& console, const GameState& state, ScoreStore& scores);

// Walks ranks 1 to 6 of table 1 or 2 carrying the new entry, exchanging it with the first entry that
// scores strictly lower; from there on the entry displaced is carried down past every entry scoring
// no more than it, so equal old entries keep their order and the last of them drops out past rank
// 6. On a table in descending order the new entry lands below all entries with an equal or higher
// score, everything below moves down one rank, and the old rank 6 leaves. Fails with 9 for another
// table number.
void insertScore(ScoreTables& tables, int table, float score, Text name);

// The score as the tables screen shows it: rounded to a whole number (halves up, away from zero),
// right-aligned in three characters; when that does not fit, "%" and the whole number as the console
// writes numbers, without the sign position of positive values ("%1000", "%1.234568E+7").
Text scoreField(float score);

// Clears the screen and draws both tables: "High Scores - Levels" on row 1 and its ranks on rows 3-8,
// "High Scores - Classic" on row 11 and its ranks on rows 13-18 (rank at column 2, name from column 5,
// score from column 30). Leaves the cursor at row 19, column 1 in colour 15.
void showScores(Console& console, const ScoreTables& tables);

} // namespace zigzo
