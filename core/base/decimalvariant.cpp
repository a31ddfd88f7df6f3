/*
 * Carries decimals into QVariant and QString and back. decimalOf() undoes decimalVariant() and
 * also takes the built-in number types, with parseDecimal() as the way in for whatever is left.
 * NULL travels as a null variant and comes back as Decimal::null(), not as 0. groupedFigure()
 * works on finished text alone and parses nothing.
 */
#include "core/base/decimalvariant.h"

namespace core {

QVariant decimalVariant(const Decimal& value) {
    // The null keeps the type double, so this variant is valid yet null; decimalOf() therefore
    // tests for both.
    if (value.isNull()) return QVariant(QMetaType::fromType<double>());
    return QVariant::fromValue(value);
}

Decimal decimalOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return Decimal::null();
    switch (value.typeId()) {
        case QMetaType::Double:
            return Decimal::fromDouble(value.toDouble());
        case QMetaType::Float:
            return Decimal::fromDouble(static_cast<double>(value.toFloat()));
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return Decimal(value.toLongLong());
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return Decimal(value.toULongLong());
        case QMetaType::Bool:
            return Decimal(value.toBool() ? 1 : 0);
        default:
            break;
    }
    // Decimal's type id is assigned at run time, so it cannot be a case label above.
    if (value.metaType() == QMetaType::fromType<Decimal>()) return value.value<Decimal>();
    return parseDecimal(value.toString()).value_or(Decimal::null());
}

std::optional<Decimal> parseDecimal(const QString& text) {
    const QByteArray latin = text.toLatin1();
    return Decimal::parse(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
}

QString groupedFigure(const QString& figure) {
    const qsizetype start = figure.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype end = figure.indexOf(QLatin1Char('.'));
    if (end < 0) end = figure.size();
    QString grouped = figure;
    // Commas go in from right to left, so an insertion leaves the positions still to come
    // unchanged. For "-1234567.89" end is 8 and start 1: commas go in at 5 and 3, and the loop
    // stops at 1, so none follows the sign.
    for (qsizetype at = end - 3, step = 3; at > start; step = 2, at -= step)
        grouped.insert(at, QLatin1Char(','));
    return grouped;
}

QString decimalText(const Decimal& value) {
    return QString::fromStdString(value.toShortString());
}

bool isNumberType(QMetaType type) {
    switch (type.id()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

}  // namespace core
