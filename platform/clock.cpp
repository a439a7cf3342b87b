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
    // The fields of a second are worked out once: a tick reads the time several times, and the C
    // library's local time walks the zone's rules at each call.
    thread_local bool known = false;
    thread_local std::int64_t fieldsOf = 0;
    thread_local std::tm fields{};
    if (!known || seconds != fieldsOf) {
        const auto at = static_cast<time_t>(seconds);
        fields = std::tm{};
        localtime_r(&at, &fields);
        fieldsOf = seconds;
        known = true;
    }
    const double sinceMidnight = fields.tm_hour * 3600.0 + fields.tm_min * 60.0 + fields.tm_sec +
                                 static_cast<double>(nanoseconds) / 1e9;
    return {sinceMidnight, {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday}};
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
