#pragma once
// The game's own random numbers: a 32-bit linear congruential generator, seeded from the bit pattern
// of a float, giving the top 31 bits of its state as a fraction in [0, 1).

#include <bit>
#include <cmath>
#include <cstdint>

namespace zigzo {

class Random {
  public:
    void seed(float value) { state_ = std::bit_cast<std::uint32_t>(value); }

    float unit() {
        state_ = state_ * 1664525u + 1013904223u;
        const double exact = static_cast<double>(state_ >> 1) / 2147483648.0;
        // The float nearest to the exact fraction may be 1; take the float just below it instead,
        // so that a cell picked with floor(unit() * n) always lies inside the range.
        const float rounded = static_cast<float>(exact);
        return static_cast<double>(rounded) > exact ? std::nextafter(rounded, 0.0f) : rounded;
    }

    std::uint32_t state() const { return state_; }

  private:
    std::uint32_t state_ = 0;
};

} // namespace zigzo
