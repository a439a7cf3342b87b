#include "platform/replay/replay_viewer.h"

#include <cctype>

namespace zigzo {

namespace {

constexpr std::uint8_t EscapeCode = 27;

} // namespace

double slowerSpeed(double speed) {
    double slower = ViewerSpeeds[0];
    for (const double s : ViewerSpeeds)
        if (s < speed) slower = s;
    return slower;
}

double fasterSpeed(double speed) {
    for (const double s : ViewerSpeeds)
        if (s > speed) return s;
    return ViewerSpeeds[sizeof ViewerSpeeds / sizeof ViewerSpeeds[0] - 1];
}

int takeLinkGame(std::string& link) {
    const size_t at = link.rfind("&game=");
    if (at == std::string::npos) return 1;
    const std::string number = link.substr(at + 6);
    link.erase(at);
    if (number.empty() || number.size() > 6) return 1;
    int game = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return 1;
        game = game * 10 + (c - '0');
    }
    return game >= 1 ? game : 1;
}

ViewerAction viewerKey(ViewerState& state, KeyPress key) {
    const auto setSpeed = [&](double speed) {
        state.speed = speed;
        return ViewerAction::Speed;
    };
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
        state.framesToStep = 0;
        return state.paused ? ViewerAction::Pause : ViewerAction::Resume;
    case '.':
        state.paused = true;
        ++state.framesToStep;
        return ViewerAction::Step;
    case '-':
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
    default:
        return ViewerAction::None;
    }
}

} // namespace zigzo
