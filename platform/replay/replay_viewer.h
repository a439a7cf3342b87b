#pragma once
// The viewer's side of a replay: what the viewer's keys do to it, the same in the terminal, the window
// and the page. Pure: the state and a key in, the state changed and what the replay is to do next
// out; the replay platform carries it out. The game never sees these keys: its answers come from the
// recording alone.
//
//   ViewerState viewer{speed};
//   switch (viewerKey(viewer, key)) { case ViewerAction::Stop: ...; case ViewerAction::Speed: ... }
//
// Keys (upper or lower case alike):
//   Space         pause, and play on
//   . or Right    one frame on, paused (pauses a replay that plays)
//   - or Down     slower: the next speed down of 1/8, 1/4, 1/2, 1, 2, 4, 8, 16
//   + = or Up     faster
//   1             back to the recorded pace
//   N or PgDn     on to the next game's title
//   P or PgUp     back to the start of the game in view, or at its title to the game before
//   C             the next crash
//   K             the game's keys shown on the status line as they come, or not
//   Esc or Q      stop

#include "console/platform.h"

#include <string>

namespace zigzo {

struct ViewerState {
    double speed = 1;
    bool paused = false;
    int framesToStep = 0;  // frames still to show while paused
    bool showKeys = false; // the game's keys on the status line
};

enum class ViewerAction {
    None, // not a key of the viewer's
    Stop,
    Pause,  // paused now
    Resume, // plays on
    Step,   // one frame more to show, paused
    Speed,  // `speed` changed
    NextGame,
    PreviousGame,
    NextCrash,
    ShowKeys, // `showKeys` changed
};

// The speeds the keys step through, slowest first.
inline constexpr double ViewerSpeeds[] = {0.125, 0.25, 0.5, 1, 2, 4, 8, 16};

ViewerAction viewerKey(ViewerState& state, KeyPress key);

// The speed one step slower or faster than `speed` (which may lie between the steps, as --speed 3
// does), the slowest and fastest kept.
double slowerSpeed(double speed);
double fasterSpeed(double speed);

// The game a page's link starts at: "#replay=...&game=N" (N from 1, the games of the session in
// order) takes "&game=N" off `link` and gives N; a link without it, or with another N, starts at
// the first game (a recording's escaped text never holds a bare "&").
int takeLinkGame(std::string& link);

// What the status line of a replay tells: that it is one, where it stands in the recording, the
// game in view and how it plays.
struct ReplayStatus {
    double played = 0;  // seconds into the recording
    double length = -1; // the recording's whole length in seconds; below 0: not known
    std::string mode;   // of the game in view: "Classic", "Levels", or empty where not known
    int game = 1;       // the game in view, from 1
    int games = 0;      // the games of the session; 0: not known. A game past them: the session's end
    double speed = 1;
    bool paused = false;
    std::string key; // the game's key the recording answered just now ("Z", "Space"); empty: none
};

// The status line in at most `width` characters (printable ASCII only), the longest form that fits:
//   "REPLAY  1:02 / 2:13  Classic  game 2 of 6  x2  paused  key: Z"
//   "REPLAY 1:02/2:13 Classic 2/6 x2 paused key: Z"
std::string statusLine(const ReplayStatus& status, int width);

// A key as the status line names it: "Z", "'", "Space", "Enter", "Esc", "Bksp", "Left", "F1",
// "Ctrl+A", "#142" for a character beyond ASCII.
std::string keyName(KeyPress key);

} // namespace zigzo
