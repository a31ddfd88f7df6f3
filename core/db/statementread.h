#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/db/database.h"

namespace db {

// The rows of one statement that a user typed (the query builder's), read on the driver's own
// handle: there a text of two statements and a statement that would write can be told and
// refused before anything runs, and no more rows are fetched than are shown.
struct StatementRows {
    // The column names as the statement gives them (PostgreSQL's in capitals, as the desk's
    // dictionary writes its names).
    QStringList columns;
    // Values by column: qlonglong, double, QDate (a day as ISO text, with midnight or nothing
    // after it, in a column declared DATE on SQLite; a date on PostgreSQL), "1"/"0" for a
    // PostgreSQL boolean, else the text; a null QVariant for NULL.
    QList<QVariantList> rows;
    bool cut = false;  // the statement gave more rows than the limit; the rest were not read
};

// Runs one statement on a read-only connection (Database opened with readOnly) and reads at most
// `rowLimit` of its rows; the statement is finished before this returns (an open read on SQLite
// would hold up other connections' commits). Refuses (DbError) a text of more than one statement,
// and on SQLite a statement that would write. `values` are bound by position (?1, ?2 on SQLite;
// $1, $2 on PostgreSQL). On PostgreSQL the statement runs in a read-only transaction that is
// rolled back, so nothing it sets outlasts it. A failing statement throws DbError with the
// database's text.
StatementRows readStatement(Database& readOnly, const QString& statement, int rowLimit,
                            const QStringList& values = {});

}  // namespace db
