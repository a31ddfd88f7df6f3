#pragma once

#include <QString>

#include "core/db/database.h"
#include "core/db/tabledef.h"

// Schema changes beyond db::SchemaEditor that the upgrade needs on both backends: empty copies
// of a table as it stands, changes of a column's type, an identity column added to a table
// with rows, and the catalogue tests that look in every schema (a table of the name in any
// schema counts).
// Names are identifiers the program chose; all of them run inside the caller's transaction.
namespace schema {

// The column a declared type of the catalogue stands for ("VARCHAR(15)", "NUMERIC(14,2)",
// "REAL(14,2)", "DATE", ...); a column named ROW_ID is the identity column.
db::Column columnFromDeclaredType(const QString& name, const QString& declaredType);

// The table's columns as the database has them now, in order (empty when there is no table).
db::TableDef currentShape(db::Database& db, const QString& schema, const QString& table);

// CREATE TABLE target AS SELECT * FROM source WHERE 1 = 0, with explicit DDL: the same
// columns, declared types and order, no rows (ROW_ID stays an identity column). Throws
// db::DbError when the source table does not exist.
void createEmptyCopy(db::Database& db, const QString& sourceSchema, const QString& sourceTable,
                     const QString& targetSchema, const QString& targetTable);

// Adds a column of any kind: an identity column to a table with rows is numbered in the
// order of the rows (SQLite rebuilds the table for it).
void addColumnAnyKind(db::Database& db, const QString& schema, const QString& table,
                      const db::Column& column);

// ALTER TABLE ... MODIFY column type, when the column's declared type differs from the wanted
// one (SQLite rebuilds the table, keeping rows, indexes and rounding). Throws db::DbError
// when the table has no such column.
void changeColumnType(db::Database& db, const QString& schema, const QString& table,
                      const db::Column& column);

// The dictionary tests that look in every schema: a column of that name in a table of that
// name, and an index (other than a primary key's) on a table of that name.
bool columnExistsAnySchema(db::Database& db, const QString& table, const QString& column);
bool indexOnTableAnySchema(db::Database& db, const QString& table);

}  // namespace schema
