#pragma once
// The recording platform: wraps any backend, passes every call through, and keeps what each call
// answered (replay_format.h), with where each wait ended, for a replay to pace itself by: in memory,
// or into a recording written as the session goes.
//
//   TerminalPlatform terminal;
//   RecordingPlatform platform(terminal);
//   ... run the program on platform ...
//   recording.answers = platform.answers();
//
//   RecordingPlatform platform(terminal, &stream);   // each answer to the stream instead

#include "console/platform.h"
#include "platform/replay/recording_stream.h"
#include "platform/replay/replay_format.h"

#include <vector>

namespace zigzo {

class RecordingPlatform : public Platform {
  public:
    explicit RecordingPlatform(Platform& inner, RecordingStream* stream = nullptr)
        : inner_(inner), stream_(stream) {}

    // The answers so far, when there is no stream.
    const std::vector<ReplayAnswer>& answers() const { return answers_; }

    void present(const Grid& cells, const Cursor& cursor) override { inner_.present(cells, cursor); }
    std::optional<KeyPress> readKey() override;
    bool breakPressed() override;
    std::int64_t ticksSinceMidnight() override;
    CalendarDate today() override;
    void waitFor(std::optional<std::int64_t> tick) override;

    // How a load or save of the high-score file ended (the store is above the platform: a recording
    // store tells of each, main/recorded_store.h): 0, 0 where it went through.
    void storeAnswered(int failureCode, int locationCode);

  private:
    void keep(const ReplayAnswer& answer);
    Platform& inner_;
    RecordingStream* stream_;
    std::vector<ReplayAnswer> answers_;
};

} // namespace zigzo
