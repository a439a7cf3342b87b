/*
 * Packs a score file and its recordings into one text, reads such a text back, and merges its
 * scores into other tables. The text is a version line, a section for the score file, one for each
 * recording, and an end line with a CRC-32 of the lines above it; the bytes travel as base64url.
 * makeTablesExport chooses the recordings and writeTablesExport lays them out. readTablesExport
 * checks the whole text before it returns anything, and mergeExport then works on a copy of the
 * current tables. Text that breaks the format is refused with an ExportError.
 */
#include "main/table_export.h"

#include "console/failure.h"
#include "main/kept_recordings.h"
#include "platform/replay/recording_bytes.h"
#include "platform/replay/replay_error.h"
#include "platform/replay/replay_format.h"
#include "scores/high_scores.h"
#include "scores/score_store.h"

#include <algorithm>
#include <cctype>

namespace zigzo {

namespace {

// Writer and reader share this width: lowering it would make the reader refuse exports already
// written with longer lines.
constexpr size_t LineWidth = 76;

// One place that throws, so that each refusal is a call (the page's program is smaller for it).
[[noreturn]] [[gnu::noinline]] void refuse(const std::string& why) {
    throw ExportError(why);
}

constexpr const char* Magic = "zigzo-tables";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The length without padding, which is bytes * 4 / 3 rounded up: 1 byte gives 2 characters, 3 give
// 4, and 4 give 6.
size_t base64Length(size_t bytes) {
    return (bytes * 4 + 2) / 3;
}

// 100 bytes become 134 characters, a line of 76 and one of 58. Empty bytes write the naming line
// alone, and sectionBytes then reads no lines for a size of 0.
void putSection(std::string& out, const std::string& line, std::string_view bytes) {
    out += line;
    out += '\n';
    const std::string text = base64url(bytes);
    for (size_t at = 0; at < text.size(); at += LineWidth) {
        out.append(text, at, LineWidth);
        out += '\n';
    }
}

std::string hex(std::uint32_t value) {
    // Always eight digits, filled from the right, because the reader compares the check as text:
    // 255 becomes "000000ff".
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = "0123456789abcdef"[value & 15];
    return text;
}

// The text's lines, each without its LF (and a CR before it).
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ >= text_.size(); }
    // The returned view points into the caller's text, not into `read_`, so it stays valid while
    // `read_` grows but not beyond the text itself.
    std::string_view next() {
        if (atEnd()) refuse("it ends before its last line");
        const size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) refuse("its last line is cut off");
        std::string_view line = text_.substr(at_, end - at_);
        at_ = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Copied after the CR is dropped, so an export whose line ends were turned into CR LF
        // still matches the check made over LF.
        read_ += line;
        read_ += '\n';
        return line;
    }
    // The lines read so far, LF-ended, as the check covers them.
    const std::string& read() const { return read_; }

  private:
    std::string_view text_;
    size_t at_ = 0;
    std::string read_;
};

// A whole number of decimal digits, at most `most`; nothing where the text is not one.
std::optional<size_t> count(std::string_view text, size_t most) {
    // Nine digits keep the sum below 10^9, so it cannot overflow. Refusing leading zeros leaves
    // each number one spelling: "0" passes, "07" does not.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    size_t n = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    if (n > most) return std::nullopt;
    return n;
}

// The bytes of a section of `size` bytes: its base64url lines.
std::string sectionBytes(Lines& lines, size_t size) {
    const size_t length = base64Length(size);
    std::string text;
    while (text.size() < length) {
        const std::string_view line = lines.next();
        // No mark closes a section; the length worked out from its size does. Each line must add
        // something, so the loop ends, and none may run past that length. Lines shorter than
        // LineWidth are accepted.
        if (line.empty() || line.size() > LineWidth || text.size() + line.size() > length)
            refuse("its base64url lines are not as long as they should be");
        text += line;
    }
    try {
        std::string bytes = fromBase64url(text);
        if (bytes.size() != size) refuse("a part is not as long as it says");
        return bytes;
    } catch (const ReplayError&) {
        refuse("a part is not in base64url");
    }
}

} // namespace

size_t maxExportBytes() {
    // Counts each recording at its largest, so that readTablesExport can turn away an oversized
    // text before copying or decoding it.
    const size_t bytes = ReadLimit + MaxExportedRecordings * MaxRecordingBytes;
    const size_t text = base64Length(bytes);
    return text + text / LineWidth + 64 * 1024; // the line ends, and the lines that name the parts
}

std::string writeTablesExport(const TablesExport& tables) {
    // In the order of their names (a few of them: each the least of those left).
    std::vector<const NamedFile*> recordings;
    std::vector<bool> taken(tables.recordings.size());
    for (size_t n = 0; n < tables.recordings.size(); ++n) {
        // An index of size() means none chosen yet, so the first one not taken becomes the
        // candidate. Ordering by name makes the text independent of the order the caller listed
        // distinct names in.
        size_t least = tables.recordings.size();
        for (size_t i = 0; i < tables.recordings.size(); ++i)
            if (!taken[i] && (least == tables.recordings.size() ||
                              tables.recordings[i].name < tables.recordings[least].name))
                least = i;
        taken[least] = true;
        recordings.push_back(&tables.recordings[least]);
    }
    std::string out = std::string(Magic) + " " + std::to_string(ExportVersion) + "\n";
    putSection(out, "scores " + std::to_string(tables.scores.size()), tables.scores);
    for (const NamedFile* recording : recordings)
        putSection(out, "recording " + recording->name + " " + std::to_string(recording->bytes.size()),
                   recording->bytes);
    // The check is computed before the line is appended, so it covers everything up to the last
    // section's LF and not the end line itself.
    out += "end " + hex(crc32(out, "")) + "\n";
    return out;
}

TablesExport readTablesExport(std::string_view text) {
    if (text.size() > maxExportBytes()) refuse("it is too long for an export of the tables");
    // Dropped before Lines sees the text, as the mark is not among the bytes the check was made
    // over.
    if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
    Lines lines(text);
    const std::string_view header = lines.next();
    const std::string magic = std::string(Magic) + " ";
    if (!header.starts_with(magic)) refuse("it is not an export of the tables");
    const std::optional<size_t> version = count(header.substr(magic.size()), 1u << 20);
    if (!version || *version < 1) refuse("it is not an export of the tables");
    if (*version > static_cast<size_t>(ExportVersion))
        refuse("it is an export of a later version (" + std::to_string(*version) +
               "): this one reads version " + std::to_string(ExportVersion));
    TablesExport tables;
    std::vector<std::string> names;
    bool scores = false;
    for (;;) {
        // Must be noted before next(), which adds the line it returns to read(); otherwise the end
        // line would be counted in its own check.
        const size_t checked = lines.read().size(); // what the check covers, if this is the end
        const std::string_view line = lines.next();
        if (line.starts_with("end ")) {
            if (line.substr(4) != hex(crc32(std::string_view(lines.read()).substr(0, checked), "")))
                refuse("its check fails");
            break;
        }
        if (!scores) {
            const std::optional<size_t> size =
                line.starts_with("scores ") ? count(line.substr(7), ReadLimit) : std::nullopt;
            if (!size) refuse("it does not start with the score file");
            tables.scores = sectionBytes(lines, *size);
            scores = true;
            continue;
        }
        // The score file is accepted once, as the first section: a second "scores" line arrives
        // here and is refused.
        if (!line.starts_with("recording ")) refuse("a line names no part of an export");
        const std::string_view rest = line.substr(10);
        // The last space separates the length, so a name containing spaces would stay whole.
        const size_t space = rest.rfind(' ');
        if (space == std::string_view::npos) refuse("a recording's line names no length");
        const std::string name(rest.substr(0, space));
        const std::optional<size_t> size = count(rest.substr(space + 1), MaxRecordingBytes);
        if (!size) refuse("a recording's length is not one a recording may have");
        if (!keptRecordingResult(name)) refuse("'" + name + "' is not the name of a kept recording");
        if (std::find(names.begin(), names.end(), name) != names.end())
            refuse("it holds the recording " + name + " twice");
        names.push_back(name);
        // Checked before sectionBytes, so a recording beyond the limit is never decoded.
        if (names.size() > MaxExportedRecordings) refuse("it holds more recordings than the tables keep");
        tables.recordings.push_back({name, sectionBytes(lines, *size)});
    }
    if (!lines.atEnd()) refuse("something follows its last line");
    if (!scores) refuse("it holds no score file");
    try {
        // Run only for the failure it may throw; the result is dropped, and mergeExport parses the
        // bytes again.
        parseScores(tables.scores);
    } catch (const Failure& failure) {
        refuse("its score file does not read as the tables (error " + std::to_string(failure.failureCode()) +
               ")");
    }
    return tables;
}

int mergeTables(ScoreTables& into, const ScoreTables& from) {
    into.SaveYear = std::max(into.SaveYear, from.SaveYear);
    int added = 0;
    for (int t = 0; t < TableCount; ++t) {
        // The entries `into` holds already are the same games: each matches one entry of `from`.
        std::vector<ScoreEntry> unmatched(into.tables[t].begin(), into.tables[t].end());
        std::vector<ScoreEntry> fresh;
        for (const ScoreEntry& entry : from.tables[t]) {
            const auto same = std::find(unmatched.begin(), unmatched.end(), entry);
            // Each match is used up, so duplicates count separately: if `into` holds an entry once
            // and `from` holds it twice, one is matched and the other is fresh.
            if (same != unmatched.end())
                unmatched.erase(same);
            else
                fresh.push_back(entry);
        }
        // A copy, since the insertions below change the table it is compared with.
        const auto before = into.tables[t];
        for (const ScoreEntry& entry : fresh)
            insertScore(into, t + 1, entry.score, entry.name);
        // What the tables now hold that they did not before.
        std::vector<ScoreEntry> old(before.begin(), before.end());
        // Counted from the final table and not per insertion, because an inserted entry may not
        // have lasted: if a later one pushed it out, only the later one counts.
        for (const ScoreEntry& entry : into.tables[t]) {
            const auto was = std::find(old.begin(), old.end(), entry);
            if (was != old.end())
                old.erase(was);
            else
                ++added;
        }
    }
    return added;
}

} // namespace zigzo

namespace zigzo {

namespace {

// Turns the score parser's Failure into an ExportError, so callers meet the same exception as for
// other refusals.
ScoreTables tablesOf(const std::string& scores) {
    try {
        return parseScores(scores, scores.size() <= ReadLimit);
    } catch (const Failure& failure) {
        refuse("the score file does not read as the tables (error " + std::to_string(failure.failureCode()) +
               ")");
    }
}

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string makeTablesExport(const std::string& scores, const std::vector<NamedFile>& recordings) {
    const ScoreTables tables = tablesOf(scores);
    std::vector<std::string> names;
    for (const NamedFile& recording : recordings)
        names.push_back(recording.name);
    const std::vector<std::string> gone = recordingsToRemove(names, tables);
    TablesExport out{scores, {}};
    // Leaves out recordings the tables no longer call for, and also names that readTablesExport
    // would refuse. The score file's own bytes go out unchanged.
    for (const NamedFile& recording : recordings)
        if (keptRecordingResult(recording.name) &&
            std::find(gone.begin(), gone.end(), recording.name) == gone.end())
            out.recordings.push_back(recording);
    return writeTablesExport(out);
}

MergedTables mergeExport(const ScoreTables& current, const TablesExport& from) {
    // Merging into a copy leaves `current` as it was, also when the export's scores fail to parse.
    MergedTables merged{current, 0};
    merged.added = mergeTables(merged.tables, tablesOf(from.scores));
    return merged;
}

// For 2, 1 and 3 the line is "2 entries came into the tables; 1 recording kept, 3 were here
// already". With no recordings on either count, the second half is left out.
std::string importLine(int added, int kept, int there) {
    std::string line = added == 0 ? std::string("no entry came into the tables (they hold every one already)")
                                  : counted(added, "entry", "entries") + " came into the tables";
    if (kept + there > 0) {
        line += "; " + counted(kept, "recording", "recordings") + " kept";
        if (there > 0)
            line += ", " + std::to_string(there) + (there == 1 ? " was" : " were") + " here already";
    }
    return line;
}

} // namespace zigzo
