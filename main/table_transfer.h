#pragma once
// zigzo --export FILE and zigzo --import FILE (and zigzo-window's): the tables of the score file in
// the working folder and the kept recordings of a replays folder, out to an export file (FILE "-":
// standard output) and in from one (FILE "-": standard input). Each says what it did in one line
// and returns the exit status: 0, or 1 after a line on stderr, with nothing changed by an import
// that could not be taken.

#include <filesystem>
#include <optional>
#include <string>

namespace zigzo {

int exportTables(const std::string& file, const std::filesystem::path& scoreFile,
                 const std::optional<std::filesystem::path>& replays, const char* program);

// Merges the export's entries into the score file's tables under its lock (the shipped tables where
// there is no file yet), saves them safely, puts each of its recordings into the replays folder
// under its name (never over a file of that name), and then prunes the folder as a session's end
// does.
int importTables(const std::string& file, const std::filesystem::path& scoreFile,
                 const std::optional<std::filesystem::path>& replays, const char* program);

} // namespace zigzo
