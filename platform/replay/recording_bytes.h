#pragma once
// The bytes under a recording's text: numbers as varints, the CRC-32 that guards them, and the
// base64url that carries them as text (in a file, a mail or a URL's fragment alike).

#include <cstdint>
#include <string>
#include <string_view>

namespace zigzo {

// A number in 7-bit groups, lowest first, the top bit set on all but the last.
void putVarint(std::string& out, std::uint64_t value);

// Reads varints off bytes; fails with a ReplayError where they run out or a number is too large.
class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes, size_t from = 0) : bytes_(bytes), pos_(from) {}
    bool atEnd() const { return pos_ == bytes_.size(); }
    size_t position() const { return pos_; }
    std::uint64_t varint();

  private:
    std::string_view bytes_;
    size_t pos_;
};

// The CRC-32 of `a` and `b` one after the other (the one of zip and PNG).
std::uint32_t crc32(std::string_view a, std::string_view b);
// A CRC-32 as the 4 bytes that follow what it guards, lowest first, and read back from them.
void putCheck(std::string& out, std::uint32_t crc);
std::uint32_t checkAt(std::string_view fourBytes);

// Base64url without padding, and back. Spaces, tabs and line breaks are skipped on the way back: a
// recording pasted from a mail or a chat may be wrapped. Fails with a ReplayError on any other
// character or a last group that cannot be whole.
std::string base64url(std::string_view bytes);
std::string fromBase64url(std::string_view text);

} // namespace zigzo
