#include "platform/clock.h"

#include <ctime>

namespace zigzo {

LocalNow localNow(std::int64_t agoMs) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= static_cast<time_t>(agoMs / 1000);
    now.tv_nsec -= static_cast<long>(agoMs % 1000) * 1'000'000;
    if (now.tv_nsec < 0) {
        now.tv_nsec += 1'000'000'000;
        --now.tv_sec;
    }
    return localTimeAt(now.tv_sec, now.tv_nsec);
}

LocalNow localTimeAt(std::int64_t seconds, long nanoseconds) {
    // The C library's local time walks the zone's rules, far more work than the tick around it, and
    // a tick asks several times. So its fields are kept for the rest of the minute where the minute
    // of the real-time clock is a minute of the local time too (its first second is :00 there), the
    // seconds counted on from it: a zone's offset changes on a whole minute. Elsewhere (an offset
    // with seconds, a zone that counts leap seconds) they are kept for the second.
    thread_local std::int64_t minuteChecked = -1; // the minute whose first second was looked up
    thread_local bool minuteAligned = false;      // and was :00 of the local time
    thread_local std::tm minuteFields{};
    thread_local std::int64_t secondOf = -1;
    thread_local std::tm secondFields{};
    const std::int64_t minute = seconds - ((seconds % 60) + 60) % 60;
    if (minute != minuteChecked) {
        const auto start = static_cast<time_t>(minute);
        minuteFields = std::tm{};
        minuteAligned = localtime_r(&start, &minuteFields) != nullptr && minuteFields.tm_sec == 0;
        minuteChecked = minute;
    }
    const std::tm* fields = &minuteFields;
    int second = static_cast<int>(seconds - minute);
    if (!minuteAligned) {
        if (seconds != secondOf) {
            const auto now = static_cast<time_t>(seconds);
            secondFields = std::tm{};
            localtime_r(&now, &secondFields);
            secondOf = seconds;
        }
        fields = &secondFields;
        second = secondFields.tm_sec;
    }
    const double sinceMidnight =
        fields->tm_hour * 3600.0 + fields->tm_min * 60.0 + second + static_cast<double>(nanoseconds) / 1e9;
    return {sinceMidnight, {fields->tm_year + 1900, fields->tm_mon + 1, fields->tm_mday}};
}

std::int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::int64_t monotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
}

} // namespace zigzo
