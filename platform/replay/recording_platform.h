#pragma once
// The recording platform: wraps any backend, passes every call through, and keeps what each call
// answered (replay_format.h), with where each wait ended, for a replay to pace itself by.
//
//   TerminalPlatform terminal;
//   RecordingPlatform platform(terminal);
//   ... run the program on platform ...
//   recording.answers = platform.answers();

#include "console/platform.h"
#include "platform/replay/replay_format.h"

#include <vector>

namespace zigzo {

class RecordingPlatform : public Platform {
  public:
    explicit RecordingPlatform(Platform& inner) : inner_(inner) {}

    const std::vector<ReplayAnswer>& answers() const { return answers_; }

    void present(const Grid& cells, const Cursor& cursor) override { inner_.present(cells, cursor); }
    std::optional<KeyPress> readKey() override;
    bool breakPressed() override;
    std::int64_t ticksSinceMidnight() override;
    CalendarDate today() override;
    void waitFor(std::optional<std::int64_t> tick) override;

  private:
    Platform& inner_;
    std::vector<ReplayAnswer> answers_;
};

} // namespace zigzo
