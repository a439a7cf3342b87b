/*
 * Runs the program again and again until something ends it, and turns each way of ending into a
 * ProgramResult. startUp does the work on a new GameState; a return from it or from the error
 * screen leads to the next start. Failures are sorted here into those shown to the player and
 * those that end the program.
 */
#include "main/program.h"

#include "console/failure.h"
#include "game/loop.h"
#include "game/state.h"
#include "screens/closing.h"

#include <new>

namespace zigzo {

namespace {

ProgramResult fatal(const Failure& failure, const std::string& where) {
    return {1, "Error " + std::to_string(failure.failureCode()) + " (location " +
                   std::to_string(failure.locationCode()) + ")" + where};
}

} // namespace

ProgramResult runProgram(Console& console, const std::filesystem::path& scoreFile) {
    try {
        for (;;) {
            GameState g; // the handler is armed: a failure from here on lands below
            try {
                try {
                    startUp(console, g, scoreFile);
                    continue;
                } catch (const std::bad_alloc&) {
                    // Rethrown from an inner try, because a handler beside this one would not
                    // catch it; memory failures then take the same path as the others.
                    throw Failure(code::OutOfMemory);
                }
            } catch (const Failure& failure) {
                if (failure.failureCode() >= code::FirstFatal) return fatal(failure, "");
                const std::string reporting =
                    " while reporting error " + std::to_string(failure.failureCode());
                // A second failure is not shown on the error screen again, which could fail
                // without end; it becomes the final line, with the first code named after it.
                try {
                    showErrorScreen(console, g, failure); // running: returns on SPACE
                } catch (const Failure& again) {
                    return fatal(again, reporting);
                } catch (const std::bad_alloc&) {
                    return fatal(Failure(code::OutOfMemory), reporting);
                }
            }
        }
    } catch (const ProgramEnd& end) {
        // Caught outside the loop, so an end asked for during play or on the error screen leaves
        // both.
        return {end.exitStatus, ""};
    }
}

} // namespace zigzo
