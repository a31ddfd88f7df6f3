#pragma once

#include <QString>
#include <QStringList>

#include "core/db/catalogue.h"
#include "core/db/database.h"
#include "core/db/tabledef.h"

namespace db {

// Creates and alters the program's tables on either backend. Runs inside the caller's
// transaction when one is open (both backends roll DDL back).
//
// NUMBER(p,s) columns hold their values rounded to s decimals half away from zero, so a figure
// reads back alike on both backends. PostgreSQL's NUMERIC does this by itself; on SQLite each table
// with such columns carries two triggers that round what an INSERT or UPDATE wrote, kept in
// step with the table by every change made here.
class SchemaEditor {
public:
    explicit SchemaEditor(Database& db) : db_(db), catalogue_(db) {}

    void createTable(const TableDef& table);
    // Creates the table when no table of that name exists in its schema; true when created.
    bool createTableIfMissing(const TableDef& table);
    void addColumn(const QString& schema, const QString& table, const Column& column);
    // Adds the column when the table lacks it; true when added.
    bool addColumnIfMissing(const QString& schema, const QString& table, const Column& column);
    // Widens a VARCHAR column to at least `length` characters (a no-op on SQLite).
    void widenVarchar(const QString& schema, const QString& table, const QString& column, int length);
    void createIndex(const QString& schema, const QString& index, const QString& table,
                     const QStringList& columns, bool unique = false);
    void dropTable(const QString& schema, const QString& table);
    void createSequence();

    // SQLite: (re)creates the rounding triggers of a table from its declared columns.
    void refreshRounding(const QString& schema, const QString& table);

private:
    Database& db_;
    Catalogue catalogue_;
};

}  // namespace db
