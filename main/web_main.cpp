// The program entry of the web page: the score file on the browser's storage, the font from the
// packed data, the program on the web backend, and the page told when it has ended. Built only by
// the Emscripten build (tools/web.sh).

#include "console/console.h"
#include "main/program.h"
#include "platform/raster/psf.h"
#include "platform/web/web_platform.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <emscripten.h>
#include <unistd.h>

EM_JS(void, zigzo_web_start, (), { Module.zigzo.start(); });

// 1 when the browser's storage holds the folder at `path`, 0 when it cannot keep it.
EM_ASYNC_JS(int, zigzo_web_mount_storage, (const char* path),
            { return (await Module.zigzo.mountStorage(UTF8ToString(path))) ? 1 : 0; });

EM_JS(void, zigzo_web_persist_now, (), { Module.zigzo.persist(); });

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

// The first visit gets the shipped tables; a file, or a link, already there is the player's.
void seedScores() {
    const fs::path file = fs::path(ScoreFolder) / ScoreFile;
    std::error_code error;
    if (fs::symlink_status(file, error).type() != fs::file_type::not_found || !fs::exists(PackedScores))
        return;
    if (fs::copy_file(PackedScores, file, error)) zigzo_web_persist_now();
}

int run() {
    zigzo_web_start();
    if (!zigzo_web_mount_storage(ScoreFolder))
        zigzo_web_note(
            "This browser does not keep the page's data: the scores last until the page is closed.");
    seedScores();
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
    zigzo::web::WebPlatform platform(std::move(font));
    platform.watchFile(ScoreFile);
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
