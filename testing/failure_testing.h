#pragma once
// For the console's tests: the FailureCode an operation raises, or NoFailure when it returns.

#include "console/failure.h"

namespace zigzo::testing {

inline constexpr int NoFailure = -1;

template <class Operation> int failureCodeOf(Operation&& operation) {
    try {
        operation();
    } catch (const Failure& failure) {
        return failure.failureCode();
    }
    return NoFailure;
}

} // namespace zigzo::testing
