#pragma once
// The context model coder and reader share, and the runs it makes of a stretch of symbols.
//
// The model: after the last 24, 12, 4 or 1 symbols (the longest seen before first), the symbol that
// came after them before, which a single miss does not change (it changes on the second miss
// running). Format 1 looks after the last 12, 4 or 1 and takes each miss at once.
//
// The runs: most symbols are what the model expects (the clock steps on as it did, no key, no
// break), so a stretch is written as runs of expected symbols and the symbols between them: each a
// token, the run's length times 32 plus the symbol's place among the last 31 different unexpected
// symbols (place 31: the symbol itself follows as a number; format 1: times 16, the last 15). A
// stretch ends with a token whose run ends it and whose place is 0. Model and places carry on from
// one stretch to the next.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zigzo {

class ByteReader;

class AnswerModel {
  public:
    explicit AnswerModel(int format);
    std::uint64_t expected();
    void add(std::uint64_t symbol);

  private:
    struct Expectation {
        std::uint64_t symbol;
        bool held; // it came true last time: one miss does not change it
    };
    // What each context (by its hash, already mixed) expects: open addressing, half full at most.
    class Contexts {
      public:
        Expectation* find(std::uint64_t key);
        void add(std::uint64_t key, Expectation expectation);

      private:
        // Key 0 marks a free slot; a context whose hash is 0 is kept as 1 (coder and reader alike).
        struct Slot {
            std::uint64_t key = 0;
            Expectation expectation{0, false};
        };
        std::vector<Slot> slots_ = std::vector<Slot>(256);
        size_t used_ = 0;
    };
    void hashContexts();
    std::vector<int> orders_;
    bool steady_ = false;
    std::vector<std::uint64_t> history_;
    std::vector<Contexts> next_;
    // Each context's rolling hash (answer_model.cpp), and the power of its factor that the symbol
    // leaving it carries.
    std::array<std::uint64_t, 4> rolling_{};
    std::array<std::uint64_t, 4> leaving_{};
    // The contexts' hashes for the history as it stands, made once for expected() and add().
    std::array<std::uint64_t, 4> hashes_{};
    std::array<Expectation*, 4> found_{}; // what each expects, where it expects anything (until add)
    bool hashed_ = false;
};

// The most recent different unexpected symbols, latest first.
class RecentSymbols {
  public:
    explicit RecentSymbols(size_t size) : size_(size) {}
    size_t size() const { return symbols_.size(); }
    std::uint64_t at(size_t place) const { return symbols_[place]; }
    std::optional<size_t> placeOf(std::uint64_t symbol) const;
    void use(std::uint64_t symbol);

  private:
    size_t size_;
    std::vector<std::uint64_t> symbols_;
};

// Symbols into tokens, as they come.
class RunWriter {
  public:
    explicit RunWriter(int format);
    // Appends to `out` the tokens the symbol completes (none while it extends a run).
    void add(std::uint64_t symbol, std::string& out);
    // The model sees this symbol, as if it had come before, and nothing is written.
    void prime(std::uint64_t symbol);
    // The token that would end the stretch here, without ending it.
    std::string endToken() const;
    // Ends the stretch: its last token to `out`; the next stretch starts with no run.
    void endStretch(std::string& out);

  private:
    std::uint64_t recent_;
    AnswerModel model_;
    RecentSymbols places_;
    std::uint64_t run_ = 0;
};

// Tokens back into symbols, one symbol at a time. Fails with a ReplayError where the tokens do not
// make the stretch's count.
class RunReader {
  public:
    explicit RunReader(int format);
    // A stretch of `count` symbols follows.
    void start(std::uint64_t count);
    std::uint64_t remaining() const { return remaining_; }
    // As RunWriter::prime, before the stretch starts.
    void prime(std::uint64_t symbol);
    // The next symbol of the stretch (remaining() > 0).
    std::uint64_t next(ByteReader& in);
    // Reads the stretch's last token once every symbol is taken.
    void finish(ByteReader& in);

  private:
    void readToken(ByteReader& in);
    std::uint64_t recent_;
    AnswerModel model_;
    RecentSymbols places_;
    std::uint64_t remaining_ = 0;
    std::uint64_t run_ = 0;
    bool symbolDue_ = false; // after the run, this symbol
    std::uint64_t symbol_ = 0;
    bool ended_ = false;
};

// The high-score file as a recording carries it: its length + 1 (0: there was none), then its bytes
// as a stretch of their own; from format 5 on 1 for the shipped tables as they are (shipped_tables.h),
// or its length + 2 and its bytes coded by a model that has seen the shipped tables first. The
// reader fails with a ReplayError where it is damaged.
void putScoreFile(std::string& out, const std::optional<std::string>& file, int format);
std::optional<std::string> takeScoreFile(ByteReader& in, int format);

} // namespace zigzo
