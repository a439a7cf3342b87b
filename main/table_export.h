#pragma once
// The tables taken from one device to another: the score file and the kept recordings as one text
// file, and that file merged into the tables of another. The terminal, the window and the page all
// make and read it with the code here, so the same tables and recordings give the same bytes
// everywhere.
//
// The file (version 1), lines ended by LF:
//
//   zigzo-tables 1
//   scores 295                                       the score file's length in bytes
//   IDIwMDMgDQpBTk4gKDIwMDMpDQog...                  its bytes in base64url, 76 characters a line
//   recording classic-175-2026-12-24-153012-2.zigzo 4711
//   emlnem8tcmVwbGF5IDUgNC4wMyAy...                  each kept recording alike, by name
//   end 1c291ca3                                     the CRC-32 of the lines before, LF-ended
//
// A reader takes CR LF line ends and a byte order mark as well (a file that went through an editor
// or a mail), and refuses anything else than the above with one line: no change is made from it.

#include "scores/score_format.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo {

inline constexpr int ExportVersion = 1;
// A kept recording's most, as the replays folder keeps them: one for each entry of the tables.
inline constexpr size_t MaxExportedRecordings = TableCount * TableSize;
// The file's most: the score file and the recordings at their reading bounds, in base64url.
size_t maxExportBytes();

struct NamedFile {
    std::string name;
    std::string bytes;
    friend bool operator==(const NamedFile&, const NamedFile&) = default;
};

struct TablesExport {
    std::string scores; // the score file's bytes as they stand
    std::vector<NamedFile> recordings;
};

// Why a file is not an export that can be taken, in a few words ("its check fails").
class ExportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file's bytes: the recordings in the order of their names.
std::string writeTablesExport(const TablesExport& tables);

// The export in `text`. Fails with an ExportError where it is not one: another kind of file, a later
// version, a check that fails, more than its bounds, a recording whose name is not a kept recording's
// (names only: never a path), the same name twice, or score bytes that do not read as the tables.
TablesExport readTablesExport(std::string_view text);

// Merges the entries of `from` into `into` as saves of two games merge them: each entry of `from`
// that `into` does not hold already (the same name and score: one entry of each kind is matched with
// one of the other) is inserted by the game's rule, below equal scores. The year of the last save
// becomes the later of the two. Returns how many entries came into the tables.
int mergeTables(ScoreTables& into, const ScoreTables& from);

} // namespace zigzo

namespace zigzo {

// The export of the score file's bytes `scores` and the kept recordings among `recordings` whose
// entry is in those tables (recordingsToRemove: as a replays folder keeps them). Fails with an
// ExportError where the bytes do not read as the tables.
std::string makeTablesExport(const std::string& scores, const std::vector<NamedFile>& recordings);

// The current tables (the score file's bytes; the shipped tables where there is none) with the
// export's entries merged in, and how many came in.
struct MergedTables {
    ScoreTables tables;
    int added = 0;
};
MergedTables mergeExport(const ScoreTables& current, const TablesExport& from);

// The line that tells what an import did: "3 entries came into the tables; 2 recordings kept, 1 was
// here already".
std::string importLine(int added, int kept, int there);

} // namespace zigzo
