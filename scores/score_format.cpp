/*
 * Converts score tables to and from a text form: one number for the year, then a name and a score
 * for each entry, table by table. Reading walks a single cursor through the bytes, so items must
 * be requested in the order they were written. Writing builds a list of lines, each paired with
 * the step to blame if it fails, and the whole text is those lines joined. Names are cleaned on
 * the way out so that each reads back as one item.
 */
#include "scores/score_format.h"

#include "console/failure.h"
#include "console/number.h"

namespace zigzo {

namespace {

constexpr char EndOfFileMark = 26;
// Counts kept characters only, as dropped tabs and line feeds don't add to it. Whatever follows
// the 255th character stays for endItem and the next item.
constexpr size_t NumberItemLimit = 255;

// ---- reading ----

// Reads items from the bytes. When the bytes are only the start of the file (complete false), an
// item that runs into their end could read differently with the rest: that fails with 7 (too much
// to hold) at the item's step.
class ItemReader {
  public:
    ItemReader(std::string_view bytes, bool complete) : bytes_(bytes), complete_(complete) {}

    float number(int location) {
        startItem(location);
        std::string collected;
        while (!atEnd() && collected.size() < NumberItemLimit) {
            const char c = bytes_[at_];
            if (c == ',' || c == ' ' || c == '\r' || c == EndOfFileMark) break;
            ++at_;
            if (c != '\t' && c != '\n') collected += c;
        }
        // An item stopped by the limit is already settled, so reaching the end of the bytes at
        // that point is no failure.
        if (atEnd() && collected.size() < NumberItemLimit) ranIntoEnd(location);
        endItem();
        if (!collected.empty() && collected.front() == '&') return 0;
        return numberValue(collected);
    }

    Text text(int location) {
        startItem(location);
        Text collected;
        // The index is in range because startItem throws when no byte is left.
        if (bytes_[at_] == '"') {
            const size_t close = bytes_.find('"', at_ + 1);
            const size_t end = close == std::string_view::npos ? bytes_.size() : close;
            // Quoted text keeps commas, line breaks and the end mark; without a closing quote it
            // takes all remaining bytes.
            collected = Text(bytes_.substr(at_ + 1, end - at_ - 1));
            at_ = close == std::string_view::npos ? bytes_.size() : close + 1;
            if (close == std::string_view::npos) ranIntoEnd(location);
        } else {
            while (!atEnd()) {
                const char c = bytes_[at_];
                // Unlike in a number, a space doesn't end the text, so inner and trailing spaces
                // are kept.
                if (c == ',' || c == '\r' || c == EndOfFileMark) break;
                ++at_;
                if (c != '\t' && c != '\n') collected += c;
            }
            if (atEnd()) ranIntoEnd(location);
        }
        endItem();
        return collected;
    }

  private:
    bool atEnd() const { return at_ >= bytes_.size(); }

    void ranIntoEnd(int location) const {
        if (!complete_) throw Failure(code::OutOfMemory, location);
    }

    void startItem(int location) {
        while (!atEnd() && bytes_[at_] == ' ')
            ++at_;
        if (atEnd()) {
            ranIntoEnd(location);
            throw Failure(code::FileEnded, location);
        }
        // The cursor stays on the mark, so every later item fails here too.
        if (bytes_[at_] == EndOfFileMark) throw Failure(code::FileEnded, location);
    }

    // Steps over trailing blanks and at most one separator. After "12" in "12 \r\n" it passes the
    // space, the CR and the LF; in "5,,6" it takes one comma, leaving an empty item between.
    void endItem() {
        while (!atEnd() && (bytes_[at_] == ' ' || bytes_[at_] == '\t' || bytes_[at_] == '\n'))
            ++at_;
        if (atEnd()) return;
        if (bytes_[at_] == '\r') {
            ++at_;
            if (!atEnd() && bytes_[at_] == '\n') ++at_;
        } else if (bytes_[at_] == ',') {
            ++at_;
        }
    }

    // Not owned: the caller's bytes must outlive the reader.
    std::string_view bytes_;
    bool complete_;
    size_t at_ = 0;
};

// ---- writing ----

std::string numberLine(float value, int location) {
    try {
        return numberText(value) + " \r\n";
    } catch (const Failure& failure) {
        // Keeps the failure code but reports the caller's step.
        throw Failure(failure.failureCode(), location);
    }
}

} // namespace

// Tables count from 1 here, while parseScores counts from 0 and adds one.
ScoreEntry defaultEntry(int table) {
    if (table == 1) return {"Tippo Zigzo (2003)", DefaultScore};
    if (table == 2) return {"Mr. Grey (2003)", DefaultScore};
    throw Failure(code::BadIndex);
}

Text fileSafeName(std::string_view name) {
    Text safe(name);
    // Runs before the quote loop so that a leading comma is already a space there: ,"X becomes two
    // spaces and X. The length never changes.
    for (char& c : safe)
        if (c == ',' || c == '\r' || c == '\n' || c == EndOfFileMark) c = ' ';
    // The reader takes a line that opens with a double quote (after spaces) as a quoted text.
    for (size_t i = 0; i < safe.size() && (safe[i] == ' ' || safe[i] == '"'); ++i)
        safe[i] = ' ';
    return safe;
}

ScoreTables parseScores(std::string_view bytes, bool complete) {
    ItemReader reader(bytes, complete);
    ScoreTables tables;
    tables.SaveYear = reader.number(location::OpenScoreFile);
    for (int t = 0; t < TableCount; ++t) {
        for (auto& entry : tables.tables[static_cast<size_t>(t)]) {
            entry.name = reader.text(location::ReadName);
            entry.score = reader.number(location::ReadScore);
            // A score below the default replaces the whole entry, name included.
            if (entry.score < DefaultScore) entry = defaultEntry(t + 1);
        }
    }
    return tables;
}

std::vector<ScoreLine> scoreLines(const ScoreTables& tables) {
    std::vector<ScoreLine> lines;
    lines.push_back({numberLine(tables.SaveYear, location::CreateScoreFile), location::CreateScoreFile});
    for (const auto& table : tables.tables) {
        for (const auto& entry : table) {
            lines.push_back({fileSafeName(entry.name) + "\r\n", location::WriteName});
            lines.push_back({numberLine(entry.score, location::WriteScore), location::WriteScore});
        }
    }
    return lines;
}

std::string formatScores(const ScoreTables& tables) {
    std::string bytes;
    for (const auto& line : scoreLines(tables))
        bytes += line.bytes;
    return bytes;
}

} // namespace zigzo
