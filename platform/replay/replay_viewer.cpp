/*
 * Turns viewer key presses into changes of a ViewerState plus a ViewerAction for the caller to
 * carry out, and turns a ReplayStatus into one line of text. The two halves share no stored state:
 * viewerKey changes only the state passed in, while statusLine and keyName build strings from
 * their arguments. takeLinkGame is the other function that changes its argument, cutting the game
 * number off a link.
 */
#include "platform/replay/replay_viewer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace zigzo {

namespace {

constexpr std::uint8_t EscapeCode = 27;

} // namespace

double slowerSpeed(double speed) {
    // Starting from the first entry makes it the floor: a speed at or below 0.125 finds nothing
    // smaller and gets 0.125.
    double slower = ViewerSpeeds[0];
    // Relies on the table rising, so the last smaller entry is the nearest one: 3 passes 0.125 up
    // to 2 and gives 2.
    for (const double s : ViewerSpeeds)
        if (s < speed) slower = s;
    return slower;
}

double fasterSpeed(double speed) {
    // The first larger entry is the nearest in a rising table: 3 gives 4, while 16 finds none and
    // falls through to the last entry.
    for (const double s : ViewerSpeeds)
        if (s > speed) return s;
    return ViewerSpeeds[sizeof ViewerSpeeds / sizeof ViewerSpeeds[0] - 1];
}

int takeLinkGame(std::string& link) {
    const size_t at = link.rfind("&game=");
    if (at == std::string::npos) return 1;
    const std::string number = link.substr(at + 6);
    // Cut before the number is checked, so a link with an unusable number still loses its tail
    // while the result is 1.
    link.erase(at);
    // Six digits at most keep the sum below within 999999, so it cannot overflow an int.
    if (number.empty() || number.size() > 6) return 1;
    int game = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return 1;
        game = game * 10 + (c - '0');
    }
    // Only 0 can fail here, as signs were turned away above.
    return game >= 1 ? game : 1;
}

ViewerAction viewerKey(ViewerState& state, KeyPress key) {
    const auto setSpeed = [&](double speed) {
        state.speed = speed;
        return ViewerAction::Speed;
    };
    // Keys without a character are rewritten as their character twins, so the switch below handles
    // both in one place.
    if (key.code == 0) {
        switch (key.scan) {
        case scan::Right:
            key.code = '.';
            break;
        case scan::Down:
            key.code = '-';
            break;
        case scan::Up:
            key.code = '+';
            break;
        case scan::PageDown:
            key.code = 'N';
            break;
        case scan::PageUp:
            key.code = 'P';
            break;
        default:
            return ViewerAction::None;
        }
    }
    switch (std::toupper(key.code)) {
    case EscapeCode:
    case 'Q':
        return ViewerAction::Stop;
    case ' ':
        state.paused = !state.paused;
        // Steps still waiting are dropped both ways, so none carry over into a later pause.
        state.framesToStep = 0;
        return state.paused ? ViewerAction::Pause : ViewerAction::Resume;
    case '.':
        state.paused = true;
        // Counts up rather than setting 1, so quick presses add up: three before any frame is
        // shown leave three to show.
        ++state.framesToStep;
        return ViewerAction::Step;
    case '-':
        // Reports Speed even at the slowest step, where the value stays the same.
        return setSpeed(slowerSpeed(state.speed));
    case '+':
    case '=':
        return setSpeed(fasterSpeed(state.speed));
    case '1':
        return setSpeed(1);
    case 'N':
        return ViewerAction::NextGame;
    case 'P':
        return ViewerAction::PreviousGame;
    case 'C':
        return ViewerAction::NextCrash;
    case 'K':
        state.showKeys = !state.showKeys;
        return ViewerAction::ShowKeys;
    default:
        return ViewerAction::None;
    }
}

} // namespace zigzo

namespace zigzo {

namespace {

// "1:02", "12:30", "1:02:03": whole seconds, rounded down.
std::string clockText(double seconds) {
    // Negative times count as 0 instead of printing minus signs.
    const long whole = seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// "x2", "x1/8", "x0.3"; nothing at the recorded pace.
std::string speedText(double speed) {
    if (speed == 1) return "";
    char text[32];
    const double inverse = 1 / speed;
    // Exact comparison works for the steps below 1, whose inverses are whole: 0.125 gives 8 and
    // "x1/8". 0.3 gives 3.33 and takes the decimal form. The limit keeps the cast to int in range.
    if (speed < 1 && inverse == std::floor(inverse) && inverse < 1000)
        std::snprintf(text, sizeof text, "x1/%d", static_cast<int>(inverse));
    else
        std::snprintf(text, sizeof text, "x%g", speed);
    return text;
}

struct Part {
    std::string full;
    std::string brief;
};

} // namespace

// Collects the parts once, then joins them in ever shorter forms until one fits. With 1:02 of 2:13
// played in game 2 of 6 and no mode, the forms take 32, 30 and 20 characters; at width 15 the
// length goes too, leaving "REPLAY 1:02 2/6".
std::string statusLine(const ReplayStatus& status, int width) {
    if (width <= 0) return "";
    const std::string played = clockText(status.played);
    const bool known = status.length >= 0;
    // The larger of the two, so the time played never exceeds the length shown beside it.
    const std::string length = known ? clockText(std::max(status.length, status.played)) : "";
    // An unknown count of 0 must not read as the end, hence the first test.
    const bool ended = status.games > 0 && status.game > status.games;
    // In the order shown; the mode and the time's length are left out first where even the brief
    // forms do not fit.
    std::vector<Part> parts;
    parts.push_back({"REPLAY", "REPLAY"});
    parts.push_back({known ? played + " / " + length : played, known ? played + "/" + length : played});
    // Holds because the two parts above are added unconditionally; a part put before the time must
    // move this index.
    const size_t timeAt = 1;
    size_t modeAt = parts.size();
    if (!status.mode.empty() && !ended)
        parts.push_back({status.mode, status.mode});
    else
        modeAt = std::string::npos;
    if (ended)
        parts.push_back({"the end", "end"});
    else if (status.games > 0)
        parts.push_back({"game " + std::to_string(status.game) + " of " + std::to_string(status.games),
                         std::to_string(status.game) + "/" + std::to_string(status.games)});
    else
        parts.push_back({"game " + std::to_string(status.game), "game " + std::to_string(status.game)});
    if (const std::string speed = speedText(status.speed); !speed.empty()) parts.push_back({speed, speed});
    if (status.paused) parts.push_back({"paused", "paused"});
    if (!status.key.empty()) parts.push_back({"key: " + status.key, "key: " + status.key});

    const auto join = [&](bool brief, const char* between) {
        std::string line;
        for (const Part& part : parts) {
            const std::string& text = brief ? part.brief : part.full;
            // Skipping empty parts lets a part be blanked without shifting the others' indices or
            // leaving a double gap.
            if (text.empty()) continue;
            if (!line.empty()) line += between;
            line += text;
        }
        return line;
    };
    const auto fits = [&](const std::string& line) { return static_cast<int>(line.size()) <= width; };
    for (const auto& [brief, between] : {std::pair{false, "  "}, {false, " "}, {true, " "}})
        if (const std::string line = join(brief, between); fits(line)) return line;
    if (modeAt != std::string::npos) parts[modeAt] = {"", ""};
    if (const std::string line = join(true, " "); fits(line)) return line;
    parts[timeAt] = {played, played};
    std::string line = join(true, " ");
    // Last resort: a plain cut, which may fall inside a part or just after a space, hence the
    // trimming below.
    if (!fits(line)) line.resize(static_cast<size_t>(width));
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

namespace {

// "F12", "#200": appended, not "F" + std::to_string(n), which GCC 12 at -O2 takes for an overlapping
// copy (-Wrestrict).
std::string numbered(const char* prefix, int n) {
    std::string text = prefix;
    text += std::to_string(n);
    return text;
}

} // namespace

std::string keyName(KeyPress key) {
    switch (key.code) {
    // Code 0 means no character, so the scan code names the key further down.
    case 0:
        break;
    case ' ':
        return "Space";
    case 13:
        return "Enter";
    case 27:
        return "Esc";
    case 8:
        return "Bksp";
    case 9:
        return "Tab";
    default:
        if (key.code < 32) return std::string("Ctrl+") + static_cast<char>('@' + key.code);
        if (key.code < 127) return std::string(1, static_cast<char>(key.code));
        return numbered("#", key.code);
    }
    switch (key.scan) {
    case scan::Up:
        return "Up";
    case scan::Down:
        return "Down";
    case scan::Left:
        return "Left";
    case scan::Right:
        return "Right";
    case scan::Home:
        return "Home";
    case scan::End:
        return "End";
    case scan::PageUp:
        return "PgUp";
    case scan::PageDown:
        return "PgDn";
    case scan::Insert:
        return "Ins";
    case scan::Delete:
        return "Del";
    default:
        break;
    }
    for (int n = 1; n <= 12; ++n)
        if (key.scan == scan::function(n)) return numbered("F", n);
    // Keys without a name still show their number, so the result is never empty.
    return numbered("scan ", key.scan);
}

} // namespace zigzo
