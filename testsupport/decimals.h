#pragma once

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/decimal.h"

namespace testsupport {

// A decimal from its text; NULL for nullptr. A text that is no number is a fault of the test.
inline core::Decimal dec(const char* text) {
    if (text == nullptr) return core::Decimal::null();
    const std::optional<core::Decimal> value = core::Decimal::parse(text);
    if (!value) throw std::invalid_argument(text);
    return *value;
}

// The figure and the expected one are the same exact decimal, or both NULL.
inline ::testing::AssertionResult sameFigure(const core::Decimal& actual, const core::Decimal& expected) {
    if (actual.sameAs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << ", expected " << expected;
}

}  // namespace testsupport
