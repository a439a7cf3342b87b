#pragma once
// The web page shares a game as a link: its address, "#replay=" and the recording with a URL's
// escapes. Saved in a file, the link reads as the recording it carries, so a game played in the page
// can be watched and checked in the terminal and the window too; the page hands its own fragment
// to the same reader.

#include <optional>
#include <string>
#include <string_view>

namespace zigzo {

// The recording a link carries, its escapes undone; nothing when the text is not a link (it begins
// as a recording does, or holds no "#replay="). The link ends at the first blank (a pasted line
// break). Fails with a ReplayError where an escape does not decode.
std::optional<std::string> recordingInLink(std::string_view text);

} // namespace zigzo
