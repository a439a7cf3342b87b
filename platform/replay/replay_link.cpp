/*
 * Cuts the text after the mark out of a link and undoes its percent escapes in one pass, with
 * hexDigit both checking and valuing the digits.
 */
#include "platform/replay/replay_link.h"

#include "platform/replay/recording_header.h"
#include "platform/replay/replay_error.h"

namespace zigzo {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> recordingInLink(std::string_view text) {
    constexpr std::string_view Mark = "#replay=";
    const size_t at = text.find(Mark);
    if (text.substr(0, RecordingMagic.size()) == RecordingMagic || at == std::string_view::npos)
        return std::nullopt;
    std::string_view escaped = text.substr(at + Mark.size());
    // Without a blank, find_first_of gives npos and substr keeps everything to the end.
    escaped = escaped.substr(0, escaped.find_first_of(" \t\r\n"));
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            out += escaped[i];
            continue;
        }
        // The length is tested first, so no digit is read past the end: "%4" fails here, as i + 2
        // equals the size.
        if (i + 2 >= escaped.size() || hexDigit(escaped[i + 1]) < 0 || hexDigit(escaped[i + 2]) < 0)
            throw ReplayError("the link is damaged (an escape that does not decode)");
        // "%2E" gives 2 * 16 + 14 = 46, a full stop.
        out += static_cast<char>(hexDigit(escaped[i + 1]) * 16 + hexDigit(escaped[i + 2]));
        // Steps over both digits, so what was decoded is not decoded again: "%2541" becomes "%41".
        i += 2;
    }
    return out;
}

} // namespace zigzo
