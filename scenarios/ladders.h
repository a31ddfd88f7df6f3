#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "core/base/decimal.h"

// The price ladders of the expiry position window: eighteen settlement prices of the
// underlying, each the one above it plus a step.
namespace scenarios {

inline constexpr int kLadderSize = 18;

// The number a box starts with, exactly: blanks skipped, "." as the decimal point, reading
// stopped at the first character that cannot continue a number; 0 for a box without one
// ("abc" is 0, "5,200" is 5, " 12.5x" is 12.5).
core::Decimal leadingDecimal(QStringView text);

// The shortest plain decimal text of a value ("5250", "43.25", "0.3", "-50"); "0" for NULL.
QString plainText(const core::Decimal& value);

// The ladder from its first box: box 1 as it stands, each further box the number read from the
// box above plus the number read from the step, as plain text; exact, so a step of 0.1 never
// shows a binary tail. kLadderSize texts.
QStringList fillLadder(const QString& first, const QString& step);

// What choosing a segment puts into the first ladder's step box and first box; nothing for a
// segment without defaults. The comparison is exact, case and all ("cur" has none).
struct SegmentDefaults {
    QString step;
    QString first;
};
std::optional<SegmentDefaults> segmentDefaults(const QString& segment);

// The contract multiplier of a segment: 1000 when the segment's text from its fourth character
// on is "SX" ("USESX", "NSESX", "MCXSX"), else 1.
core::Decimal segmentMultiplier(const QString& segment);

// A price or percent box as a plain decimal number: an optional sign, digits and at most one
// point, "." on every locale; nothing for any other text (an empty box, letters, "1e3").
std::optional<core::Decimal> plainDecimal(const QString& text);

}  // namespace scenarios
