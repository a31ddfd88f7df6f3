#include "core/db/bulkinserter.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QSqlDriver>
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/base/rounding.h"
#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/tabledef.h"

using core::Decimal;

namespace db {

// The backend's side of a load. Values arrive already sorted by the binding rules: NULL,
// a text as it is to be stored, a figure, a whole number or a valid date.
class BulkInserter::Impl {
public:
    virtual ~Impl() = default;
    virtual void null(int column) = 0;
    virtual void text(int column, QStringView value) = 0;
    virtual void utf8(int column, std::string_view value) = 0;
    virtual void number(int column, double value) = 0;
    virtual void integer(int column, qint64 value) = 0;
    virtual void decimal(int column, const Decimal& value) = 0;
    virtual void date(int column, const QDate& value) = 0;
    virtual void endRow() = 0;
    virtual void discardRow() = 0;
    virtual void finish() = 0;
    virtual void abandon() = 0;
};

namespace {

// yyyy-MM-dd into `out` (ten characters); false for a year outside 1-9999, which
// QDate::toString writes differently.
bool isoDate(const QDate& d, char* out) {
    int year = 0;
    int month = 0;
    int day = 0;
    d.getDate(&year, &month, &day);
    if (year < 1 || year > 9999) return false;
    out[0] = static_cast<char>('0' + year / 1000);
    out[1] = static_cast<char>('0' + year / 100 % 10);
    out[2] = static_cast<char>('0' + year / 10 % 10);
    out[3] = static_cast<char>('0' + year % 10);
    out[4] = '-';
    out[5] = static_cast<char>('0' + month / 10);
    out[6] = static_cast<char>('0' + month % 10);
    out[7] = '-';
    out[8] = static_cast<char>('0' + day / 10);
    out[9] = static_cast<char>('0' + day % 10);
    return true;
}

bool isAscii(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// The UTF-8 bytes of `text` into `out`, reusing its memory.
void toUtf8(QStringView text, std::string& out) {
    if (isAscii(text)) {
        out.resize(static_cast<std::size_t>(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            out[static_cast<std::size_t>(i)] = static_cast<char>(text[i].unicode());
        return;
    }
    const QByteArray bytes = text.toUtf8();
    out.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Splits "schema.table"; a name without a schema is in SQLite's main file.
std::pair<QString, QString> schemaAndTable(const QString& qualified) {
    const qsizetype dot = qualified.indexOf(QLatin1Char('.'));
    if (dot < 0) return {QStringLiteral("main"), qualified};
    return {qualified.left(dot), qualified.mid(dot + 1)};
}

// SQLite: the rows are gathered a few at a time and inserted by one statement with a VALUES
// list for each (a statement's run has a fixed cost of about a third of a one-row insert).
// What is left at the end goes one row at a time.
class SqliteBulk final : public BulkInserter::Impl {
public:
    SqliteBulk(Database& db, const QString& table, const QStringList& columns)
        : columns_(static_cast<int>(columns.size())) {
        handle_ = sqliteHandle(db);
        readScales(db, table, columns);
        QStringList marks;
        for (int i = 0; i < columns_; ++i) marks << QStringLiteral("?");
        const QString row = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        const QString insert =
            QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")));
        statement_ = insert + row;
        batchRows_ =
            std::clamp(sqlite3_limit(handle_, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / columns_, 1, kBatchRows);
        // The statements are compiled without the triggers while they are off.
        if (withoutTriggers_) triggers_.switchOff(handle_);
        single_.stmt = prepare(statement_);
        if (batchRows_ > 1) {
            QStringList rows;
            for (int i = 0; i < batchRows_; ++i) rows << row;
            batch_.stmt = prepare(insert + rows.join(QStringLiteral(", ")));
        }
        values_.resize(static_cast<std::size_t>(batchRows_ * columns_));
        roundAfter_.resize(static_cast<std::size_t>(batchRows_));
    }

    void null(int column) override { slot(column).kind = Value::Kind::Null; }

    void text(int column, QStringView value) override {
        Value& v = slot(column);
        v.kind = Value::Kind::Text;
        toUtf8(value, v.text);
        if (scaled(column)) textInScaledColumn_ = true;
    }

    void utf8(int column, std::string_view value) override {
        Value& v = slot(column);
        v.kind = Value::Kind::Text;
        v.text.assign(value);
        if (scaled(column)) textInScaledColumn_ = true;
    }

    // The figure as the database receives it (15 significant digits) and, in a NUMBER(p,s)
    // column, as the rounding trigger leaves it: round(significant15(x), s). roundHalfAway
    // itself works on the 15-significant-digit value, so it gives that from x directly.
    void number(int column, double value) override {
        const int scale = scales_[static_cast<std::size_t>(column)];
        Value& v = slot(column);
        v.kind = Value::Kind::Real;
        v.real = scale >= 0 ? core::roundHalfAway(value, scale) : core::significant15(value);
    }

    // The exact value rounded to the column's scale, then the nearest double.
    void decimal(int column, const Decimal& value) override {
        const int scale = scales_[static_cast<std::size_t>(column)];
        Value& v = slot(column);
        v.kind = Value::Kind::Real;
        v.real = (scale >= 0 ? value.round(scale) : value).toDouble();
    }

    void integer(int column, qint64 value) override {
        Value& v = slot(column);
        const int scale = scales_[static_cast<std::size_t>(column)];
        if (scale >= 0) {
            // A NUMBER(p,s) column holds a whole number as a REAL, which the trigger rounds.
            v.kind = Value::Kind::Real;
            v.real = core::roundHalfAway(static_cast<double>(value), scale);
            return;
        }
        v.kind = Value::Kind::Integer;
        v.integer = value;
    }

    void date(int column, const QDate& value) override {
        char iso[10];
        if (!isoDate(value, iso)) return text(column, value.toString(Qt::ISODate));
        Value& v = slot(column);
        v.kind = Value::Kind::Text;
        v.text.assign(iso, sizeof iso);
        if (scaled(column)) textInScaledColumn_ = true;
    }

    void endRow() override {
        const bool roundAfter = textInScaledColumn_ && withoutTriggers_;
        roundAfter_[static_cast<std::size_t>(pending_)] = roundAfter;
        textInScaledColumn_ = false;
        ++pending_;
        if (roundAfter)
            insertOneByOne();
        else if (pending_ == batchRows_)
            insertBatch();
    }

    void discardRow() override { textInScaledColumn_ = false; }

    void finish() override {
        try {
            insertOneByOne();
        } catch (...) {
            triggers_.restore();
            throw;
        }
        triggers_.restore();
    }

    void abandon() override {
        pending_ = 0;
        triggers_.restore();
    }

private:
    static constexpr int kBatchRows = 16;

    // A value waiting for its statement, bound when the statement runs.
    struct Value {
        enum class Kind : unsigned char { Null, Text, Real, Integer };
        Kind kind = Kind::Null;
        double real = 0;
        qint64 integer = 0;
        std::string text;  // UTF-8; its memory is reused from row to row
    };

    struct Statement {
        ~Statement() { sqlite3_finalize(stmt); }
        sqlite3_stmt* stmt = nullptr;
    };

    // Turns the connection's triggers off for the load and back on as it ends, whatever way
    // it ends. Left alone when someone else had them off already.
    class TriggerSwitch {
    public:
        ~TriggerSwitch() { restore(); }
        void switchOff(sqlite3* handle) {
            int enabled = 0;
            if (sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &enabled) != SQLITE_OK ||
                enabled == 0)
                return;
            if (sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &enabled) == SQLITE_OK)
                handle_ = handle;
        }
        void restore() {
            if (handle_ == nullptr) return;
            int enabled = 0;
            sqlite3_db_config(handle_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, &enabled);
            handle_ = nullptr;
        }

    private:
        sqlite3* handle_ = nullptr;
    };

    // The scales of the table's NUMBER(p,s) columns, and whether the load may leave its
    // rounding triggers out: only when nothing else than those triggers is on the table, and
    // every scaled column either gets a value from the load or is left NULL (the triggers would
    // round a default; NULL they leave alone).
    void readScales(Database& db, const QString& qualified, const QStringList& columns) {
        const auto [schema, table] = schemaAndTable(qualified);
        scales_.assign(static_cast<std::size_t>(columns.size()), -1);
        QStringList sets;
        bool unwrittenColumnsStayNull = true;
        const QStringList defaulted = columnsWithDefaults(db, schema, table);
        for (const ColumnInfo& info : Catalogue(db).columns(schema, table)) {
            const int scale = info.scale();
            if (scale < 0) continue;
            requireSafeIdentifier(info.name);
            sets << QStringLiteral("\"%1\" = round(\"%1\", %2)").arg(info.name).arg(scale);
            qsizetype index = columns.size() - 1;
            while (index >= 0 && columns[index].compare(info.name, Qt::CaseInsensitive) != 0) --index;
            if (index >= 0)
                scales_[static_cast<std::size_t>(index)] = scale;
            else if (defaulted.contains(info.name, Qt::CaseInsensitive))
                unwrittenColumnsStayNull = false;
        }
        if (sets.isEmpty() || !unwrittenColumnsStayNull) return;
        fixUpStatement_ = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                              .arg(qualified, sets.join(QStringLiteral(", ")));

        const QString roundingInsert = table + QStringLiteral("_round_ins");
        const QString roundingUpdate = table + QStringLiteral("_round_upd");
        bool onlyRounding = true;
        // A temporary trigger may be on the table too; those are listed in temp's catalogue.
        Query triggers(db, QStringLiteral("SELECT name, sql FROM %1.sqlite_master WHERE type = 'trigger' AND"
                                          " lower(tbl_name) = lower(:table) UNION ALL SELECT name, sql FROM"
                                          " temp.sqlite_master WHERE type = 'trigger' AND lower(tbl_name) ="
                                          " lower(:same)")
                               .arg(schema));
        triggers.bind(QStringLiteral(":table"), table).bind(QStringLiteral(":same"), table).exec();
        while (triggers.next()) {
            const QString name = triggers.text(0);
            if (name.compare(roundingInsert, Qt::CaseInsensitive) != 0 &&
                name.compare(roundingUpdate, Qt::CaseInsensitive) != 0 && firesOnInsert(triggers.text(1)))
                onlyRounding = false;
        }
        withoutTriggers_ = onlyRounding;
    }

    // False only for a trigger whose statement says it fires on UPDATE or DELETE. The load
    // deletes nothing, and its only updates round the rows it has just inserted, as the rounding
    // trigger would have (the values it binds are rounded already): a trigger watching the
    // table's updates or deletions has nothing of its own to see in a load. A statement this
    // does not read is taken to fire on INSERT, which keeps the triggers on.
    static bool firesOnInsert(const QString& createStatement) {
        static const QRegularExpression event(
            QStringLiteral(R"(^\s*CREATE\s+(?:TEMP(?:ORARY)?\s+)?TRIGGER\s+(?:IF\s+NOT\s+EXISTS\s+)?)"
                           R"((?:"(?:[^"]|"")*"|[^\s"])+\s+(?:BEFORE\s+|AFTER\s+|INSTEAD\s+OF\s+)?)"
                           R"((DELETE|INSERT|UPDATE)\b)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = event.match(createStatement);
        return !match.hasMatch() ||
               match.captured(1).compare(QLatin1String("INSERT"), Qt::CaseInsensitive) == 0;
    }

    // The columns of the table with a default other than NULL.
    static QStringList columnsWithDefaults(Database& db, const QString& schema, const QString& table) {
        Query q(db, QStringLiteral("SELECT name FROM pragma_table_info(:table, lower(:schema))"
                                   " WHERE dflt_value IS NOT NULL AND upper(dflt_value) <> 'NULL'"));
        q.bind(QStringLiteral(":table"), table).bind(QStringLiteral(":schema"), schema).exec();
        QStringList names;
        while (q.next()) names << q.text(0);
        return names;
    }

    Value& slot(int column) { return values_[static_cast<std::size_t>(pending_ * columns_ + column)]; }
    bool scaled(int column) const { return scales_[static_cast<std::size_t>(column)] >= 0; }

    void bind(sqlite3_stmt* stmt, int index, const Value& v) {
        int rc = SQLITE_OK;
        switch (v.kind) {
            case Value::Kind::Null:
                rc = sqlite3_bind_null(stmt, index);
                break;
            case Value::Kind::Real:
                rc = sqlite3_bind_double(stmt, index, v.real);
                break;
            case Value::Kind::Integer:
                rc = sqlite3_bind_int64(stmt, index, v.integer);
                break;
            case Value::Kind::Text:
                // The text stays in place until the statement has run.
                rc = sqlite3_bind_text(stmt, index, v.text.data(), static_cast<int>(v.text.size()),
                                       SQLITE_STATIC);
                break;
        }
        if (rc != SQLITE_OK) fail(statement_);
    }

    // The pending rows, a full batch, in one statement.
    void insertBatch() {
        if (batch_.stmt == nullptr) return insertOneByOne();
        for (int i = 0; i < pending_ * columns_; ++i)
            bind(batch_.stmt, i + 1, values_[static_cast<std::size_t>(i)]);
        pending_ = 0;
        run(batch_.stmt);
    }

    // The pending rows one at a time, each rounded afterwards where the triggers would have.
    void insertOneByOne() {
        const int rows = pending_;
        pending_ = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns_; ++column)
                bind(single_.stmt, column + 1, values_[static_cast<std::size_t>(row * columns_ + column)]);
            run(single_.stmt);
            if (roundAfter_[static_cast<std::size_t>(row)]) roundInsertedRow();
        }
    }

    void run(sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) fail(statement_);
        sqlite3_clear_bindings(stmt);
    }

    // A text (or a date) in a NUMBER(p,s) column is left for SQLite to convert; with the
    // triggers off, the row gets their rounding by the triggers' own statement.
    void roundInsertedRow() {
        if (fixUp_.stmt == nullptr) fixUp_.stmt = prepare(fixUpStatement_);
        const bool ok = sqlite3_bind_int64(fixUp_.stmt, 1, sqlite3_last_insert_rowid(handle_)) == SQLITE_OK &&
                        sqlite3_step(fixUp_.stmt) == SQLITE_DONE;
        sqlite3_reset(fixUp_.stmt);
        if (!ok) fail(fixUpStatement_);
    }

    sqlite3_stmt* prepare(const QString& statement) {
        const QByteArray sql = statement.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle_, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(stmt);
            fail(statement);
        }
        return stmt;
    }

    [[noreturn]] void fail(const QString& statement) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle_)), statement);
    }

    const int columns_;
    sqlite3* handle_ = nullptr;
    TriggerSwitch triggers_;
    Statement single_;  // one row
    Statement batch_;   // batchRows_ rows
    Statement fixUp_;
    QString statement_;  // the one-row insert, named in errors
    QString fixUpStatement_;
    int batchRows_ = 1;
    std::vector<int> scales_;       // per inserted column; -1 when it is not NUMBER(p,s)
    std::vector<Value> values_;     // batchRows_ rows of values, row after row
    std::vector<bool> roundAfter_;  // per pending row: round it once inserted
    int pending_ = 0;               // complete rows in values_
    bool withoutTriggers_ = false;
    bool textInScaledColumn_ = false;  // in the current row
};

class PostgresBulk final : public BulkInserter::Impl {
public:
    PostgresBulk(Database& db, const QString& table, const QStringList& columns) {
        conn_ = postgresHandle(db);
        statement_ = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", ")));
        const QByteArray sql = statement_.toUtf8();
        PGresult* result = PQexec(conn_, sql.constData());
        const bool ok = PQresultStatus(result) == PGRES_COPY_IN;
        const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
        if (!ok) throw DbError(error, statement_);
        open_ = true;
        buffer_.reserve(kChunk + 4096);
    }
    ~PostgresBulk() override {
        if (open_) abandon();
    }

    void null(int column) override {
        separate(column);
        buffer_.append("\\N");
    }

    void text(int column, QStringView value) override {
        separate(column);
        if (isAscii(value)) {
            for (const QChar c : value) escaped(static_cast<char>(c.unicode()));
            return;
        }
        // Bytes of a multi-byte character never look like the characters COPY escapes.
        const QByteArray bytes = value.toUtf8();
        for (const char c : bytes) escaped(c);
    }

    // Runs without a character COPY escapes are copied whole.
    void utf8(int column, std::string_view value) override {
        separate(column);
        std::size_t from = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
            buffer_.append(value.data() + from, i - from);
            escaped(c);
            from = i + 1;
        }
        buffer_.append(value.data() + from, value.size() - from);
    }

    // Fifteen significant digits: the decimal value the column rounds (NUMERIC rounds half
    // away from zero by itself).
    void number(int column, double value) override {
        separate(column);
        char digits[32];
        const auto [end, ec] =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
        buffer_.append(digits, ec == std::errc() ? static_cast<std::size_t>(end - digits) : 0);
    }

    // The exact text: NUMERIC(p,s) rounds it half away from zero by itself.
    void decimal(int column, const Decimal& value) override {
        separate(column);
        value.appendTo(buffer_);
    }

    void integer(int column, qint64 value) override {
        separate(column);
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        buffer_.append(digits, ec == std::errc() ? static_cast<std::size_t>(end - digits) : 0);
    }

    void date(int column, const QDate& value) override {
        char iso[10];
        if (!isoDate(value, iso)) return text(column, value.toString(Qt::ISODate));
        separate(column);
        buffer_.append(iso, sizeof iso);
    }

    void endRow() override {
        buffer_.push_back('\n');
        if (buffer_.size() >= kChunk) flush();
        rowStart_ = buffer_.size();
    }

    void discardRow() override { buffer_.resize(rowStart_); }

    void finish() override {
        flush();
        open_ = false;
        if (PQputCopyEnd(conn_, nullptr) != 1) fail(QString::fromUtf8(PQerrorMessage(conn_)));
        collectResult();
    }

    void abandon() override {
        if (!open_) return;
        open_ = false;
        PQputCopyEnd(conn_, "load abandoned");
        PGresult* result = nullptr;
        while ((result = PQgetResult(conn_)) != nullptr) PQclear(result);
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;

    void separate(int column) {
        if (column > 0) buffer_.push_back('\t');
    }

    void escaped(char c) {
        switch (c) {
            case '\\':
                buffer_.append("\\\\");
                break;
            case '\t':
                buffer_.append("\\t");
                break;
            case '\n':
                buffer_.append("\\n");
                break;
            case '\r':
                buffer_.append("\\r");
                break;
            default:
                buffer_.push_back(c);
        }
    }

    void flush() {
        if (buffer_.empty()) return;
        if (PQputCopyData(conn_, buffer_.data(), static_cast<int>(buffer_.size())) != 1) {
            const QString error = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
            abandon();
            fail(error);
        }
        buffer_.clear();
        rowStart_ = 0;
    }

    void collectResult() {
        QString error;
        PGresult* result = nullptr;
        while ((result = PQgetResult(conn_)) != nullptr) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            PQclear(result);
        }
        if (!error.isEmpty()) fail(error);
    }

    [[noreturn]] void fail(const QString& error) { throw DbError(error, statement_); }

    PGconn* conn_ = nullptr;
    QString statement_;
    std::string buffer_;
    std::size_t rowStart_ = 0;  // where the current row begins in the buffer
    bool open_ = false;
};

}  // namespace

BulkInserter::BulkInserter(Database& db, const QString& qualifiedTable, const QStringList& columns)
    : columnCount_(static_cast<int>(columns.size())) {
    requireSafeIdentifier(qualifiedTable);
    for (const QString& c : columns) requireSafeIdentifier(c);
    if (columns.isEmpty()) throw DbError(QStringLiteral("A bulk insert needs at least one column."));
    if (db.backend() == db::Backend::Sqlite)
        impl_ = std::make_unique<SqliteBulk>(db, qualifiedTable, columns);
    else
        impl_ = std::make_unique<PostgresBulk>(db, qualifiedTable, columns);
}

BulkInserter::~BulkInserter() {
    if (impl_ && !finished_) impl_->abandon();
}

void BulkInserter::rowSize(qsizetype size) const {
    if (size != columnCount_)
        throw DbError(QStringLiteral("A row of %1 values for %2 columns.").arg(size).arg(columnCount_));
}

template <class Bind>
BulkInserter& BulkInserter::put(Bind bind) {
    if (finished_) throw DbError(QStringLiteral("The bulk insert is already finished."));
    if (column_ >= columnCount_) {
        impl_->discardRow();
        column_ = 0;
        throw DbError(QStringLiteral("A row of more than %1 values for %1 columns.").arg(columnCount_));
    }
    try {
        bind(column_);
    } catch (...) {
        finished_ = true;
        impl_->abandon();
        throw;
    }
    ++column_;
    return *this;
}

BulkInserter& BulkInserter::text(QStringView value) {
    if (value.isEmpty()) return null();
    return put([&](int column) { impl_->text(column, value); });
}

BulkInserter& BulkInserter::utf8(std::string_view value) {
    if (value.empty()) return null();
    return put([&](int column) { impl_->utf8(column, value); });
}

BulkInserter& BulkInserter::number(double value) {
    return put([&](int column) { impl_->number(column, value); });
}

BulkInserter& BulkInserter::integer(qint64 value) {
    return put([&](int column) { impl_->integer(column, value); });
}

BulkInserter& BulkInserter::decimal(const Decimal& value) {
    if (value.isNull()) return null();
    return put([&](int column) { impl_->decimal(column, value); });
}

BulkInserter& BulkInserter::date(const QDate& value) {
    if (!value.isValid()) return null();
    return put([&](int column) { impl_->date(column, value); });
}

BulkInserter& BulkInserter::dateTime(const QDateTime& value) {
    if (!value.isValid()) return null();
    const QString text = value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return put([&](int column) { impl_->text(column, text); });
}

BulkInserter& BulkInserter::null() {
    return put([&](int column) { impl_->null(column); });
}

BulkInserter& BulkInserter::value(const QVariant& v) {
    if (v.isNull()) return null();
    switch (v.typeId()) {
        case QMetaType::QString:
            return text(*static_cast<const QString*>(v.constData()));
        case QMetaType::QDate:
            return date(v.toDate());
        case QMetaType::QDateTime:
            return dateTime(v.toDateTime());
        case QMetaType::Double:
            return number(v.toDouble());
        case QMetaType::Float:
            return number(static_cast<double>(v.toFloat()));
        case QMetaType::Bool:
            return integer(v.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
            return integer(v.toLongLong());
        default: {
            if (v.metaType() == QMetaType::fromType<Decimal>()) return decimal(v.value<Decimal>());
            // Any other value goes as its text, an empty one included.
            const QString text = v.toString();
            return put([&](int column) { impl_->text(column, text); });
        }
    }
}

void BulkInserter::endRow() {
    if (finished_) throw DbError(QStringLiteral("The bulk insert is already finished."));
    if (column_ != columnCount_) {
        const int given = column_;
        impl_->discardRow();
        column_ = 0;
        rowSize(given);
    }
    try {
        impl_->endRow();
    } catch (...) {
        finished_ = true;
        impl_->abandon();
        throw;
    }
    column_ = 0;
    ++rows_;
}

void BulkInserter::add(const QVariantList& row) {
    if (finished_) throw DbError(QStringLiteral("The bulk insert is already finished."));
    rowSize(row.size());
    for (const QVariant& v : row) value(v);
    endRow();
}

qint64 BulkInserter::finish() {
    if (finished_) return rows_;
    finished_ = true;
    if (column_ != 0) {
        impl_->abandon();
        rowSize(column_);
    }
    impl_->finish();
    return rows_;
}

}  // namespace db
