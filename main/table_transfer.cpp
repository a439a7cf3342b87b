/*
 * Carries the score tables and the kept recordings between local files and one export text, in
 * both directions. An export gathers everything in memory, builds the text and reads it back
 * before a byte is written. An import reads and checks the whole text, settles the replays folder,
 * saves the merged tables, and last places the recordings and prunes. That order matters: a
 * refused text has changed nothing, and the pruning needs the merged tables.
 */
#include "main/table_transfer.h"

#include "console/failure.h"
#include "console/safe_file.h"
#include "main/kept_recordings.h"
#include "main/recording_files.h"
#include "main/session_options.h"
#include "main/table_export.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/shipped_tables.h"
#include "scores/score_file.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

std::string failureText(const Failure& failure) {
    return "error " + std::to_string(failure.failureCode()) + " (location " +
           std::to_string(failure.locationCode()) + ")";
}

// A whole file read, at most `limit` bytes of it ("-": standard input); false and the line's reason.
bool readWhole(const std::string& file, size_t limit, std::string& bytes, std::string& why) {
    if (file == "-") {
        char buffer[65536];
        for (;;) {
            const size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
            bytes.append(buffer, n);
            // Tested after each block and before the test for the end, so a short last block that
            // passes the limit is refused too. At most one block more than `limit` is ever held.
            if (bytes.size() > limit) {
                why = "it is too long for an export of the tables";
                return false;
            }
            if (n < sizeof buffer) break;
        }
        // A short read ends the loop both at the end of the input and on an error; only ferror
        // tells them apart, and without it a broken read would pass as a whole file.
        if (std::ferror(stdin)) {
            why = "cannot read it: " + fileErrorText(errno);
            return false;
        }
        return true;
    }
    FileRead read = readRegularFile(file, limit);
    if (read.error == FileTooLarge)
        why = "it is too long for an export of the tables";
    else if (read.error == NotARegularFile)
        why = "it is not a regular file, so not an export of the tables";
    else if (read.error != 0)
        why = "cannot read it: " + fileErrorText(read.error);
    else
        bytes = std::move(read.bytes);
    return read.error == 0;
}

// The line on standard output, or on standard error where the export itself went to standard output.
void say(const char* program, const std::string& file, const std::string& line) {
    std::fprintf(file == "-" ? stderr : stdout, "%s: %s\n", program, line.c_str());
}

} // namespace

int exportTables(const std::string& file, const fs::path& scoreFile, const std::optional<fs::path>& replays,
                 const char* program) {
    const FileRead scores = readRegularFile(scoreFile, ReadLimit);
    if (scores.error != 0) {
        complain(program, "cannot export the tables: " + scoreFile.string() + ": " +
                              (scores.error == FileTooLarge ? std::string("it is too long for a score file")
                                                            : fileErrorText(scores.error)));
        return 1;
    }
    std::vector<NamedFile> recordings;
    std::error_code missing;
    // The overload with an error_code gives false instead of throwing, so a folder that is not
    // there yet makes an export without recordings.
    if (replays && fs::exists(*replays, missing)) {
        for (const std::string& name : keptRecordingFiles(*replays)) {
            const FileRead read = readRegularFile(*replays / name, MaxRecordingBytes);
            if (read.error != 0) {
                complain(program,
                         "cannot export the tables: " + (*replays / name).string() + ": " +
                             (read.error == FileTooLarge ? std::string("it is too long for a recording")
                                                         : fileErrorText(read.error)));
                return 1;
            }
            recordings.push_back({name, read.bytes});
        }
    }
    std::string text;
    size_t kept = 0;
    try {
        text = makeTablesExport(scores.bytes, recordings);
        // Read back for two reasons: makeTablesExport leaves out recordings whose entry is not in
        // the tables, so recordings.size() could be too high a count, and a text the reader would
        // refuse ends here as an ExportError, before it is written.
        kept = readTablesExport(text).recordings.size();
    } catch (const ExportError& e) {
        complain(program, "cannot export the tables: " + scoreFile.string() + ": " + e.what());
        return 1;
    }
    if (file == "-") {
        // fwrite may only fill the stream's buffer; the flush brings out a full disk or a closed
        // pipe while it can still be reported.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            complain(program, "cannot write the export to standard output: " + fileErrorText(errno));
            return 1;
        }
    } else if (const int error = writeFileSafely(file, text, 0666)) {
        complain(program, "cannot write " + file + ": " + fileErrorText(error));
        return 1;
    }
    say(program, file,
        "the tables and " + std::to_string(kept) + (kept == 1 ? " recording" : " recordings") + " went to " +
            (file == "-" ? std::string("standard output") : file));
    return 0;
}

int importTables(const std::string& file, const fs::path& scoreFile, const std::optional<fs::path>& replays,
                 const char* program) {
    const std::string shown = file == "-" ? "standard input" : file;
    std::string text, why;
    if (!readWhole(file, maxExportBytes(), text, why)) {
        complain(program, shown + ": " + why);
        return 1;
    }
    TablesExport imported;
    try {
        imported = readTablesExport(text);
    } catch (const ExportError& e) {
        complain(program, shown + ": cannot be imported: " + e.what());
        return 1;
    }
    // The folder first: where it cannot be used nothing is changed at all.
    fs::path folder;
    bool linked = false;
    // (Where the export holds none, a folder that is there is still pruned after the merge.)
    std::error_code missing;
    if (replays && (!imported.recordings.empty() || fs::is_directory(*replays, missing))) {
        folder = replaysFolder(*replays, linked, why);
        if (folder.empty()) {
            complain(program, shown + ": nothing was imported: " + why);
            return 1;
        }
    }
    ScoreFileStore store(scoreFile);
    ScoreTables loaded;
    // A missing score file is the one failure let through. The shipped tables then stand in, and
    // this flag makes the save below run even where the export adds nothing to them.
    bool fileThere = true;
    try {
        loaded = loadScores(store);
    } catch (const Failure& failure) {
        if (failure.failureCode() != code::FileMissing) {
            complain(program, shown + ": nothing was imported: " + scoreFile.string() +
                                  " cannot be read: " + failureText(failure));
            return 1;
        }
        loaded = parseScores(shippedTables());
        fileThere = false;
    }
    int added = 0;
    ScoreTables tables = loaded;
    // A trial merge, of which only the count is used: with a file there and no new entry, the
    // score file is left untouched and `tables` stays as loaded.
    if (mergeExport(loaded, imported).added > 0 || !fileThere) {
        try {
            const ScoreTables from = parseScores(imported.scores);
            // The merge that counts is made on the tables handed to the callback, and `added` is
            // taken from it. If another game saved the same single entry since the load, the trial
            // said 1 and this says 0.
            tables =
                saveUpdatedScores(store, loaded, [&](ScoreTables& now) { added = mergeTables(now, from); });
        } catch (const Failure& failure) {
            complain(program,
                     shown + ": nothing was imported: the tables were not saved: " + failureText(failure));
            return 1;
        }
    }
    int kept = 0, there = 0;
    int status = 0;
    if (!folder.empty()) {
        // A named object, so it lasts to the end of this block, over the writes and the pruning
        // alike.
        const FileSizeLimitLifted unlimited;
        for (const NamedFile& recording : imported.recordings) {
            const fs::path target = folder / recording.name;
            struct stat info {};
            // lstat does not follow links, so even a link that leads nowhere counts as a file of
            // that name and is left alone.
            if (::lstat(target.c_str(), &info) == 0) {
                ++there;
                continue;
            }
            // Never over a file that came meanwhile.
            TempFile fresh(target, 0666);
            // Each step runs only if those before it gave 0, so `error` keeps the first failure.
            // EEXIST is no failure here: the name was taken after the lstat, and the recording
            // counts as there already.
            int error = fresh.error();
            if (error == 0) error = fresh.write(recording.bytes);
            if (error == 0) error = fresh.placeNew(target);
            if (error == EEXIST) {
                ++there;
            } else if (error != 0) {
                complain(program, "cannot write " + target.string() + ": " + fileErrorText(error));
                status = 1;
                // The tables are saved by now and stay so, as do the recordings already placed;
                // the pruning and the closing line still follow, with status 1. Importing the same
                // file again takes no entry twice and passes over the recordings in place.
                break;
            } else {
                ++kept;
            }
        }
        // Pruned by the merged tables: by those in `loaded`, a recording just placed would have no
        // entry if its score came in with this import.
        if (!linked) pruneKeptRecordings(folder, tables, program);
    }
    std::string line = shown + ": " + importLine(added, kept, there);
    if (!replays && !imported.recordings.empty())
        line += "; " + std::to_string(imported.recordings.size()) +
                " recordings left out, as no replays folder was named";
    std::printf("%s: %s\n", program, line.c_str());
    return status;
}

} // namespace zigzo
