/*
 * Converts between the text of ladder boxes and exact decimals, and looks up what depends on the
 * segment. The two readers differ in strictness: leadingDecimal falls back to 0, while
 * plainDecimal refuses the whole text at one unexpected character.
 */
#include "scenarios/ladders.h"

#include "core/numbers.h"

namespace scenarios {

using core::Decimal;

Decimal leadingDecimal(QStringView text) {
    // The double read is the number as written (its shortest text), so the decimal is exact for
    // every text a box holds in practice.
    return Decimal::fromDouble(functions::LeadingNumber(text)).valueOr(Decimal(0));
}

QString plainText(const Decimal& value) {
    if (value.isNull()) return QStringLiteral("0");
    return QString::fromStdString(value.toShortString());
}

QStringList fillLadder(const QString& first, const QString& step) {
    QStringList boxes{first};
    boxes.reserve(kLadderSize);
    // Each pass reads back the text just written, so a first box "5,200" with step "50" stays as
    // typed but counts as 5, and the next boxes are "55" and "105".
    for (int k = 1; k < kLadderSize; ++k)
        boxes << plainText(leadingDecimal(boxes.last()) + leadingDecimal(step));
    return boxes;
}

std::optional<SegmentDefaults> segmentDefaults(const QString& segment) {
    for (const char* currency : {"CUR", "USESX", "MCXSX", "NSESX"})
        if (segment == QLatin1String(currency))
            return SegmentDefaults{QStringLiteral(".25"), QStringLiteral("43")};
    for (const char* derivatives : {"OPT", "FUT", "FO"})
        if (segment == QLatin1String(derivatives))
            return SegmentDefaults{QStringLiteral("100"), QStringLiteral("5000")};
    return std::nullopt;
}

Decimal segmentMultiplier(const QString& segment) {
    // A segment of three characters or fewer leaves an empty text here and gets 1.
    return segment.mid(3) == QLatin1String("SX") ? Decimal(1000) : Decimal(1);
}

std::optional<Decimal> plainDecimal(const QString& text) {
    int i = 0;
    const int n = int(text.size());
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        // Comparing with '0' to '9' keeps out digits of other scripts.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Stops "", "-" and ".", which pass the loop without a digit.
    if (digits == 0) return std::nullopt;
    return Decimal::parse(text.toStdString());
}

}  // namespace scenarios
