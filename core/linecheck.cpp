/*
 * Turns the fields of one line into text, figures and dates, checking them on the way. A failed
 * check goes to fail(), and a bad figure or date comes back null or invalid. An optional field
 * left empty gives that same value without a failure, so only failed() tells the two apart.
 */
#include "core/linecheck.h"

#include "core/dates.h"

namespace core {

void LineCheck::fail(int field, const QString& what) {
    // The text that may quote the file goes in last, so a "%1" inside it is not taken for a place
    // to fill.
    if (problem_.isEmpty())
        problem_ = QStringLiteral("Line %1, field %2: %3").arg(line_.number()).arg(field).arg(what);
}

QString LineCheck::text(int field, const QString& name, int width) {
    // A text that is too wide is still returned; only failed() shows that it was refused.
    if (const auto error = checkWidth(raw(field), name, width)) fail(field, *error);
    return line_.text(field + 1);
}

Decimal LineCheck::figure(int field, const QString& name, const NumberBound& bound) {
    Decimal value = Decimal::null();
    if (const auto error = readDecimal(raw(field), name, bound, &value)) {
        fail(field, *error);
        return Decimal::null();
    }
    return value;
}

Decimal LineCheck::optionalFigure(int field, const QString& name, const NumberBound& bound) {
    if (trimmed(field).isEmpty()) return Decimal::null();
    return figure(field, name, bound);
}

QDate LineCheck::date(int field, const QString& name) {
    return dateIn(field, name, line_.text(field + 1));
}

QDate LineCheck::expiry(int field, const QString& name, const QDate& day) {
    const QDate expiry = date(field, name);
    // date() has already recorded the reason, so there is no expiry to check.
    if (!expiry.isValid()) return expiry;
    if (const std::optional<FieldError> error = checkExpiry(expiry, trimmed(field), name, day)) {
        fail(field, *error);
        return {};
    }
    return expiry;
}

QDate LineCheck::optionalDate(int field, const QString& name) {
    if (trimmed(field).isEmpty()) return {};
    return date(field, name);
}

QDate LineCheck::dateIn(int field, const QString& name, const QString& text) {
    const std::optional<QDate> day = dates::parseFileDate(text.trimmed());
    if (!day) {
        fail(field, QStringLiteral("%1 \"%2\" is not a date").arg(name, shownField(text.trimmed())));
        return {};
    }
    return *day;
}

}  // namespace core
