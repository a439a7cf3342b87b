#pragma once
// One vocabulary for everything that can go wrong. A failing operation throws a Failure that carries
// its FailureCode (what went wrong) and, where the step knows it, the LocationCode of the step that was
// running. The failure unwinds to the one handler in the program loop, which shows the error screen.
// Ending the program is a signal of its own (ProgramEnd) that unwinds to main the same way.

#include <exception>
#include <string>

namespace zigzo {

namespace code {
inline constexpr int BadArgument = 5; // an argument outside the operation's range
inline constexpr int Overflow = 6;    // a number that cannot be turned into text
inline constexpr int OutOfMemory = 7;
inline constexpr int BadIndex = 9;        // a table index outside the table's bounds
inline constexpr int OutOfTextSpace = 14; // no room left for texts
inline constexpr int FileMissing = 53;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DeviceFailure = 57;
inline constexpr int DiskFull = 61;
inline constexpr int FileEnded = 62; // the file ended before a value could be read
inline constexpr int TooManyFiles = 67;
inline constexpr int WriteProtected = 70;
inline constexpr int DataError = 72;
inline constexpr int AccessDenied = 75;
inline constexpr int PathMissing = 76;
inline constexpr int FirstFatal = 241; // this code and above never reach the error screen
} // namespace code

class Failure : public std::exception {
  public:
    explicit Failure(int failureCode, int locationCode = 0)
        : failureCode_(failureCode), locationCode_(locationCode),
          message_("Error " + std::to_string(failureCode) + " at " + std::to_string(locationCode)) {}

    // The same with a line for the error screen to show under the codes (a helper's refusal).
    Failure(int failureCode, int locationCode, std::string note) : Failure(failureCode, locationCode) {
        note_ = std::move(note);
    }

    int failureCode() const noexcept { return failureCode_; }
    const std::string& note() const noexcept { return note_; }
    int locationCode() const noexcept { return locationCode_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    int failureCode_;
    int locationCode_;
    std::string message_;
    std::string note_;
};

// Thrown by endProgram: unwinds to main, which gives the display back and exits.
struct ProgramEnd {
    int exitStatus = 0;
};

// Thrown where the key taken is IdleEndKey (console/keyboard.h): nobody pressed a key for longer
// than the session's idle limit. The program loop ends the program as "Q" at the menu would.
struct IdleEnd {};

} // namespace zigzo
