/*
 * Reads query results through the backends' C libraries: a prepared statement on SQLite, a COPY
 * stream split into fields on PostgreSQL. The RowReader constructor opens one of the two, next()
 * moves to a row and the accessors read that row in place; a non-null stmt_ is what sends them to
 * SQLite. COPY takes no bound values, so on PostgreSQL they are put into settings of the running
 * transaction and the query reads them from there. The connection stays busy with the COPY until
 * next() has met its end or the destructor has drained it.
 */
#include "core/db/rowreader.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/base/decimalvariant.h"
#include "core/db/dberror.h"
#include "core/db/sqlitecolumns.h"

using core::Decimal;

namespace db {

namespace {

// COPY's text format: a backslash introduces \b \f \n \r \t \v, an octal byte (one to three
// digits), a hexadecimal byte (\x and one or two digits) or stands before a character that is
// meant as itself (\\).
std::string unescapeCopyField(std::string_view field) {
    // An escape is at least as long as the byte it stands for, so the field's own size is room
    // enough.
    std::string out;
    out.reserve(field.size());
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // A backslash at the very end introduces nothing and is kept as it is.
        if (c != '\\' || i + 1 == field.size()) {
            out.push_back(c);
            continue;
        }
        const char e = field[++i];
        switch (e) {
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'v':
                out.push_back('\v');
                break;
            case 'x': {
                int value = 0;
                int count = 0;
                // At most two digits belong to the byte: \x4142 gives the byte 0x41 followed by
                // the text 42.
                while (count < 2 && i + 1 < field.size() && hex(field[i + 1]) >= 0) {
                    value = value * 16 + hex(field[++i]);
                    ++count;
                }
                if (count == 0)
                    out.push_back('x');
                else
                    out.push_back(static_cast<char>(value));
                break;
            }
            default:
                // Up to three octal digits make one byte: \1012 gives 1*64 + 0*8 + 1 = 65, an A,
                // and then the character 2.
                if (octal(e)) {
                    int value = e - '0';
                    for (int count = 1; count < 3 && i + 1 < field.size() && octal(field[i + 1]); ++count)
                        value = value * 8 + (field[++i] - '0');
                    out.push_back(static_cast<char>(value));
                } else {
                    out.push_back(e);
                }
        }
    }
    return out;
}

// The number the digits at `from` spell; -1 when one of them is no digit.
int digits(std::string_view text, std::size_t from, std::size_t count) {
    // The caller sees to it that from + count lies within the text. The calls here ask for four
    // digits at most, so the int cannot overflow, and a real result is never negative, which
    // leaves -1 free as the mark.
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The whole number a text begins with (a fraction after it cut off); 0 when it begins with none.
qint64 wholeNumberOf(std::string_view text) {
    // from_chars leaves the value untouched when it fails, so an empty text, a NULL field and a
    // number beyond 64 bits give 0. 12.75 gives 12.
    qint64 value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The number the whole text spells; NaN when it spells none.
double numberOf(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end is compared as well, since from_chars is content with a valid beginning: 12abc would
    // otherwise read as 12. A leading blank also makes the text no number.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// SQLite itself reads NULL as 0.0, which could not be told from a stored zero.
[[gnu::always_inline]] inline double sqliteNumber(sqlite3_stmt* stmt, int column) {
    return sqlitecolumns::isNull(stmt, column) ? std::numeric_limits<double>::quiet_NaN()
                                               : sqlite3_column_double(stmt, column);
}

// A stored value the exact decimal cannot hold (a PostgreSQL NUMERIC past its 38 digits, NaN,
// an infinite REAL) is an error, never read as NULL: a figure would silently drop out of a sum.
// A text of blanks only reads as NULL, the way an empty text is no value.
[[noreturn]] void throwUnreadableNumber(std::string_view value, int column, const QString& statement) {
    QString shown =
        QString::fromUtf8(value.data(), static_cast<qsizetype>(qMin<std::size_t>(value.size(), 60)));
    if (value.size() > 60) shown += QStringLiteral("...");
    // Columns count from 0 in the code and from 1 in the message.
    throw DbError(QStringLiteral("Column %1 holds %2, which is not a number of at most 38 digits.")
                      .arg(column + 1)
                      .arg(shown),
                  statement);
}

// A number's text as the exact decimal (a text of blanks only as NULL); none when it is no
// number the decimal holds.
std::optional<Decimal> numberOfText(std::string_view value) {
    if (std::optional<Decimal> number = Decimal::parse(value)) return number;
    if (value.find_first_not_of(" \t\r\n") == std::string_view::npos) return Decimal::null();
    return std::nullopt;
}

Decimal readNumberText(std::string_view value, int column, const QString& statement) {
    if (std::optional<Decimal> number = numberOfText(value)) return *number;
    throwUnreadableNumber(value, column, statement);
}

QString sqliteStatementText(sqlite3_stmt* stmt) {
    const char* text = sqlite3_sql(stmt);
    return text ? QString::fromUtf8(text) : QString();
}

// A number column's value as read (sqlitecolumns::numberAsRead, RowReader::numberAsRead) as the
// exact decimal: SQLite's REAL as the decimal it was written from, a text by its digits. One that
// is none (an infinite REAL, a text that is no number) throws, naming `statement`'s text; that is
// asked only then, as the reader's thread may be stepping the statement meanwhile.
template <class StatementText>
Decimal decimalOfRead(const NumberAsRead& value, std::string_view text, int column,
                      const StatementText& statement) {
    switch (value.kind) {
        case NumberAsRead::Kind::Null:
            return Decimal::null();
        case NumberAsRead::Kind::Integer:
            return Decimal(value.integer);
        case NumberAsRead::Kind::Real: {
            // A null decimal marks a double that the decimal cannot hold, since a stored NULL was
            // dealt with above. The message shows 17 significant digits, enough to identify any
            // double.
            const Decimal number = Decimal::fromDouble(value.real);
            if (!number.isNull()) return number;
            const QByteArray shown = QByteArray::number(value.real, 'g', 17);
            throwUnreadableNumber(std::string_view(shown.constData(), static_cast<std::size_t>(shown.size())),
                                  column, statement());
        }
        case NumberAsRead::Kind::Text:
            break;
    }
    // Reached only for a Text; the other kinds have returned or thrown.
    if (std::optional<Decimal> number = numberOfText(text)) return *number;
    throwUnreadableNumber(text, column, statement());
}

[[gnu::always_inline]] inline Decimal sqliteDecimal(sqlite3_stmt* stmt, int column) {
    std::string_view text;
    return decimalOfRead(sqlitecolumns::numberAsRead(stmt, column, text), text, column,
                         [stmt] { return sqliteStatementText(stmt); });
}

}  // namespace

// Looks at the first ten characters only, so 2024-03-05 14:07:09 gives the fifth of March. An
// invalid QDate comes back for NULL, for a text of another form and for a day the calendar lacks,
// such as 2024-02-30.
QDate dateOfIsoText(std::string_view text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return {};
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0) return {};
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

// SqliteStatement

SqliteStatement::SqliteStatement(Database& db, const QString& statement)
    : handle_(sqliteHandle(db)), statement_(statement) {
    // SQLite leaves stmt_ null when the preparing fails. That matters because fail() throws out of
    // the constructor, and the destructor that would finalize the statement does not run then.
    const QByteArray sql = statement.toUtf8();
    if (sqlite3_prepare_v2(handle_, sql.constData(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK)
        fail();
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

void SqliteStatement::fail() const {
    // sqlite3_errmsg speaks of the connection's latest call, so fail() has to come right after the
    // one that failed, with no other call on the connection between them.
    throw DbError(QString::fromUtf8(sqlite3_errmsg(handle_)), statement_);
}

void SqliteStatement::bind(const QString& name, const QVariant& value) {
    const int index = sqlite3_bind_parameter_index(stmt_, name.toUtf8().constData());
    // A name the statement does not use is skipped, so one list of values can serve statements
    // that use only some of them. The name is looked up with its colon, as in :code.
    if (index == 0) return;
    // A decimal as the nearest double, as the program binds it to SQLite's REAL.
    if (value.metaType() == QMetaType::fromType<Decimal>()) {
        bindDecimal(index, value.value<Decimal>());
        return;
    }
    // What the program counts as no value is stored as NULL: an empty text and an invalid date or
    // time as well as a null variant.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()) ||
        (value.typeId() == QMetaType::QDate && !value.toDate().isValid()) ||
        (value.typeId() == QMetaType::QDateTime && !value.toDateTime().isValid())) {
        if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail();
        return;
    }
    // A day and a time as the program stores them: a time with a blank between day and hour.
    QByteArray text;
    if (value.typeId() == QMetaType::QDate)
        text = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    else if (value.typeId() == QMetaType::QDateTime)
        text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
    else
        text = value.toString().toUtf8();
    // Other types arrive here as text too, a whole number 5 as the text 5; the affinity of a
    // numeric column turns it back into a number. Use bindInteger() or bindNumber() where the
    // value itself has to be numeric.
    bindText(index, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

void SqliteStatement::bind(const Binds& binds) {
    for (const auto& [name, value] : binds) bind(name, value);
}

void SqliteStatement::bindText(int index, std::string_view text, bool null) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call. bind() relies on that, as its
    // buffer is gone before the statement runs.
    const int rc =
        null ? sqlite3_bind_null(stmt_, index)
             : sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail();
}

// NaN stands for NULL here, the counterpart of number(), which reads NULL as NaN, so a figure can
// be read and written back unchanged in that respect.
void SqliteStatement::bindNumber(int index, double value) {
    const int rc =
        std::isnan(value) ? sqlite3_bind_null(stmt_, index) : sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) fail();
}

void SqliteStatement::bindInteger(int index, qint64 value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
}

void SqliteStatement::bindDecimal(int index, const Decimal& value) {
    const int rc = value.isNull() ? sqlite3_bind_null(stmt_, index)
                                  : sqlite3_bind_double(stmt_, index, value.toDouble());
    if (rc != SQLITE_OK) fail();
}

bool SqliteStatement::step() {
    // A row and the end of the rows are the two expected answers. Anything else, a locked database
    // included, throws.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
}

void SqliteStatement::reset() {
    // Needed between a run and the next binding, since SQLite refuses to bind to a statement in
    // the middle of its rows. The bound values stay until they are replaced. The return code only
    // repeats the failure of the last step, which step() has already thrown.
    sqlite3_reset(stmt_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlitecolumns::isNull(stmt_, column);
}

std::string_view SqliteStatement::text(int column) const {
    return sqlitecolumns::text(stmt_, column);
}

std::optional<std::string_view> SqliteStatement::nullableText(int column) const {
    return sqlitecolumns::nullableText(stmt_, column);
}

double SqliteStatement::number(int column) const {
    return sqliteNumber(stmt_, column);
}

qint64 SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

Decimal SqliteStatement::decimal(int column) const {
    return sqliteDecimal(stmt_, column);
}

QDate SqliteStatement::date(int column) const {
    return dateOfIsoText(sqlitecolumns::text(stmt_, column));
}

bool SqliteStatement::boolean(int column) const {
    // NULL reads as 0 and so as false.
    return sqlite3_column_int64(stmt_, column) != 0;
}

// RowReader

RowReader::RowReader(Database& db, const QString& query, const Binds& binds) {
    if (db.backend() == Backend::Sqlite) {
        sqlite_.emplace(db, query);
        sqlite_->bind(binds);
        // sqlite_ owns the statement; stmt_ is a borrowed copy that spares the accessors a step
        // and also tells the backends apart.
        stmt_ = sqlite_->stmt_;
        open_ = true;
        return;
    }
    conn_ = postgresHandle(db);
    // Without values the query goes in as it stands and needs no transaction. copy_ is kept
    // because later errors name it as their statement.
    copy_ =
        QStringLiteral("COPY (%1) TO STDOUT").arg(binds.isEmpty() ? query : settingsQuery(db, query, binds));
    PGresult* result = PQexec(conn_, copy_.toUtf8().constData());
    const bool ok = PQresultStatus(result) == PGRES_COPY_OUT;
    // The message is copied before PQclear frees the result it belongs to.
    const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    PQclear(result);
    if (!ok)
        throw DbError(error.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : error, copy_);
    open_ = true;
}

// Replaces each :name that has a value with an expression reading it from a setting. With a date
// bound to :day, d::date = :day keeps its cast and compares with a subquery that casts the setting
// to DATE. It runs before the COPY starts, while the connection can still take the statements that
// store the settings.
QString RowReader::settingsQuery(Database& db, const QString& query, const Binds& binds) {
    // The settings last until the transaction ends. Outside one, each would be gone before the
    // COPY could read it; a transaction that has already failed is refused here as well.
    if (PQtransactionStatus(conn_) != PQTRANS_INTRANS)
        throw DbError(QStringLiteral("A read with values runs inside a transaction."), query);
    QString sql;
    sql.reserve(query.size() + 64 * binds.size());
    const qsizetype size = query.size();
    const auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    qsizetype i = 0;
    while (i < size) {
        const QChar c = query[i];
        if (c == u'\'' || c == u'"') {  // a literal or quoted name, as it is
            // A doubled quote needs no special case: 'it''s' is taken as two literals side by
            // side, and both are copied unchanged. A quote that is never closed carries the
            // copying to the end of the query.
            const qsizetype end = query.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? size : end + 1;
            sql += QStringView(query).sliced(i, stop - i);
            i = stop;
            continue;
        }
        // Both colons are taken at once. If only the first were, the second would start a
        // placeholder, and x::date would look for a value named :date.
        if (c == u':' && i + 1 < size && query[i + 1] == u':') {  // a ::cast
            sql += QStringLiteral("::");
            i += 2;
            continue;
        }
        if (c != u':' || i + 1 == size || !word(query[i + 1])) {
            sql += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && word(query[end])) ++end;
        // The name runs as far as its letters, digits and underscores do, so :code2 is never
        // mistaken for :code. It keeps its colon because the names in binds have one; a name
        // without a value stays in the query as written.
        const QStringView placeholder = QStringView(query).sliced(i, end - i);
        const auto bound = std::find_if(binds.begin(), binds.end(),
                                        [&](const auto& bind) { return bind.first == placeholder; });
        if (bound == binds.end())
            sql += placeholder;
        else
            sql += settingValue(db, placeholder.sliced(1), bound->second);
        i = end;
    }
    return sql;
}

QString RowReader::settingValue(Database& db, QStringView name, const QVariant& value) {
    // The type of the variant decides the cast, so that PostgreSQL compares with a value of that
    // type and not with a text. An invalid date or time leaves the text empty and ends as a NULL
    // of its type.
    const QMetaType type = value.metaType();
    const bool decimal = type == QMetaType::fromType<Decimal>();
    const char* cast = "TEXT";
    QString text;
    if (type.id() == QMetaType::QDate) {
        cast = "DATE";
        if (value.toDate().isValid()) text = value.toDate().toString(Qt::ISODate);
    } else if (type.id() == QMetaType::QDateTime) {
        cast = "TIMESTAMP";
        if (value.toDateTime().isValid()) text = value.toDateTime().toString(Qt::ISODateWithMs);
    } else if (decimal || core::isNumberType(type)) {
        cast = "NUMERIC";
        text = decimal ? QString::fromStdString(value.value<Decimal>().toString()) : value.toString();
    } else if (type.id() == QMetaType::Bool) {
        cast = "BOOLEAN";
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (!value.isNull()) {
        text = value.toString();
    }
    // As the program binds NULL, an empty text and an invalid date (set_config takes no NULL); a
    // NULL text untyped, as a bound one is, so it compares with a column of any type.
    if (text.isEmpty() || value.isNull())
        return std::strcmp(cast, "TEXT") == 0 ? QStringLiteral("NULL")
                                              : QStringLiteral("CAST(NULL AS %1)").arg(QLatin1String(cast));
    // PostgreSQL accepts a setting it does not know only under a name with a dot in it. The rest
    // of the name consists of letters, digits and underscores, as settingsQuery() cuts it out, so
    // it can stand between the quotes below as it is.
    const QString setting = QStringLiteral("brenit.rr_") + name.toString().toLower();
    // The value travels as a bound one of its own statement and does not appear in the query's
    // text.
    setTransactionSetting(db, setting, text);
    // A subquery, so the setting is read and cast once, not once a row.
    return QStringLiteral("(SELECT CAST(current_setting('%1') AS %2))").arg(setting, QLatin1String(cast));
}

RowReader::~RowReader() {
    if (row_ != nullptr) PQfreemem(row_);
    // The connection is of use again only once the rest of the rows and the end are read.
    if (conn_ != nullptr && open_) drain();
}

void RowReader::drain() {
    // The remaining rows are still received and thrown away, so leaving a long read early can take
    // a while. Errors are passed over, as this runs in the destructor.
    char* row = nullptr;
    while (PQgetCopyData(conn_, &row, 0) > 0) PQfreemem(row);
    open_ = false;
    while (PGresult* result = PQgetResult(conn_)) PQclear(result);
}

bool RowReader::next() {
    if (stmt_ != nullptr) {
        if (!open_) return false;
        open_ = false;  // so it stays at the end, and after a failure
        if (!sqlite_->step()) return false;
        open_ = true;
        return true;
    }
    // The fields of the previous row point into this buffer, so they end with it: a view taken
    // from text() must not be used after next().
    if (row_ != nullptr) {
        PQfreemem(row_);
        row_ = nullptr;
    }
    fields_.clear();
    if (!open_) return false;
    // The 0 makes the call wait until a whole row has arrived. The buffer it hands over belongs to
    // the reader and is freed at the next call or in the destructor.
    const int size = PQgetCopyData(conn_, &row_, 0);
    if (size > 0) {
        fields_.split(row_, static_cast<std::size_t>(size));
        return true;
    }
    // The end of the rows (-1) or a failure (-2): the statement's own result tells which.
    open_ = false;
    QString error = size == -2 ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QString();
    // libpq takes no new command until PQgetResult has returned null, so all results are fetched
    // first and the error is thrown after the loop. The first message found is the one kept.
    while (PGresult* result = PQgetResult(conn_)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    if (!error.isEmpty()) throw DbError(error, copy_);
    return false;
}

// Cuts a row at its tabs, which are real separators because COPY writes a tab inside a value as
// \t. The fields 7, \N and a\tb become the text 7, a NULL and an a and b with a tab between them.
// An empty line is one empty field.
void CopyFields::split(const char* row, std::size_t size) {
    fields_.clear();
    if (size > 0 && row[size - 1] == '\n') --size;
    std::size_t escaped = 0;
    const char* const end = row + size;
    for (const char* start = row;;) {
        const auto* tab = static_cast<const char*>(std::memchr(start, '\t', std::size_t(end - start)));
        const char* stop = tab != nullptr ? tab : end;
        const std::string_view value(start, std::size_t(stop - start));
        // Compared before the escapes are undone: a stored text of a backslash and an N arrives
        // with its backslash doubled and so stays a text.
        if (value == "\\N") {
            // A view without a data pointer means NULL. An empty text has the size 0 too but
            // points into the row, and the accessors rely on that difference.
            fields_.emplace_back();
        } else if (value.find('\\') != std::string_view::npos) {
            // Only a field with an escape is copied into unescaped_; the others are views of the
            // row itself. escaped counts the entries this row has used.
            if (unescaped_.size() <= escaped) unescaped_.resize(escaped + 1);
            unescaped_[escaped] = unescapeCopyField(value);
            fields_.emplace_back(std::string_view(unescaped_[escaped]));
            ++escaped;
        } else {
            fields_.emplace_back(value);
        }
        if (tab == nullptr) break;
        start = tab + 1;
    }
}

// A column past the row's last reads as NULL, as on SQLite.
std::string_view RowReader::field(int column) const {
    // A negative column turns into a huge index here and reads as NULL as well.
    const auto index = static_cast<std::size_t>(column);
    return index < fields_.size() ? fields_[index] : std::string_view();
}

bool RowReader::isNull(int column) const {
    if (stmt_ != nullptr) return sqlitecolumns::isNull(stmt_, column);
    return field(column).data() == nullptr;
}

std::string_view RowReader::text(int column) const {
    if (stmt_ != nullptr) return sqlitecolumns::text(stmt_, column);
    return field(column);
}

std::optional<std::string_view> RowReader::nullableText(int column) const {
    if (stmt_ != nullptr) return sqlitecolumns::nullableText(stmt_, column);
    const std::string_view value = field(column);
    if (value.data() == nullptr) return std::nullopt;
    return value;
}

// On PostgreSQL a text that is no number gives NaN just as NULL does; decimal() throws for it
// instead.
double RowReader::number(int column) const {
    if (stmt_ != nullptr) return sqliteNumber(stmt_, column);
    const std::string_view value = field(column);
    return value.data() != nullptr ? numberOf(value) : std::numeric_limits<double>::quiet_NaN();
}

qint64 RowReader::integer(int column) const {
    if (stmt_ != nullptr) return sqlite3_column_int64(stmt_, column);
    // NULL gives 0, the same as SQLite's own reading.
    return wholeNumberOf(field(column));
}

std::optional<std::string_view> RowReader::numberText(int column) const {
    if (stmt_ == nullptr || sqlite3_column_type(stmt_, column) != SQLITE_FLOAT) return nullableText(column);
    // The double is read before its text, as asking SQLite for the text may change the value's
    // type. The spelling is then kept for each column, so a figure repeated from row to row is
    // turned into text once.
    const double value = sqlite3_column_double(stmt_, column);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (static_cast<std::size_t>(column) >= spelled_.size())
        spelled_.resize(static_cast<std::size_t>(column) + 1);
    Spelled& spelled = spelled_[static_cast<std::size_t>(column)];
    // The bits are compared and not the numbers, so 0.0 and -0.0 count as different. held marks an
    // entry that has been filled; without it the bits of a fresh one could pass for a value's.
    if (!spelled.held || spelled.bits != bits) {
        spelled.text.assign(sqlitecolumns::text(stmt_, column));
        spelled.bits = bits;
        spelled.held = true;
    }
    // The view refers to the kept copy, which a later call for the same column may overwrite.
    return std::string_view(spelled.text);
}

Decimal RowReader::decimal(int column) const {
    if (stmt_ != nullptr) return sqliteDecimal(stmt_, column);
    const std::string_view value = field(column);
    if (value.data() == nullptr) return Decimal::null();
    return readNumberText(value, column, copy_);
}

NumberAsRead RowReader::numberAsRead(int column, std::string_view& text) const {
    if (stmt_ != nullptr) return sqlitecolumns::numberAsRead(stmt_, column, text);
    NumberAsRead value;
    const std::string_view field = this->field(column);
    if (field.data() != nullptr) {
        // COPY delivers each number as text, so nothing is parsed here. That is left to
        // decimalOf(), which PrefetchedRows calls on its caller's side. For NULL, text is left as
        // it was.
        value.kind = NumberAsRead::Kind::Text;
        text = field;
    }
    return value;
}

StorageClass RowReader::storageClass(int column) const {
    if (stmt_ != nullptr) return sqlitecolumns::storageClass(stmt_, column);
    // COPY's text does not tell one class of value from another, so whatever is not NULL counts as
    // Text.
    return field(column).data() == nullptr ? StorageClass::Null : StorageClass::Text;
}

// Works on the value and text handed in and not on the current row, so it can be called while the
// reader is already further on. The column serves the error message alone.
Decimal RowReader::decimalOf(const NumberAsRead& value, std::string_view text, int column) const {
    return decimalOfRead(value, text, column,
                         [this] { return stmt_ != nullptr ? sqliteStatementText(stmt_) : copy_; });
}

HeldNumber RowReader::held(int column) const {
    HeldNumber held;
    if (stmt_ != nullptr) {
        switch (sqlite3_column_type(stmt_, column)) {
            case SQLITE_NULL:
                held.kind_ = HeldNumber::Kind::Null;
                break;
            case SQLITE_FLOAT:
                held.kind_ = HeldNumber::Kind::Real;
                held.real_ = sqlite3_column_double(stmt_, column);
                break;
            default:
                break;  // an INTEGER, a text or a blob: Other
        }
        return held;
    }
    const std::string_view value = field(column);
    if (value.data() == nullptr) {
        held.kind_ = HeldNumber::Kind::Null;
        return held;
    }
    const Decimal exact = readNumberText(value, column, copy_);
    // A coefficient that changes when cut to 64 bits does not fit in HeldNumber. The result is
    // then returned without a kind being set, and holds() leaves the comparison to the database.
    if (exact.coefficient() != static_cast<std::int64_t>(exact.coefficient())) return held;
    held.kind_ = HeldNumber::Kind::Exact;
    held.scale_ = static_cast<std::int16_t>(exact.scale());
    held.coefficient_ = static_cast<std::int64_t>(exact.coefficient());
    return held;
}

bool HeldNumber::holds(const core::Decimal& value) const {
    // Settles NULL on either side before the switch: NULL matches NULL and nothing else.
    if (value.isNull() || kind_ == Kind::Null) return value.isNull() && kind_ == Kind::Null;
    switch (kind_) {
        case Kind::Real:
            // A number column has REAL affinity on SQLite: the bound double is what it keeps.
            return value.toDouble() == real_;
        case Kind::Exact:
            // The scale has to match as well as the digits: 15 at scale 1 and 150 at scale 2 are
            // the same amount but count as different here. A false therefore does not prove that
            // the amounts differ.
            return value.scale() == scale_ && value.coefficient() == coefficient_;
        default:
            // An INTEGER, a text or a blob where a number column keeps a REAL: left to the database.
            return false;
    }
}

QDate RowReader::date(int column) const {
    if (stmt_ != nullptr) return dateOfIsoText(sqlitecolumns::text(stmt_, column));
    return dateOfIsoText(field(column));
}

bool RowReader::boolean(int column) const {
    if (stmt_ != nullptr) return sqlite3_column_int64(stmt_, column) != 0;
    // COPY writes true as t and false as f; NULL has neither and reads as false.
    return field(column) == "t";
}

void setTransactionSetting(Database& db, const QString& name, const QString& value) {
    // The true makes the setting local to the transaction, so it ends with it and leaves nothing
    // behind for later reads on the connection.
    db.exec(QStringLiteral("SELECT set_config(:name, :value, true)"),
            {{QStringLiteral(":name"), name}, {QStringLiteral(":value"), value}});
}

ReadFilter& ReadFilter::equal(QStringView column, QStringView name, const QVariant& value) {
    where.append(u" AND ").append(column).append(u" = :").append(name);
    // The condition just added begins with AND, so where has to follow a condition that is already
    // there. The column goes into the SQL as written, while the value is only named there and kept
    // in binds.
    return bind(name, value);
}

ReadFilter& ReadFilter::equalIfGiven(QStringView column, QStringView name, const QVariant& value) {
    // A value not given adds no condition at all. Bound as NULL it would match no row, since a
    // comparison with NULL is never true.
    const bool given = !value.isNull() &&
                       !(value.typeId() == QMetaType::QString && value.toString().isEmpty()) &&
                       !(value.typeId() == QMetaType::QDate && !value.toDate().isValid());
    return given ? equal(column, name, value) : *this;
}

ReadFilter& ReadFilter::bind(QStringView name, const QVariant& value) {
    // The colon is put in front because both SqliteStatement::bind() and settingsQuery() look
    // names up with it; callers pass the name without one.
    binds.append({QString(QLatin1Char(':')).append(name), value});
    return *this;
}

}  // namespace db
