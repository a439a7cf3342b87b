/*
 * Writes a whole recording as text and reads one back, from plain text or a link. Formats 1 and 2
 * have a single base64url body under one check; later formats have chunks, each ended by a full
 * stop and checked together with the check before it. The reader's constructor verifies the checks
 * and counts and lays the tokens out in bytes_ as stretches. next() then decodes answers in order
 * across the stretches, and end() after the last answer verifies that nothing is left over.
 */
#include "platform/replay/replay_format.h"

#include "platform/replay/answer_model.h"
#include "platform/replay/recording_bytes.h"
#include "platform/replay/recording_stream.h"
#include "platform/replay/replay_link.h"
#include "platform/replay/shipped_tables.h"

#include <algorithm>

namespace zigzo {

namespace {

// A chunk's marks (recording_stream.cpp): the game that ended with it, and the recording's end.
constexpr std::uint64_t ClassicEnded = 1;
constexpr std::uint64_t LevelsEnded = 2;
constexpr std::uint64_t RecordingEnds = 4;
constexpr std::uint64_t Marks = 8;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Formats 1 and 2: the header naming the last game, and one body.
std::string writeTwoLines(const Recording& recording) {
    const std::string header = headerLine(recording.header);
    const int format = recording.header.format;
    std::string bytes;
    // The constructor reads these back in this order: the count, the score file, then the tokens.
    // The count has to come first, as nothing else in the body gives it.
    putVarint(bytes, recording.answers.size());
    putScoreFile(bytes, recording.scoreFile, format);
    AnswerSymbols symbols(format);
    RunWriter runs(format);
    for (const ReplayAnswer& answer : recording.answers)
        runs.add(symbols.symbolOf(answer), bytes);
    runs.endStretch(bytes);
    // The check covers the header without its line break, so a changed date or score in the first
    // line is noticed too.
    putCheck(bytes, crc32(header, bytes));
    return header + "\n" + base64url(bytes) + "\n";
}

// What a text editor or a chat program may put before the header: a byte order mark, blank lines.
std::string_view withoutLeadingBlanks(std::string_view text) {
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) text.remove_prefix(ByteOrderMark.size());
    for (;;) {
        const size_t end = text.find('\n');
        // A last line without a line break is returned even if it is blank, which also ends the
        // loop on empty text.
        if (end == std::string_view::npos ||
            text.substr(0, end).find_first_not_of(" \t\r") != std::string_view::npos)
            return text;
        text.remove_prefix(end + 1);
    }
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

std::string writeRecording(const Recording& recording) {
    if (recording.header.format < 3) return writeTwoLines(recording);
    RecordingStream stream(recording.header, recording.scoreFile);
    for (const ReplayAnswer& answer : recording.answers)
        stream.add(answer);
    // Only the last game's mode and score are at hand here, so only the final chunk gets a game's
    // mark; games that ended earlier among the answers are written without one.
    if (recording.header.mode == "none")
        stream.finish();
    else
        stream.finish(recording.header.mode, recording.header.score);
    return stream.text();
}

RecordingReader::RecordingReader(std::string_view linkOrText, const ReadOptions& options) {
    // A link takes up to three times the recording's length, its escapes undone.
    const auto bound = [](std::string_view text, size_t times) {
        if (text.size() > times * MaxRecordingBytes)
            throw ReplayError("the recording is too long (more than " +
                              std::to_string(MaxRecordingBytes >> 20) + " MiB)");
    };
    bound(linkOrText, 3);
    std::string_view text = withoutLeadingBlanks(linkOrText);
    const std::optional<std::string> fromLink = recordingInLink(text);
    bound(fromLink ? std::string_view(*fromLink) : text, 1);
    bool partialEnd = options.partialEnd;
    if (fromLink) {
        text = withoutLeadingBlanks(*fromLink);
        // The allowance for a file still being written does not extend to a link: its last chunk
        // must be whole.
        partialEnd = false;
    }
    // The two extra characters leave room for "\r\n" after a header of the greatest length.
    // Without a line break in reach, up to 257 characters go to parseHeaderLine, one too many, so
    // a long first line is refused there; a shorter text is parsed and then reported as cut short.
    size_t lineEnd = text.substr(0, MaxHeaderLength + 2).find('\n');
    std::string_view header =
        text.substr(0, lineEnd == std::string_view::npos ? MaxHeaderLength + 1 : lineEnd);
    // The writer's check was made without a carriage return, so one left on would make it fail.
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    header_ = parseHeaderLine(header);
    if (lineEnd == std::string_view::npos)
        throw ReplayError("the recording is cut short (it has no answers)");
    const std::string_view body = text.substr(lineEnd + 1);
    const int format = header_.format;
    runs_ = std::make_unique<RunReader>(format);
    symbols_ = std::make_unique<AnswerSymbols>(format);

    const auto versionCheck = [&] {
        if (options.gameVersion && header_.gameVersion != *options.gameVersion)
            throw ReplayError("a recording of Zigzo " + header_.gameVersion + "; this is Zigzo " +
                              std::string(*options.gameVersion) + ", which replays only its own");
    };
    if (format >= 3) {
        // A recording of another version is coded against its own shipped tables: said as such, not
        // as a damaged one.
        if (format >= 5) versionCheck();
        readChunks(body, header, partialEnd);
        // Formats 3 and 4 are asked only now, when the first chunk's check has covered the header:
        // a version word altered by damage is reported as damage.
        versionCheck();
    } else {
        bytes_ = fromBase64url(body);
        if (bytes_.size() < 4) throw ReplayError("the recording is cut short");
        const std::uint32_t stored = checkAt(std::string_view(bytes_).substr(bytes_.size() - 4));
        bytes_.resize(bytes_.size() - 4);
        if (crc32(header, bytes_) != stored)
            throw ReplayError("the recording is damaged or cut short (its check sum does not match)");
        versionCheck();
        ByteReader in(bytes_);
        count_ = in.varint();
        // The 4 puts back the check just cut off. Runs let a few bytes stand for many answers, so
        // the count may exceed the length, but only by this factor.
        if (count_ > MaxAnswersPerByte * (bytes_.size() + 4))
            throw ReplayError("the recording is damaged (more answers than its length can hold)");
        scoreFile_ = takeScoreFile(in, format);
        // The whole body becomes one stretch, so next() and end() need not know the format.
        stretches_.push_back({in.position(), count_});
        ends_.push_back(bytes_.size());
    }
    if (count_ > static_cast<std::uint64_t>(options.maxAnswers))
        throw ReplayError("the recording is damaged (too many answers)");
}

RecordingReader::~RecordingReader() = default;

void RecordingReader::readChunks(std::string_view body, std::string_view headerText, bool partialEnd) {
    // What the first chunk's check covers first (the header line, and from format 5 on the shipped
    // tables): then the check before.
    std::string before = std::string(headerText) + std::string(tablesCheckBase(header_.format));
    bool first = true;
    closed_ = false;
    for (size_t at = 0;;) {
        const size_t stop = body.find('.', at);
        if (stop == std::string_view::npos) {
            // Only blanks after the last full stop is a proper end, with or without the end mark;
            // closed_ tells the two apart.
            if (blank(body.substr(at))) break;
            if (!partialEnd) throw ReplayError("the recording is cut short (its last chunk has no end)");
            cutShort_ = true;
            break;
        }
        if (closed_) throw ReplayError("the recording is damaged (a chunk after its end)");
        // The last chunk of a file being written may be read in the middle of its rewrite: it is left
        // out, as one without its end is.
        const bool mayBeCut = partialEnd && !first && blank(body.substr(stop + 1));
        std::string bytes;
        try {
            bytes = fromBase64url(body.substr(at, stop - at));
            // The check takes 4 bytes, and there must be at least one byte for it to guard.
            if (bytes.size() < 5) throw ReplayError("the recording is damaged (a chunk too short)");
            if (crc32(before, std::string_view(bytes).substr(0, bytes.size() - 4)) !=
                checkAt(std::string_view(bytes).substr(bytes.size() - 4)))
                throw ReplayError("the recording is damaged (a chunk's check sum does not match)");
        } catch (const ReplayError&) {
            if (!mayBeCut) throw;
            cutShort_ = true;
            break;
        }
        at = stop + 1;
        const std::string check = bytes.substr(bytes.size() - 4);
        bytes.resize(bytes.size() - 4);
        // Each check goes into the next one, so a chunk dropped, repeated or moved breaks the
        // chain.
        before = check;
        ByteReader in(bytes);
        if (first) {
            scoreFile_ = takeScoreFile(in, header_.format);
            if (!in.atEnd()) throw ReplayError("the recording is damaged (bytes after its high-score file)");
            first = false;
            continue;
        }
        // The answers times 8, plus the marks: 100 answers, Levels ended and the end mark make 100
        // * 8 + 2 + 4 = 806, which gives back 100, 2 and 4.
        const std::uint64_t head = in.varint();
        const std::uint64_t count = head / Marks;
        // With its check: a chunk of a game left standing is a few bytes and the most answers.
        if (count > MaxChunkAnswers || count > MaxAnswersPerByte * (bytes.size() + 4))
            throw ReplayError("the recording is damaged (more answers than its length can hold)");
        const std::uint64_t game = head & (ClassicEnded | LevelsEnded);
        if (game != 0) {
            const std::uint64_t score = in.varint();
            if (game == (ClassicEnded | LevelsEnded) || score > 999999999)
                throw ReplayError("the recording is damaged (a game's mode or score)");
            // Each game's chunk overwrites the one before, so the header ends up naming the last
            // game that ended.
            header_.mode = game == ClassicEnded ? "classic" : "levels";
            header_.score = static_cast<std::int64_t>(score);
        }
        if (head & RecordingEnds) closed_ = true;
        // The begin is taken before the append. Chunks with 40 and 25 bytes of tokens give begins
        // 0 and 40 and ends 40 and 65; the head and score are left out.
        stretches_.push_back({bytes_.size(), count});
        bytes_.append(bytes, in.position());
        ends_.push_back(bytes_.size());
        count_ += count;
        if (count_ > static_cast<std::uint64_t>(MaxReplayAnswers))
            throw ReplayError("the recording is damaged (too many answers)");
    }
    // Reached with first still set when the body is blank or its first chunk has no end, even
    // where a partial end is allowed.
    if (first) throw ReplayError("the recording is cut short (it has no answers)");
}

void RecordingReader::startStretch() {
    runs_->start(stretches_[stretch_].count);
    position_ = stretches_[stretch_].begin;
    started_ = true;
}

// The stretch's last token, and nothing after it.
void RecordingReader::finishStretch() {
    // The view stops at this stretch's end, so a damaged token cannot read on into the next
    // chunk's bytes.
    ByteReader in(std::string_view(bytes_).substr(0, ends_[stretch_]), position_);
    runs_->finish(in);
    if (!in.atEnd()) throw ReplayError("the recording is damaged (bytes after its end)");
    ++stretch_;
    started_ = false;
}

ReplayAnswer RecordingReader::next() {
    for (;;) {
        // A stretch is finished only when the next answer is asked for, so the last one's end
        // token is left for end() to check. The loop passes over stretches of no answers, such as
        // an empty closing chunk.
        if (started_ && runs_->remaining() > 0) {
            ByteReader in(std::string_view(bytes_).substr(0, ends_[stretch_]), position_);
            const std::uint64_t symbol = runs_->next(in);
            position_ = in.position();
            return symbols_->answerOf(symbol);
        }
        if (started_) finishStretch();
        if (stretch_ == stretches_.size()) throw ReplayError("the recording is damaged (too few answers)");
        startStretch();
    }
}

void RecordingReader::end() {
    // Stretches of no answers may still follow and are checked as well; one that holds answers
    // means the caller stopped too early. A second call finds nothing to do.
    while (started_ || stretch_ < stretches_.size()) {
        if (!started_) startStretch();
        if (runs_->remaining() > 0) throw ReplayError("the recording is damaged (answers left over)");
        finishStretch();
    }
}

// The model and the runs start again as they started: every stretch was checked when it was read.
void RecordingReader::rewind() {
    runs_ = std::make_unique<RunReader>(header_.format);
    // Without a fresh one, the first clock step would be added to the last reading of the previous
    // pass.
    symbols_ = std::make_unique<AnswerSymbols>(header_.format);
    stretch_ = 0;
    position_ = 0;
    started_ = false;
}

Recording readRecording(std::string_view text, std::optional<std::string_view> gameVersion,
                        std::int64_t maxAnswers) {
    ReadOptions options;
    options.gameVersion = gameVersion;
    options.maxAnswers = maxAnswers;
    RecordingReader reader(text, options);
    Recording recording;
    recording.header = reader.header();
    recording.scoreFile = reader.scoreFile();
    // The count comes from the recording and can be far larger than its text, so at most 65536
    // places are reserved ahead; beyond that the vector grows as answers are really decoded.
    recording.answers.reserve(static_cast<size_t>(std::min<std::uint64_t>(reader.count(), 1u << 16)));
    for (std::uint64_t i = 0; i < reader.count(); ++i)
        recording.answers.push_back(reader.next());
    reader.end();
    return recording;
}

} // namespace zigzo
