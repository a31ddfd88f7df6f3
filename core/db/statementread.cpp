#include "core/db/statementread.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <poll.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <algorithm>
#include <optional>
#include <vector>

namespace db {

namespace {

QString stoppedText(ReadStopped::Reason reason, int timeLimitMs) {
    if (reason == ReadStopped::Reason::Request) return QStringLiteral("The query was stopped.");
    return QStringLiteral("The query ran longer than %1 seconds and was stopped.")
        .arg(QString::number(timeLimitMs / 1000.0));
}

// What stops a running read: its time limit (none when 0) and its caller.
class Watch {
public:
    Watch(int timeLimitMs, const std::function<bool()>& stopRequested)
        : timeLimitMs_(timeLimitMs),
          deadline_(timeLimitMs > 0 ? QDeadlineTimer(timeLimitMs) : QDeadlineTimer(QDeadlineTimer::Forever)),
          stopRequested_(stopRequested) {}

    // True once the read must stop; the reason is kept.
    bool mustStop() {
        if (reason_) return true;
        if (stopRequested_ && stopRequested_())
            reason_ = ReadStopped::Reason::Request;
        else if (deadline_.hasExpired())
            reason_ = ReadStopped::Reason::TimeLimit;
        return reason_.has_value();
    }
    bool stopped() const { return reason_.has_value(); }
    // The stop, as it is thrown; a statement the database cancelled by itself ran out of time.
    ReadStopped error(const QString& statement) const {
        return ReadStopped(reason_.value_or(ReadStopped::Reason::TimeLimit), timeLimitMs_, statement);
    }

private:
    int timeLimitMs_;
    QDeadlineTimer deadline_;
    const std::function<bool()>& stopRequested_;
    std::optional<ReadStopped::Reason> reason_;
};

// A day written as ISO text ("2024-03-28", with midnight or nothing after it) as the day; any
// other text as it is.
QVariant isoDay(const QString& text) {
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && (text.size() == 10 || text.mid(10).trimmed().isEmpty() ||
                             text.mid(10).trimmed() == QLatin1String("00:00:00"))
               ? QVariant(day)
               : QVariant(text);
}

// Called by SQLite every few thousand steps of a running statement: non-zero interrupts it.
int checkSqliteWatch(void* watch) {
    return static_cast<Watch*>(watch)->mustStop() ? 1 : 0;
}

StatementRows readSqlite(Database& readOnly, const QString& statement, const ReadLimits& limits,
                         const QStringList& values) {
    sqlite3* handle = sqliteHandle(readOnly);
    const int rowLimit = limits.rows;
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

    // The time limit and the caller's stop, checked while the statement runs; a value longer than
    // the size limit is refused by SQLite itself instead of being built.
    Watch watch(readOnly.settings().statementTimeoutMs, limits.stopRequested);
    const int lengthLimit = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, -1);
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, int(std::clamp<qint64>(limits.bytes, 1, lengthLimit)));
    sqlite3_progress_handler(handle, 1000, &checkSqliteWatch, &watch);
    const auto unwatch = qScopeGuard([handle, lengthLimit] {
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, lengthLimit);
    });

    StatementRows result;
    qint64 bytes = 0;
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
        qint64 rowBytes = 0;
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(stmt, c);
            rowBytes += type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_column_bytes(stmt, c) : 8;
        }
        if (bytes + rowBytes > limits.bytes) {
            result.cut = true;
            result.cutBySize = true;
            break;
        }
        bytes += rowBytes;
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
    if (rc == SQLITE_INTERRUPT && watch.stopped()) throw watch.error(statement);
    if (rc == SQLITE_TOOBIG)
        throw fail(QStringLiteral("A value of the result is larger than the size limit of %1 bytes.")
                       .arg(limits.bytes));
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

// Sends one statement and waits for its result, checking the watch meanwhile: once it says
// stop, the statement is cancelled on the server and the stop thrown. The result must have the
// expected status; else its message is thrown.
pg_result* runPostgres(pg_conn* conn, Watch& watch, const QString& statement, const QByteArray& sql,
                       ExecStatusType expected, int count = 0, const char* const* params = nullptr) {
    if (watch.mustStop()) throw watch.error(statement);
    if (PQsendQueryParams(conn, sql.constData(), count, nullptr, params, nullptr, nullptr, 0) == 0)
        throw DbError(postgresMessage(conn, nullptr), statement);
    bool cancelSent = false;
    while (PQisBusy(conn) != 0) {
        if (!cancelSent && watch.mustStop()) {
            cancelSent = true;
            if (PGcancel* cancel = PQgetCancel(conn)) {
                char error[256];
                PQcancel(cancel, error, int(sizeof error));
                PQfreeCancel(cancel);
            }
        }
        pollfd wait{PQsocket(conn), POLLIN, 0};
        if (wait.fd < 0 || ::poll(&wait, 1, 50) < 0 || PQconsumeInput(conn) == 0) break;
    }
    // The last result is the statement's; the ones before it are drained.
    pg_result* res = nullptr;
    while (pg_result* next = PQgetResult(conn)) {
        PQclear(res);
        res = next;
    }
    if (PQresultStatus(res) == expected) return res;
    const char* state = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const bool cancelled = state != nullptr && qstrcmp(state, "57014") == 0;  // query_canceled
    const QString text = postgresMessage(conn, res);
    PQclear(res);
    if (cancelled || watch.stopped()) throw watch.error(statement);
    throw DbError(text, statement);
}

StatementRows readPostgres(Database& readOnly, const QString& statement, const ReadLimits& limits,
                           const QStringList& values) {
    pg_conn* conn = postgresHandle(readOnly);
    const int rowLimit = limits.rows;
    // The whole read is bounded here; the server's statement_timeout bounds each statement.
    Watch watch(readOnly.settings().statementTimeoutMs, limits.stopRequested);
    auto run = [&](const QByteArray& sql, ExecStatusType expected, int count = 0,
                   const char* const* params = nullptr) {
        return runPostgres(conn, watch, statement, sql, expected, count, params);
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

    enum class Type { Text, Whole, Number, Day, Flag };
    StatementRows result;
    std::vector<Type> types;
    qint64 bytes = 0;
    // Fetched in batches that grow from one row while the rows are small, so that neither the
    // row limit nor the size limit is passed by much inside one batch.
    int batch = 1;
    for (bool more = true; more;) {
        const int wanted = std::clamp(rowLimit - int(result.rows.size()) + 1, 1, batch);
        pg_result* res =
            run("FETCH FORWARD " + QByteArray::number(wanted) + " FROM brenit_query", PGRES_TUPLES_OK);
        const auto clear = qScopeGuard([res] { PQclear(res); });
        const int columns = PQnfields(res);
        if (types.empty() && result.columns.isEmpty()) {
            types.assign(columns, Type::Text);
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
        }
        const int fetched = PQntuples(res);
        more = fetched == wanted;
        for (int r = 0; r < fetched; ++r) {
            if (result.rows.size() >= rowLimit) {
                result.cut = true;
                more = false;
                break;
            }
            qint64 rowBytes = 0;
            for (int c = 0; c < columns; ++c) rowBytes += PQgetisnull(res, r, c) ? 8 : PQgetlength(res, r, c);
            if (bytes + rowBytes > limits.bytes) {
                result.cut = true;
                result.cutBySize = true;
                more = false;
                break;
            }
            bytes += rowBytes;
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
        const qint64 average = std::max<qint64>(1, bytes / std::max<qsizetype>(1, result.rows.size()));
        batch = int(std::clamp<qint64>((limits.bytes - bytes) / average + 1, 1, std::min(batch * 4, 10000)));
    }
    return result;
}

}  // namespace

ReadStopped::ReadStopped(Reason reason, int timeLimitMs, const QString& statement)
    : DbError(stoppedText(reason, timeLimitMs), statement), reason_(reason) {}

StatementRows readStatement(Database& readOnly, const QString& statement, const ReadLimits& limits,
                            const QStringList& values) {
    ReadLimits bounded = limits;
    bounded.rows = std::max(bounded.rows, 0);
    bounded.bytes = std::max<qint64>(bounded.bytes, 0);
    return readOnly.backend() == Backend::Sqlite ? readSqlite(readOnly, statement, bounded, values)
                                                 : readPostgres(readOnly, statement, bounded, values);
}

StatementRows readStatement(Database& readOnly, const QString& statement, int rowLimit,
                            const QStringList& values) {
    ReadLimits limits;
    limits.rows = rowLimit;
    return readStatement(readOnly, statement, limits, values);
}

}  // namespace db
