// The program entry of the web page: the score file in the page and in the browser's storage, the font
// from the files the wasm carries, the program on the web backend, and the page told when it has
// ended. Each game that ends hands the page the session's recording so far, for its Share link; a
// page opened with such a link (#replay=...) plays the recording back instead, on a scratch copy of
// its score file in memory, and then offers a game of one's own. That replay is a program of its own
// built from this file (ZIGZO_WEB_REPLAYS: the reader, the checker, the viewer and its status line),
// which the page loads only for such a link: a first visit loads the game without them. The page's
// Export and Import buttons take the tables out and in as the terminal's --export and --import do
// (main/table_export.h).
// Built only by the Emscripten build (tools/web.sh).

#include "console/console.h"
#include "console/failure.h"
#include "main/program.h"
#include "main/replays.h"
#include "main/table_export.h"
#include "main/web_packed.h"
#include "main/web_score_store.h"
#include "platform/raster/psf.h"
#include "platform/replay/replay_viewer.h"
#include "platform/web/web_async.h"
#include "platform/web/web_platform.h"
#include "platform/web/web_storage.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <emscripten.h>

EM_JS(void, zigzo_web_start, (), { Module.zigzo.start(); });

EM_JS(void, zigzo_web_ended, (const char* text), { Module.zigzo.ended(UTF8ToString(text)); });

EM_JS(void, zigzo_web_note, (const char* text), {
    var note = document.getElementById("note");
    if (note) note.textContent = UTF8ToString(text);
});

// The recording so far, handed to the page as soon as a game has ended and again once its tables
// have gone: the Share button links to it.
EM_JS(void, zigzo_web_recorded, (const char* text), { Module.zigzo.recorded(UTF8ToString(text)); });

#if ZIGZO_WEB_REPLAYS
// A replay begins: the page shows its status line and its buttons.
EM_JS(void, zigzo_web_replay_started, (), { Module.zigzo.replayStarted(); });

// The replay of a shared link ended: the page says how, and offers a game of one's own.
EM_JS(void, zigzo_web_replay_ended, (const char* text), { Module.zigzo.replayEnded(UTF8ToString(text)); });

// The #replay= fragment the page was opened with, escapes and all (Module.zigzo.replayLink): its
// length in bytes, or -1 when the page was opened without one; then its text, into `size` bytes.
EM_JS(int, zigzo_web_replay_link_length, (), {
    var text = Module.zigzo.replayLink();
    return text == null ? -1 : lengthBytesUTF8(text);
});
EM_JS(void, zigzo_web_replay_link, (char* into, int size),
      { stringToUTF8(Module.zigzo.replayLink(), into, size); });
#endif

namespace {

// The session being played, for the page's export of the tables (nothing while a link replays).
const zigzo::SessionRecorder* session = nullptr;

class SessionShown {
  public:
    explicit SessionShown(const zigzo::SessionRecorder& recorder) { session = &recorder; }
    SessionShown(const SessionShown&) = delete;
    SessionShown& operator=(const SessionShown&) = delete;
    ~SessionShown() { session = nullptr; }
};

// What the last export or import made: the export's text, an import's merged score file, or the line
// that says why it could not be made.
std::string transferred;
int transferAdded = 0;
int transferRecordings = 0; // an import's, which the page does not keep

} // namespace

// The export of the page's tables and of this visit's games in them, under the names a replays folder
// keeps them by: 0 and the file in zigzo_web_transfer_data, or 1 and the line that says why.
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_export_tables() {
    const std::optional<zigzo::web::PageFile> file = zigzo::web::pageFile();
    if (!file) {
        transferred = "There are no tables on this page to export.";
        return 1;
    }
    std::vector<zigzo::NamedFile> recordings;
    if (session)
        for (size_t game = 0; game < session->gamesEnded(); ++game)
            recordings.push_back(
                {zigzo::keptRecordingName(session->headerOfGame(game), session->startTick(), game + 1),
                 session->textUpToGame(game)});
    try {
        transferred = zigzo::makeTablesExport(file->bytes, recordings);
        return 0;
    } catch (const std::exception& e) {
        transferred = std::string("The tables could not be exported: ") + e.what() + ".";
        return 1;
    }
}

// The export's text merged into the tables `current` (the stored score file's bytes; the shipped
// tables where `hasCurrent` is 0): 0 and the merged file in zigzo_web_transfer_data, how many entries
// came in zigzo_web_transfer_added, how many recordings it held in zigzo_web_transfer_recordings; or 1 and
// the line that says why the file cannot be imported.
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_import_tables(const char* current, int currentSize,
                                                            int hasCurrent, const char* text, int size) {
    try {
        const zigzo::TablesExport imported =
            zigzo::readTablesExport(std::string_view(text, static_cast<size_t>(size)));
        const std::span<const std::uint8_t> shipped = zigzo::web::packed::scores();
        const std::string now =
            hasCurrent ? std::string(current, static_cast<size_t>(currentSize))
                       : std::string(reinterpret_cast<const char*>(shipped.data()), shipped.size());
        zigzo::ScoreTables tables;
        try {
            tables = zigzo::parseScores(now, now.size() <= zigzo::ReadLimit);
        } catch (const zigzo::Failure& failure) {
            transferred = "The tables stored in this browser do not read as tables (error " +
                          std::to_string(failure.failureCode()) + "): nothing was imported.";
            return 1;
        }
        const zigzo::MergedTables merged = zigzo::mergeExport(tables, imported);
        transferred = zigzo::formatScores(merged.tables);
        transferAdded = merged.added;
        transferRecordings = static_cast<int>(imported.recordings.size());
        return 0;
    } catch (const std::exception& e) { // an ExportError, or no room for the file
        transferred = std::string("This file cannot be imported: ") + e.what() + ".";
    }
    return 1;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* zigzo_web_transfer_data() {
    return transferred.data();
}
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_transfer_size() {
    return static_cast<int>(transferred.size());
}
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_transfer_added() {
    return transferAdded;
}
extern "C" EMSCRIPTEN_KEEPALIVE int zigzo_web_transfer_recordings() {
    return transferRecordings;
}
// Room in the program's memory for a file the page hands it, and its release.
extern "C" EMSCRIPTEN_KEEPALIVE void* zigzo_web_alloc(int size) {
    return std::malloc(static_cast<size_t>(size > 0 ? size : 1));
}
extern "C" EMSCRIPTEN_KEEPALIVE void zigzo_web_free(void* bytes) {
    std::free(bytes);
}
// The most an export may hold, for the page to refuse a larger file before it reads it.
extern "C" EMSCRIPTEN_KEEPALIVE double zigzo_web_export_limit() {
    return static_cast<double>(zigzo::maxExportBytes());
}

namespace {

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

#if ZIGZO_WEB_REPLAYS
// A screen that stood longer in a shared recording stands this long on the page.
constexpr double PageIdleLimitSeconds = 2;

// Plays a shared recording back on the page, at its own speed (Esc or Q stops it). The page's stored
// scores are never opened: the replay plays on the recording's own copy of the file.
int replay(std::string link, zigzo::Font font) {
    const int firstGame = zigzo::takeLinkGame(link);
    std::unique_ptr<zigzo::RecordingReader> recording;
    try {
        zigzo::ReadOptions options;
        options.gameVersion = zigzo::rulesVersion();
        recording = std::make_unique<zigzo::RecordingReader>(link, options);
    } catch (const zigzo::ReplayError& e) {
        zigzo_web_replay_ended((std::string("This replay link cannot be played: ") + e.what() + ".").c_str());
        return 1;
    }
    zigzo::web::WebPlatform platform(std::move(font));
    platform.showingReplay();
    zigzo::ReplayOutcome outcome;
    zigzo_web_replay_started();
    try {
        outcome = zigzo::replayInMemory(*recording, &platform, 1, PageIdleLimitSeconds, firstGame);
    } catch (const zigzo::ReplayError& e) {
        platform.giveBack(true);
        zigzo_web_replay_ended((std::string("The replay could not start: ") + e.what() + ".").c_str());
        return 1;
    }
    platform.giveBack(true);
    // A shared link holds the session up to the end of its last game: the replay runs out of answers
    // there, which is its end (replayInMemory). Where the link claims another game than it played (or
    // another day), the line says so, as --check does.
    const auto sentence = [](const std::string& line) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(line[0]))) + line.substr(1) + ".";
    };
    const std::string differs = zigzo::disagreement(recording->header(), outcome);
    std::string text;
    if (outcome.ranToTheEnd && !differs.empty())
        text = "The replay has ended: " + differs + ".";
    else if (outcome.lastGame && outcome.matchesHeader)
        text = "The replay has ended: " + zigzo::describeResult(outcome.lastGame) + ".";
    else if (outcome.ranToTheEnd || outcome.line.empty())
        text = "The replay has ended.";
    else
        text = sentence(outcome.line);
    zigzo_web_replay_ended(text.c_str());
    return 0;
}
#endif

int run() {
    zigzo_web_start();
#if ZIGZO_WEB_REPLAYS
    std::optional<std::string> link;
    if (const int length = zigzo_web_replay_link_length(); length >= 0) {
        // Escaped, a recording takes up to three times its length: a longer link is not copied in.
        if (static_cast<std::size_t>(length) > 3 * zigzo::MaxRecordingBytes) {
            zigzo_web_replay_ended("This replay link cannot be played: it is too long for a recording.");
            return 1;
        }
        std::vector<char> text(static_cast<std::size_t>(length) + 1);
        zigzo_web_replay_link(text.data(), length + 1);
        link = std::string(text.data(), static_cast<std::size_t>(length));
    }
#endif
    zigzo::Font font;
    try {
        font = zigzo::parsePsf(zigzo::web::packed::font());
    } catch (const zigzo::FontError& e) {
        zigzo_web_ended((std::string("Zigzo could not start: the packed PC font is damaged (") + e.what() +
                         "). Rebuild the page with Debian's console-data package installed.")
                            .c_str());
        return 1;
    }
#if ZIGZO_WEB_REPLAYS
    if (link) return replay(*link, std::move(font));
#endif
    const std::span<const std::uint8_t> shipped = zigzo::web::packed::scores();
    zigzo_web_note(storageNote(
        zigzo::web::openStorage({reinterpret_cast<const char*>(shipped.data()), shipped.size()})));
    zigzo::web::WebPlatform platform(std::move(font));
    // The file as the session finds it: the storage has just brought it in.
    const std::optional<zigzo::web::PageFile> found = zigzo::web::pageFile();
    zigzo::SessionRecorder recorder(platform, found ? &found->bytes : nullptr);
    const SessionShown shown(recorder);
    zigzo::Console console(recorder.platform());
    const std::function<void(const zigzo::GameResult&)> noteHeader = recorder.gameEnded();
    zigzo::web::WebScoreStore scores;
    // Share shows from the end of the game's crash sequence on, linking to the game up to there; once
    // the game's start is left, the link holds its tables too.
    const zigzo::ProgramResult result = zigzo::runProgram(
        console, recorder.store(scores),
        [&](const zigzo::GameResult& game) {
            noteHeader(game);
            zigzo_web_recorded(recorder.textUpToGame(recorder.gamesEnded() - 1).c_str());
        },
        [&](const zigzo::GameResult& game) { zigzo_web_recorded(recorder.textEndingWith(game).c_str()); });
    platform.giveBack();
    std::string text = "Zigzo has ended.";
    if (!result.finalLine.empty()) text += " " + result.finalLine;
    zigzo_web_ended(text.c_str());
    return result.exitStatus;
}

} // namespace

int main() {
    return zigzo::web::runSuspendable([] {
        try {
            return run();
        } catch (const std::exception& e) {
            zigzo_web_ended((std::string("Zigzo has stopped: ") + e.what()).c_str());
            return 1;
        }
    });
}
