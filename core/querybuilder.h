#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "core/base/outcome.h"
#include "core/db/database.h"

namespace core {

class AppSettings;

// The query builder's logic: the check a typed query passes before it runs, the reads on the
// read-only connection (typed queries and browsing the SYSADM tables), and the saved queries of
// sysadm.querytable.

// ---------------------------------------------------------------- the check before a run

// In the order the checks run, on the text exactly as it stands (no trimming, upper and lower
// case told apart).
enum class QueryCheck {
    Empty,              // nothing to run: nothing happens
    NotAQuery,          // does not begin with "SELECT" or "select": "Only Queris Are Allowed"
    MissingExpression,  // no "SYSADM.", or "SYS." or "SYSTEM.": "Missing Expression!"
    NoSuchTable,        // "_LOG" or "SYSADM.USERFILE": "Table or View does not Exist!"
    Allowed,
};

// The check is the desk's rule of which tables a query may name, not its protection: a query
// runs on a read-only connection, as one statement, with a row limit (readQuery).
QueryCheck checkQuery(const QString& text);

// ---------------------------------------------------------------- the read-only connection

// The site's limits of the query builder (local settings file, group [query]).
struct QueryLimits {
    int rowLimit = 100000;             // rowLimit: rows shown of one result at most
    int statementTimeoutSeconds = 60;  // statementTimeout: PostgreSQL cancels a longer statement
    static QueryLimits fromSettings(const AppSettings& settings);
};

// A connection of its own on the same database that only reads: SQLite files opened read-only,
// a read-only PostgreSQL session with the statement timeout. Throws db::DbError.
std::unique_ptr<db::Database> openReadOnly(const db::ConnectionSettings& settings, const QueryLimits& limits);

enum class ResultKind { Text, Integer, Number, Date };

struct ResultColumn {
    QString name;
    ResultKind kind = ResultKind::Text;
};

// A result as the grid shows it: values by column (QString, qlonglong, double for display, QDate;
// a null QVariant for none), each column's values of its kind.
struct QueryResult {
    QList<ResultColumn> columns;
    QList<QVariantList> rows;
    bool cut = false;  // the statement gave more rows than the limit; the rest were not read
};

// Runs one statement on the read-only connection and reads at most `rowLimit` of its rows; the
// statement is finished before this returns (an open read on SQLite would hold up other
// connections' commits). Refuses (db::DbError) a text of more than one statement, and on SQLite a
// statement that would write. `values` are bound by position (?1, ?2 on SQLite; $1, $2 on
// PostgreSQL). On PostgreSQL the statement runs in a read-only transaction that is rolled back,
// so nothing it sets outlasts it. A failing statement throws db::DbError with the database's text.
QueryResult readQuery(db::Database& readOnly, const QString& statement, int rowLimit,
                      const QStringList& values = {});

// A query the user typed, read as readQuery reads it: its result, or none when the database
// refused it; the outcome then holds the database's own words as one message without a title.
struct TypedQuery {
    std::optional<QueryResult> result;
    Outcome outcome;
};
TypedQuery readTypedQuery(db::Database& readOnly, const QString& statement, int rowLimit);

// ---------------------------------------------------------------- browsing the SYSADM tables

// A table of the schema SYSADM: its name as listed (capitals) and as the database holds it.
struct SchemaTable {
    QString shown;
    QString stored;
};

// The tables of SYSADM by name, without those whose name holds LOG after its first character
// (LIVEMARGINLOG, MARGIN_LOG; LOGX stays) and without USERFILE. Throws db::DbError.
QList<SchemaTable> browsableTables(db::Database& readOnly);

enum class Selection { Rows, Columns, Indexes };

// A table's rows, its columns (TABLE_NAME, COLUMN_ID, COLUMN_NAME, DATA_TYPE, NULLABLE,
// DATA_DEFAULT) or its indexes' columns (INDEX_NAME, TABLE_NAME, COLUMN_NAME, COLUMN_POSITION).
// Throws db::DbError, also for a name that is not a plain identifier.
QueryResult browseTable(db::Database& readOnly, const SchemaTable& table, Selection selection, int rowLimit);

// ---------------------------------------------------------------- saved queries

// sysadm.querytable on the program's connection; names are compared exactly.
class SavedQueries {
public:
    explicit SavedQueries(db::Database& db) : db_(db) {}

    // The longest name the table takes.
    static int nameLength();

    bool exists(const QString& name);
    void insert(const QString& name, const QString& text);
    // Replaces the text of the query of that name.
    void replace(const QString& name, const QString& text);

private:
    db::Database& db_;
};

}  // namespace core
