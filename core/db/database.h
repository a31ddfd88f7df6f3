#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>
#include <utility>

#include "core/db/connectionsettings.h"
#include "core/db/dialect.h"

struct sqlite3;
struct pg_conn;

namespace db {

using Binds = QList<std::pair<QString, QVariant>>;

// The program's connection: SQLite (a main file with sysadm and system attached, in one data
// folder) or PostgreSQL (schemas sysadm and system). One object per connection, used on the
// thread that opened it.
class Database {
public:
    // Whether opening sets up the schemas sysadm and system (creates them on PostgreSQL,
    // attaches their files on SQLite). Skip suits a connection that only looks after the
    // server, such as one to PostgreSQL's own "postgres" database that creates databases.
    enum class Schemas { Prepare, Skip };

    // Opens the connection; throws DbError with a message that never holds the password.
    // connectionName must be unique among open connections (empty: a fresh unique name).
    // Safe when several connections open one new database at the same moment.
    static std::unique_ptr<Database> open(const ConnectionSettings& settings,
                                          const QString& connectionName = {},
                                          Schemas schemas = Schemas::Prepare);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QSqlDatabase& sql() { return sql_; }
    const Dialect& dialect() const { return *dialect_; }
    Backend backend() const { return settings_.backend; }
    const ConnectionSettings& settings() const { return settings_; }
    // Whether the connection prepared the schemas when it opened (open()'s `schemas`).
    Schemas schemas() const { return schemas_; }
    QString connectionName() const { return sql_.connectionName(); }

    // Runs one statement with its values bound; throws DbError. Returns the rows affected.
    int exec(const QString& statement, const Binds& binds = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& statement, const Binds& binds = {});

    // Whether the connection still answers. A PostgreSQL connection that was lost (the server
    // restarted, the session was ended) is opened again with its settings; a job calls this
    // before it starts, so the first job after an outage runs normally. Nothing happens inside a
    // transaction. False when the connection cannot be opened again: the next statement then
    // reports why.
    bool reconnectIfLost();

    // PostgreSQL: leaves the session as it was opened, whatever a statement run on it left behind
    // (advisory locks, settings, cursors, temporary tables, prepared statements, listening): a
    // connection that runs statements a user typed resets its session after each. Outside a
    // transaction, with no prepared query of the connection alive. False when the session
    // could not be reset and was closed instead (reconnectIfLost opens it again). True at once
    // on SQLite.
    bool resetSession();

    // Transactions. Levels inside an open transaction are savepoints, so an operation that runs
    // in its own transaction can also run inside a caller's. Use Transaction rather than these.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return depth_; }
    bool inTransaction() const { return depth_ > 0; }

    // The value as it is sent to the database: empty text as NULL, dates as ISO text,
    // floating numbers cut to 15 significant digits (the decimal value the database rounds),
    // a Decimal exactly (text to PostgreSQL, the nearest double to SQLite).
    QVariant bindValue(const QVariant& value) const;

    // The shared connection of the running program (the main window's).
    static Database* shared();
    static void setShared(Database* database);

private:
    Database(ConnectionSettings settings, QSqlDatabase sql);
    void prepareSqlite(Schemas schemas);
    void preparePostgres(Schemas schemas);
    // The session's own settings (messages, time limit, read-only), kept for resetSession().
    void applySessionSettings();

    ConnectionSettings settings_;
    QSqlDatabase sql_;
    std::unique_ptr<Dialect> dialect_;
    Schemas schemas_ = Schemas::Prepare;
    int depth_ = 0;
    // PostgreSQL: the settings the session has set for itself (name, value).
    QList<std::pair<QString, QString>> sessionSettings_;
};

// The driver's own connection handle, for the bulk reads and writes that go past QtSql (raw
// sqlite3 statements, libpq's COPY). Throws DbError when the connection is not of that backend
// or the driver gives none.
sqlite3* sqliteHandle(Database& db);
pg_conn* postgresHandle(Database& db);

// The SCRAM-SHA-256 verifier of a role's password, made here by libpq: a statement that sets the
// password carries only the verifier, and the password itself never reaches the server or its
// log. Throws DbError.
QString postgresPasswordVerifier(Database& db, const QString& role, const QString& password);

// File names of the SQLite data folder.
QString sqliteMainFile(const QString& dataDir);
QString sqliteSchemaFile(const QString& dataDir, const QString& schema);

}  // namespace db
