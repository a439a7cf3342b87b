#pragma once
// A recording written as the session goes (replay_format.h has the file): the header and the
// tables' chunk at once, then the answers in chunks. The open chunk is flushed, rewritten whole in
// place, once a quarter of a second of the recorded clock has passed, before any wait longer than a second,
// at the end of every game (which closes it with that game's mode and score) and at the end (which closes it
// with the end mark). What was flushed is a recording that reads to that point, so a session that is killed
// or hung up loses at most its last quarter of a second.
//
//   RecordingStream stream(header, scoreFile, [&](size_t offset, std::string_view tail) {
//       ... the text from offset on is now tail: write it there, and end the file after it ...
//   });
//   stream.add(answer); ... stream.endGame("classic", 175); ... stream.finish();

#include "platform/replay/answer_model.h"
#include "platform/replay/replay_format.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zigzo {

class RecordingStream {
  public:
    using Changed = std::function<void(size_t offset, std::string_view tail)>;
    // `header`: its format must be 3 or more; its mode and score are not used.
    RecordingStream(const ReplayHeader& header, const std::optional<std::string>& scoreFile,
                    Changed changed = {});

    void add(const ReplayAnswer& answer);
    // A wait until `tick` (none: until a key) is about to begin: flushes first when it may be long.
    void aboutToWait(std::optional<std::int64_t> tick);
    // A game ended with this mode ("classic" or "levels") and score: its chunk closes and flushes.
    void endGame(const std::string& mode, std::int64_t score);
    // The session ended: the last chunk closes with the end mark (and the game that ended with it,
    // when a mode is given) and flushes; nothing is added after.
    void finish(const std::string& mode = "", std::int64_t score = -1);
    void flush();

    // The recording as it stands, the open chunk ended where it is.
    std::string text() const;
    // The recording as it stands, closed here as finish(mode, score) would close it (the game that
    // ended with it, and the end mark), the stream going on as before.
    std::string textEndingWithGame(const std::string& mode, std::int64_t score) const;
    // The closed chunks (which never change): a game's recording is the text up to its chunk's end.
    const std::string& closedText() const { return closed_; }
    std::uint64_t answers() const { return answers_; }
    // The check of the last closed chunk, and the empty chunk that would end the recording after it:
    // closedText() + endAfter(lastCheck()) is a recording closed there.
    std::uint32_t lastCheck() const { return lastCheck_; }
    static std::string endAfter(std::uint32_t check);
    bool finished() const { return finished_; }

  private:
    std::string openChunk(unsigned marks, const std::string& mode, std::int64_t score) const;
    void close(unsigned marks, const std::string& mode, std::int64_t score);

    std::string closed_;
    std::uint32_t lastCheck_ = 0;
    RunWriter runs_;
    AnswerSymbols symbols_;
    std::string tokens_;          // the open chunk's tokens, its last run not yet among them
    std::uint64_t openCount_ = 0; // the open chunk's answers
    std::uint64_t answers_ = 0;
    Changed changed_;
    size_t told_ = 0;   // how much of closed_ `changed_` was given; after it, the open chunk
    bool dirty_ = true; // something to flush
    bool finished_ = false;
    std::optional<std::int64_t> lastTick_;
    std::int64_t flushedAt_ = -1; // the recorded clock at the last flush
};

} // namespace zigzo
