/*
 * Packs numbers, checksums and raw bytes into the forms a recording uses, and unpacks them again.
 * The put functions append to the caller's string, while ByteReader moves its position on with
 * each byte, so values must be read in the order they were written. Varints and base64url text
 * that end early or hold impossible values raise a ReplayError.
 */
#include "platform/replay/recording_bytes.h"

#include "platform/replay/replay_error.h"

#include <algorithm>

namespace zigzo {

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

} // namespace

// Seven bits a byte, lowest first, the top bit set on all but the last: 300 becomes 0xac 0x02, and
// 0 still takes one byte.
void putVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

std::uint64_t ByteReader::varint() {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        if (pos_ == bytes_.size()) throw ReplayError("the recording is cut short");
        const auto byte = static_cast<std::uint8_t>(bytes_[pos_++]);
        // The tenth byte has room for bit 63 alone; refusing more also refuses a continuation, so
        // the shift never passes 63.
        if (shift == 63 && byte > 1) throw ReplayError("the recording is damaged (a number too large)");
        value |= std::uint64_t{byte & 0x7fu} << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

// Gives the checksum of `a` followed directly by `b`, without joining them.
std::uint32_t crc32(std::string_view a, std::string_view b) {
    std::uint32_t crc = 0xffffffffu;
    for (std::string_view part : {a, b}) {
        for (char c : part) {
            crc ^= static_cast<std::uint8_t>(c);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putCheck(std::string& out, std::uint32_t crc) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((crc >> (8 * i)) & 0xff);
}

// Needs at least four bytes, lowest first as putCheck writes them.
std::uint32_t checkAt(std::string_view fourBytes) {
    std::uint32_t crc = 0;
    for (int i = 0; i < 4; ++i)
        crc |= std::uint32_t{static_cast<std::uint8_t>(fourBytes[static_cast<size_t>(i)])} << (8 * i);
    return crc;
}

std::string base64url(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        for (size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < n ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
        // n bytes make n + 1 digits, without padding: the single byte 0x4d gives "TQ".
        for (size_t j = 0; j < n + 1; ++j)
            out += Alphabet[(group >> (18 - 6 * j)) & 63];
    }
    return out;
}

std::string fromBase64url(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        const size_t digit = Alphabet.find(c);
        if (digit == std::string_view::npos)
            throw ReplayError("the recording is damaged (a character that base64url does not use)");
        group = (group << 6 | static_cast<std::uint32_t>(digit)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xff);
        }
    }
    // Six bits left are a lone last digit, too few for a byte; two or four are filler.
    if (bits >= 6) throw ReplayError("the recording is cut short");
    return out;
}

} // namespace zigzo
