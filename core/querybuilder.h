#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/db/statementread.h"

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
// runs on a read-only connection (on PostgreSQL under a role that may only read), as one
// statement, with a time limit and limits on rows and bytes (readQuery).
QueryCheck checkQuery(const QString& text);

// ---------------------------------------------------------------- the read-only connection

// The site's limits of the query builder (local settings file, group [query]).
struct QueryLimits {
    int rowLimit = 100000;             // rowLimit: rows shown of one result at most
    int statementTimeoutSeconds = 60;  // statementTimeout: a longer read is stopped (0: no limit)
    int sizeLimitMegabytes = 64;       // sizeLimit: megabytes of values shown of one result at most
    static QueryLimits fromSettings(const AppSettings& settings);

    // The limits of one read; `stopRequested` stops it while it runs.
    db::ReadLimits readLimits(std::function<bool()> stopRequested = {}) const;
};

// A connection of its own on the same database that only reads: SQLite files opened read-only,
// a read-only PostgreSQL session; its reads stop after the time limit. Throws db::DbError.
std::unique_ptr<db::Database> openReadOnly(const db::ConnectionSettings& settings, const QueryLimits& limits);

// ---------------------------------------------------------------- the login of the reads

// How the query builder's connection logs in.
struct ReaderLogin {
    // The connection the window reads on: read-only, with the time limit. On PostgreSQL the
    // reading role's login; where typed queries are refused, the desk's own, on which the window
    // only browses the tables through the program's own statements.
    db::ConnectionSettings settings;
    // PostgreSQL: the reading role, the only login a typed query runs as.
    QString role;
    // Why typed queries are refused and how to give the desk its reading role; empty when they run.
    QString refusal;
    // PostgreSQL: the desk's login set the role up (else the password kept from an earlier set-up
    // is tried).
    bool setUpHere = false;
};

// The reading role of a desk's PostgreSQL database (one per database; roles are the server's).
QString readerRoleName(const db::ConnectionSettings& desk);

// On PostgreSQL, where the desk's login may make roles: makes sure the reading role exists, may
// log in, may read every table of the schemas sysadm and system (also the tables made later) and
// has no other right: no attribute beyond LOGIN and a member of no role (what it was given is
// taken back). Its password is made at random the first time and kept in the local settings file
// `local` (readable by the user only); the role is given only its verifier, never the password.
// Where the login may not make roles, the password kept from an earlier set-up is used if there
// is one. Typed queries are refused (`refusal`) where the role cannot be set up. On SQLite: the
// desk's own files, read-only. Throws nothing.
ReaderLogin prepareReader(db::Database& desk, AppSettings& local, const QueryLimits& limits);

// Opens the connection of `login` and checks that the reading role has no right beyond reading
// (readerFault). Where the server does not let the role in, or the role has more rights, typed
// queries are refused (in `login`) and the connection opened is the desk's own, read-only, for
// browsing. Throws db::DbError.
std::unique_ptr<db::Database> openReader(db::Database& desk, ReaderLogin& login, const QueryLimits& limits);

// What makes the login of `reader` unfit for typed queries, as words that follow "it" (for
// example "is a member of pg_monitor"); empty when it is `role` and no more than a reader: not a
// superuser, may not make roles or databases, replicate or pass row security, a member of no role
// (the predefined ones read the server's files and settings or signal other sessions). On SQLite
// it is always fit. Throws db::DbError.
QString readerFault(db::Database& reader, const QString& role);

enum class ResultKind { Text, Integer, Number, Date };

struct ResultColumn {
    QString name;
    ResultKind kind = ResultKind::Text;
};

// A result as the grid shows it: values by column (QString, qlonglong, double for display, QDate;
// a null QVariant for none), each column's values of its kind. The values stay packed as they
// were read (a copy of the result shares them) and are made when asked for.
struct QueryResult {
    QList<ResultColumn> columns;
    bool cut = false;        // the statement gave more rows than the limits let through
    bool cutBySize = false;  // ... and the size limit cut it (else the row limit)

    int rowCount() const { return read ? read->rowCount() : 0; }
    QVariant value(int row, int column) const;

    std::shared_ptr<const db::StatementRows> read;  // the rows as read
};

// Runs one statement on the read-only connection and reads no more rows than `limits` let
// through (db::readStatement: its time limit, the stop on request); the
// statement is finished before this returns (an open read on SQLite would hold up other
// connections' commits). Refuses (db::DbError) a text of more than one statement, and on SQLite a
// statement that would write. `values` are bound by position (?1, ?2 on SQLite; $1, $2 on
// PostgreSQL). On PostgreSQL the statement runs in a read-only transaction that is rolled back
// and the session is reset after it, so nothing it sets or takes (an advisory lock) outlasts it.
// A failing statement throws db::DbError with the database's text.
QueryResult readQuery(db::Database& readOnly, const QString& statement, const db::ReadLimits& limits,
                      const QStringList& values = {});
QueryResult readQuery(db::Database& readOnly, const QString& statement, int rowLimit,
                      const QStringList& values = {});

// Runs a statement a user typed, as readQuery does, once the connection's login has been checked
// to be the reading role `role` and no more than a reader (readerFault); else it throws
// db::DbError with the refusal, and nothing runs. A typed query never runs as another login.
QueryResult readTypedQuery(db::Database& reader, const QString& role, const QString& statement,
                           const db::ReadLimits& limits);

// A read of the window: its result, or none when it failed; the outcome then holds its one
// message.
struct TypedQuery {
    std::optional<QueryResult> result;
    Outcome outcome;
};

// How a failed read is told.
enum class ReadFailure {
    DatabaseWords,  // the database's words alone, without a title (a typed query: the user's text)
    Error,          // an "Error" with the statement after the database's words (the window's own reads)
};

// Runs the read and catches whatever it throws into the one message: a refused statement, a read
// that ran out of time, a result too large to hold, any other failure. A read stopped at its
// caller's request (the window closing) gives no result and no message.
TypedQuery readCaught(const std::function<QueryResult()>& read, ReadFailure failure);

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
QueryResult browseTable(db::Database& readOnly, const SchemaTable& table, Selection selection,
                        const db::ReadLimits& limits);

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
