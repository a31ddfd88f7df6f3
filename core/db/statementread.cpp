#include "core/db/statementread.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <poll.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/db/rowreader.h"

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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int digits(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The day of a text written as an ISO day ("2024-03-28", with midnight or nothing after it);
// none for any other text, which is then kept as text.
std::optional<QDate> isoDay(std::string_view utf8) {
    // The form a stored day has, read without a parser; anything else goes the long way.
    if (utf8.size() == 10 && utf8[4] == '-' && utf8[7] == '-' && isDigit(utf8[0]) && isDigit(utf8[1]) &&
        isDigit(utf8[2]) && isDigit(utf8[3]) && isDigit(utf8[5]) && isDigit(utf8[6]) && isDigit(utf8[8]) &&
        isDigit(utf8[9])) {
        const QDate day(digits(utf8, 0, 4), digits(utf8, 5, 2), digits(utf8, 8, 2));
        if (day.isValid()) return day;
    }
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (day.isValid() && (text.size() == 10 || text.mid(10).trimmed().isEmpty() ||
                          text.mid(10).trimmed() == QLatin1String("00:00:00")))
        return day;
    return std::nullopt;
}

// A number's text as a QString, in `scratch`, whose room serves the next one too: the numbers of
// a result are parsed without a string made for each.
const QString& numberText(QString& scratch, std::string_view utf8) {
    scratch.resize(qsizetype(utf8.size()));
    QChar* out = scratch.data();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x80) {
            scratch = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            break;
        }
        out[i] = QChar(byte);
    }
    return scratch;
}

// Whether a text is a number as PostgreSQL writes one: a minus sign or none, digits and, with
// `fraction`, a point between digits.
bool isPlainNumber(std::string_view text, bool fraction) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == start) return false;
    if (fraction && i < text.size() && text[i] == '.') {
        const std::size_t point = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i == point) return false;
    }
    return i == text.size();
}

// A whole number's text as QString::toLongLong reads it; the plain form is read in place.
qlonglong plainWhole(std::string_view text, QString& scratch, bool& ok) {
    qlonglong value = 0;
    if (isPlainNumber(text, false)) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) {
            ok = true;
            return value;
        }
    }
    return numberText(scratch, text).toLongLong(&ok);
}

// A number's text as QString::toDouble reads it (both round to the nearest double); the plain
// form is read in place.
double plainNumber(std::string_view text, QString& scratch, bool& ok) {
    double value = 0;
    if (isPlainNumber(text, true)) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) {
            ok = true;
            return value;
        }
    }
    return numberText(scratch, text).toDouble(&ok);
}

// A text that is a day as the day, else as text.
void addDayOrText(StatementRows& rows, std::string_view utf8) {
    if (const std::optional<QDate> day = isoDay(utf8))
        rows.addDay(*day);
    else
        rows.addText(utf8);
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
    struct Value {
        int type = SQLITE_NULL;
        const char* text = nullptr;
        int size = 0;
    };
    std::vector<Value> row(static_cast<std::size_t>(columns));
    int rc = SQLITE_ROW;
    int read = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (read >= rowLimit) {
            result.cut = true;
            break;
        }
        // Each value's type and text asked once: every call into SQLite takes its lock.
        qint64 rowBytes = 0;
        for (int c = 0; c < columns; ++c) {
            Value& v = row[std::size_t(c)];
            v.type = sqlite3_column_type(stmt, c);
            if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
                v.text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                v.size = sqlite3_column_bytes(stmt, c);
                rowBytes += v.size;
            } else {
                rowBytes += 8;
            }
        }
        if (bytes + rowBytes > limits.bytes) {
            result.cut = true;
            result.cutBySize = true;
            break;
        }
        bytes += rowBytes;
        for (int c = 0; c < columns; ++c) {
            const Value& v = row[std::size_t(c)];
            switch (v.type) {
                case SQLITE_INTEGER:
                    result.addWhole(qlonglong(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    result.addNumber(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_NULL:
                    result.addNull();
                    break;
                default: {
                    const std::string_view value(v.text, std::size_t(v.size));
                    if (dateColumn[std::size_t(c)])
                        addDayOrText(result, value);
                    else
                        result.addText(value);
                }
            }
        }
        ++read;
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

// Asks the server to stop the statement running on the connection.
void cancelPostgres(pg_conn* conn) {
    if (PGcancel* cancel = PQgetCancel(conn)) {
        char error[256];
        PQcancel(cancel, error, int(sizeof error));
        PQfreeCancel(cancel);
    }
}

// Sends one statement and waits for its result, checking the watch meanwhile: once it says
// stop, the statement is cancelled on the server and the stop thrown. The result must have the
// expected status; else its message is thrown.
void sendPostgres(pg_conn* conn, Watch& watch, const QString& statement, const QByteArray& sql, int count = 0,
                  const char* const* params = nullptr) {
    if (watch.mustStop()) throw watch.error(statement);
    if (PQsendQueryParams(conn, sql.constData(), count, nullptr, params, nullptr, nullptr, 0) == 0)
        throw DbError(postgresMessage(conn, nullptr), statement);
}

// Waits for the result of the statement sent (see runPostgres).
pg_result* receivePostgres(pg_conn* conn, Watch& watch, const QString& statement, ExecStatusType expected) {
    bool cancelSent = false;
    while (PQisBusy(conn) != 0) {
        if (!cancelSent && watch.mustStop()) {
            cancelSent = true;
            cancelPostgres(conn);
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

pg_result* runPostgres(pg_conn* conn, Watch& watch, const QString& statement, const QByteArray& sql,
                       ExecStatusType expected, int count = 0, const char* const* params = nullptr) {
    sendPostgres(conn, watch, statement, sql, count, params);
    return receivePostgres(conn, watch, statement, expected);
}

// How a PostgreSQL column's values are kept, by its type.
enum class PostgresType { Text, Whole, Number, Day, Flag };

PostgresType postgresType(Oid type) {
    switch (type) {
        case 20:  // int8
        case 21:  // int2
        case 23:  // int4
            return PostgresType::Whole;
        case 700:   // float4
        case 701:   // float8
        case 1700:  // numeric: shown from its double
            return PostgresType::Number;
        case 1082:  // date
            return PostgresType::Day;
        case 16:  // bool
            return PostgresType::Flag;
        default:
            return PostgresType::Text;
    }
}

// The columns of a result or a described statement: their names (in capitals) and types.
void takeColumns(const pg_result* res, StatementRows& result, std::vector<PostgresType>& types) {
    const int columns = PQnfields(res);
    types.assign(std::size_t(columns), PostgresType::Text);
    for (int c = 0; c < columns; ++c) {
        result.columns.append(QString::fromUtf8(PQfname(res, c)).toUpper());
        types[std::size_t(c)] = postgresType(PQftype(res, c));
    }
}

// A value that is not NULL, from its text as the server writes it.
void addPostgresValue(StatementRows& result, PostgresType type, std::string_view raw, QString& scratch) {
    bool ok = true;
    switch (type) {
        case PostgresType::Whole: {
            const qlonglong v = plainWhole(raw, scratch, ok);
            ok ? result.addWhole(v) : result.addText(raw);
            break;
        }
        case PostgresType::Number: {
            const double v = plainNumber(raw, scratch, ok);
            ok ? result.addNumber(v) : result.addText(raw);
            break;
        }
        case PostgresType::Day:
            addDayOrText(result, raw);
            break;
        case PostgresType::Flag:
            result.addText(raw == "t" ? "1" : "0");
            break;
        case PostgresType::Text:
            result.addText(raw);
            break;
    }
}

// Waits out whatever the connection still has coming, so that it takes statements again: the
// results of a statement sent, or the rest of a COPY, which the server is asked to stop first.
void finishPending(pg_conn* conn) {
    while (pg_result* pending = PQgetResult(conn)) {
        const bool copying = PQresultStatus(pending) == PGRES_COPY_OUT;
        PQclear(pending);
        if (!copying) continue;
        cancelPostgres(conn);
        char* row = nullptr;
        while (PQgetCopyData(conn, &row, 0) > 0) PQfreemem(row);
    }
}

// Reads the rows of a statement without values through "COPY (statement) TO STDOUT", the
// cheapest way the server has of sending rows: they stream as they are made, with no round trip
// a batch. The statement is first prepared alone (the extended protocol takes one statement
// only) and described, which gives the columns' types. A statement that parses alone holds no
// unbalanced parenthesis, no open literal or comment, so the parentheses around it close on
// their own: its text cannot reach past them. Nothing when COPY does not take the statement
// (a statement of no columns, one that ends with a semicolon, one that gives no rows such as
// SHOW): the caller reads it through a cursor in a new transaction. Inside the caller's read-only
// transaction; once a limit is reached, the statement is cancelled and the rest drained.
std::optional<StatementRows> copyPostgres(pg_conn* conn, Watch& watch, const QString& statement,
                                          const ReadLimits& limits) {
    const QByteArray sql = statement.toUtf8();
    if (watch.mustStop()) throw watch.error(statement);
    if (PQsendPrepare(conn, "", sql.constData(), 0, nullptr) == 0)
        throw DbError(postgresMessage(conn, nullptr), statement);
    PQclear(receivePostgres(conn, watch, statement, PGRES_COMMAND_OK));
    if (PQsendDescribePrepared(conn, "") == 0) throw DbError(postgresMessage(conn, nullptr), statement);
    pg_result* described = receivePostgres(conn, watch, statement, PGRES_COMMAND_OK);
    StatementRows result;
    std::vector<PostgresType> types;
    takeColumns(described, result, types);
    PQclear(described);
    if (types.empty()) return std::nullopt;

    sendPostgres(conn, watch, statement, "COPY (\n" + sql + "\n) TO STDOUT");
    // The COPY's start: PQgetResult stays at a COPY_OUT result while rows are to be read, so only
    // the first result is taken.
    bool cancelSent = false;
    auto waitForInput = [&] {
        if (!cancelSent && watch.mustStop()) {
            cancelSent = true;
            cancelPostgres(conn);
        }
        pollfd wait{PQsocket(conn), POLLIN, 0};
        return wait.fd >= 0 && ::poll(&wait, 1, 50) >= 0 && PQconsumeInput(conn) != 0;
    };
    while (PQisBusy(conn) != 0)
        if (!waitForInput()) break;
    pg_result* started = PQgetResult(conn);
    if (PQresultStatus(started) != PGRES_COPY_OUT) {
        const char* state = started != nullptr ? PQresultErrorField(started, PG_DIAG_SQLSTATE) : nullptr;
        const bool syntax = state != nullptr && qstrcmp(state, "42601") == 0;     // syntax_error
        const bool cancelled = state != nullptr && qstrcmp(state, "57014") == 0;  // query_canceled
        const QString text = postgresMessage(conn, started);
        PQclear(started);
        while (pg_result* rest = PQgetResult(conn)) PQclear(rest);
        if (cancelled || watch.stopped()) throw watch.error(statement);
        if (syntax) return std::nullopt;
        throw DbError(text, statement);
    }
    PQclear(started);

    // The rest of the COPY once the read stops early: the server is asked to stop sending, and
    // what it sent meanwhile is read and dropped.
    auto drain = [conn] { finishPending(conn); };
    const int rowLimit = limits.rows;
    const std::size_t columns = types.size();
    CopyFields fields;
    QString scratch;
    qint64 bytes = 0;
    int read = 0;
    for (;;) {
        char* row = nullptr;
        const int size = PQgetCopyData(conn, &row, 1);
        if (size == 0) {
            if (watch.stopped() || !waitForInput()) {
                drain();
                throw watch.stopped() ? watch.error(statement)
                                      : DbError(postgresMessage(conn, nullptr), statement);
            }
            continue;
        }
        if (size < 0) break;
        const auto freeRow = qScopeGuard([row] { PQfreemem(row); });
        fields.split(row, std::size_t(size));
        if (fields.size() != columns) {
            drain();
            throw DbError(QStringLiteral("The server sent a row of %1 values for %2 columns.")
                              .arg(fields.size())
                              .arg(columns),
                          statement);
        }
        if (read >= rowLimit) {
            result.cut = true;
            break;
        }
        qint64 rowBytes = 0;
        for (std::size_t c = 0; c < columns; ++c)
            rowBytes += fields[c].data() == nullptr ? 8 : qint64(fields[c].size());
        if (bytes + rowBytes > limits.bytes) {
            result.cut = true;
            result.cutBySize = true;
            break;
        }
        bytes += rowBytes;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string_view raw = fields[c];
            if (raw.data() == nullptr)
                result.addNull();
            else
                addPostgresValue(result, types[c], raw, scratch);
        }
        // The watch is asked now and then while rows keep coming.
        if (++read % 4096 == 0 && watch.mustStop()) {
            drain();
            throw watch.error(statement);
        }
    }
    if (result.cut) {
        drain();
        return result;
    }
    // The end of the rows: the statement's own result says whether it ended well.
    pg_result* ended = PQgetResult(conn);
    const bool ok = PQresultStatus(ended) == PGRES_COMMAND_OK;
    const char* state = ended != nullptr ? PQresultErrorField(ended, PG_DIAG_SQLSTATE) : nullptr;
    const bool cancelled = state != nullptr && qstrcmp(state, "57014") == 0;
    const QString text = ok ? QString() : postgresMessage(conn, ended);
    PQclear(ended);
    while (pg_result* rest = PQgetResult(conn)) PQclear(rest);
    if (ok) return result;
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
    // What outlives a transaction (an advisory lock taken for the session, above all) goes with
    // the reset of the session after it: the statement leaves nothing for the next one, nor a lock
    // that other connections wait for.
    PQclear(run("BEGIN TRANSACTION READ ONLY", PGRES_COMMAND_OK));
    const auto rollback = qScopeGuard([conn, &readOnly] {
        // A batch asked for and not read, or a COPY stopped short, is waited out first.
        finishPending(conn);
        PQclear(PQexec(conn, "ROLLBACK"));
        readOnly.resetSession();
    });
    // A statement without values streams through COPY; one COPY does not take is read through a
    // cursor, in a transaction of its own (the failed COPY ended the first).
    if (values.isEmpty()) {
        if (std::optional<StatementRows> copied = copyPostgres(conn, watch, statement, limits))
            return std::move(*copied);
        PQclear(run("ROLLBACK", PGRES_COMMAND_OK));
        PQclear(run("BEGIN TRANSACTION READ ONLY", PGRES_COMMAND_OK));
    }

    // One statement through the extended protocol, which takes no second one; as a cursor, so that
    // only the rows shown (and one more) are fetched.
    std::vector<QByteArray> bound;
    std::vector<const char*> params;
    for (const QString& v : values) bound.push_back(v.toUtf8());
    for (const QByteArray& b : bound) params.push_back(b.constData());
    PQclear(run("DECLARE brenit_query NO SCROLL CURSOR FOR " + statement.toUtf8(), PGRES_COMMAND_OK,
                int(params.size()), params.empty() ? nullptr : params.data()));

    StatementRows result;
    std::vector<PostgresType> types;
    qint64 bytes = 0;
    int read = 0;
    QString scratch;
    // Fetched in batches that grow from one row while the rows are small, so that neither the
    // row limit nor the size limit is passed by much inside one batch. A batch holds 2,000 rows
    // at most: the server makes the next batch while this one is stored, and with batches of up
    // to 10,000 rows a read of 100,000 trades took about twice the time and the CPU.
    constexpr int kLargestBatch = 2000;
    int batch = 1;
    auto fetch = [&](int wanted) {
        sendPostgres(conn, watch, statement,
                     "FETCH FORWARD " + QByteArray::number(wanted) + " FROM brenit_query");
    };
    // The batch size after `rows` rows of `read` bytes in all.
    auto nextBatch = [&](int rows, qint64 readBytes) {
        const qint64 average = std::max<qint64>(1, readBytes / std::max(1, rows));
        return int(std::clamp<qint64>((limits.bytes - readBytes) / average + 1, 1,
                                      std::min(batch * 4, kLargestBatch)));
    };
    int wanted = std::clamp(rowLimit - read + 1, 1, batch);
    fetch(wanted);
    std::vector<qint64> rowSizes;
    for (bool more = true; more;) {
        pg_result* res = receivePostgres(conn, watch, statement, PGRES_TUPLES_OK);
        const auto clear = qScopeGuard([res] { PQclear(res); });
        const int columns = PQnfields(res);
        if (types.empty() && result.columns.isEmpty()) takeColumns(res, result, types);
        const int fetched = PQntuples(res);
        more = fetched == wanted;
        rowSizes.assign(std::size_t(fetched), 0);
        qint64 batchBytes = 0;
        for (int r = 0; r < fetched; ++r) {
            for (int c = 0; c < columns; ++c)
                rowSizes[std::size_t(r)] += PQgetisnull(res, r, c) ? 8 : PQgetlength(res, r, c);
            batchBytes += rowSizes[std::size_t(r)];
        }
        // The next batch is asked for before this one is read, so that the server makes it
        // meanwhile: the batch that would be asked for once this one is read, when it passes
        // neither limit (one that does ends the read).
        int following = batch;
        int followingWanted = 0;
        if (more && read + fetched <= rowLimit && bytes + batchBytes <= limits.bytes) {
            following = nextBatch(read + fetched, bytes + batchBytes);
            followingWanted = std::clamp(rowLimit - (read + fetched) + 1, 1, following);
            fetch(followingWanted);
        }
        for (int r = 0; r < fetched; ++r) {
            if (read >= rowLimit) {
                result.cut = true;
                more = false;
                break;
            }
            const qint64 rowBytes = rowSizes[std::size_t(r)];
            if (bytes + rowBytes > limits.bytes) {
                result.cut = true;
                result.cutBySize = true;
                more = false;
                break;
            }
            bytes += rowBytes;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(res, r, c)) {
                    result.addNull();
                    continue;
                }
                addPostgresValue(result, types[std::size_t(c)],
                                 std::string_view(PQgetvalue(res, r, c), std::size_t(PQgetlength(res, r, c))),
                                 scratch);
            }
            ++read;
        }
        // Every batch that does not end the read has its next one asked for above.
        more = more && followingWanted > 0;
        batch = following;
        wanted = followingWanted;
    }
    return result;
}

}  // namespace

QVariant StatementRows::value(int row, int column) const {
    const Cell c = cell(row, column);
    switch (kindOf(c)) {
        case Kind::Null:
            break;
        case Kind::Whole:
            return QVariant(qlonglong(std::bit_cast<qint64>(eights_[placeOf(c)])));
        case Kind::Number:
            return QVariant(std::bit_cast<double>(eights_[placeOf(c)]));
        case Kind::Day:
            return QVariant(QDate::fromJulianDay(std::bit_cast<qint64>(eights_[placeOf(c)])));
        case Kind::Text:
            return QVariant(texts_.text(placeOf(c)));
    }
    return {};
}

QVariantList StatementRows::rowValues(int row) const {
    QVariantList values;
    values.reserve(columns.size());
    for (int c = 0; c < int(columns.size()); ++c) values.append(value(row, c));
    return values;
}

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
