// The program entry of the web page: the score file on the browser's storage, the font from the
// packed data, the program on the web backend, and the page told when it has ended. Built only by
// the Emscripten build (tools/web.sh).

#include "console/console.h"
#include "main/program.h"
#include "main/web_file_system.h"
#include "platform/raster/psf.h"
#include "platform/web/web_platform.h"
#include "platform/web/web_storage.h"
#include "scores/file_system.h"
#include "scores/score_file.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <emscripten.h>
#include <unistd.h>

EM_JS(void, zigzo_web_start, (), { Module.zigzo.start(); });

EM_JS(void, zigzo_web_ended, (const char* text), { Module.zigzo.ended(UTF8ToString(text)); });

EM_JS(void, zigzo_web_note, (const char* text), {
    var note = document.getElementById("note");
    if (note) note.textContent = UTF8ToString(text);
});

namespace {

namespace fs = std::filesystem;

// Where the build packs its files (see main/CMakeLists.txt) and where the scores live.
constexpr const char* PackedScores = "/data/ZIGZO4.HST";
constexpr const char* PackedFont = "/data/default8x16.psf";
constexpr const char* ScoreFolder = "/scores";
constexpr const char* ScoreFile = "ZIGZO4.HST";

std::vector<std::uint8_t> readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the page says under the screen about the browser's storage, when there is something to say.
const char* storageNote(zigzo::web::StorageStart start) {
    using zigzo::web::StorageStart;
    switch (start) {
    case StorageStart::Kept:
        return "";
    case StorageStart::MemoryOnly:
        return "This browser does not keep the page's data: the scores last until the page is closed.";
    case StorageStart::Damaged:
        return "The scores stored in this browser were damaged: they are kept aside in its storage, and the "
               "scores start again from the shipped tables.";
    case StorageStart::Refused:
        return "This browser would not store the scores (its storage may be full): a new high score ends on "
               "the error screen until it has room.";
    }
    return "";
}

int run() {
    zigzo_web_start();
    zigzo_web_note(storageNote(zigzo::web::openStorage(ScoreFolder, ScoreFile, PackedScores)));
    if (chdir(ScoreFolder) != 0) {
        zigzo_web_ended("Zigzo could not start: its folder for the scores is missing.");
        return 1;
    }
    zigzo::Font font;
    try {
        font = zigzo::parsePsf(readAll(PackedFont));
    } catch (const zigzo::FontError& e) {
        zigzo_web_ended((std::string("Zigzo could not start: the packed PC font is damaged (") + e.what() +
                         "). Rebuild the page with Debian's console-data package installed.")
                            .c_str());
        return 1;
    }
    static zigzo::web::WebFileSystem fileSystem(fs::path(ScoreFolder) / ScoreFile);
    zigzo::useFileSystem(&fileSystem);
    zigzo::web::WebPlatform platform(std::move(font));
    zigzo::Console console(platform);
    const zigzo::ProgramResult result = zigzo::runProgram(console);
    platform.giveBack();
    std::string text = "Zigzo has ended.";
    if (!result.finalLine.empty()) text += " " + result.finalLine;
    zigzo_web_ended(text.c_str());
    return result.exitStatus;
}

} // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        zigzo_web_ended((std::string("Zigzo has stopped: ") + e.what()).c_str());
        return 1;
    }
}
