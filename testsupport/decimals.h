#pragma once

#include <gtest/gtest.h>

#include <QLatin1Char>
#include <QString>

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

// A figure as its decimal text without trailing zeros ("12500.50" and "12500.5" alike).
inline QString plain(const core::Decimal& value) {
    QString text = QString::fromStdString(value.toString());
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

// The figure and the expected one are the same exact decimal, or both NULL.
inline ::testing::AssertionResult sameFigure(const core::Decimal& actual, const core::Decimal& expected) {
    if (actual.sameAs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << ", expected " << expected;
}

}  // namespace testsupport
