#pragma once

#include <QString>
#include <iosfwd>

namespace db {

enum class Backend { Sqlite, Postgres };

QString backendName(Backend backend);
// Prints the backend's name (test frameworks find it by argument-dependent lookup).
void PrintTo(Backend backend, std::ostream* out);

// Where and how to connect. The password is kept here only to open the connection: it is never
// part of describe(), of an error text or of a log line.
struct ConnectionSettings {
    Backend backend = Backend::Sqlite;

    // SQLite: the data folder holding the main file and the files attached as sysadm and system.
    QString dataDir;

    // PostgreSQL. A host starting with "/" is a socket folder.
    QString host = QStringLiteral("localhost");
    int port = 5432;
    QString database = QStringLiteral("brenit");
    QString user = QStringLiteral("SYSTEM");
    QString password = QStringLiteral("tulipxo");
    // Extra driver options: libpq's ("connect_timeout=10"), or on SQLite the driver's
    // ("QSQLITE_BUSY_TIMEOUT=200" to wait less than the default 10 s for another connection).
    QString options;

    // A connection that only reads (the query builder's): SQLite opens its files read-only and
    // refuses writes to temporary tables too; on PostgreSQL every transaction of the session is
    // read-only and the schemas are not created.
    bool readOnly = false;
    // PostgreSQL: a statement that runs longer is cancelled (milliseconds; 0: no limit).
    int statementTimeoutMs = 0;
    // PostgreSQL: how long opening waits for the lock under which a connection makes the schemas
    // ("BRENIT01") before it fails and names that lock (milliseconds).
    int schemaLockTimeoutMs = 15000;

    // The service alias the program names itself by (handed to the broadcast receiver).
    QString serviceAlias = QStringLiteral("brenit");

    // Reads "postgresql://user:password@host:port/database?host=/socket&port=5432" or
    // "sqlite:/path/to/folder". Returns false and leaves *out alone when the text is not such a URL.
    static bool fromUrl(const QString& url, ConnectionSettings* out);

    // A readable description without the password.
    QString describe() const;
};

}  // namespace db
