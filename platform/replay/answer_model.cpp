#include "platform/replay/answer_model.h"

#include "platform/replay/recording_bytes.h"
#include "platform/replay/replay_error.h"
#include "platform/replay/shipped_tables.h"

#include <algorithm>

namespace zigzo {

namespace {

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

// The factor of the contexts' rolling hashes: odd, its bits spread.
constexpr std::uint64_t HashFactor = 0x9e3779b97f4a7c15ull;

// The places of a token: 0 to recent - 1 name a recent symbol, `recent` says the symbol follows.
std::uint64_t recentOf(int format) {
    return format == 1 ? 15 : 31;
}

} // namespace

AnswerModel::AnswerModel(int format) {
    if (format == 1) {
        orders_ = {12, 4, 1};
    } else {
        orders_ = {24, 12, 4, 1};
        steady_ = true;
    }
    next_.resize(orders_.size());
    for (size_t i = 0; i < orders_.size(); ++i) {
        std::uint64_t power = 1;
        for (int k = 0; k < orders_[i]; ++k)
            power *= HashFactor;
        leaving_[i] = power;
    }
}

AnswerModel::Expectation* AnswerModel::Contexts::find(std::uint64_t key) {
    key += key == 0;
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(key) & mask;; i = (i + 1) & mask) {
        if (slots_[i].key == key) return &slots_[i].expectation;
        if (slots_[i].key == 0) return nullptr;
    }
}

void AnswerModel::Contexts::add(std::uint64_t key, Expectation expectation) {
    key += key == 0;
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.key != 0) add(slot.key, slot.expectation);
    }
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(key) & mask;
    while (slots_[i].key != 0)
        i = (i + 1) & mask;
    slots_[i] = {key, expectation};
    ++used_;
}

// Each context's hash is a polynomial of its symbols, the newest the lowest power, kept up to date
// as symbols come (one multiply and add each, and the one that leaves taken out) and mixed once. What
// each context expects is looked up once, for expected() and add() alike (add() adds only to the
// tables of contexts that expected nothing, so what the others found stays where it is).
void AnswerModel::hashContexts() {
    if (hashed_) return;
    for (size_t i = 0; i < orders_.size(); ++i) {
        hashes_[i] = mix(rolling_[i] + static_cast<std::uint64_t>(orders_[i]));
        found_[i] = nullptr;
        if (history_.size() < static_cast<size_t>(orders_[i])) continue;
        found_[i] = next_[i].find(hashes_[i]);
    }
    hashed_ = true;
}

std::uint64_t AnswerModel::expected() {
    hashContexts();
    for (size_t i = 0; i < orders_.size(); ++i)
        if (found_[i]) return found_[i]->symbol;
    return history_.empty() ? 0 : history_.back();
}

void AnswerModel::add(std::uint64_t symbol) {
    hashContexts();
    for (size_t i = 0; i < orders_.size(); ++i) {
        if (history_.size() < static_cast<size_t>(orders_[i])) continue;
        if (!found_[i]) {
            next_[i].add(hashes_[i], Expectation{symbol, false});
            continue;
        }
        Expectation& e = *found_[i];
        if (e.symbol == symbol) {
            e.held = steady_;
        } else if (e.held) {
            e.held = false; // one miss: it may be a turn's early step; a second one changes it
        } else {
            e.symbol = symbol;
        }
    }
    for (size_t i = 0; i < orders_.size(); ++i) {
        const auto order = static_cast<size_t>(orders_[i]);
        rolling_[i] = rolling_[i] * HashFactor + symbol;
        if (history_.size() >= order) rolling_[i] -= history_[history_.size() - order] * leaving_[i];
    }
    history_.push_back(symbol);
    hashed_ = false;
    constexpr size_t Keep = 24;
    if (history_.size() > 4 * Keep) history_.erase(history_.begin(), history_.end() - Keep);
}

std::optional<size_t> RecentSymbols::placeOf(std::uint64_t s) const {
    const auto it = std::find(symbols_.begin(), symbols_.end(), s);
    if (it == symbols_.end()) return std::nullopt;
    return static_cast<size_t>(it - symbols_.begin());
}

void RecentSymbols::use(std::uint64_t s) {
    const auto it = std::find(symbols_.begin(), symbols_.end(), s);
    if (it != symbols_.end()) symbols_.erase(it);
    symbols_.insert(symbols_.begin(), s);
    if (symbols_.size() > size_) symbols_.pop_back();
}

RunWriter::RunWriter(int format) : recent_(recentOf(format)), model_(format), places_(recent_) {}

void RunWriter::add(std::uint64_t symbol, std::string& out) {
    const std::uint64_t places = recent_ + 1;
    if (symbol == model_.expected()) {
        ++run_;
    } else if (const auto place = places_.placeOf(symbol)) {
        putVarint(out, run_ * places + *place);
        places_.use(symbol);
        run_ = 0;
    } else {
        putVarint(out, run_ * places + recent_);
        putVarint(out, symbol);
        places_.use(symbol);
        run_ = 0;
    }
    model_.add(symbol);
}

void RunWriter::prime(std::uint64_t symbol) {
    model_.add(symbol);
}

std::string RunWriter::endToken() const {
    std::string token;
    putVarint(token, run_ * (recent_ + 1));
    return token;
}

void RunWriter::endStretch(std::string& out) {
    out += endToken();
    run_ = 0;
}

RunReader::RunReader(int format) : recent_(recentOf(format)), model_(format), places_(recent_) {}

void RunReader::start(std::uint64_t count) {
    remaining_ = count;
    run_ = 0;
    symbolDue_ = false;
    ended_ = false;
}

void RunReader::readToken(ByteReader& in) {
    const std::uint64_t places = recent_ + 1;
    const std::uint64_t token = in.varint();
    const std::uint64_t run = token / places;
    const std::uint64_t place = token % places;
    if (run > remaining_) throw ReplayError("the recording is damaged (a run too long)");
    run_ = run;
    if (run == remaining_) {
        if (place != 0) throw ReplayError("the recording is damaged (an answer after its end)");
        ended_ = true;
        return;
    }
    if (place == recent_) {
        symbol_ = in.varint();
    } else {
        if (place >= places_.size()) throw ReplayError("the recording is damaged (an answer it never held)");
        symbol_ = places_.at(place);
    }
    places_.use(symbol_);
    symbolDue_ = true;
}

std::uint64_t RunReader::next(ByteReader& in) {
    for (;;) {
        if (run_ > 0) {
            --run_;
            --remaining_;
            const std::uint64_t symbol = model_.expected();
            model_.add(symbol);
            return symbol;
        }
        if (symbolDue_) {
            symbolDue_ = false;
            --remaining_;
            model_.add(symbol_);
            return symbol_;
        }
        readToken(in);
    }
}

void RunReader::prime(std::uint64_t symbol) {
    model_.add(symbol);
}

void RunReader::finish(ByteReader& in) {
    if (!ended_) readToken(in);
    if (!ended_) throw ReplayError("the recording is damaged (an answer after its end)");
}

namespace {

// Format 5 on: the file's length + 2 (1: the shipped tables as they are), its bytes coded by a model
// that has seen the shipped tables, so that what they share costs next to nothing.
constexpr std::uint64_t ShippedAsTheyAre = 1;

bool againstShipped(int format) {
    return format >= 5;
}

// Not a byte: where a file starts. The model sees the shipped tables twice, each after this mark,
// and the mark again, so that the file is coded from the very context in which the shipped tables
// came the second time: all that it shares with them is expected.
constexpr std::uint64_t FileStart = 256;

template <class Runs> void primeWithShipped(Runs& runs, int format) {
    if (!againstShipped(format)) return;
    for (int pass = 0; pass < 2; ++pass) {
        runs.prime(FileStart);
        for (char c : shippedTables())
            runs.prime(static_cast<std::uint8_t>(c));
    }
    runs.prime(FileStart);
}

} // namespace

void putScoreFile(std::string& out, const std::optional<std::string>& file, int format) {
    if (!file) {
        putVarint(out, 0);
        return;
    }
    if (againstShipped(format) && *file == shippedTables()) {
        putVarint(out, ShippedAsTheyAre);
        return;
    }
    putVarint(out, file->size() + (againstShipped(format) ? 2 : 1));
    RunWriter runs(format);
    primeWithShipped(runs, format);
    for (char c : *file)
        runs.add(static_cast<std::uint8_t>(c), out);
    runs.endStretch(out);
}

std::optional<std::string> takeScoreFile(ByteReader& in, int format) {
    const std::uint64_t head = in.varint();
    if (head == 0) return std::nullopt;
    if (againstShipped(format) && head == ShippedAsTheyAre) return std::string(shippedTables());
    const std::uint64_t size = head - (againstShipped(format) ? 2 : 1);
    // A high-score file is some 300 bytes; the bound keeps a damaged length from running on.
    if (size > 65536) throw ReplayError("the recording is damaged (its high-score file is too long)");
    RunReader runs(format);
    primeWithShipped(runs, format);
    runs.start(size);
    std::string file;
    while (runs.remaining() > 0) {
        const std::uint64_t symbol = runs.next(in);
        if (symbol > 255) throw ReplayError("the recording is damaged (its high-score file)");
        file += static_cast<char>(symbol);
    }
    runs.finish(in);
    return file;
}

} // namespace zigzo
