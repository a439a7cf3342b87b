#include "platform/web/web_keys.h"

#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zigzo::web {

namespace {

// Code points of codes 32-255 with their codes, sorted by code point.
const std::array<std::pair<char32_t, std::uint8_t>, 224>& reverseTable() {
    static const auto table = [] {
        std::array<std::pair<char32_t, std::uint8_t>, 224> pairs{};
        for (int code = 32; code < 256; ++code)
            pairs[static_cast<size_t>(code - 32)] = {Cp437ToUnicode[static_cast<size_t>(code)],
                                                     static_cast<std::uint8_t>(code)};
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    return table;
}

// The one code point of a UTF-8 text; nothing for an empty, longer or malformed text.
std::optional<char32_t> onlyCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<std::uint8_t>(text[0]);
    size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xf5 || (lead >= 0x80 && lead < 0xc2)) return std::nullopt;
    if (lead >= 0xf0) {
        length = 4;
        value = lead & 0x07u;
    } else if (lead >= 0xe0) {
        length = 3;
        value = lead & 0x0fu;
    } else if (lead >= 0xc2) {
        length = 2;
        value = lead & 0x1fu;
    }
    if (text.size() != length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if ((byte & 0xc0u) != 0x80u) return std::nullopt;
        value = (value << 6) | (byte & 0x3fu);
    }
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < Smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return std::nullopt;
    return value;
}

struct NamedKey {
    std::string_view name;
    KeyPress press;
};

constexpr std::array<NamedKey, 7> NamedKeys{{
    {"Enter", {13, scan::Enter}},
    {"Backspace", {8, scan::Backspace}},
    {"Escape", {27, scan::Escape}},
    {"ArrowUp", {0, scan::Up}},
    {"ArrowLeft", {0, scan::Left}},
    {"ArrowRight", {0, scan::Right}},
    {"ArrowDown", {0, scan::Down}},
}};

struct KeyCodeScan {
    std::string_view code;
    std::uint8_t scan;
};

// The main block of the PC keyboard by physical key, and the keypad keys that type characters.
constexpr std::array<KeyCodeScan, 73> KeyCodeScans{{
    {"Escape", 1},          {"Digit1", 2},         {"Digit2", 3},         {"Digit3", 4},
    {"Digit4", 5},          {"Digit5", 6},         {"Digit6", 7},         {"Digit7", 8},
    {"Digit8", 9},          {"Digit9", 10},        {"Digit0", 11},        {"Minus", 12},
    {"Equal", 13},          {"Backspace", 14},     {"Tab", 15},           {"KeyQ", 16},
    {"KeyW", 17},           {"KeyE", 18},          {"KeyR", 19},          {"KeyT", 20},
    {"KeyY", 21},           {"KeyU", 22},          {"KeyI", 23},          {"KeyO", 24},
    {"KeyP", 25},           {"BracketLeft", 26},   {"BracketRight", 27},  {"Enter", 28},
    {"KeyA", 30},           {"KeyS", 31},          {"KeyD", 32},          {"KeyF", 33},
    {"KeyG", 34},           {"KeyH", 35},          {"KeyJ", 36},          {"KeyK", 37},
    {"KeyL", 38},           {"Semicolon", 39},     {"Quote", 40},         {"Backquote", 41},
    {"Backslash", 43},      {"KeyZ", 44},          {"KeyX", 45},          {"KeyC", 46},
    {"KeyV", 47},           {"KeyB", 48},          {"KeyN", 49},          {"KeyM", 50},
    {"Comma", 51},          {"Period", 52},        {"Slash", 53},         {"NumpadMultiply", 55},
    {"Space", 57},          {"Numpad7", 71},       {"Numpad8", 72},       {"Numpad9", 73},
    {"NumpadSubtract", 74}, {"Numpad4", 75},       {"Numpad5", 76},       {"Numpad6", 77},
    {"NumpadAdd", 78},      {"Numpad1", 79},       {"Numpad2", 80},       {"Numpad3", 81},
    {"Numpad0", 82},        {"NumpadDecimal", 83}, {"IntlBackslash", 86}, {"NumpadEnter", 28},
    {"NumpadDivide", 53},   {"ArrowUp", 72},       {"ArrowLeft", 75},     {"ArrowRight", 77},
    {"ArrowDown", 80},
}};

} // namespace

std::optional<std::uint8_t> printableCp437Of(char32_t codePoint) {
    const auto& table = reverseTable();
    const auto found =
        std::lower_bound(table.begin(), table.end(), std::pair<char32_t, std::uint8_t>{codePoint, 0});
    if (found == table.end() || found->first != codePoint) return std::nullopt;
    return found->second;
}

std::uint8_t pcScanOfKeyCode(std::string_view code) {
    for (const KeyCodeScan& entry : KeyCodeScans)
        if (entry.code == code) return entry.scan;
    return 0;
}

KeyDecision decideKey(const BrowserKey& key) {
    if (key.composing) return {};
    if (key.ctrl && (key.code == "Pause" || key.key == "Cancel")) return {KeyUse::Break, {}};
    // AltGr may report Ctrl and Alt as well; the character it types is still the player's.
    if (!key.altGraph && (key.ctrl || key.alt || key.meta)) return {};
    for (const NamedKey& named : NamedKeys)
        if (key.key == named.name) return {KeyUse::Key, named.press};
    const auto codePoint = onlyCodePoint(key.key);
    if (!codePoint) return {};
    const auto code = printableCp437Of(*codePoint);
    if (!code) return {};
    return {KeyUse::Key, {*code, pcScanOfKeyCode(key.code)}};
}

} // namespace zigzo::web
