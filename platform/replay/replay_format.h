#pragma once
// A recording: what a platform answered a game, in order, and the file that carries it.
//
// The game is a pure function of what its platform tells it, so these answers play the same game
// again on any backend: every key read (or none), every look at the break, every clock reading, every
// date, and where each wait ended (the game never sees that, but a replay paces itself by it). With
// them goes the high-score file as the game found it at the start, since whether a name is asked for
// and what the tables show depend on it.
//
// The file (format 4) is written as the session goes, a line at a time:
//
//   zigzo-replay 4 4.03 2026-12-22
//   <the tables' chunk>.
//   <a chunk of answers>.
//   ...
//
// The header (recording_header.h), then chunks, each bytes in base64url (recording_bytes.h) ended by
// a full stop and a line break; spaces and line breaks inside a chunk are ignored, so a recording
// survives being wrapped by a mail. Each chunk ends with its own check: a CRC-32 of the check before
// it (for the first, the header line) and its bytes. The tables' chunk: the high-score file's length
// + 1 (0: there was none) and its bytes as a stretch of runs (answer_model.h). A chunk of answers:
// its number of answers times 4 plus its marks (1: a game ended here, and its mode, 1 Classic or 2
// Levels, and final score follow; 2: the recording ends here), then its answers as symbols
// (replay_answer.h; from format 4 on, how each load and save of the high-score file ended among them)
// in a stretch of runs, model and places carried on from the chunk before. The
// last chunk is rewritten in place as it grows until it is closed: at the end of every game, at
// the end, and when it is long. A reader of a file takes the chunks up to one without its full stop
// (one being written, or cut off by a kill), or a last one whose check fails (read in the middle of
// its rewrite), and stops there: the session up to that point.
//
// Formats 1 and 2 were two lines, the header naming the last game's mode and score and then one
// body: the number of answers, the tables, the answers, and a CRC-32 of the header line and the
// bytes. Format 1's model looks after fewer answers, takes each miss at once, writes a key's scan
// code as it stands, and a token is the run times 16 plus a place among the last 15.

#include "platform/replay/recording_header.h"
#include "platform/replay/replay_answer.h"
#include "platform/replay/replay_error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zigzo {

// A recording holds at most this many answers (a day and more of play, or of a game left standing at
// the crash screen), which the shipped game checks in about a second: a file cannot make a replay
// run for ever. A session that runs on beyond them is recorded up to there.
inline constexpr std::int64_t MaxReplayAnswers = std::int64_t{1} << 23;
// A chunk holds at most this many answers (some fifteen minutes of a game standing still), and a
// recording at most this many per byte of its body: the cost of reading one is bounded by its size.
inline constexpr std::uint64_t MaxChunkAnswers = 65536;
inline constexpr std::uint64_t MaxAnswersPerByte = 8192;
// The longest recording read (files and links alike): some days of play.
inline constexpr size_t MaxRecordingBytes = size_t{4} << 20;

struct Recording {
    ReplayHeader header;
    std::optional<std::string> scoreFile; // the high-score file's bytes at the start; none: no file
    std::vector<ReplayAnswer> answers;
};

// The whole file in the header's format: format 3 as one chunk of answers (or a few, when long),
// closed with the header's game, if any, and the end; formats 1 and 2 as they were written.
std::string writeRecording(const Recording& recording);

// Where the answers of a replay come from, one at a time.
class AnswerSource {
  public:
    virtual ~AnswerSource() = default;
    virtual std::uint64_t count() const = 0;
    // The next answer (at most count() times); fails with a ReplayError where it is damaged.
    virtual ReplayAnswer next() = 0;
    // After the last answer: fails with a ReplayError where what follows it is damaged.
    virtual void end() {}
    // Back to the first answer (a replay played again from its start).
    virtual void rewind() = 0;
};

// Answers held in memory.
class AnswerList : public AnswerSource {
  public:
    explicit AnswerList(std::vector<ReplayAnswer> answers) : answers_(std::move(answers)) {}
    std::uint64_t count() const override { return answers_.size(); }
    ReplayAnswer next() override { return answers_[next_++]; }
    void rewind() override { next_ = 0; }

  private:
    std::vector<ReplayAnswer> answers_;
    size_t next_ = 0;
};

struct ReadOptions {
    // The game's version, when the recording must be of it.
    std::optional<std::string_view> gameVersion;
    std::int64_t maxAnswers = MaxReplayAnswers;
    // A last chunk without its full stop, or whose check fails, is left out (a file being written,
    // or cut off); otherwise it is a recording cut short or damaged. A link is never growing: it
    // must be whole.
    bool partialEnd = false;
};

// A recording read from its text: the header, the tables and the count at once, and every chunk's
// check, but the answers decoded only as they are taken, so that memory does not grow with them.
class RecordingReader : public AnswerSource {
  public:
    // Reads a file's text, which may begin with a UTF-8 byte order mark and blank lines, or be a link
    // the web page shared (recordingInLink). Fails with a ReplayError that says what is wrong: not a
    // recording, a format or version this game does not read, a damaged header or body, too long.
    RecordingReader(std::string_view text, const ReadOptions& options);
    ~RecordingReader() override;
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // Formats 1 and 2 as written; format 3 with the mode and score of the last game its chunks end.
    const ReplayHeader& header() const { return header_; }
    const std::optional<std::string>& scoreFile() const { return scoreFile_; }
    std::uint64_t count() const override { return count_; }
    // The recording was closed by its writer (formats 1 and 2 always are).
    bool closed() const { return closed_; }
    // A last chunk was left out, cut off (partialEnd).
    bool cutShort() const { return cutShort_; }
    ReplayAnswer next() override;
    void end() override;
    void rewind() override;

  private:
    struct Stretch {
        size_t begin; // in bytes_
        std::uint64_t count;
    };
    void readChunks(std::string_view body, std::string_view headerText, bool partialEnd);
    void startStretch();
    void finishStretch();

    ReplayHeader header_;
    std::optional<std::string> scoreFile_;
    std::uint64_t count_ = 0;
    bool closed_ = true;
    bool cutShort_ = false;
    std::string bytes_; // every stretch's tokens, one after another
    std::vector<Stretch> stretches_;
    std::vector<size_t> ends_; // where each stretch's bytes end
    size_t stretch_ = 0;
    size_t position_ = 0;
    bool started_ = false;
    std::unique_ptr<class RunReader> runs_;
    std::unique_ptr<AnswerSymbols> symbols_;
};

// The whole recording in memory, every answer decoded (with `maxAnswers` bounding them).
Recording readRecording(std::string_view text, std::optional<std::string_view> gameVersion = std::nullopt,
                        std::int64_t maxAnswers = MaxReplayAnswers);

} // namespace zigzo
