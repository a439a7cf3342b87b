// Any text as a recording: it reads, or fails with one line (ReplayError), never more than the
// answers it allows; what reads is written again and reads back the same. The input goes in twice:
// as the file's text, and as the bytes of a body under a good header of each format with its check
// sum, so that the fuzzer reaches the answers' reader and not only the check sum's refusal.

#include "platform/replay/replay_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using zigzo::base64url;
using zigzo::crc32;

void readAndWriteBack(const std::string& text) {
    constexpr std::int64_t Limit = 100000;
    zigzo::Recording recording;
    try {
        recording = zigzo::readRecording(text, "4.03", Limit);
    } catch (const zigzo::ReplayError& e) {
        const std::string line = e.what();
        if (line.empty() || line.find('\n') != std::string::npos) std::abort();
        return;
    }
    if (static_cast<std::int64_t>(recording.answers.size()) > Limit) std::abort();
    const zigzo::Recording again = zigzo::readRecording(zigzo::writeRecording(recording), "4.03", Limit);
    if (!(again.header == recording.header) || again.scoreFile != recording.scoreFile ||
        again.answers != recording.answers) {
        std::fprintf(stderr, "the recording read back differs\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    readAndWriteBack(std::string(input));
    for (const std::string header :
         {"zigzo-replay 1 4.03 none 2026-12-24 -", "zigzo-replay 2 4.03 none 2026-12-24 -"}) {
        std::string body(input);
        const std::uint32_t crc = crc32(header, body);
        for (int i = 0; i < 4; ++i)
            body += static_cast<char>((crc >> (8 * i)) & 0xff);
        readAndWriteBack(header + "\n" + base64url(body) + "\n");
    }
    return 0;
}
