#include "core/db/statementread.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDate>
#include <QScopeGuard>
#include <algorithm>
#include <vector>

#include "core/db/dberror.h"

namespace db {

namespace {

// A day written as ISO text ("2024-03-28", with midnight or nothing after it) as the day; any
// other text as it is.
QVariant isoDay(const QString& text) {
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && (text.size() == 10 || text.mid(10).trimmed().isEmpty() ||
                             text.mid(10).trimmed() == QLatin1String("00:00:00"))
               ? QVariant(day)
               : QVariant(text);
}

StatementRows readSqlite(Database& readOnly, const QString& statement, int rowLimit,
                         const QStringList& values) {
    sqlite3* handle = sqliteHandle(readOnly);
    const QByteArray utf8 = statement.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    auto fail = [&](const QString& text) -> DbError { return DbError(text, statement); };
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

    StatementRows result;
    const int columns = sqlite3_column_count(stmt);
    std::vector<bool> dateColumn(columns);
    for (int c = 0; c < columns; ++c) {
        result.columns.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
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

StatementRows readPostgres(Database& readOnly, const QString& statement, int rowLimit,
                           const QStringList& values) {
    pg_conn* conn = postgresHandle(readOnly);
    auto run = [&](const QByteArray& sql, ExecStatusType expected, int count = 0,
                   const char* const* params = nullptr) {
        pg_result* res = PQexecParams(conn, sql.constData(), count, nullptr, params, nullptr, nullptr, 0);
        if (PQresultStatus(res) != expected) {
            const QString text = postgresMessage(conn, res);
            PQclear(res);
            throw DbError(text, statement);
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
    StatementRows result;
    const int columns = PQnfields(res);
    std::vector<Type> types(columns, Type::Text);
    for (int c = 0; c < columns; ++c) {
        result.columns.append(QString::fromUtf8(PQfname(res, c)).toUpper());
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

StatementRows readStatement(Database& readOnly, const QString& statement, int rowLimit,
                            const QStringList& values) {
    rowLimit = std::max(rowLimit, 0);
    return readOnly.backend() == Backend::Sqlite ? readSqlite(readOnly, statement, rowLimit, values)
                                                 : readPostgres(readOnly, statement, rowLimit, values);
}

}  // namespace db
