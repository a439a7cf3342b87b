/*
 * Turns the window's settings into text and back, and finds, reads and writes the file that holds
 * them. A load goes from path to bytes to parseWindowSettings, which starts from the defaults and
 * overwrites a field only when a line gives a good value, so damage costs no more than its own
 * line. Complaints are appended to the caller's list, while a file that could not be read at all
 * sets the refusal instead. A save goes the other way, through formatWindowSettings, whose words
 * must stay the ones the parser accepts.
 */
#include "platform/window/window_settings.h"

#include "console/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace zigzo {

namespace {

// A damaged file's bytes as a line for stderr may show them: control bytes (C0, DEL, C1) and bytes
// that are no UTF-8 as \xNN, so that none reaches the terminal raw.
std::string shownText(std::string_view text) {
    std::string shown;
    // Takes the byte as unsigned, since the shift of a negative char would index outside Hex. Byte
    // 0x9b gives Hex[9] and Hex[11], shown as \x9b.
    const auto escape = [&](unsigned char byte) {
        static constexpr char Hex[] = "0123456789abcdef";
        shown += "\\x";
        shown += Hex[byte >> 4];
        shown += Hex[byte & 15];
    };
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f)
                escape(byte);
            else
                shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence, shortest form, no surrogate, at most U+10FFFF, no C1 control.
        const size_t length = byte >= 0xc2 && byte <= 0xdf   ? 2
                              : byte >= 0xe0 && byte <= 0xef ? 3
                              : byte >= 0xf0 && byte <= 0xf4 ? 4
                                                             : 0;
        // The length is tested before any following byte is read, so a sequence cut off by the end
        // of the text is never read past it. A length of 0 marks a byte that cannot start a
        // sequence.
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (whole) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // The lead byte alone lets some wrong sequences through, and the second byte settles
            // them: after e0 and f0 a low one means a longer form than needed, after ed a high one
            // is a surrogate, after f4 a high one lies beyond U+10FFFF, and c2 80 to c2 9f are the
            // C1 controls.
            if ((byte == 0xe0 && second < 0xa0) || (byte == 0xed && second > 0x9f) ||
                (byte == 0xf0 && second < 0x90) || (byte == 0xf4 && second > 0x8f) ||
                (byte == 0xc2 && second < 0xa0))
                whole = false;
        }
        // Only the first byte is escaped and the scan resumes at the next, so a good character
        // right after a broken start is still found. A cut-off e2 82 comes out as \xe2\x82, one
        // byte per turn.
        if (!whole) {
            escape(byte);
            ++i;
            continue;
        }
        shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}

// Returns a view into the same characters, valid only as long as they are. Blank text gives an
// empty view; the CR in the set is what lets CR LF files parse like LF ones.
std::string_view trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A whole number of 1 to 5 digits, nothing else.
std::optional<int> number(std::string_view text) {
    int value = 0;
    // Five digits at most keep the value within int, so 99999 still converts and is left to the
    // caller's range check.
    if (text.empty() || text.size() > 5) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, or "640px" would pass as 640. A leading minus is taken by
    // from_chars, so "-640" comes back as -640 and the size check turns it away.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The largest window size taken: beyond any display there is.
constexpr int LargestSide = 16384;

} // namespace

WindowSettings parseWindowSettings(std::string_view text, std::vector<std::string>& complaints) {
    WindowSettings settings;
    int lineNumber = 0;
    while (!text.empty()) {
        // Without a newline find gives npos, and the minimum makes the rest of the text the last
        // line. The second minimum below keeps the removal from going one past the end.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // Counted before blank lines and comments are skipped, so that a complaint's number
        // matches the line an editor shows.
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const auto complain = [&](const std::string& why) {
            complaints.push_back("line " + std::to_string(lineNumber) + ": " + why);
        };
        // The first equals sign divides the line; later ones belong to the value.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            complain("not a setting (key = value)");
            continue;
        }
        const std::string_view key = trim(line.substr(0, equals)), value = trim(line.substr(equals + 1));
        const auto bad = [&] { complain("bad value \"" + shownText(value) + "\" for " + shownText(key)); };
        if (key == "size") {
            // The first x divides the value, so "1x2x3" leaves "2x3" as the height, which is no
            // number. "0x400" does split, into 0 and 400, and fails on the width.
            const size_t x = value.find('x');
            const auto width = x == std::string_view::npos ? std::nullopt : number(trim(value.substr(0, x)));
            const auto height =
                x == std::string_view::npos ? std::nullopt : number(trim(value.substr(x + 1)));
            // Both sides are checked before either is stored, which keeps the pair whole. A bad
            // size line after a good one leaves the earlier size standing.
            if (!width || !height || *width < 1 || *height < 1 || *width > LargestSide ||
                *height > LargestSide) {
                bad();
                continue;
            }
            settings.width = width;
            settings.height = height;
        } else if (key == "shape") {
            if (value == "square")
                settings.aspect = Aspect::SquarePixels;
            else if (value == "4:3")
                settings.aspect = Aspect::Pc4x3;
            else if (value == "4:3 whole")
                settings.aspect = Aspect::Pc4x3WholePixels;
            else
                bad();
        } else if (key == "cells") {
            if (value == "8")
                settings.cellWidth = CellWidth::EightDots;
            else if (value == "9")
                settings.cellWidth = CellWidth::NineDots;
            else
                bad();
        } else if (key == "fullscreen") {
            if (value == "yes")
                settings.fullscreen = true;
            else if (value == "no")
                settings.fullscreen = false;
            else
                bad();
        } else {
            complain("unknown setting \"" + shownText(key) + "\"");
        }
    }
    return settings;
}

std::string formatWindowSettings(const WindowSettings& settings) {
    std::string text = "# zigzo-window's settings, written as it closes.\n";
    // An absent size or cell width gets no line at all, so that it reads back as absent and not as
    // some fixed value.
    if (settings.width && settings.height)
        text += "size = " + std::to_string(*settings.width) + "x" + std::to_string(*settings.height) + "\n";
    text += std::string("shape = ") +
            (settings.aspect == Aspect::Pc4x3              ? "4:3"
             : settings.aspect == Aspect::Pc4x3WholePixels ? "4:3 whole"
                                                           : "square") +
            "\n";
    if (settings.cellWidth)
        text += std::string("cells = ") + (*settings.cellWidth == CellWidth::NineDots ? "9" : "8") + "\n";
    text += std::string("fullscreen = ") + (settings.fullscreen ? "yes" : "no") + "\n";
    return text;
}

std::optional<std::filesystem::path> windowSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The test for a leading slash turns away an empty variable as well as a relative one, and
    // then HOME is tried.
    if (config && config[0] == '/') return std::filesystem::path(config) / "zigzo" / "window.conf";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / "zigzo" / "window.conf";
    return std::nullopt;
}

WindowSettings loadWindowSettings(const std::filesystem::path& path, std::vector<std::string>& complaints,
                                  std::optional<std::string>& refusal) {
    const FileRead read = readRegularFile(path, SettingsLimit);
    // A missing file is the ordinary first run: defaults, with refusal left untouched. No branch
    // clears refusal, so the caller must pass it in empty.
    if (read.error == ENOENT) return {};
    // This code and NotARegularFile arrive in the same field as errno values, so they are picked
    // out before the general branch below.
    if (read.error == FileTooLarge) {
        refusal = "larger than " + std::to_string(SettingsLimit / 1024) + " KiB: left alone";
        return {};
    }
    if (read.error == NotARegularFile) {
        refusal = "not a regular file: left alone";
        return {};
    }
    if (read.error != 0) {
        refusal = "cannot be read (" + fileErrorText(read.error) + "): left alone";
        return {};
    }
    return parseWindowSettings(read.bytes, complaints);
}

std::optional<std::string> saveWindowSettings(const std::filesystem::path& path,
                                              const WindowSettings& settings) {
    std::error_code error;
    // The overload with an error code reports a failure by value instead of throwing; folders that
    // exist already are no error.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return error.message();
    if (const int failed = writeFileSafely(path, formatWindowSettings(settings), 0666))
        return fileErrorText(failed);
    return std::nullopt;
}

} // namespace zigzo
