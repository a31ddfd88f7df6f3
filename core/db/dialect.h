#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "core/db/connectionsettings.h"
#include "core/db/tabledef.h"

namespace db {

// The schemas a catalogue test may look in.
enum class SchemaScope { Any, Sysadm, System };

// Everything that differs between the two backends, as SQL text. Every other statement of the
// program is one text that runs on both. Names handed in are identifiers the program chose
// (never input); values are always bound, the catalogue queries take theirs as :name, :schema,
// :table and :column.
class Dialect {
public:
    virtual ~Dialect() = default;
    static std::unique_ptr<Dialect> create(Backend backend);

    virtual Backend backend() const = 0;

    // --- types and tables
    virtual QString columnType(const Column& column) const = 0;
    QString columnDefinition(const Column& column) const;
    // A column name as DDL writes it: quoted (in lower case) when it is a reserved word.
    static QString columnName(const QString& name);
    QString createTableSql(const TableDef& table) const;
    QString addColumnSql(const QString& qualifiedTable, const Column& column) const;
    // Statements that widen a VARCHAR column; none on SQLite, whose text columns have no width.
    virtual QStringList widenVarcharSql(const QString& qualifiedTable, const QString& column,
                                        int length) const = 0;
    // Empties a table.
    virtual QString truncateSql(const QString& qualifiedTable) const = 0;
    // INSERT that replaces the row with the same key (the key needs a unique index).
    QString upsertSql(const QString& qualifiedTable, const QStringList& keyColumns,
                      const QStringList& columns) const;

    // --- expressions
    // a IS NOT DISTINCT FROM b: true also when both are NULL.
    virtual QString notDistinct(const QString& a, const QString& b) const = 0;
    // The database's ROUND, half away from zero, on any numeric expression.
    virtual QString round(const QString& expr, const QString& places) const = 0;
    // A date plus a whole number of days.
    virtual QString addDays(const QString& dateExpr, const QString& daysExpr) const = 0;

    // --- sequence sysadm.sysdbsequence
    virtual QStringList createSequenceSql() const = 0;
    // One row, one column: the next value.
    virtual QString nextSequenceValueSql() const = 0;

    // --- catalogue queries; each returns a row when the object exists
    virtual QString tableExistsSql(SchemaScope scope) const = 0;  // :name
    virtual QString columnExistsSql() const = 0;                  // :schema, :table, :column
    virtual QString indexExistsSql() const = 0;                   // :schema, :name
    virtual QString tableIndexesSql() const = 0;                  // :schema, :table -> index names
    virtual QString sequenceExistsSql() const = 0;                // :schema, :name
    virtual QString functionExistsSql() const = 0;                // :schema, :name, :length (prefix)
    // Rows of (name, declared type), in column order.                 // :schema, :table
    virtual QString columnsSql() const = 0;
};

}  // namespace db
