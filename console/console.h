#pragma once
// The console: the game's only contact with the player. It keeps the screen model (console/screen.h),
// mirrors it on a Platform, and gives the game keys, the clock, the date, random numbers and the line
// editor. All calls come from the one game thread.
//
// The break mark: once the platform reports the break combination, the next printText or printNumber,
// or the next key taken (pollKey finding one, or the line editor reading one), empties the key queue
// and ends the program. newLine, setColour, moveCursor and clearScreen do not look at it.

#include "console/platform.h"
#include "console/random.h"
#include "console/screen.h"
#include "console/text.h"

#include <cstdint>

namespace zigzo {

class Console {
  public:
    explicit Console(Platform& platform) : platform_(platform) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // --- the screen ---
    void setTextMode40();
    void clearScreen();
    void setColour(int foreground);
    void moveCursor(int row, int column);
    void printText(const Text& text);
    void printNumber(float value);
    void printSpaces(int count);
    void newLine();
    // Ends the program: unwinds to main (ProgramEnd), which closes files and gives the display back.
    [[noreturn]] void endProgram();

    // --- keys, clock, date, random numbers ---
    // The oldest waiting key as a text: one character, or code 0 and the PC scan code for a key
    // without a character. The empty text when no key waits; never waits.
    Text pollKey();
    // Prints the prompt, reads a line with Backspace / Left arrow / Esc editing (at most 255
    // characters), ends with newLine and returns the line's first item (see firstItem).
    Text inputLine(const Text& prompt);
    // Seconds since midnight in whole PC timer ticks.
    float clockSeconds();
    // "MM-DD-YYYY".
    Text todayDate();
    float randomUnit() { return random_.unit(); }
    void seedRandom(float seed) { random_.seed(seed); }

    // --- waiting without spinning ---
    // The polling loops call these when a poll found nothing: the process sleeps until a key waits,
    // or (idleUntilElapsed) until the first clock step at which clockSeconds() - start >= length,
    // or the clock falls back at midnight. Nothing the loops can observe changes.
    void idleUntilKey();
    void idleUntilElapsed(float start, float length);

    const Screen& screen() const { return screen_; }

  private:
    void actOnBreak();
    void notePrint();
    void present();
    Text readKeyWaiting();

    Platform& platform_;
    bool dirty_ = true;
    Screen screen_;
    Random random_;
};

} // namespace zigzo
