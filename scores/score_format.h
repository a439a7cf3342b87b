#pragma once
// The two high-score tables and the bytes of their file. The file holds 25 lines ended by CR LF: the
// year of the last save, then for table 1 (Levels) and table 2 (Classic) six pairs of a name line and
// a score line, best first. Numbers are written in the console's printed form with one trailing
// space, so 20 is the bytes " 20 " before CR LF.
//
// Reading is a stream of items (lines matter only because a CR ends an item):
//   - an item starts after any spaces; the end of the bytes or a byte 26 there is a failure (62);
//   - a number item is the bytes up to a comma, space, CR or byte 26 (TAB and LF dropped, at most
//     255 kept), read as a decimal number as far as it goes; anything else, and a text starting with
//     "&" (another base, which the game never writes), reads as 0;
//   - a text item is the bytes between double quotes when it starts with one, else the bytes up to a
//     comma, CR or byte 26 with TAB and LF dropped; inner and trailing spaces belong to it;
//   - after an item, spaces, TABs and LFs are skipped, then one CR (with an LF right behind it) or one
//     comma is taken; any other byte starts the next item. Whatever follows the 25th item is ignored.
// An entry whose score is below 20 becomes its table's default entry.
//
// Failures carry the step's location: 5000 create the file and write its first value, 5020 write a
// name, 5030 write a score, 5050 flush, close and put the file in place, 5100 open the file and read
// its first value, 5120 read a name, 5130 read a score, 5150 close after reading.
//
// Nothing here touches the file system: the file itself is read and saved in score_file.h.

#include "console/text.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo {

inline constexpr float DefaultScore = 20;
inline constexpr int TableCount = 2;
inline constexpr int TableSize = 6;

namespace location {
inline constexpr int CreateScoreFile = 5000; // create the file and write its first value
inline constexpr int WriteName = 5020;
inline constexpr int WriteScore = 5030;
inline constexpr int CloseAfterWriting = 5050; // flush, close and rename into place
inline constexpr int OpenScoreFile = 5100;     // open the file and read its first value
inline constexpr int ReadName = 5120;
inline constexpr int ReadScore = 5130;
inline constexpr int CloseAfterReading = 5150;
} // namespace location

struct ScoreEntry {
    Text name;
    float score = 0;
    friend bool operator==(const ScoreEntry&, const ScoreEntry&) = default;
};

struct ScoreTables {
    float SaveYear = 0;
    // tables[0] is table 1 (Levels), tables[1] table 2 (Classic); rank 1 first.
    std::array<std::array<ScoreEntry, TableSize>, TableCount> tables;
    friend bool operator==(const ScoreTables&, const ScoreTables&) = default;
};

// The default entry of table 1 or 2, which replaces any loaded entry scoring below DefaultScore.
ScoreEntry defaultEntry(int table);

// The name with every byte the file cannot hold in a name (comma, CR, LF, byte 26) turned into a
// space, and so are the double quotes among the spaces that open the name (the reader would take the
// line for a quoted text).
Text fileSafeName(std::string_view name);

// The tables held by the file's bytes, default entries in place of scores below 20. Fails with 62 at
// 5100, 5120 or 5130 when the bytes end (or reach a byte 26) before the item of that step.
// With complete false the bytes are only the start of the file: where the bytes that follow could
// change what is read (an item reaches the end), it fails with 7 instead; what it does return, the
// whole file reads as well.
ScoreTables parseScores(std::string_view bytes, bool complete = true);

// One line of the file, CR LF included, with the step that writes it (5000 the year, 5020 a name,
// 5030 a score).
struct ScoreLine {
    std::string bytes;
    int location = 0;
};

// The file's 25 lines in order; formatScores is their bytes. Names pass through fileSafeName, so the
// bytes always read back as the same 25 items. Fails with 6 (at 5000 / 5030) for a number that is not
// finite.
std::vector<ScoreLine> scoreLines(const ScoreTables& tables);

// The exact bytes of the file, as scoreLines.
std::string formatScores(const ScoreTables& tables);

} // namespace zigzo
