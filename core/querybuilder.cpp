#include "core/querybuilder.h"

#include <QDate>
#include <QRandomGenerator>
#include <QUrl>
#include <iterator>
#include <new>
#include <utility>

#include "core/appsettings.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/statementread.h"
#include "core/db/tabledef.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"

namespace core {

// ---------------------------------------------------------------- the check before a run

QueryCheck checkQuery(const QString& text) {
    if (text.isEmpty()) return QueryCheck::Empty;
    const QString start = text.left(6);
    if (start != QLatin1String("SELECT") && start != QLatin1String("select")) return QueryCheck::NotAQuery;
    if (!text.contains(QLatin1String("SYSADM.")) || text.contains(QLatin1String("SYS.")) ||
        text.contains(QLatin1String("SYSTEM.")))
        return QueryCheck::MissingExpression;
    if (text.contains(QLatin1String("_LOG")) || text.contains(QLatin1String("SYSADM.USERFILE")))
        return QueryCheck::NoSuchTable;
    return QueryCheck::Allowed;
}

// ---------------------------------------------------------------- the read-only connection

QueryLimits QueryLimits::fromSettings(const AppSettings& settings) {
    QueryLimits limits;
    bool ok = false;
    const int rows = settings.value(QStringLiteral("query/rowLimit"), limits.rowLimit).toInt(&ok);
    if (ok && rows > 0) limits.rowLimit = rows;
    const int seconds =
        settings.value(QStringLiteral("query/statementTimeout"), limits.statementTimeoutSeconds).toInt(&ok);
    if (ok && seconds >= 0) limits.statementTimeoutSeconds = seconds;
    const int megabytes =
        settings.value(QStringLiteral("query/sizeLimit"), limits.sizeLimitMegabytes).toInt(&ok);
    if (ok && megabytes > 0) limits.sizeLimitMegabytes = megabytes;
    return limits;
}

db::ReadLimits QueryLimits::readLimits(std::function<bool()> stopRequested) const {
    db::ReadLimits limits;
    limits.rows = rowLimit;
    limits.bytes = qint64(sizeLimitMegabytes) * 1024 * 1024;
    limits.stopRequested = std::move(stopRequested);
    return limits;
}

std::unique_ptr<db::Database> openReadOnly(const db::ConnectionSettings& settings,
                                           const QueryLimits& limits) {
    db::ConnectionSettings reading = settings;
    reading.readOnly = true;
    reading.statementTimeoutMs = limits.statementTimeoutSeconds * 1000;
    return db::Database::open(reading);
}

// ---------------------------------------------------------------- the login of the reads

namespace {

// Held while the reading role is set up, so that two desks opening the window at once do not
// alter the role together.
constexpr qint64 kReaderLockKey = 0x4252454E49543032;

// Makes the reading role (or brings it back to reading only), from the two values the
// transaction has set: its name and its password's verifier. What the role was given beyond
// reading is taken back: its attributes and every membership of another role (the predefined
// roles read the server's files and settings or signal other sessions). Where this login may not
// take one back, the set-up fails.
const char kSetUpReader[] = R"(DO $$
DECLARE
    reader text := current_setting('brenit.reader_role');
    verifier text := current_setting('brenit.reader_verifier');
    schema_name text;
    granted text;
BEGIN
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = reader) THEN
        IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = reader
                   AND (rolsuper OR rolcreaterole OR rolcreatedb OR rolreplication OR rolbypassrls)) THEN
            EXECUTE format('ALTER ROLE %I NOSUPERUSER NOCREATEROLE NOCREATEDB NOREPLICATION NOBYPASSRLS',
                           reader);
        END IF;
        FOR granted IN SELECT g.rolname FROM pg_catalog.pg_auth_members m
                       JOIN pg_catalog.pg_roles g ON g.oid = m.roleid
                       JOIN pg_catalog.pg_roles r ON r.oid = m.member WHERE r.rolname = reader LOOP
            EXECUTE format('REVOKE %I FROM %I', granted, reader);
        END LOOP;
        IF EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members m
                   JOIN pg_catalog.pg_roles r ON r.oid = m.member WHERE r.rolname = reader) THEN
            RAISE EXCEPTION 'the reading role stays a member of other roles';
        END IF;
        EXECUTE format('ALTER ROLE %I WITH LOGIN NOINHERIT PASSWORD %L', reader, verifier);
    ELSE
        EXECUTE format('CREATE ROLE %I WITH LOGIN NOINHERIT NOSUPERUSER NOCREATEROLE NOCREATEDB'
                       ' NOREPLICATION NOBYPASSRLS PASSWORD %L', reader, verifier);
    END IF;
    EXECUTE format('ALTER ROLE %I SET default_transaction_read_only = on', reader);
    FOREACH schema_name IN ARRAY ARRAY['sysadm', 'system'] LOOP
        IF EXISTS (SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = schema_name) THEN
            EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', schema_name, reader);
            EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO %I', schema_name, reader);
            EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT SELECT ON TABLES TO %I',
                           schema_name, reader);
        END IF;
    END LOOP;
    -- The desk's logins and their passwords are not for typed queries.
    IF to_regclass('sysadm.userfile') IS NOT NULL THEN
        EXECUTE format('REVOKE ALL ON sysadm.userfile FROM %I', reader);
    END IF;
END
$$)";

// The key of a reading role's password in the local settings file: its server, port and role.
QString passwordKey(const db::ConnectionSettings& desk) {
    const QString place = QStringLiteral("%1:%2:%3").arg(desk.host).arg(desk.port).arg(readerRoleName(desk));
    return QStringLiteral("queryReaders/") + QString::fromLatin1(QUrl::toPercentEncoding(place));
}

QString randomPassword() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString password;
    for (int i = 0; i < 32; ++i)
        password += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
    return password;
}

// The desk's own login, read-only with the time limit: the reads of the SQLite files, and the
// browsing of the tables where typed queries are refused.
db::ConnectionSettings ownReading(const db::ConnectionSettings& desk, const QueryLimits& limits) {
    db::ConnectionSettings reading = desk;
    reading.readOnly = true;
    reading.statementTimeoutMs = limits.statementTimeoutSeconds * 1000;
    return reading;
}

// Why typed queries are refused, and how to give the desk its reading role.
QString refused(const QString& role, const QString& why, const QString& remedy) {
    return QStringLiteral(
               "Typed queries are refused: they run only as the reading role %1, and %2. To give "
               "the desk its reading role, %3 The tables can still be browsed.")
        .arg(role, why, remedy);
}

QString refusedMayNotMake(const QString& role, const db::ConnectionSettings& desk) {
    return refused(role, QStringLiteral("the desk's login %1 may not create it").arg(desk.user),
                   QStringLiteral("let that login create roles (CREATEROLE), or open the Query Builder once "
                                  "under a login that may: the desk then makes the role and keeps its "
                                  "password."));
}

QString refusedUnfit(const QString& role, const QString& fault) {
    return refused(role, QStringLiteral("it ") + fault,
                   QStringLiteral("take those rights from it, or open the Query Builder again under a "
                                  "login that may create roles: the desk then sets the role back to "
                                  "reading only."));
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& items) {
    if (items.size() < 2) return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

// The attributes of a role that only a superuser may take away (a login that may create roles
// may not even alter a role that has one), in the order refusedSuperuserOnly reads them: what the
// role is said to have, as readerFault says it, and the option of ALTER ROLE that takes it away.
struct SuperuserAttribute {
    const char* fault;
    const char* takeAway;
};
constexpr SuperuserAttribute kSuperuserAttributes[] = {
    {"is a superuser", "NOSUPERUSER"},
    {"may replicate", "NOREPLICATION"},
    {"bypasses row-level security", "NOBYPASSRLS"},
};

// Where the desk's login is no superuser, the reading role can be set back only when it has none
// of those attributes: the refusal that says so and who can take them away; empty when it has
// none (or does not exist yet).
QString refusedSuperuserOnly(db::Database& desk, const QString& role) {
    db::Query query(desk, QStringLiteral("SELECT rolsuper, rolreplication, rolbypassrls"
                                         " FROM pg_catalog.pg_roles WHERE rolname = :role"));
    query.bind(QStringLiteral(":role"), role).exec();
    if (!query.next()) return {};
    QStringList faults;
    QStringList takeAway;
    for (int i = 0; i < int(std::size(kSuperuserAttributes)); ++i) {
        if (!query.value(i).toBool()) continue;
        faults << QString::fromLatin1(kSuperuserAttributes[i].fault);
        takeAway << QString::fromLatin1(kSuperuserAttributes[i].takeAway);
    }
    if (faults.isEmpty()) return {};
    QString quoted = role;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return refused(
        role,
        QStringLiteral("it %1, which only a superuser can take away; the desk's login %2 is not one")
            .arg(listed(faults), desk.settings().user),
        QStringLiteral("ask a superuser to run ALTER ROLE \"%1\" %2, or open the Query Builder "
                       "once under a superuser's login: the desk then sets the role back to "
                       "reading only.")
            .arg(quoted, takeAway.join(QLatin1Char(' '))));
}

}  // namespace

QString readerRoleName(const db::ConnectionSettings& desk) {
    return desk.database.left(56) + QStringLiteral("_reader");
}

ReaderLogin prepareReader(db::Database& desk, AppSettings& local, const QueryLimits& limits) {
    ReaderLogin login;
    login.settings = ownReading(desk.settings(), limits);
    if (desk.backend() != db::Backend::Postgres) return login;
    const QString role = readerRoleName(desk.settings());
    const QString key = passwordKey(desk.settings());
    QString password = local.value(key).toString();
    login.role = role;
    bool superuser = false;
    bool mayMakeRoles = false;
    try {
        db::Query query(desk, QStringLiteral("SELECT rolsuper, rolcreaterole FROM pg_catalog.pg_roles"
                                             " WHERE rolname = current_user"));
        query.exec();
        if (query.next()) {
            superuser = query.value(0).toBool();
            mayMakeRoles = superuser || query.value(1).toBool();
        }
    } catch (const db::DbError&) {
        // Taken as a login that may not.
    }
    if (!mayMakeRoles) {
        // The role made by an earlier set-up, with the password kept then; checked when it opens.
        if (password.isEmpty())
            login.refusal = refusedMayNotMake(role, desk.settings());
        else {
            login.settings.user = role;
            login.settings.password = password;
        }
        return login;
    }
    if (password.isEmpty()) password = randomPassword();
    try {
        db::Transaction tx(desk);
        // A table a running job holds keeps the window waiting a few seconds at most.
        desk.exec(QStringLiteral("SELECT set_config('lock_timeout', '5000', true)"));
        desk.exec(QStringLiteral("SELECT pg_advisory_xact_lock(:key)"),
                  {{QStringLiteral(":key"), kReaderLockKey}});
        // What only a superuser may take away is refused in plain words, before the server's.
        if (!superuser) {
            login.refusal = refusedSuperuserOnly(desk, role);
            if (!login.refusal.isEmpty()) return login;
        }
        desk.exec(QStringLiteral("SELECT set_config('brenit.reader_role', :role, true),"
                                 " set_config('brenit.reader_verifier', :verifier, true)"),
                  {{QStringLiteral(":role"), role},
                   {QStringLiteral(":verifier"), db::postgresPasswordVerifier(desk, role, password)}});
        desk.exec(QString::fromLatin1(kSetUpReader));
        tx.commit();
    } catch (const db::DbError& e) {
        // The server's first line only: the context after it may quote a statement of the set-up,
        // which holds the password's verifier. This login may create roles already.
        login.refusal = refused(
            role,
            QStringLiteral("setting it up failed (%1)").arg(e.driverText().section(QLatin1Char('\n'), 0, 0)),
            QStringLiteral("open the Query Builder once under a superuser's login, or have a superuser "
                           "take back what this login could not, then open the Query Builder again."));
        return login;
    }
    local.setValue(key, password);
    local.sync();
    login.settings.user = role;
    login.settings.password = password;
    login.setUpHere = true;
    return login;
}

std::unique_ptr<db::Database> openReader(db::Database& desk, ReaderLogin& login, const QueryLimits& limits) {
    if (desk.backend() != db::Backend::Postgres || !login.refusal.isEmpty())
        return db::Database::open(login.settings);
    std::unique_ptr<db::Database> reader;
    try {
        reader = db::Database::open(login.settings);
    } catch (const db::DbError&) {
        // The server's access rules do not let the role in (or the kept password is no longer its).
        login.refusal =
            login.setUpHere
                ? refused(login.role, QStringLiteral("the server does not let it log in"),
                          QStringLiteral("let %1 log in to the database %2 (a line for it in pg_hba.conf "
                                         "and CONNECT on the database), then open the Query Builder again.")
                              .arg(login.role, desk.settings().database))
                : refusedMayNotMake(login.role, desk.settings());
    }
    if (reader != nullptr) {
        const QString fault = readerFault(*reader, login.role);
        if (fault.isEmpty()) return reader;
        login.refusal = refusedUnfit(login.role, fault);
        reader.reset();
    }
    // No fallback for typed queries: the desk's own login only browses.
    login.settings = ownReading(desk.settings(), limits);
    return db::Database::open(login.settings);
}

QString readerFault(db::Database& reader, const QString& role) {
    if (reader.backend() != db::Backend::Postgres) return {};
    db::Query query(
        reader,
        QStringLiteral(
            "SELECT session_user, current_user, r.rolsuper, r.rolcreaterole, r.rolcreatedb,"
            " r.rolreplication, r.rolbypassrls,"
            " (SELECT string_agg(g.rolname, ', ' ORDER BY g.rolname) FROM pg_catalog.pg_auth_members m"
            " JOIN pg_catalog.pg_roles g ON g.oid = m.roleid WHERE m.member = r.oid)"
            " FROM pg_catalog.pg_roles r WHERE r.rolname = session_user"));
    query.exec();
    if (!query.next()) return QStringLiteral("is not the login of this connection");
    const QString login = query.text(0);
    if (login != role || query.text(1) != role)
        return QStringLiteral("is not the login of this connection (%1 is)").arg(login);
    QStringList faults;
    const char* const attributes[] = {"is a superuser", "may create roles", "may create databases",
                                      "may replicate", "bypasses row-level security"};
    for (int i = 0; i < 5; ++i)
        if (query.value(2 + i).toBool()) faults << QString::fromLatin1(attributes[i]);
    if (const QString memberOf = query.text(7); !memberOf.isEmpty())
        faults << QStringLiteral("is a member of %1").arg(memberOf);
    return listed(faults);
}

QueryResult readTypedQuery(db::Database& reader, const QString& role, const QString& statement,
                           const db::ReadLimits& limits) {
    if (const QString fault = readerFault(reader, role); !fault.isEmpty())
        throw db::DbError(refusedUnfit(role, fault));
    return readQuery(reader, statement, limits);
}

namespace {

// The kind of each column from the values read: whole numbers, numbers, days or else text (a
// column of mixed values becomes text, its values their text).
void settleKinds(QueryResult& result) {
    using Kind = db::StatementRows::Kind;
    const db::StatementRows& read = *result.read;
    for (int c = 0; c < int(result.columns.size()); ++c) {
        const bool text = read.holds(c, Kind::Text);
        const bool day = read.holds(c, Kind::Day);
        const bool number = read.holds(c, Kind::Number);
        const bool whole = read.holds(c, Kind::Whole);
        // Text too for a column of NULLs only.
        ResultKind kind = ResultKind::Text;
        if (!text && !day && whole && !number)
            kind = ResultKind::Integer;
        else if (!text && !day && (whole || number))
            kind = ResultKind::Number;
        else if (!text && day && !whole && !number)
            kind = ResultKind::Date;
        result.columns[c].kind = kind;
    }
}

}  // namespace

QVariant QueryResult::value(int row, int column) const {
    QVariant v = read->value(row, column);
    // A value of a text column that is not text is shown as its text.
    if (columns[column].kind != ResultKind::Text || v.isNull() || v.typeId() == QMetaType::QString) return v;
    return v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(QStringLiteral("dd-MM-yyyy")))
                                          : QVariant(v.toString());
}

QueryResult readQuery(db::Database& readOnly, const QString& statement, const db::ReadLimits& limits,
                      const QStringList& values) {
    auto read = std::make_shared<db::StatementRows>(db::readStatement(readOnly, statement, limits, values));
    QueryResult result;
    for (const QString& name : read->columns) result.columns.append({name});
    result.cut = read->cut;
    result.cutBySize = read->cutBySize;
    result.read = std::move(read);
    settleKinds(result);
    return result;
}

QueryResult readQuery(db::Database& readOnly, const QString& statement, int rowLimit,
                      const QStringList& values) {
    db::ReadLimits limits;
    limits.rows = rowLimit;
    return readQuery(readOnly, statement, limits, values);
}

TypedQuery readCaught(const std::function<QueryResult()>& read, ReadFailure failure) {
    TypedQuery typed;
    const bool error = failure == ReadFailure::Error;
    auto tell = [&](const QString& text) {
        typed.result.reset();
        if (error)
            typed.outcome.addMessage(text, QStringLiteral("Error"), msg::Icon::Information);
        else
            typed.outcome.addMessage(text);
    };
    try {
        typed.result = read();
    } catch (const db::ReadStopped& e) {
        // Stopped on request: the window is closing, and says nothing more.
        if (e.reason() == db::ReadStopped::Reason::Request)
            typed.result.reset();
        else
            tell(e.driverText());
    } catch (const db::DbError& e) {
        // A typed query is the user's own text: its failure is told in the database's words.
        tell(error ? e.message() : e.driverText());
    } catch (const std::bad_alloc&) {
        tell(QStringLiteral("The result is too large to be held in memory. Narrow the query."));
    } catch (const std::exception& e) {
        tell(QString::fromUtf8(e.what()));
    } catch (...) {
        tell(QStringLiteral("The query failed."));
    }
    return typed;
}

// ---------------------------------------------------------------- browsing the SYSADM tables

QList<SchemaTable> browsableTables(db::Database& readOnly) {
    const QString sql =
        readOnly.backend() == db::Backend::Sqlite
            ? QStringLiteral(
                  "SELECT name FROM sysadm.sqlite_master WHERE type = 'table'"
                  " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY upper(name)")
            : QStringLiteral(
                  "SELECT table_name FROM information_schema.tables WHERE table_schema = 'sysadm'"
                  " AND table_type = 'BASE TABLE' ORDER BY upper(table_name)");
    db::Query query(readOnly, sql);
    query.exec();
    QList<SchemaTable> tables;
    while (query.next()) {
        const QString stored = query.text(0);
        const QString shown = stored.toUpper();
        // Log tables are not browsed: LOG anywhere after the first character.
        if (shown.indexOf(QLatin1String("LOG"), 1) >= 0 || shown == QLatin1String("USERFILE")) continue;
        tables.append({shown, stored});
    }
    return tables;
}

QueryResult browseTable(db::Database& readOnly, const SchemaTable& table, Selection selection,
                        const db::ReadLimits& limits) {
    db::requireSafeIdentifier(table.stored);
    const bool sqlite = readOnly.backend() == db::Backend::Sqlite;
    switch (selection) {
        case Selection::Rows:
            return readQuery(readOnly, QStringLiteral("SELECT * FROM sysadm.\"%1\"").arg(table.stored),
                             limits);
        case Selection::Columns:
            return readQuery(
                readOnly,
                sqlite
                    ? QStringLiteral(
                          "SELECT upper(?1) AS \"TABLE_NAME\", cid + 1 AS \"COLUMN_ID\", upper(name) AS "
                          "\"COLUMN_NAME\", upper(type) AS \"DATA_TYPE\", CASE WHEN \"notnull\" THEN 'N' "
                          "ELSE "
                          "'Y' END AS \"NULLABLE\", dflt_value AS \"DATA_DEFAULT\""
                          " FROM pragma_table_info(?1, 'sysadm') ORDER BY cid")
                    : QStringLiteral(
                          "SELECT upper(c.relname) AS \"TABLE_NAME\", a.attnum AS \"COLUMN_ID\","
                          " upper(a.attname) AS \"COLUMN_NAME\", upper(format_type(a.atttypid, a.atttypmod))"
                          " AS \"DATA_TYPE\", CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END AS \"NULLABLE\","
                          " pg_get_expr(d.adbin, d.adrelid) AS \"DATA_DEFAULT\""
                          " FROM pg_catalog.pg_attribute a"
                          " JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
                          " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                          " LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = "
                          "a.attnum"
                          " WHERE n.nspname = 'sysadm' AND c.relname = $1 AND a.attnum > 0"
                          " AND NOT a.attisdropped ORDER BY a.attnum"),
                limits, {table.stored});
        case Selection::Indexes:
            return readQuery(
                readOnly,
                sqlite
                    ? QStringLiteral(
                          "SELECT upper(il.name) AS \"INDEX_NAME\", upper(?1) AS \"TABLE_NAME\","
                          " upper(ii.name) AS \"COLUMN_NAME\", ii.seqno + 1 AS \"COLUMN_POSITION\""
                          " FROM pragma_index_list(?1, 'sysadm') AS il, pragma_index_info(il.name, 'sysadm')"
                          " AS ii ORDER BY il.name, ii.seqno")
                    : QStringLiteral(
                          "SELECT upper(ic.relname) AS \"INDEX_NAME\", upper(t.relname) AS \"TABLE_NAME\","
                          " upper(a.attname) AS \"COLUMN_NAME\", k.pos AS \"COLUMN_POSITION\""
                          " FROM pg_catalog.pg_index x"
                          " JOIN pg_catalog.pg_class t ON t.oid = x.indrelid"
                          " JOIN pg_catalog.pg_class ic ON ic.oid = x.indexrelid"
                          " JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace"
                          " CROSS JOIN LATERAL unnest(x.indkey::int2[]) WITH ORDINALITY AS k(attnum, pos)"
                          " JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum"
                          " WHERE n.nspname = 'sysadm' AND t.relname = $1 ORDER BY 1, 4"),
                limits, {table.stored});
    }
    return {};
}

// ---------------------------------------------------------------- saved queries

int SavedQueries::nameLength() {
    const db::TableDef table = schema::querytableTable();
    const db::Column* name = table.column(QStringLiteral("NAME"));
    return name != nullptr ? name->length : 0;
}

bool SavedQueries::exists(const QString& name) {
    db::Query query(db_, QStringLiteral("SELECT name FROM sysadm.querytable WHERE name = :name"));
    query.bind(QStringLiteral(":name"), name).exec();
    return query.next();
}

void SavedQueries::insert(const QString& name, const QString& text) {
    db::Transaction tx(db_);
    db_.exec(QStringLiteral("INSERT INTO sysadm.querytable (name, query) VALUES (:name, :query)"),
             {{QStringLiteral(":name"), name}, {QStringLiteral(":query"), text}});
    tx.commit();
}

void SavedQueries::replace(const QString& name, const QString& text) {
    db::Transaction tx(db_);
    db_.exec(QStringLiteral("UPDATE sysadm.querytable SET query = :query WHERE name = :name"),
             {{QStringLiteral(":name"), name}, {QStringLiteral(":query"), text}});
    tx.commit();
}

}  // namespace core
