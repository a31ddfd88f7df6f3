#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "core/db/database.h"
#include "core/db/dberror.h"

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
    // The statement gave more rows than the limits let through; the rest were not read.
    bool cut = false;
    // ... and it was the size limit that cut it (else the row limit).
    bool cutBySize = false;
};

// How much one read may take.
struct ReadLimits {
    static constexpr qint64 kDefaultBytes = qint64(64) * 1024 * 1024;

    int rows = 0;  // rows read at most
    // The values' bytes read at most, as the database gives them (a text's UTF-8 bytes, 8 for a
    // number): the rows up to the one that would pass it are kept. A single value longer than
    // this is refused as too large (SQLite) or read and cut off with its row (PostgreSQL).
    qint64 bytes = kDefaultBytes;
    // Asked while the statement runs; true stops it (the read throws ReadStopped).
    std::function<bool()> stopRequested;
};

// Why a read was stopped before its end: its time limit (the connection's statementTimeoutMs) or
// the caller's request. The connection reads on afterwards.
class ReadStopped : public DbError {
public:
    enum class Reason { TimeLimit, Request };
    ReadStopped(Reason reason, int timeLimitMs, const QString& statement);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Runs one statement on a read-only connection (Database opened with readOnly) and reads no more
// of its rows than `limits` let through; the statement is finished before this returns (an open read on
// SQLite would hold up other connections' commits). Refuses (DbError) a text of more than one statement, and
// on SQLite a statement that would write. `values` are bound by position (?1, ?2 on SQLite; $1, $2 on
// PostgreSQL). On PostgreSQL the statement runs in a read-only transaction that is rolled back, so nothing it
// sets outlasts it. A failing statement throws DbError with the database's text.
//
// The connection's statementTimeoutMs bounds the whole read on both backends (0: no bound):
// SQLite checks it from its progress handler, PostgreSQL cancels the statement from here besides
// its own statement_timeout. A read that runs longer, or whose caller asks it to stop, throws
// ReadStopped.
StatementRows readStatement(Database& readOnly, const QString& statement, const ReadLimits& limits,
                            const QStringList& values = {});
// The same with a row limit and the default size limit.
StatementRows readStatement(Database& readOnly, const QString& statement, int rowLimit,
                            const QStringList& values = {});

}  // namespace db
