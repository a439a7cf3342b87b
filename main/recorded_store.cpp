#include "main/recorded_store.h"

#include "console/failure.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace zigzo {

namespace {

// A store's answer holds a failure code of 1 to 255 and a location code of 0 to 65535.
void tell(RecordingPlatform& platform, const Failure& failure) {
    platform.storeAnswered(std::clamp(failure.failureCode(), 1, 255),
                           std::clamp(failure.locationCode(), 0, 65535));
}

template <typename Call> auto recorded(RecordingPlatform& platform, Call call) {
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            platform.storeAnswered(0, 0);
        } else {
            auto result = call();
            platform.storeAnswered(0, 0);
            return result;
        }
    } catch (const Failure& failure) {
        tell(platform, failure);
        throw;
    } catch (const std::bad_alloc&) {
        // The program loop shows it as running out of memory; the replay does the same.
        tell(platform, Failure(code::OutOfMemory));
        throw;
    }
}

} // namespace

StoredScores RecordingScoreStore::load() {
    return recorded(platform_, [&] { return inner_.load(); });
}

void RecordingScoreStore::save(const Update& update) {
    recorded(platform_, [&] { inner_.save(update); });
}

void ReplayScoreStore::answer() {
    const auto [failure, location] = platform_.storeAnswer();
    if (failure != 0) throw Failure(failure, location);
}

StoredScores ReplayScoreStore::load() {
    answer();
    return inner_.load();
}

void ReplayScoreStore::save(const Update& update) {
    answer();
    inner_.save(update);
}

} // namespace zigzo
