#pragma once

#include <QString>
#include <QStringView>
#include <optional>

#include "core/base/decimal.h"

namespace functions {

// A typed amount: optional blanks, a sign, digits with at most one decimal point. Nothing for
// any other text (thousands separators, letters, an empty box).
std::optional<double> ParseAmount(const QString& text);
// The same typed amount as an exact decimal.
std::optional<core::Decimal> ParseAmountDecimal(const QString& text);

// The number a text starts with, 0 when it starts with none: blanks (space, tab, line feed,
// carriage return) are ignored wherever they stand, then an optional sign, digits with at most
// one decimal point and an optional exponent (E or D, an optional sign and digits); reading stops
// at the first character that cannot continue the number. "  12.50abc" is 12.5, "5,200" is 5,
// "-.5" is -0.5, "1 2" is 12, "1.5E3" is 1500, "abc" and "" are 0. A number too large for a
// double reads as an infinity of its sign, one too small as 0.
double LeadingNumber(QStringView text);

// The number a text starts with, exactly: a sign, digits and one point up to the first other
// character ("100abc" 100, "12.5.1" 12.5), 0 when it starts with none; blanks are not skipped
// (" 12" is 0) and there is no exponent.
core::Decimal LeadingDecimal(const QString& text);

}  // namespace functions
