#pragma once

#include <QDate>
#include <QString>

#include "core/base/decimal.h"
#include "core/base/fieldreader.h"
#include "core/base/linesource.h"

namespace core {

// Reads the fields of one file line by the positions its layout gives (counted from 0, as the
// exchanges' layouts count them; the line source counts from 1) and keeps the first thing wrong
// with them as "Line N, field F: what": the readers that check a whole file before they write
// anything refuse the file with that text.
class LineCheck {
public:
    explicit LineCheck(const TextLine& line) : line_(line) {}

    bool failed() const { return !problem_.isEmpty(); }
    // The first problem found; empty while there is none.
    const QString& text() const { return problem_; }

    void fail(int field, const QString& what);
    void fail(int field, const FieldError& error) { fail(field, error.message()); }

    // The field's bytes as written, and trimmed (fields past the line's end are empty).
    QByteArrayView raw(int field) const { return line_.raw(field + 1); }
    QByteArrayView trimmed(int field) const { return line_.trimmed(field + 1); }
    // The field as text, trimmed.
    QString value(int field) const { return line_.text(field + 1); }

    // A text no wider than its column, trimmed.
    QString text(int field, const QString& name, int width);
    // A figure that must be given, within the bound.
    Decimal figure(int field, const QString& name, const NumberBound& bound);
    // A figure that may be empty (NULL).
    Decimal optionalFigure(int field, const QString& name, const NumberBound& bound);
    // A date in any of the forms the exchange files use (dates::parseFileDate).
    QDate date(int field, const QString& name);
    // An expiry date (a date as date() reads it) no later than core::lastExpiry() of `day`.
    QDate expiry(int field, const QString& name, const QDate& day);
    // A date that may be empty (invalid).
    QDate optionalDate(int field, const QString& name);
    // A date read from `text`, a part of the field (its first characters, say).
    QDate dateIn(int field, const QString& name, const QString& text);

private:
    const TextLine& line_;
    QString problem_;
};

}  // namespace core
