#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>

#include "core/base/decimal.h"

// Decimals in Qt's values: bound to statements (Database::bindValue, BulkInserter) as the
// backend takes them exactly, and read back from a column's value.
Q_DECLARE_METATYPE(core::Decimal)

namespace core {

// The value of a decimal; NULL is a null value.
QVariant decimalVariant(const Decimal& value);
// A column's or a box's value as a decimal: a decimal as it is, a whole number exactly, a double
// as the decimal it was written from (Decimal::fromDouble), a text by Decimal::parse (a text
// that is no number, and empty text, give NULL); NULL gives NULL.
Decimal decimalOf(const QVariant& value);
// A typed amount (blanks around it allowed); nothing for text that is no number.
std::optional<Decimal> parseDecimal(const QString& text);
// The short text of the value ("409.5", "0", "-3.25"); empty for NULL.
QString decimalText(const Decimal& value);
// A figure's text with its whole part grouped in the Indian way, the last three digits and then
// pairs ("-1234567.89" gives "-12,34,567.89", "472600970" gives "47,26,00,970"); the sign and the
// decimals as they are. Every figure the desk shows grouped is grouped by this one function.
QString groupedFigure(const QString& figure);
// True for Qt's binary number types (whole numbers of every width, float and double): the types
// a column or a cell holds a figure in besides a decimal or its text.
bool isNumberType(QMetaType type);

}  // namespace core
