#pragma once

#include <stdexcept>

namespace zigzo {

// A recording that cannot be read, or does not fit this game: the message is one line for the player.
struct ReplayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace zigzo
