#include "core/querybuilder.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDate>
#include <QScopeGuard>
#include <algorithm>
#include <vector>

#include "core/appsettings.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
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
    return limits;
}

std::unique_ptr<db::Database> openReadOnly(const db::ConnectionSettings& settings,
                                           const QueryLimits& limits) {
    db::ConnectionSettings reading = settings;
    reading.readOnly = true;
    reading.statementTimeoutMs = limits.statementTimeoutSeconds * 1000;
    return db::Database::open(reading);
}

namespace {

// The kind of each column from the values read: whole numbers, numbers, days or else text (a
// column of mixed values becomes text, its values their text).
void settleKinds(QueryResult& result) {
    for (int c = 0; c < int(result.columns.size()); ++c) {
        bool whole = true;
        bool number = true;
        bool day = true;
        bool any = false;
        for (const QVariantList& row : result.rows) {
            const QVariant& v = row[c];
            if (v.isNull()) continue;
            any = true;
            const int type = v.typeId();
            whole = whole && type == QMetaType::LongLong;
            number = number && (type == QMetaType::LongLong || type == QMetaType::Double);
            day = day && type == QMetaType::QDate;
        }
        ResultKind kind = ResultKind::Text;
        if (any && whole)
            kind = ResultKind::Integer;
        else if (any && number)
            kind = ResultKind::Number;
        else if (any && day)
            kind = ResultKind::Date;
        result.columns[c].kind = kind;
        if (kind != ResultKind::Text) continue;
        for (QVariantList& row : result.rows) {
            QVariant& v = row[c];
            if (v.isNull() || v.typeId() == QMetaType::QString) continue;
            v = v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(QStringLiteral("dd-MM-yyyy")))
                                               : QVariant(v.toString());
        }
    }
}

QVariant isoDay(const QString& text) {
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && (text.size() == 10 || text.mid(10).trimmed().isEmpty() ||
                             text.mid(10).trimmed() == QLatin1String("00:00:00"))
               ? QVariant(day)
               : QVariant(text);
}

QueryResult readSqlite(db::Database& readOnly, const QString& statement, int rowLimit,
                       const QStringList& values) {
    sqlite3* handle = db::sqliteHandle(readOnly);
    const QByteArray utf8 = statement.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    auto fail = [&](const QString& text) -> db::DbError { return db::DbError(text, statement); };
    if (sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK)
        throw fail(QString::fromUtf8(sqlite3_errmsg(handle)));
    const auto finish = qScopeGuard([&stmt] { sqlite3_finalize(stmt); });
    if (stmt == nullptr) throw fail(QStringLiteral("There is no statement to run."));
    // What follows the first statement must be nothing but blanks and comments.
    if (tail != nullptr && *tail != '\0') {
        sqlite3_stmt* next = nullptr;
        const int rc = sqlite3_prepare_v2(handle, tail, -1, &next, nullptr);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next != nullptr)
            throw fail(QStringLiteral("Only one statement can be run at a time."));
    }
    if (!sqlite3_stmt_readonly(stmt)) throw fail(QStringLiteral("Only queries can be run here."));
    std::vector<QByteArray> bound;
    bound.reserve(values.size());
    for (int i = 0; i < int(values.size()); ++i) {
        bound.push_back(values[i].toUtf8());
        sqlite3_bind_text(stmt, i + 1, bound.back().constData(), int(bound.back().size()), SQLITE_STATIC);
    }

    QueryResult result;
    const int columns = sqlite3_column_count(stmt);
    std::vector<bool> dateColumn(columns);
    for (int c = 0; c < columns; ++c) {
        result.columns.append({QString::fromUtf8(sqlite3_column_name(stmt, c))});
        const char* declared = sqlite3_column_decltype(stmt, c);
        dateColumn[c] = declared != nullptr && qstricmp(declared, "DATE") == 0;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (result.rows.size() >= rowLimit) {
            result.cut = true;
            break;
        }
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    row.append(qlonglong(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    row.append(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_NULL:
                    row.append(QVariant());
                    break;
                default: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    const QString value = QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
                    row.append(dateColumn[c] ? isoDay(value) : QVariant(value));
                }
            }
        }
        result.rows.append(std::move(row));
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw fail(QString::fromUtf8(sqlite3_errmsg(handle)));
    return result;
}

// The database's own message of a failed PostgreSQL result.
QString postgresMessage(pg_conn* conn, const pg_result* res) {
    const char* primary = res != nullptr ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString text = QString::fromUtf8(primary != nullptr ? primary : PQerrorMessage(conn)).trimmed();
    if (text.isEmpty()) text = QStringLiteral("The database did not answer.");
    return text;
}

QueryResult readPostgres(db::Database& readOnly, const QString& statement, int rowLimit,
                         const QStringList& values) {
    pg_conn* conn = db::postgresHandle(readOnly);
    auto run = [&](const QByteArray& sql, ExecStatusType expected, int count = 0,
                   const char* const* params = nullptr) {
        pg_result* res = PQexecParams(conn, sql.constData(), count, nullptr, params, nullptr, nullptr, 0);
        if (PQresultStatus(res) != expected) {
            const QString text = postgresMessage(conn, res);
            PQclear(res);
            throw db::DbError(text, statement);
        }
        return res;
    };
    // The transaction is rolled back whatever happens: a setting the statement changed goes with it.
    PQclear(run("BEGIN TRANSACTION READ ONLY", PGRES_COMMAND_OK));
    const auto rollback = qScopeGuard([conn] { PQclear(PQexec(conn, "ROLLBACK")); });

    // One statement through the extended protocol, which takes no second one; as a cursor, so that
    // only the rows shown (and one more) are fetched.
    std::vector<QByteArray> bound;
    std::vector<const char*> params;
    for (const QString& v : values) bound.push_back(v.toUtf8());
    for (const QByteArray& b : bound) params.push_back(b.constData());
    PQclear(run("DECLARE brenit_query NO SCROLL CURSOR FOR " + statement.toUtf8(), PGRES_COMMAND_OK,
                int(params.size()), params.empty() ? nullptr : params.data()));
    pg_result* res =
        run("FETCH FORWARD " + QByteArray::number(rowLimit + 1) + " FROM brenit_query", PGRES_TUPLES_OK);
    const auto clear = qScopeGuard([res] { PQclear(res); });

    enum class Type { Text, Whole, Number, Day, Flag };
    QueryResult result;
    const int columns = PQnfields(res);
    std::vector<Type> types(columns, Type::Text);
    for (int c = 0; c < columns; ++c) {
        result.columns.append({QString::fromUtf8(PQfname(res, c)).toUpper()});
        switch (PQftype(res, c)) {
            case 20:  // int8
            case 21:  // int2
            case 23:  // int4
                types[c] = Type::Whole;
                break;
            case 700:   // float4
            case 701:   // float8
            case 1700:  // numeric: shown from its double
                types[c] = Type::Number;
                break;
            case 1082:  // date
                types[c] = Type::Day;
                break;
            case 16:  // bool
                types[c] = Type::Flag;
                break;
            default:
                break;
        }
    }
    const int rows = std::min(PQntuples(res), rowLimit);
    result.cut = PQntuples(res) > rowLimit;
    result.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(res, r, c)) {
                row.append(QVariant());
                continue;
            }
            const char* raw = PQgetvalue(res, r, c);
            const QString text = QString::fromUtf8(raw, PQgetlength(res, r, c));
            bool ok = true;
            switch (types[c]) {
                case Type::Whole: {
                    const qlonglong v = text.toLongLong(&ok);
                    row.append(ok ? QVariant(v) : QVariant(text));
                    break;
                }
                case Type::Number: {
                    const double v = text.toDouble(&ok);
                    row.append(ok ? QVariant(v) : QVariant(text));
                    break;
                }
                case Type::Day:
                    row.append(isoDay(text));
                    break;
                case Type::Flag:
                    row.append(text == QLatin1String("t") ? QStringLiteral("1") : QStringLiteral("0"));
                    break;
                case Type::Text:
                    row.append(text);
                    break;
            }
        }
        result.rows.append(std::move(row));
    }
    return result;
}

}  // namespace

QueryResult readQuery(db::Database& readOnly, const QString& statement, int rowLimit,
                      const QStringList& values) {
    rowLimit = std::max(rowLimit, 0);
    QueryResult result = readOnly.backend() == db::Backend::Sqlite
                             ? readSqlite(readOnly, statement, rowLimit, values)
                             : readPostgres(readOnly, statement, rowLimit, values);
    settleKinds(result);
    return result;
}

TypedQuery readTypedQuery(db::Database& readOnly, const QString& statement, int rowLimit) {
    TypedQuery typed;
    try {
        typed.result = readQuery(readOnly, statement, rowLimit);
    } catch (const db::DbError& e) {
        // A typed query is the user's own text: its failure is told in the database's words.
        typed.outcome.addMessage(e.driverText());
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

QueryResult browseTable(db::Database& readOnly, const SchemaTable& table, Selection selection, int rowLimit) {
    db::requireSafeIdentifier(table.stored);
    const bool sqlite = readOnly.backend() == db::Backend::Sqlite;
    switch (selection) {
        case Selection::Rows:
            return readQuery(readOnly, QStringLiteral("SELECT * FROM sysadm.\"%1\"").arg(table.stored),
                             rowLimit);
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
                rowLimit, {table.stored});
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
                rowLimit, {table.stored});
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
