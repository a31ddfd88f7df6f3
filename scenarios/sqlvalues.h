#pragma once

#include <string>
#include <string_view>

#include "core/decimal.h"

// Helpers of the bulk reads of this subsystem: the keys they group on.
namespace scenarios {

// Appends a text and a separator no column holds; NULL has a mark of its own.
inline void keyText(std::string& key, std::string_view text, bool null) {
    key += null ? std::string_view("\x02") : text;
    key += '\x1f';
}

// A number by its value (5200 and 5200.00 are one key): the coefficient and scale without
// trailing zeros, as bytes.
inline void keyNumber(std::string& key, const core::Decimal& value) {
    if (value.isNull()) {
        keyText(key, {}, true);
        return;
    }
    const core::Decimal n = value.normalized();
    const core::Decimal::Int128 coefficient = n.coefficient();
    const int scale = n.scale();
    key.append(reinterpret_cast<const char*>(&coefficient), sizeof coefficient);
    key.append(reinterpret_cast<const char*>(&scale), sizeof scale);
    key += '\x1f';
}

}  // namespace scenarios
