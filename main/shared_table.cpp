/*
 * Decides whether a recording earns an entry in the shared score table, and puts that entry in.
 * Tokens, claims and entry lines are parsed strictly from text and come back as nullopt when
 * malformed. checkRecording replays the recording and takes the entry from the replay's own save,
 * using the claim only for comparison; entryLine and parseEntryLine carry the entry as text, and
 * insertSharedEntry saves it. No state is kept here between calls.
 */
#include "main/shared_table.h"

#include "console/failure.h"
#include "platform/replay/shipped_tables.h"
#include "scores/high_scores.h"
#include "scores/score_file.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace zigzo {

namespace {

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // Where char is signed, a byte above 127 would otherwise be sign-extended and change the
        // hash's upper 56 bits as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Whole decimal digits only, of at most `digits` of them.
std::optional<std::int64_t> wholeNumber(std::string_view text, size_t digits = 18) {
    // Eighteen digits stay below 10^18, well inside int64_t, so the loop cannot overflow.
    if (text.empty() || text.size() > digits) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Cuts the text before the separator off the front of `rest`, so fields must be taken in the order
// they were written. Without a separator it takes everything and leaves `rest` empty.
std::string_view field(std::string_view& rest, char separator) {
    const size_t end = rest.find(separator);
    const std::string_view taken = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return taken;
}

EntryCheck refused(std::string line) {
    return {std::nullopt, std::move(line)};
}

} // namespace

std::string tokenText(const SessionToken& token) {
    char text[160];
    std::snprintf(text, sizeof text, "%" PRIu32 " %016" PRIx64 " %" PRId64 " %" PRId64 "\n", token.uid,
                  token.recordingStart, token.bootNanos, token.realSeconds);
    return text;
}

std::optional<SessionToken> parseToken(std::string_view text) {
    // A token cut off in writing lacks its LF and is refused, instead of being read with a
    // shortened last number.
    if (text.empty() || text.back() != '\n') return std::nullopt;
    text.remove_suffix(1);
    const std::optional<std::int64_t> uid = wholeNumber(field(text, ' '), 10);
    const std::string_view start = field(text, ' ');
    const std::optional<std::int64_t> boot = wholeNumber(field(text, ' '));
    const std::optional<std::int64_t> real = wholeNumber(field(text, ' '));
    // Ten digits can still exceed 32 bits, hence the bound on the uid; text left over means a
    // fifth field.
    if (!uid || *uid > 0xffffffff || !boot || !real || !text.empty() || start.size() != 16)
        return std::nullopt;
    std::uint64_t hash = 0;
    for (const char c : start) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        hash = hash * 16 + static_cast<std::uint64_t>(digit);
    }
    return SessionToken{static_cast<std::uint32_t>(*uid), hash, *boot, *real};
}

std::optional<std::string> tokenFileName(std::string_view id) {
    // The id becomes part of a path: with only these characters it can hold no slash or dot.
    if (id.size() != 32) return std::nullopt;
    for (const char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return "session-" + std::string(id);
}

std::uint64_t recordingStartOf(std::string_view recording) {
    // The header's line, then the tables' chunk up to its full stop.
    const size_t header = recording.find('\n');
    if (header == std::string_view::npos) return fnv1a(recording);
    // The search starts at the header's LF, so a full stop inside the header line does not end the
    // hashed part. For "v1.2\nab.cd" the hash covers "v1.2\nab.".
    const size_t tables = recording.find('.', header);
    return fnv1a(recording.substr(0, tables == std::string_view::npos ? recording.size() : tables + 1));
}

std::optional<EntryClaim> parseClaim(std::string_view mode, std::string_view score) {
    const std::optional<std::int64_t> value = wholeNumber(score, 9);
    if (!value || (mode != "classic" && mode != "levels")) return std::nullopt;
    return EntryClaim{mode == "classic", static_cast<long>(*value)};
}

EntryCheck checkRecording(std::string_view recording, const EntryClaim& claim, const CalendarDate& today,
                          double realSeconds) {
    if (recording.size() > MaxRecordingBytes)
        return refused("the recording is too long (more than " + std::to_string(MaxRecordingBytes >> 20) +
                       " MiB)");
    ReplayOutcome outcome;
    try {
        ReadOptions options;
        options.gameVersion = rulesVersion();
        // The game hands the recording over at a name prompt, while its session is still running,
        // so the text may stop short of a regular end.
        options.partialEnd = true;
        RecordingReader reader(recording, options);
        outcome = replaySession(reader, nullptr, 0);
    } catch (const std::exception& e) {
        return refused(std::string("the recording does not read: ") + e.what());
    }
    if (!outcome.ranToTheEnd || !outcome.lastGame)
        return refused("the recording does not replay to the end of a game" +
                       (outcome.line.empty() ? std::string() : ": " + outcome.line));
    const GameResult& game = *outcome.lastGame;
    // Classic games save into table 2, the others into table 1. The scores compare as floats, the
    // type the save holds: 16777217 becomes 16777216 on both sides.
    if (!outcome.ranOutInSave || !outcome.lastSave || outcome.lastSave->table != (game.classic ? 2 : 1) ||
        outcome.lastSave->score != static_cast<float>(game.score))
        return refused("the recording does not end where its last game's entry goes into the tables");
    if (claim.classic != game.classic || claim.score != game.score)
        return refused("the replay reached " + describeResult(game) + ", not " +
                       describeResult(GameResult{claim.classic, claim.score}));
    if (!outcome.lastDate || std::llabs(dayNumber(*outcome.lastDate) - dayNumber(today)) > 1)
        return refused("the recording's date " + (outcome.lastDate ? isoDate(*outcome.lastDate) : "(none)") +
                       " is more than a day from today's, " + isoDate(today));
    // After 600 real seconds the limit is 0.95 * 600 - 2 = 568 seconds of recorded play. Below
    // about 2.1 real seconds the limit is negative and refuses nothing.
    if (outcome.clockSeconds < SlowestClock * realSeconds - ClockAllowance) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "the recording's clock ran slow: %.1f s of play in %.1f s since its session began",
                      outcome.clockSeconds, realSeconds);
        return refused(line);
    }
    SavedEntry entry = *outcome.lastSave;
    // Cut to the longest name parseEntryLine takes, or the entry's line would be refused when read
    // back.
    entry.name = fileSafeName(entry.name).substr(0, NameLimit + 7);
    return {entry, ""};
}

std::string entryLine(const SavedEntry& entry) {
    char numbers[64];
    // "%.0f" writes the floats without a decimal point or exponent, which wholeNumber would
    // refuse.
    std::snprintf(numbers, sizeof numbers, "%d\t%.0f\t%.0f\t", entry.table, static_cast<double>(entry.score),
                  static_cast<double>(entry.saveYear));
    std::string name = fileSafeName(entry.name);
    for (char& c : name)
        if (c == '\t') c = ' ';
    return numbers + name + "\n";
}

std::optional<SavedEntry> parseEntryLine(std::string_view line) {
    if (line.empty() || line.back() != '\n') return std::nullopt;
    line.remove_suffix(1);
    const std::optional<std::int64_t> table = wholeNumber(field(line, '\t'), 1);
    const std::optional<std::int64_t> score = wholeNumber(field(line, '\t'), 9);
    const std::optional<std::int64_t> year = wholeNumber(field(line, '\t'), 4);
    const std::string_view name = line;
    // A name that fileSafeName would change is refused, not repaired, since entryLine has already
    // put it through that function.
    if (!table || (*table != 1 && *table != 2) || !score || *score <= DefaultScore || !year ||
        name.size() > NameLimit + 7 || name.find('\t') != std::string_view::npos ||
        fileSafeName(name) != name)
        return std::nullopt;
    return SavedEntry{static_cast<int>(*table), static_cast<float>(*score), std::string(name),
                      static_cast<float>(*year)};
}

std::string sharedTableBytes() {
    ScoreFileStore store(ScoreFile);
    try {
        return store.load().bytes;
    } catch (const Failure& failure) {
        // Only a missing file falls back to the shipped tables. Treating an unreadable one the
        // same way would hand insertSharedEntry the shipped scores in place of the players' own.
        if (failure.failureCode() != code::FileMissing) throw;
        return std::string(shippedTables());
    }
}

std::string insertSharedEntry(const SavedEntry& entry) {
    ScoreFileStore store(ScoreFile);
    // Made by the first entry's save so that every player's helper may write it (the group's
    // write bit, which later saves keep): a file made 0644 would be its first saver's alone.
    store.setNewFileMode(0660);
    const ScoreTables loaded = parseScores(sharedTableBytes());
    std::string before;
    saveUpdatedScores(store, loaded, [&](ScoreTables& tables) {
        // Taken before the changes below, and from the tables the save hands in, not from
        // `loaded`, which was read earlier and may lack another player's entry.
        before = formatScores(tables);
        tables.SaveYear = entry.saveYear;
        insertScore(tables, entry.table, entry.score, entry.name);
    });
    return before;
}

} // namespace zigzo
