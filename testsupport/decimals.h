#pragma once

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/decimal.h"

namespace testsupport {

// A decimal from its text; NULL for nullptr. A text that is no number is a fault of the test.
inline Decimal dec(const char* text) {
    if (text == nullptr) return Decimal::null();
    const std::optional<Decimal> value = Decimal::parse(text);
    if (!value) throw std::invalid_argument(text);
    return *value;
}

// The figure and the expected one are the same exact decimal, or both NULL.
inline ::testing::AssertionResult sameFigure(const Decimal& actual, const Decimal& expected) {
    if (actual.sameAs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << ", expected " << expected;
}

}  // namespace testsupport
