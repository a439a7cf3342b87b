/*
 * Turns a recorded session into a one-line header plus base64url text, and such text, or a link
 * that carries it, back into a session. On the way out SymbolState makes each answer a number,
 * putSymbols replaces the numbers AnswerModel foresees with run lengths, and varints, a check sum
 * and base64url finish the job. Reading takes the same steps backwards and throws ReplayError at
 * the first thing that does not fit. Writer and reader each build their own SymbolState,
 * AnswerModel and Recent and feed them the same symbols in the same order, so a change to one
 * side's steps must be matched on the other. The header's format number picks the coding and the
 * model on both sides.
 */
#include "platform/replay/replay_format.h"

#include "console/keyboard.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace zigzo {

namespace {

// The first header field. It also tells a plain recording from a link, since text that begins with
// it is not searched for a link's mark.
constexpr std::string_view Magic = "zigzo-replay";
// A symbol is payload * Kinds + kind, so each kind's value must stay below this number. Another
// value would change the meaning of recordings already written.
constexpr std::uint64_t Kinds = 5;

// How the formats code their answers (the model's part is AnswerModel's). Format 2 came of measuring
// sessions played at a person's pace: in format 1 a turn's wait that ended early taught the model to
// expect an early end at the next step too, the places beyond the 15th cost a literal answer, and a
// typed letter took 3 bytes for its scan code.
struct Coding {
    // The places 0 to recent - 1 of a token; `recent`: the answer itself follows. A token is
    // run * (recent + 1) + place.
    std::uint64_t recent;
    // A key's scan code as its exclusive or with the US keyboard's for its character, 0 where they
    // agree (format 1: as it stands).
    bool scanFromCode;
};

// Formats other than 1 get the newer coding here; readRecording turns unknown formats away before
// this is reached. With 32 places to a token, a run of up to 3 still fits one varint byte (3 * 32
// + 31 = 127).
Coding codingOf(int format) {
    if (format == 1) return {15, false};
    return {31, true};
}

// --- bytes: varints, CRC-32, base64url ---

void putVarint(std::string& out, std::uint64_t value) {
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
    // 0x02.
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    // Written even for 0, so each number takes at least one byte.
    out += static_cast<char>(value);
}

// Reads varints from bytes it does not own; they must outlive the reader.
class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return pos_ == bytes_.size(); }
    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            if (pos_ == bytes_.size()) throw ReplayError("the recording is cut short");
            const auto byte = static_cast<std::uint8_t>(bytes_[pos_++]);
            // The tenth byte has room for one bit of the 64. Refusing anything above 1 also
            // refuses a further continuation bit, so the shift cannot pass 63.
            if (shift == 63 && byte > 1) throw ReplayError("the recording is damaged (a number too large)");
            value |= std::uint64_t{byte & 0x7fu} << shift;
            if ((byte & 0x80) == 0) return value;
        }
    }

  private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

} // namespace

// Runs over the two parts as if they were joined, so the header and the bytes share one check sum
// without being copied together. The line break between them in the text is not counted.
std::uint32_t crc32(std::string_view a, std::string_view b) {
    std::uint32_t crc = 0xffffffffu;
    for (std::string_view part : {a, b}) {
        for (char c : part) {
            crc ^= static_cast<std::uint8_t>(c);
            // The bracketed subtraction gives all ones when the lowest bit is set and 0 otherwise,
            // which applies the polynomial without a branch.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string base64url(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of four; a shorter last group uses less, as no padding is written.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        for (size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < n ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
        // n bytes need n + 1 digits: the single byte 0xFF is widened to 0xFF0000 and gives digits
        // 63 and 48, "_w".
        for (size_t j = 0; j < n + 1; ++j)
            out += Alphabet[(group >> (18 - 6 * j)) & 63];
    }
    return out;
}

namespace {

// Spaces, tabs and line breaks are skipped: a recording pasted from a mail or a chat may be wrapped.
std::string fromBase64url(std::string_view text) {
    std::string out;
    std::uint32_t group = 0;
    // How many of the low bits in group have not gone out yet: 0, 2, 4 or 6 between digits.
    int bits = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        const size_t digit = Alphabet.find(c);
        // The padding sign "=" ends up here too, as base64url above writes none.
        if (digit == std::string_view::npos)
            throw ReplayError("the recording is damaged (a character that base64url does not use)");
        group = (group << 6 | static_cast<std::uint32_t>(digit)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xff);
        }
    }
    // Six bits left over mean a last group of one digit, too little for a byte. Groups of two or
    // three digits leave 4 or 2 bits, which are filler.
    if (bits >= 6) throw ReplayError("the recording is cut short");
    return out;
}

// --- answers as symbols ---

std::uint64_t zigzag(std::int64_t v) {
    // Puts the sign in the lowest bit so that small steps either way stay small numbers: 0, -1, 1,
    // -2 become 0, 1, 2, 3.
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
std::int64_t unzigzag(std::uint64_t u) {
    return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
}

// The state both sides keep to turn answers into symbols: the last clock reading, the last date.
struct SymbolState {
    Coding coding;
    // Starting from 0 makes the first reading its distance from midnight. Clock readings and wait
    // ends share this one value.
    std::int64_t clock = 0;
    // -1 stands for no date yet; answerOf refuses a "same date" while it holds.
    std::int64_t date = -1;

    // Moves the clock and date on as it goes, so it must see the answers in recorded order, once
    // each.
    std::uint64_t symbolOf(const ReplayAnswer& a) {
        std::uint64_t payload = 0;
        switch (a.kind) {
        case ReplayAnswer::Kind::Key:
            // A value of -1 becomes payload 0, which leaves the payloads from 1 up for real keys.
            payload = static_cast<std::uint64_t>(a.value + 1);
            if (coding.scanFromCode && a.value >= 0) {
                const auto code = static_cast<std::uint8_t>(a.value >> 8);
                const auto scan = static_cast<std::uint8_t>(a.value & 255);
                // The character goes in the low byte and the scan code's difference above it, so
                // an ordinary key gets a small number. For "a" (97) with scan code 30 the payload
                // is 98 when the keyboard table agrees, against 97 * 256 + 30 + 1 = 24863 in
                // format 1.
                payload = 1 + code + 256u * static_cast<std::uint8_t>(scan ^ scanCodeOfAscii(code));
            }
            break;
        case ReplayAnswer::Kind::Break:
            payload = static_cast<std::uint64_t>(a.value);
            break;
        case ReplayAnswer::Kind::Clock:
        case ReplayAnswer::Kind::WaitEnd:
            // Only the step since the last reading is kept: from 1000 to 1003 gives zigzag(3) = 6.
            // A clock that passes midnight gives a negative step.
            payload = zigzag(a.value - clock);
            clock = a.value;
            break;
        case ReplayAnswer::Kind::Date:
            // 0 means the same date as before, so other dates are moved up by one.
            payload = a.value == date ? 0 : static_cast<std::uint64_t>(a.value) + 1;
            date = a.value;
            break;
        }
        return payload * Kinds + static_cast<std::uint64_t>(a.kind);
    }

    // The inverse of symbolOf, to be called in the same order. Payloads are checked against their
    // kind's range before they become an answer, because the symbol may be any 64-bit number.
    ReplayAnswer answerOf(std::uint64_t symbol) {
        const auto kind = static_cast<ReplayAnswer::Kind>(symbol % Kinds);
        const std::uint64_t payload = symbol / Kinds;
        ReplayAnswer a{kind, 0};
        switch (kind) {
        case ReplayAnswer::Kind::Key:
            // The character and scan code fill 16 bits, and the added 1 makes 65536 the largest
            // payload.
            if (payload > 65536) throw ReplayError("the recording is damaged (a key that no keyboard gives)");
            a.value = static_cast<std::int64_t>(payload) - 1;
            if (coding.scanFromCode && a.value >= 0) {
                const auto code = static_cast<std::uint8_t>(a.value & 255);
                // The character is decoded first because the exclusive or needs its table entry;
                // applying it a second time restores the scan code.
                const auto scan = static_cast<std::uint8_t>((a.value >> 8) ^ scanCodeOfAscii(code));
                a.value = std::int64_t{code} * 256 + scan;
            }
            break;
        case ReplayAnswer::Kind::Break:
            if (payload > 1)
                throw ReplayError("the recording is damaged (a break that is neither on nor off)");
            a.value = static_cast<std::int64_t>(payload);
            break;
        case ReplayAnswer::Kind::Clock:
        case ReplayAnswer::Kind::WaitEnd: {
            const std::int64_t delta = unzigzag(payload);
            // The clock must stay within 0 to TicksPerDay - 1, so no step can be as long as a
            // whole day.
            if (delta <= -TicksPerDay || delta >= TicksPerDay || clock + delta < 0 ||
                clock + delta >= TicksPerDay)
                throw ReplayError("the recording is damaged (a clock reading outside the day)");
            clock += delta;
            a.value = clock;
            break;
        }
        case ReplayAnswer::Kind::Date:
            if (payload == 0) {
                if (date < 0) throw ReplayError("the recording is damaged (a date the same as none before)");
            } else {
                // Payload 2^32 is the date value 2^32 - 1, the largest that fits 32 bits.
                if (payload > (std::uint64_t{1} << 32))
                    throw ReplayError("the recording is damaged (a date out of range)");
                date = static_cast<std::int64_t>(payload) - 1;
            }
            a.value = date;
            break;
        }
        return a;
    }
};

// The latest different unexpected symbols, latest first: as many as the coding's places.
struct Recent {
    std::uint64_t size;
    std::vector<std::uint64_t> symbols;
    std::optional<size_t> placeOf(std::uint64_t s) const {
        const auto it = std::find(symbols.begin(), symbols.end(), s);
        if (it == symbols.end()) return std::nullopt;
        return static_cast<size_t>(it - symbols.begin());
    }
    // Moves s to the front, so places shift with each use: after use(9), the list 7, 5, 9 reads 9,
    // 7, 5. Erasing first keeps the symbols distinct, and only a new one can push the oldest out.
    void use(std::uint64_t s) {
        const auto it = std::find(symbols.begin(), symbols.end(), s);
        if (it != symbols.end()) symbols.erase(it);
        symbols.insert(symbols.begin(), s);
        if (symbols.size() > size) symbols.pop_back();
    }
};

// Scrambles the bits so that nearby contexts land far apart. Writer and reader use the same
// function, so even two contexts that collide lead both to the same expectation.
std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

// --- the header ---

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The callers allow at most 9 digits, so the conversion cannot overflow and its result needs no
// check. Leading zeros are accepted, as the date's parts need them.
std::int64_t numberOf(std::string_view s, size_t maxDigits, const char* field) {
    if (!allDigits(s) || s.size() > maxDigits)
        throw ReplayError(std::string("the header is damaged (its ") + field + ")");
    std::int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool isWord(std::string_view s) {
    if (s.empty() || s.size() > 32) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
               c == '-' || c == '_' || c == '+' || c == '~';
    });
}

std::string headerLine(const ReplayHeader& h) {
    char date[32];
    // The remainders hold the parts to 4, 2 and 2 digits, the fixed width parseHeader cuts the
    // date by.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", h.date.year % 10000, h.date.month % 100,
                  h.date.day % 100);
    return std::string(Magic) + " " + std::to_string(h.format) + " " + h.gameVersion + " " + h.mode + " " +
           date + " " + (h.score < 0 ? std::string("-") : std::to_string(h.score));
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // Running up to and including the line's end gives an empty line one empty field, so the
    // result has at least one entry. Two spaces in a row give an empty field between them, which
    // spoils the count of six.
    while (start <= line.size()) {
        const size_t end = std::min(line.find(' ', start), line.size());
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

ReplayHeader parseHeader(const std::vector<std::string_view>& f) {
    if (f.size() != 6) throw ReplayError("the header is damaged (it should have 6 fields)");
    ReplayHeader h;
    h.format = static_cast<int>(numberOf(f[1], 6, "format"));
    if (!isWord(f[2])) throw ReplayError("the header is damaged (its game version)");
    h.gameVersion = std::string(f[2]);
    if (f[3] != "classic" && f[3] != "levels" && f[3] != "none")
        throw ReplayError("the header is damaged (its mode)");
    h.mode = std::string(f[3]);
    const std::string_view date = f[4];
    // The length is settled before the parts are cut out, so the positions below exist.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        throw ReplayError("the header is damaged (its date)");
    h.date = {static_cast<int>(numberOf(date.substr(0, 4), 4, "date")),
              static_cast<int>(numberOf(date.substr(5, 2), 2, "date")),
              static_cast<int>(numberOf(date.substr(8, 2), 2, "date"))};
    if (h.date.month < 1 || h.date.month > 12 || h.date.day < 1 || h.date.day > 31)
        throw ReplayError("the header is damaged (its date)");
    if (f[5] == "-") {
        h.score = -1;
    } else {
        h.score = numberOf(f[5], 9, "score");
    }
    // Mode "none" goes with the score "-", and the other modes need a number.
    if ((h.mode == "none") != (h.score < 0))
        throw ReplayError("the header is damaged (its mode and score disagree)");
    return h;
}

// Symbols as runs of what the model expects and the unexpected ones between (see the header).
void putSymbols(std::string& bytes, const std::vector<std::uint64_t>& symbols, int format) {
    const Coding coding = codingOf(format);
    const std::uint64_t places = coding.recent + 1;
    AnswerModel model(format);
    Recent recent{coding.recent, {}};
    // Counts the foreseen symbols since the last token; nothing is written for them until an
    // unforeseen one or the end.
    std::uint64_t run = 0;
    for (const std::uint64_t symbol : symbols) {
        if (symbol == model.expected()) {
            ++run;
        } else if (const auto place = recent.placeOf(symbol)) {
            // In format 2, three foreseen symbols and then the one at place 4 make the token 3 *
            // 32 + 4 = 100, a single byte.
            putVarint(bytes, run * places + *place);
            recent.use(symbol);
            run = 0;
        } else {
            // The place just past the list announces a literal: after three foreseen symbols, 3 *
            // 32 + 31 = 127 and then the symbol itself.
            putVarint(bytes, run * places + coding.recent);
            putVarint(bytes, symbol);
            recent.use(symbol);
            run = 0;
        }
        // The model learns foreseen symbols too, and only after the token is settled, since the
        // reader must form the same expectation before it knows the symbol.
        model.add(symbol);
    }
    // The closing token is written even for a run of 0 or an empty list, because the reader
    // expects one with place 0 after the last symbol.
    putVarint(bytes, run * places);
}

std::vector<std::uint64_t> takeSymbols(ByteReader& in, std::uint64_t count, int format) {
    const Coding coding = codingOf(format);
    const std::uint64_t places = coding.recent + 1;
    AnswerModel model(format);
    Recent recent{coding.recent, {}};
    std::vector<std::uint64_t> symbols;
    // The count comes from the recording, so at most 65536 entries are set aside up front; the
    // list grows further only as symbols are read.
    symbols.reserve(std::min<std::uint64_t>(count, 1u << 16));
    const auto add = [&](std::uint64_t symbol) {
        symbols.push_back(symbol);
        model.add(symbol);
    };
    for (;;) {
        const std::uint64_t token = in.varint();
        const std::uint64_t run = token / places;
        // The list never holds more than count symbols, so the subtraction cannot wrap.
        if (run > count - symbols.size()) throw ReplayError("the recording is damaged (a run too long)");
        // The expectation is asked for anew on each step, because adding a symbol changes the next
        // one.
        for (std::uint64_t i = 0; i < run; ++i)
            add(model.expected());
        const std::uint64_t place = token % places;
        // Tested after the run and before the place is used, so the closing token's place 0 is not
        // taken for a recent symbol.
        if (symbols.size() == count) {
            if (place != 0) throw ReplayError("the recording is damaged (an answer after its end)");
            return symbols;
        }
        std::uint64_t symbol = 0;
        if (place == coding.recent) {
            symbol = in.varint();
        } else {
            // Early in a recording the list is shorter than the coding allows, so a place can be
            // in range for the token and still be empty.
            if (place >= recent.symbols.size())
                throw ReplayError("the recording is damaged (an answer it never held)");
            symbol = recent.symbols[place];
        }
        recent.use(symbol);
        add(symbol);
    }
}

} // namespace

const char* describe(ReplayAnswer::Kind kind) {
    switch (kind) {
    case ReplayAnswer::Kind::Key:
        return "a key";
    case ReplayAnswer::Kind::Break:
        return "the break";
    case ReplayAnswer::Kind::Clock:
        return "the clock";
    case ReplayAnswer::Kind::WaitEnd:
        return "the end of a wait";
    case ReplayAnswer::Kind::Date:
        return "the date";
    }
    return "?";
}

// Needs at least order symbols of history, or the start index would wrap; both callers test that
// first. The symbols go in from oldest to latest, so their order counts.
std::uint64_t AnswerModel::contextHash(int order) const {
    std::uint64_t h = mix(static_cast<std::uint64_t>(order) + 0x9e3779b97f4a7c15ull);
    for (size_t i = history_.size() - static_cast<size_t>(order); i < history_.size(); ++i)
        h = mix(h ^ history_[i]);
    return h;
}

// The lengths of history to look up, longest first, because expected takes the first match. None
// may exceed the Keep of add.
AnswerModel::AnswerModel(int format) {
    if (format == 1) {
        orders_ = {12, 4, 1};
    } else {
        orders_ = {24, 12, 4, 1};
        steady_ = true;
    }
    next_.resize(orders_.size());
}

// The longest context met before decides. With no match it expects the last symbol again, or 0 at
// the very start. It changes nothing, so calling it twice gives the same answer.
std::uint64_t AnswerModel::expected() const {
    for (size_t i = 0; i < orders_.size(); ++i) {
        if (history_.size() < static_cast<size_t>(orders_[i])) continue;
        const auto it = next_[i].find(contextHash(orders_[i]));
        if (it != next_[i].end()) return it->second.symbol;
    }
    return history_.empty() ? 0 : history_.back();
}

void AnswerModel::add(std::uint64_t symbol) {
    for (size_t i = 0; i < orders_.size(); ++i) {
        if (history_.size() < static_cast<size_t>(orders_[i])) continue;
        // The context is the history before this symbol, so the tables are updated before the
        // symbol joins it.
        const auto [it, added] = next_[i].try_emplace(contextHash(orders_[i]), Expectation{symbol, false});
        Expectation& e = it->second;
        if (added) continue;
        if (e.symbol == symbol) {
            // From format 2 on, an expectation that came true survives one miss: with 5 confirmed,
            // a first 8 only clears the mark and a second 8 replaces it. In format 1 the mark
            // stays off, so the first miss replaces it.
            e.held = steady_;
        } else if (e.held) {
            e.held = false; // one miss: it may be a turn's early step; a second one changes it
        } else {
            e.symbol = symbol;
        }
    }
    history_.push_back(symbol);
    constexpr size_t Keep = 24;
    // Cutting back only past 96 symbols spares moving the history on each call. The 24 kept are as
    // many as the longest context reads, so the cut does not change a prediction.
    if (history_.size() > 4 * Keep) history_.erase(history_.begin(), history_.end() - Keep);
}

std::string writeRecording(const Recording& recording) {
    const std::string header = headerLine(recording.header);
    const int format = recording.header.format;
    std::string bytes;
    // The layout is the answer count, the score file's size and symbols, the answers' symbols,
    // then four check sum bytes.
    putVarint(bytes, recording.answers.size());
    if (recording.scoreFile) {
        // One is added so that an empty file (1) differs from no file (0).
        putVarint(bytes, recording.scoreFile->size() + 1);
        std::vector<std::uint64_t> fileSymbols;
        for (char c : *recording.scoreFile)
            fileSymbols.push_back(static_cast<std::uint8_t>(c));
        // The file and the answers go through separate calls, so neither one's model or recent
        // list affects the other.
        putSymbols(bytes, fileSymbols, format);
    } else {
        putVarint(bytes, 0);
    }
    SymbolState state{codingOf(format)};
    std::vector<std::uint64_t> symbols;
    symbols.reserve(recording.answers.size());
    for (const ReplayAnswer& answer : recording.answers)
        symbols.push_back(state.symbolOf(answer));
    putSymbols(bytes, symbols, format);
    // Taken before its own four bytes are added, and over the header without its line break;
    // readRecording strips both before it compares.
    const std::uint32_t crc = crc32(header, bytes);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((crc >> (8 * i)) & 0xff);
    return header + "\n" + base64url(bytes) + "\n";
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The web page shares a game as a link: its address, "#replay=" and the recording with a URL's
// escapes. Saved in a file, the link reads as the recording it carries, so a game played in the page
// can be watched and checked here too. The link ends at the first blank (a pasted line break).
std::optional<std::string> recordingInLink(std::string_view text) {
    constexpr std::string_view Mark = "#replay=";
    const size_t at = text.find(Mark);
    // A recording that starts with the magic word is read as it stands, even if the mark turns up
    // later in it.
    if (text.substr(0, Magic.size()) == Magic || at == std::string_view::npos) return std::nullopt;
    std::string_view escaped = text.substr(at + Mark.size());
    escaped = escaped.substr(0, escaped.find_first_of(" \t\r\n"));
    std::string out;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            out += escaped[i];
            continue;
        }
        // Both digits must lie within the text, so an escape cut off at the end is refused. "%0A"
        // gives the line break that ends the header.
        if (i + 2 >= escaped.size() || hexDigit(escaped[i + 1]) < 0 || hexDigit(escaped[i + 2]) < 0)
            throw ReplayError("the link is damaged (an escape that does not decode)");
        out += static_cast<char>(hexDigit(escaped[i + 1]) * 16 + hexDigit(escaped[i + 2]));
        i += 2;
    }
    return out;
}

} // namespace

Recording readRecording(std::string_view linkOrText, std::optional<std::string_view> gameVersion,
                        std::int64_t maxAnswers) {
    // Must live as long as the function runs: text, the header and its fields are views into it.
    const std::optional<std::string> fromLink = recordingInLink(linkOrText);
    const std::string_view text = fromLink ? std::string_view(*fromLink) : linkOrText;
    size_t lineEnd = text.find('\n');
    std::string_view header = text.substr(0, lineEnd);
    // A file saved with Windows line ends has an extra character here that the check sum was not
    // taken over.
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    const std::vector<std::string_view> f = fields(header);
    if (f[0] != Magic) throw ReplayError("not a Zigzo recording (it does not begin with \"zigzo-replay\")");
    // The format is judged before the other fields, so a recording of an unknown format is
    // reported as that and not as damaged.
    if (f.size() < 2 || !allDigits(f[1]) || f[1].size() > 6)
        throw ReplayError("the header is damaged (its format)");
    if (f[1] != std::to_string(ReplayFormatVersion) && f[1] != "1")
        throw ReplayError("a recording of format " + std::string(f[1]) + "; this game reads formats 1 and " +
                          std::to_string(ReplayFormatVersion));
    Recording recording;
    recording.header = parseHeader(f);
    if (lineEnd == std::string_view::npos)
        throw ReplayError("the recording is cut short (it has no answers)");

    // The rest of the text, further lines included, is one base64url body.
    std::string bytes = fromBase64url(text.substr(lineEnd + 1));
    if (bytes.size() < 4) throw ReplayError("the recording is cut short");
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= std::uint32_t{static_cast<std::uint8_t>(bytes[bytes.size() - 4 + i])} << (8 * i);
    bytes.resize(bytes.size() - 4);
    // Covers the header as well, so a changed score, mode or date is noticed too. The numbers
    // inside are still checked one by one below.
    if (crc32(header, bytes) != stored)
        throw ReplayError("the recording is damaged or cut short (its check sum does not match)");
    // Without a gameVersion, recordings of other game versions are read as well.
    if (gameVersion && recording.header.gameVersion != *gameVersion)
        throw ReplayError("a recording of Zigzo " + recording.header.gameVersion + "; this is Zigzo " +
                          std::string(*gameVersion) + ", which replays only its own");

    ByteReader in(bytes);
    const std::uint64_t count = in.varint();
    if (count > static_cast<std::uint64_t>(maxAnswers))
        throw ReplayError("the recording is damaged (too many answers)");
    const std::uint64_t fileSize = in.varint();
    if (fileSize > 0) {
        // A high-score file is some 300 bytes; the bound keeps a damaged length from running on.
        if (fileSize - 1 > 65536)
            throw ReplayError("the recording is damaged (its high-score file is too long)");
        std::string file;
        for (const std::uint64_t symbol : takeSymbols(in, fileSize - 1, recording.header.format)) {
            // Symbols can be any 64-bit number, but those of the file stand for single bytes.
            if (symbol > 255) throw ReplayError("the recording is damaged (its high-score file)");
            file += static_cast<char>(symbol);
        }
        recording.scoreFile = std::move(file);
    }
    SymbolState state{codingOf(recording.header.format)};
    const std::vector<std::uint64_t> symbols = takeSymbols(in, count, recording.header.format);
    // The closing token of the answers must be the last thing before the check sum.
    if (!in.atEnd()) throw ReplayError("the recording is damaged (bytes after its end)");
    recording.answers.reserve(symbols.size());
    // Clock readings and dates build on the ones before, so the symbols are decoded from first to
    // last with one state.
    for (const std::uint64_t symbol : symbols)
        recording.answers.push_back(state.answerOf(symbol));
    return recording;
}

} // namespace zigzo
