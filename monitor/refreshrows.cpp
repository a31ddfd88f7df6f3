#include "monitor/refreshrows.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDate>
#include <QSqlDriver>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/db/dberror.h"

class RowReader::Impl {
public:
    virtual ~Impl() = default;
    virtual bool next() = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::string_view text(int column) const = 0;
    virtual double number(int column) const = 0;
    virtual Decimal decimal(int column) const = 0;
};

namespace {

class SqliteRows final : public RowReader::Impl {
public:
    SqliteRows(db::Database& db, const QString& statement) : statement_(db, statement) {}

    bool next() override { return statement_.step(); }
    bool isNull(int column) const override { return statement_.isNull(column); }
    std::string_view text(int column) const override { return statement_.text(column); }
    double number(int column) const override { return statement_.number(column); }
    Decimal decimal(int column) const override { return statement_.decimal(column); }

private:
    SqliteStatement statement_;
};

class PostgresRows final : public RowReader::Impl {
public:
    PostgresRows(db::Database& db, const QString& statement) {
        PGconn* conn = db::postgresHandle(db);
        result_ = PQexec(conn, statement.toUtf8().constData());
        if (PQresultStatus(result_) != PGRES_TUPLES_OK) {
            const QString error = QString::fromUtf8(PQresultErrorMessage(result_)).trimmed();
            PQclear(result_);
            result_ = nullptr;
            throw db::DbError(error.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : error,
                              statement);
        }
        rows_ = PQntuples(result_);
    }
    ~PostgresRows() override { PQclear(result_); }

    bool next() override { return ++row_ < rows_; }
    bool isNull(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
    std::string_view text(int column) const override {
        return {PQgetvalue(result_, row_, column),
                static_cast<std::size_t>(PQgetlength(result_, row_, column))};
    }
    double number(int column) const override {
        if (isNull(column)) return std::numeric_limits<double>::quiet_NaN();
        const std::string_view t = text(column);
        double value = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (ec != std::errc() || end != t.data() + t.size())
            return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toDouble();
        return value;
    }
    Decimal decimal(int column) const override {
        if (isNull(column)) return Decimal::null();
        return Decimal::parse(text(column)).value_or(Decimal::null());
    }

private:
    PGresult* result_ = nullptr;
    int rows_ = 0;
    int row_ = -1;
};

// COPY's text format: a backslash introduces \b \f \n \r \t \v, an octal byte (one to three
// digits), a hexadecimal byte (\x and one or two digits) or stands before a character that is
// meant as itself (\\).
std::string unescapeCopyField(std::string_view field) {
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

int digits(std::string_view text, std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

span::Day dayOfIsoText(std::string_view text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return span::kNoDay;
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    return date.isValid() ? static_cast<span::Day>(date.toJulianDay()) : span::kNoDay;
}

RowReader::RowReader(db::Database& db, const QString& statement) {
    if (db.backend() == db::Backend::Sqlite)
        impl_ = std::make_unique<SqliteRows>(db, statement);
    else
        impl_ = std::make_unique<PostgresRows>(db, statement);
}

RowReader::~RowReader() = default;

bool RowReader::next() {
    return impl_->next();
}
bool RowReader::isNull(int column) const {
    return impl_->isNull(column);
}
std::string_view RowReader::text(int column) const {
    return impl_->text(column);
}
double RowReader::number(int column) const {
    return impl_->number(column);
}
Decimal RowReader::decimal(int column) const {
    return impl_->decimal(column);
}
span::Day RowReader::day(int column) const {
    return dayOfIsoText(impl_->text(column));
}

SqliteStatement::SqliteStatement(db::Database& db, const QString& statement) : statement_(statement) {
    handle_ = db::sqliteHandle(db);
    const QByteArray sql = statement.toUtf8();
    if (sqlite3_prepare_v2(handle_, sql.constData(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK)
        fail();
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

void SqliteStatement::fail() const {
    throw db::DbError(QString::fromUtf8(sqlite3_errmsg(handle_)), statement_);
}

void SqliteStatement::bind(const QString& name, const QVariant& value) {
    const int index = sqlite3_bind_parameter_index(stmt_, name.toUtf8().constData());
    if (index == 0) return;
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()) ||
        (value.typeId() == QMetaType::QDate && !value.toDate().isValid())) {
        if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail();
        return;
    }
    const QByteArray text = value.typeId() == QMetaType::QDate
                                ? value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8()
                                : value.toString().toUtf8();
    bindText(index, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

void SqliteStatement::bindText(int index, std::string_view text, bool null) {
    const int rc =
        null ? sqlite3_bind_null(stmt_, index)
             : sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail();
}

void SqliteStatement::bindNumber(int index, double value) {
    const int rc =
        std::isnan(value) ? sqlite3_bind_null(stmt_, index) : sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) fail();
}

void SqliteStatement::bindDecimal(int index, const Decimal& value) {
    const int rc =
        value.isNull() ? sqlite3_bind_null(stmt_, index) : sqlite3_bind_double(stmt_, index, value.toDouble());
    if (rc != SQLITE_OK) fail();
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string_view SqliteStatement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (p == nullptr) return {};
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<std::string_view> SqliteStatement::nullableText(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (p == nullptr) return std::nullopt;
    return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

double SqliteStatement::number(int column) const {
    return isNull(column) ? std::numeric_limits<double>::quiet_NaN() : sqlite3_column_double(stmt_, column);
}

bool SqliteStatement::isTrue(int column) const {
    return sqlite3_column_int64(stmt_, column) != 0;
}

Decimal SqliteStatement::decimal(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_NULL:
            return Decimal::null();
        case SQLITE_INTEGER:
            return Decimal(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column)));
        case SQLITE_FLOAT:
            return Decimal::fromDouble(sqlite3_column_double(stmt_, column));
        default:
            return Decimal::parse(text(column)).value_or(Decimal::null());
    }
}

PostgresCopyReader::PostgresCopyReader(db::Database& db, const QString& query)
    : conn_(db::postgresHandle(db)), query_(QStringLiteral("COPY (%1) TO STDOUT").arg(query)) {
    PGconn* conn = conn_;
    PGresult* result = PQexec(conn, query_.toUtf8().constData());
    const bool ok = PQresultStatus(result) == PGRES_COPY_OUT;
    const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    PQclear(result);
    if (!ok)
        throw db::DbError(error.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : error,
                          query_);
    streaming_ = true;
}

PostgresCopyReader::~PostgresCopyReader() {
    if (row_ != nullptr) PQfreemem(row_);
    // The connection is of use again only once the rest of the rows and the end are read.
    if (streaming_) drain();
}

void PostgresCopyReader::drain() {
    PGconn* conn = conn_;
    char* row = nullptr;
    while (PQgetCopyData(conn, &row, 0) > 0) PQfreemem(row);
    streaming_ = false;
    while (PGresult* result = PQgetResult(conn)) PQclear(result);
}

bool PostgresCopyReader::next() {
    if (row_ != nullptr) {
        PQfreemem(row_);
        row_ = nullptr;
    }
    if (!streaming_) return false;
    PGconn* conn = conn_;
    const int size = PQgetCopyData(conn, &row_, 0);
    if (size > 0) {
        split(row_, static_cast<std::size_t>(size));
        return true;
    }
    // The end of the rows (-1) or a failure (-2): the statement's own result tells which.
    streaming_ = false;
    QString error = size == -2 ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
    }
    if (!error.isEmpty()) throw db::DbError(error, query_);
    return false;
}

void PostgresCopyReader::split(const char* row, std::size_t size) {
    if (size > 0 && row[size - 1] == '\n') --size;
    fields_.clear();
    std::size_t escaped = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && row[i] != '\t') continue;
        const std::string_view field(row + start, i - start);
        if (field == "\\N") {
            fields_.emplace_back(std::nullopt);
        } else if (field.find('\\') != std::string_view::npos) {
            if (unescaped_.size() <= escaped) unescaped_.resize(escaped + 1);
            unescaped_[escaped] = unescapeCopyField(field);
            fields_.emplace_back(std::string_view(unescaped_[escaped]));
            ++escaped;
        } else {
            fields_.emplace_back(field);
        }
        start = i + 1;
    }
}

bool PostgresCopyReader::isNull(int column) const {
    return !fields_[static_cast<std::size_t>(column)].has_value();
}

std::optional<std::string_view> PostgresCopyReader::nullableText(int column) const {
    return fields_[static_cast<std::size_t>(column)];
}

Decimal PostgresCopyReader::decimal(int column) const {
    const std::optional<std::string_view>& field = fields_[static_cast<std::size_t>(column)];
    if (!field) return Decimal::null();
    return Decimal::parse(*field).value_or(Decimal::null());
}

bool PostgresCopyReader::boolean(int column) const {
    const std::optional<std::string_view>& field = fields_[static_cast<std::size_t>(column)];
    return field && *field == "t";
}

void setTransactionSetting(db::Database& db, const QString& name, const QString& value) {
    db.exec(QStringLiteral("SELECT set_config(:name, :value, true)"),
            {{QStringLiteral(":name"), name}, {QStringLiteral(":value"), value}});
}
