#include "main/kept_recordings.h"

#include "console/safe_file.h"
#include "main/recording_files.h"
#include "scores/score_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <tuple>
#include <vector>

namespace zigzo {

namespace fs = std::filesystem;

namespace {

constexpr const char* KeptSuffix = ".zigzo";

// A kept recording's name read back: MODE-SCORE-YYYY-MM-DD-HHMMSS-GAME.zigzo, or without -GAME as
// recordings were named before each game had a name of its own (game 0).
struct KeptName {
    GameResult result;
    std::string began; // YYYY-MM-DD-HHMMSS
    long game = 0;     // its number in the session, from 1
};

// The number the digits spell (at most nine of them, as the names hold them).
long digitsValue(const std::string& digits) {
    long value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::optional<KeptName> keptName(const std::string& name) {
    if (!name.ends_with(KeptSuffix)) return std::nullopt;
    const std::string stem = name.substr(0, name.size() - std::string(KeptSuffix).size());
    const size_t dash = stem.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string mode = stem.substr(0, dash);
    if (mode != "classic" && mode != "levels") return std::nullopt;
    const size_t scoreEnd = stem.find('-', dash + 1);
    if (scoreEnd == std::string::npos || scoreEnd - dash > 10) return std::nullopt;
    const std::string score = stem.substr(dash + 1, scoreEnd - dash - 1);
    if (!allDigits(score)) return std::nullopt;
    const std::string shape = "dddd-dd-dd-dddddd";
    const std::string began = stem.substr(scoreEnd + 1, shape.size());
    if (began.size() != shape.size()) return std::nullopt;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(began[i])) : began[i] != '-')
            return std::nullopt;
    const std::string game = stem.substr(scoreEnd + 1 + shape.size());
    KeptName kept{{mode == "classic", digitsValue(score)}, began, 0};
    if (game.empty()) return kept;
    if (game[0] != '-' || game.size() > 7 || !allDigits(game.substr(1)) || game[1] == '0')
        return std::nullopt;
    kept.game = digitsValue(game.substr(1));
    return kept;
}

// How many entries of the tables hold this result.
int entriesOf(const ScoreTables& tables, const GameResult& result) {
    const auto& table = tables.tables[result.classic ? 1 : 0];
    return static_cast<int>(std::count_if(table.begin(), table.end(), [&](const ScoreEntry& entry) {
        return entry.score == static_cast<float>(result.score);
    }));
}

// The player's regular files in the folder with a kept recording's name (a link, a folder or another
// user's file so named is not one); false where the folder cannot be looked through (errno set).
bool keptFiles(const fs::path& folder, std::vector<std::string>& kept) {
    FileSystem& files = posixFileSystem();
    std::vector<std::string> names;
    if (files.folderNames(folder.string(), names) != 0) return false;
    for (const std::string& name : names) {
        struct stat info {};
        if (keptName(name) && files.lstat((folder / name).string(), info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == files.effectiveUser())
            kept.push_back(name);
    }
    std::sort(kept.begin(), kept.end());
    return true;
}

} // namespace

std::vector<std::string> recordingsToRemove(const std::vector<std::string>& names,
                                            const ScoreTables& tables) {
    std::vector<std::pair<std::string, KeptName>> kept;
    for (const std::string& name : names)
        if (const std::optional<KeptName> parsed = keptName(name)) kept.emplace_back(name, *parsed);
    // Newer: by the session's start, then the game's number in it (then the name, for two alike).
    const auto newer = [](const auto& a, const auto& b) {
        return std::tie(a.second.began, a.second.game, a.first) >
               std::tie(b.second.began, b.second.game, b.first);
    };
    std::vector<std::string> gone;
    for (const auto& recording : kept) {
        int newerAlike = 0;
        for (const auto& other : kept)
            newerAlike += other.second.result == recording.second.result && newer(other, recording);
        if (newerAlike >= entriesOf(tables, recording.second.result)) gone.push_back(recording.first);
    }
    return gone;
}

std::vector<std::string> keptRecordingFiles(const fs::path& folder) {
    std::vector<std::string> kept;
    if (!keptFiles(folder, kept)) return {};
    return kept;
}

void pruneKeptRecordings(const fs::path& folder, const ScoreTables& tables, const char* program) {
    FileSystem& files = posixFileSystem();
    std::vector<std::string> kept;
    if (!keptFiles(folder, kept)) {
        complain(program, "cannot look through " + folder.string() + ": " + fileErrorText(errno));
        return;
    }
    for (const std::string& name : recordingsToRemove(kept, tables)) {
        // Gone already: another session ending at the same time pruned it.
        if (files.unlink((folder / name).string()) != 0 && errno != ENOENT)
            complain(program, "cannot remove " + (folder / name).string() + ": " + fileErrorText(errno));
    }
}

fs::path replaysFolder(const fs::path& given, bool& linked, std::string& why) {
    const auto refuse = [&](const std::string& reason) {
        why = reason;
        return fs::path();
    };
    fs::path folder;
    if (const int error = resolveLinks(given, folder))
        return refuse(given.string() + ": " + fileErrorText(error));
    linked = folder != given;
    std::error_code failed;
    fs::create_directories(folder, failed);
    if (failed) return refuse("cannot make " + given.string() + ": " + failed.message());
    if (const int error = checkFolder(folder)) {
        if (error == FolderOpenToOthers)
            return refuse(given.string() + " is a folder of another user's that others may write in");
        return refuse(given.string() + ": " + fileErrorText(error));
    }
    return folder;
}

std::string keptRecordingName(const ReplayHeader& header, std::int64_t startTick, size_t game) {
    const std::int64_t seconds = std::min<std::int64_t>(
        std::llround(static_cast<double>(std::max<std::int64_t>(startTick, 0)) * TickSeconds), 86399);
    char rest[96];
    std::snprintf(rest, sizeof rest, "-%lld-%04d-%02d-%02d-%02lld%02lld%02lld-%zu",
                  static_cast<long long>(header.score), header.date.year, header.date.month, header.date.day,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60), game);
    std::string name = header.mode;
    name += rest;
    name += KeptSuffix;
    return name;
}

std::optional<GameResult> keptRecordingResult(const std::string& name) {
    const std::optional<KeptName> parsed = keptName(name);
    if (!parsed) return std::nullopt;
    return parsed->result;
}

void keepRecording(const SessionOptions& options, const SessionRecorder& recorder, const char* program,
                   const fs::path& scoreFile) {
    std::string error;
    // Written as the session went, the file is written again whole here all the same: of sessions
    // that share it, the last to end is the one it holds, as it always was.
    const std::string text = recorder.text();
    if (options.record) {
        if (!writeRecordingFile(*options.record, text, error))
            complain(program, "the recording was not saved: " + error);
        return;
    }
    if (!options.replays) return;
    bool linked = false;
    std::string why;
    const fs::path folder = replaysFolder(*options.replays, linked, why);
    if (folder.empty()) {
        complain(program, "the recording was not kept: " + why);
        return;
    }
    // The first failure is the one line: the files after it would fail alike (a folder we may not
    // write, a full disk), and nothing is pruned after it.
    if (!writeRecordingFile(folder / "last.zigzo", text, error)) {
        complain(program, "the recording was not kept: " + error);
        return;
    }
    // The tables as the session left them; without them no named recording is made or removed.
    ScoreTables tables;
    try {
        tables = loadScores(scoreFile);
    } catch (...) {
        return;
    }
    // Each game whose entry is in the tables, under its mode, score, the session's start and its
    // number in the session: the session up to that game's end, and for the last game the whole
    // session.
    const auto inTheTables = [&](const ReplayHeader& header) {
        return header.mode != "none" &&
               entriesOf(tables, {header.mode == "classic", static_cast<long>(header.score)}) > 0;
    };
    for (size_t game = 0; game < recorder.gamesEnded(); ++game) {
        const ReplayHeader& header = recorder.headerOfGame(game);
        const bool last = game + 1 == recorder.gamesEnded();
        if (!inTheTables(header)) continue;
        const fs::path named = folder / keptRecordingName(header, recorder.startTick(), game + 1);
        if (!writeRecordingFile(named, last ? text : recorder.textUpToGame(game), error)) {
            complain(program, "the recording was not kept: " + error);
            return;
        }
    }
    // Never through a link: the files there may not be the programs'.
    if (!linked) pruneKeptRecordings(folder, tables, program);
}

} // namespace zigzo
