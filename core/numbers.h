#pragma once

#include <QString>
#include <optional>

namespace functions {

// A typed amount: optional blanks, a sign, digits with at most one decimal point. Nothing for
// any other text (thousands separators, letters, an empty box).
std::optional<double> ParseAmount(const QString& text);

}  // namespace functions
