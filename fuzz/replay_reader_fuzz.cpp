// Any text as a recording: it reads, or fails with one line (ReplayError); what reads is written
// again as a stream and reads back the same, answer by answer, with no cap on the answers but the
// reader's own (the answers are taken one at a time, so the large counts cost time, not memory).
// The input goes in three times: as the file's text, and as the bytes of a body under a good
// header of formats 1 and 2 with its check sum, and as the bytes of a chunk of format 3 with its
// check, so that the fuzzer reaches the answers' reader and not only the check sum's refusal.

#include "platform/replay/recording_bytes.h"
#include "platform/replay/recording_stream.h"
#include "platform/replay/replay_format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace zigzo;

void oneLine(const ReplayError& e) {
    const std::string line = e.what();
    if (line.empty() || line.find('\n') != std::string::npos) std::abort();
}

void readAndWriteBack(const std::string& text) {
    ReadOptions options;
    options.gameVersion = "4.03";
    options.partialEnd = true;
    std::string again;
    ReplayHeader header;
    std::optional<std::string> scoreFile;
    std::uint64_t count = 0;
    try {
        RecordingReader reader(text, options);
        header = reader.header();
        scoreFile = reader.scoreFile();
        count = reader.count();
        ReplayHeader asStream = header;
        asStream.format = ReplayFormatVersion;
        RecordingStream stream(asStream, scoreFile);
        for (std::uint64_t i = 0; i < count; ++i)
            stream.add(reader.next());
        reader.end();
        if (header.mode == "none")
            stream.finish();
        else
            stream.finish(header.mode, header.score);
        again = stream.text();
    } catch (const ReplayError& e) {
        oneLine(e);
        return;
    }
    // The same answers again, side by side with a second reading of the original.
    options.partialEnd = false;
    RecordingReader back(again, options);
    RecordingReader first(text, ReadOptions{options.gameVersion, MaxReplayAnswers, true});
    if (back.header().mode != header.mode || back.header().score != header.score ||
        back.header().gameVersion != header.gameVersion || back.scoreFile() != scoreFile ||
        back.count() != count) {
        std::fprintf(stderr, "the recording read back differs\n");
        std::abort();
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!(back.next() == first.next())) {
            std::fprintf(stderr, "answer %llu read back differs\n", static_cast<unsigned long long>(i));
            std::abort();
        }
    }
    back.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    readAndWriteBack(std::string(input));
    for (const std::string header :
         {"zigzo-replay 1 4.03 none 2026-12-24 -", "zigzo-replay 2 4.03 none 2026-12-24 -"}) {
        std::string body(input);
        putCheck(body, crc32(header, body));
        readAndWriteBack(header + "\n" + base64url(body) + "\n");
    }
    // Formats 3 and 4 (the high-score file's answers among the rest): no tables, then the input as
    // one chunk of answers.
    for (const std::string header : {"zigzo-replay 3 4.03 2026-12-24", "zigzo-replay 4 4.03 2026-12-24"}) {
        std::string tables;
        putVarint(tables, 0);
        const std::uint32_t tablesCheck = crc32(header, tables);
        std::string previous;
        putCheck(previous, tablesCheck);
        putCheck(tables, tablesCheck);
        std::string chunk(input);
        putCheck(chunk, crc32(previous, chunk));
        readAndWriteBack(header + "\n" + base64url(tables) + ".\n" + base64url(chunk) + ".\n");
    }
    return 0;
}
