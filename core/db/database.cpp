#include "core/db/database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

#include "core/base/decimalvariant.h"
#include "core/base/rounding.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/transaction.h"

using core::Decimal;

namespace db {

namespace {

Database* g_shared = nullptr;
QAtomicInt g_connectionCounter;

// The advisory lock (per database) that serialises creating the schemas: "BRENIT01" in ASCII.
constexpr qint64 kSchemaLockKey = 0x4252454E49543031;

// ROUND(x [, n]) as PostgreSQL's NUMERIC rounds: half away from zero on the decimal value of x
// written with 15 significant digits. Registered on every SQLite connection in place of
// SQLite's own, so one SQL text rounds alike on both backends.
void sqliteRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    const double x = sqlite3_value_double(argv[0]);
    const int places = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    sqlite3_result_double(ctx, core::roundHalfAway(x, places));
}

// yyyy-MM-dd without a format parse (bulk loads bind a date per row).
QString isoDate(const QDate& d) {
    int year = 0;
    int month = 0;
    int day = 0;
    d.getDate(&year, &month, &day);
    if (year < 1 || year > 9999) return d.toString(Qt::ISODate);
    const char16_t text[10] = {static_cast<char16_t>(u'0' + year / 1000),
                               static_cast<char16_t>(u'0' + year / 100 % 10),
                               static_cast<char16_t>(u'0' + year / 10 % 10),
                               static_cast<char16_t>(u'0' + year % 10),
                               u'-',
                               static_cast<char16_t>(u'0' + month / 10),
                               static_cast<char16_t>(u'0' + month % 10),
                               u'-',
                               static_cast<char16_t>(u'0' + day / 10),
                               static_cast<char16_t>(u'0' + day % 10)};
    return QStringView(text, 10).toString();
}

QString driverMessage(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty()) text = driver;
    if (text.isEmpty())
        text = QStringLiteral("The database did not answer (the connection may have been lost).");
    return text;
}

}  // namespace

QString sqliteMainFile(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("brenit.db"));
}

QString sqliteSchemaFile(const QString& dataDir, const QString& schema) {
    return QDir(dataDir).filePath(schema + QStringLiteral(".db"));
}

Database::Database(ConnectionSettings settings, QSqlDatabase sql)
    : settings_(std::move(settings)), sql_(std::move(sql)), dialect_(Dialect::create(settings_.backend)) {}

Database::~Database() {
    if (g_shared == this) g_shared = nullptr;
    const QString name = sql_.connectionName();
    if (sql_.isOpen()) {
        if (depth_ > 0) sql_.rollback();
        sql_.close();
    }
    sql_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

std::unique_ptr<Database> Database::open(const ConnectionSettings& settings, const QString& connectionName,
                                         Schemas schemas) {
    const QString name = connectionName.isEmpty()
                             ? QStringLiteral("brenit-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1))
                             : connectionName;
    const bool sqlite = settings.backend == Backend::Sqlite;
    const QString driverName = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driverName))
        throw DbError(QStringLiteral("The database driver %1 is not installed.").arg(driverName));

    std::unique_ptr<Database> database(new Database(settings, QSqlDatabase::addDatabase(driverName, name)));
    if (sqlite) {
        if (settings.dataDir.isEmpty())
            throw DbError(QStringLiteral("No data folder is set for the embedded database."));
        if (!settings.readOnly && !QDir(settings.dataDir).exists()) {
            if (!QDir().mkpath(settings.dataDir))
                throw DbError(QStringLiteral("Cannot create the data folder %1.").arg(settings.dataDir));
            // The database files are the desk's business only.
            QFile::setPermissions(settings.dataDir,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        database->sql_.setDatabaseName(sqliteMainFile(settings.dataDir));
        QString options =
            settings.options.isEmpty() ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000") : settings.options;
        // The files attached later are opened with the main file's flags, read-only too.
        if (settings.readOnly) options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        database->sql_.setConnectOptions(options);
    } else {
        database->sql_.setHostName(settings.host);
        database->sql_.setPort(settings.port);
        database->sql_.setDatabaseName(settings.database);
        database->sql_.setUserName(settings.user);
        database->sql_.setPassword(settings.password);
        QString options = settings.options;
        if (!options.contains(QLatin1String("connect_timeout")))
            options = (options.isEmpty() ? QString() : options + QLatin1Char(';')) +
                      QStringLiteral("connect_timeout=15");
        database->sql_.setConnectOptions(options);
    }
    if (!database->sql_.open()) {
        throw DbError(QStringLiteral("Cannot connect to the %1: %2")
                          .arg(settings.describe(), driverMessage(database->sql_.lastError())));
    }
    // Numbers come back as double on both backends, never as text.
    database->sql_.driver()->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    database->schemas_ = schemas;
    if (sqlite)
        database->prepareSqlite(schemas);
    else
        database->preparePostgres(schemas);
    return database;
}

bool Database::reconnectIfLost() {
    // A file is not lost; a transaction is the caller's to finish.
    if (backend() != Backend::Postgres || inTransaction()) return true;
    {
        QSqlQuery ping(sql_);
        if (ping.exec(QStringLiteral("SELECT 1"))) return true;
    }
    sql_.close();
    if (!sql_.open()) return false;
    sql_.driver()->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    try {
        preparePostgres(schemas_);
    } catch (const DbError&) {
        return false;
    }
    return true;
}

sqlite3* sqliteHandle(Database& db) {
    const QVariant handle = db.sql().driver()->handle();
    if (db.backend() != Backend::Sqlite || !handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("The SQLite driver gave no connection handle."));
    auto* raw = *static_cast<sqlite3* const*>(handle.constData());
    if (raw == nullptr) throw DbError(QStringLiteral("The SQLite driver gave no connection handle."));
    return raw;
}

pg_conn* postgresHandle(Database& db) {
    const QVariant handle = db.sql().driver()->handle();
    // QPSQL names its handle's type after libpq's struct or its typedef.
    if (db.backend() != Backend::Postgres || !handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        throw DbError(QStringLiteral("The PostgreSQL driver gave no connection handle."));
    auto* raw = *static_cast<pg_conn* const*>(handle.constData());
    if (raw == nullptr) throw DbError(QStringLiteral("The PostgreSQL driver gave no connection handle."));
    return raw;
}

QString postgresPasswordVerifier(Database& db, const QString& role, const QString& password) {
    char* made = PQencryptPasswordConn(postgresHandle(db), password.toUtf8().constData(),
                                       role.toUtf8().constData(), "scram-sha-256");
    if (made == nullptr)
        throw DbError(QStringLiteral("Cannot make the password verifier: %1")
                          .arg(QString::fromUtf8(PQerrorMessage(postgresHandle(db))).trimmed()));
    const QString verifier = QString::fromUtf8(made);
    PQfreemem(made);
    return verifier;
}

void Database::prepareSqlite(Schemas schemas) {
    sqlite3* raw = sqliteHandle(*this);
    for (int args = 1; args <= 2; ++args) {
        if (sqlite3_create_function_v2(raw, "round", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       &sqliteRound, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw DbError(
                QStringLiteral("Cannot register ROUND: %1").arg(QString::fromUtf8(sqlite3_errmsg(raw))));
    }
    // Rollback journal (not WAL): one transaction over the main file and the attached files is
    // atomic as a whole only in this mode. A read-only connection leaves it to the writers, and
    // refuses writes to its temporary tables as well.
    if (settings_.readOnly)
        exec(QStringLiteral("PRAGMA query_only = ON"));
    else
        exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    // A larger page cache for the day's bulk work (64 MB; the default is 2 MB), also for the
    // temporary tables the bulk updates and deletes stage their rows in: with the default, a
    // day's rows spill to a temporary file and are written there and read back.
    exec(QStringLiteral("PRAGMA cache_size = -65536"));
    exec(QStringLiteral("PRAGMA temp.cache_size = -65536"));
    if (schemas == Schemas::Skip) return;
    for (const QString& schema : {QStringLiteral("sysadm"), QStringLiteral("system")}) {
        Query attach(*this, QStringLiteral("ATTACH DATABASE :file AS ") + schema);
        attach.bind(QStringLiteral(":file"), sqliteSchemaFile(settings_.dataDir, schema)).exec();
        exec(QStringLiteral("PRAGMA %1.cache_size = -65536").arg(schema));
    }
}

void Database::preparePostgres(Schemas schemas) {
    applySessionSettings();
    if (settings_.readOnly) return;  // a reading session: the writers have made the schemas
    if (schemas == Schemas::Skip) return;
    // CREATE SCHEMA IF NOT EXISTS is not safe against itself: two connections that both find
    // the schema missing both insert it, and one fails on the catalogue's unique index. So
    // the schemas are created under a lock of this database, held until the commit; whoever
    // waits for it then finds them made. The lock and its time limit are the transaction's,
    // so neither outlives it, and the transaction is over before open() returns.
    Transaction tx(*this);
    exec(QStringLiteral("SELECT set_config('lock_timeout', :ms, true)"),
         {{QStringLiteral(":ms"), QString::number(std::max(settings_.schemaLockTimeoutMs, 1))}});
    {
        Query lock(*this, QStringLiteral("SELECT pg_advisory_xact_lock(:key)"));
        try {
            lock.bind(QStringLiteral(":key"), kSchemaLockKey).exec();
        } catch (const DbError&) {
            if (lock.raw().lastError().nativeErrorCode() != QLatin1String("55P03"))
                throw;  // lock_not_available
            throw DbError(
                QStringLiteral("Cannot prepare the schemas of the %1: another session has held the schema "
                               "preparation lock \"BRENIT01\" (advisory lock %2) for more than %3 seconds. "
                               "pg_locks shows that session as the holder of the advisory lock with "
                               "classid %4 and objid %5.")
                    .arg(settings_.describe())
                    .arg(kSchemaLockKey)
                    .arg(QString::number(std::max(settings_.schemaLockTimeoutMs, 1) / 1000.0))
                    .arg(quint32(quint64(kSchemaLockKey) >> 32))
                    .arg(quint32(quint64(kSchemaLockKey) & 0xFFFFFFFFU)));
        }
    }
    exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS sysadm"));
    exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS system"));
    tx.commit();
}

void Database::applySessionSettings() {
    exec(QStringLiteral("SET client_min_messages = WARNING"));
    if (settings_.statementTimeoutMs > 0) {
        exec(QStringLiteral("SELECT set_config('statement_timeout', :ms, false)"),
             {{QStringLiteral(":ms"), QString::number(settings_.statementTimeoutMs)}});
    }
    if (settings_.readOnly) exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    // What the session has set for itself by now, the driver's settings with the program's: a
    // reset of the session sets them again.
    sessionSettings_.clear();
    Query set(*this, QStringLiteral("SELECT name, current_setting(name) FROM pg_catalog.pg_settings"
                                    " WHERE source = 'session'"));
    set.exec();
    while (set.next()) sessionSettings_.append({set.text(0), set.text(1)});
}

bool Database::resetSession() {
    if (backend() != Backend::Postgres) return true;
    if (inTransaction()) return false;
    try {
        // DISCARD ALL also releases every advisory lock the session holds (pg_advisory_unlock_all),
        // closes its cursors, drops its temporary tables and prepared statements and stops its
        // listening; its settings go back to the login's, and the session's own are set again.
        exec(QStringLiteral("DISCARD ALL"));
        if (sessionSettings_.isEmpty()) return true;
        // One statement sets them all again: set_config(:n0, :v0, false), set_config(:n1, ...
        QStringList calls;
        Binds binds;
        for (int i = 0; i < int(sessionSettings_.size()); ++i) {
            calls << QStringLiteral("set_config(:n%1, :v%1, false)").arg(i);
            binds.append({QStringLiteral(":n%1").arg(i), sessionSettings_[i].first});
            binds.append({QStringLiteral(":v%1").arg(i), sessionSettings_[i].second});
        }
        exec(QStringLiteral("SELECT ") + calls.join(QStringLiteral(", ")), binds);
        return true;
    } catch (const DbError&) {
        // A session that cannot be reset keeps nothing either: it is closed, and the next job
        // opens it again (reconnectIfLost).
        sql_.close();
        return false;
    }
}

int Database::exec(const QString& statement, const Binds& binds) {
    Query query(*this, statement);
    query.bind(binds).exec();
    return query.rowsAffected();
}

QVariant Database::scalar(const QString& statement, const Binds& binds) {
    Query query(*this, statement);
    query.bind(binds).exec();
    return query.next() ? query.value(0) : QVariant();
}

void Database::begin() {
    if (depth_ == 0) {
        if (!sql_.transaction()) throw DbError(driverMessage(sql_.lastError()), QStringLiteral("BEGIN"));
    } else {
        exec(QStringLiteral("SAVEPOINT brenit_sp%1").arg(depth_));
    }
    ++depth_;
}

void Database::commit() {
    if (depth_ <= 0) throw DbError(QStringLiteral("No transaction is open."), QStringLiteral("COMMIT"));
    if (depth_ == 1) {
        if (!sql_.commit()) throw DbError(driverMessage(sql_.lastError()), QStringLiteral("COMMIT"));
    } else {
        exec(QStringLiteral("RELEASE SAVEPOINT brenit_sp%1").arg(depth_ - 1));
    }
    --depth_;
}

void Database::rollback() {
    if (depth_ <= 0) return;
    --depth_;
    if (depth_ == 0) {
        if (!sql_.rollback()) throw DbError(driverMessage(sql_.lastError()), QStringLiteral("ROLLBACK"));
    } else {
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT brenit_sp%1").arg(depth_));
        exec(QStringLiteral("RELEASE SAVEPOINT brenit_sp%1").arg(depth_));
    }
}

QVariant Database::bindValue(const QVariant& value) const {
    if (value.isNull()) return value.isValid() ? value : QVariant(QMetaType::fromType<QString>());
    switch (value.typeId()) {
        case QMetaType::QString:
            if (value.toString().isEmpty()) return QVariant(QMetaType::fromType<QString>());
            return value;
        case QMetaType::QDate: {
            const QDate d = value.toDate();
            if (!d.isValid()) return QVariant(QMetaType::fromType<QString>());
            return isoDate(d);
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid()) return QVariant(QMetaType::fromType<QString>());
            return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        case QMetaType::Double:
            return core::significant15(value.toDouble());
        case QMetaType::Float:
            return core::significant15(static_cast<double>(value.toFloat()));
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        default:
            // A decimal goes exactly: as its text to PostgreSQL's NUMERIC, as the nearest double to
            // SQLite's REAL.
            if (value.metaType() == QMetaType::fromType<Decimal>()) {
                const Decimal d = value.value<Decimal>();
                if (d.isNull()) return QVariant(QMetaType::fromType<double>());
                if (settings_.backend == Backend::Sqlite) return d.toDouble();
                return QString::fromStdString(d.toString());
            }
            return value;
    }
}

Database* Database::shared() {
    return g_shared;
}
void Database::setShared(Database* database) {
    g_shared = database;
}

}  // namespace db
