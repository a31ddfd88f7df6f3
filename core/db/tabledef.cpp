/*
 * Builds column descriptions from a default Column by setting the kind and the sizes that kind
 * uses, finds a table's column by name, and tests names against one identifier pattern.
 */
#include "core/db/tabledef.h"

#include <QRegularExpression>

#include "core/db/dberror.h"

namespace db {

Column Column::varchar(const QString& name, int length) {
    Column c;
    c.name = name;
    c.kind = Kind::Varchar;
    c.length = length;
    return c;
}

Column Column::fixedChar(const QString& name, int length) {
    Column c = varchar(name, length);
    c.kind = Kind::Char;
    return c;
}

Column Column::number(const QString& name) {
    Column c;
    c.name = name;
    c.kind = Kind::Number;
    return c;
}

// Unlike the overload above, this sets a scale, so isScaledNumber() turns true: number("QTY", 10)
// takes scale 0 and holds whole numbers, while number("QTY") stays at -1.
Column Column::number(const QString& name, int precision, int scale) {
    Column c = number(name);
    c.precision = precision;
    c.scale = scale;
    return c;
}

Column Column::date(const QString& name) {
    Column c;
    c.name = name;
    c.kind = Kind::Date;
    return c;
}

Column Column::timestamp(const QString& name) {
    Column c = date(name);
    c.kind = Kind::Timestamp;
    return c;
}

Column Column::identity(const QString& name) {
    Column c;
    c.name = name;
    c.kind = Kind::Identity;
    return c;
}

Column Column::text(const QString& name) {
    Column c;
    c.name = name;
    c.kind = Kind::Text;
    return c;
}

// The first match wins, ignoring case. The pointer goes into `columns`, so it must not be kept
// once that list changes or is gone; an unknown name gives nullptr.
const Column* TableDef::column(const QString& columnName) const {
    for (const Column& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

bool isSafeIdentifier(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?$"));
    // The 128 counts schema and dot too.
    return name.size() <= 128 && pattern.match(name).hasMatch();
}

void requireSafeIdentifier(const QString& name) {
    if (!isSafeIdentifier(name))
        throw DbError(QStringLiteral("Not a valid table or column name: %1").arg(name));
}

}  // namespace db
