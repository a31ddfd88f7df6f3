#include "core/db/bulkinserter.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDriver>

#include "core/db/dberror.h"
#include "core/db/tabledef.h"

namespace db {

class BulkInserter::Impl {
public:
    virtual ~Impl() = default;
    virtual void add(const QVariantList& row) = 0;
    virtual void finish() = 0;
    virtual void abandon() = 0;
};

namespace {

class SqliteBulk final : public BulkInserter::Impl {
public:
    SqliteBulk(Database& db, const QString& table, const QStringList& columns) : db_(db) {
        const QVariant handle = db.sql().driver()->handle();
        handle_ = handle.isValid() ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
        if (handle_ == nullptr) throw DbError(QStringLiteral("The SQLite driver gave no connection handle."));
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
        statement_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        const QByteArray sql = statement_.toUtf8();
        if (sqlite3_prepare_v2(handle_, sql.constData(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            fail();
    }
    ~SqliteBulk() override { sqlite3_finalize(stmt_); }

    void add(const QVariantList& row) override {
        for (int i = 0; i < row.size(); ++i) bindOne(i + 1, db_.bindValue(row[i]));
        if (sqlite3_step(stmt_) != SQLITE_DONE) {
            sqlite3_reset(stmt_);
            fail();
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void finish() override {}
    void abandon() override {}

private:
    void bindOne(int index, const QVariant& v) {
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt_, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
                rc = sqlite3_bind_int64(stmt_, index, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(stmt_, index, v.toDouble());
                break;
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt_, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK) fail();
    }
    [[noreturn]] void fail() { throw DbError(QString::fromUtf8(sqlite3_errmsg(handle_)), statement_); }

    Database& db_;
    sqlite3* handle_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QString statement_;
};

class PostgresBulk final : public BulkInserter::Impl {
public:
    PostgresBulk(Database& db, const QString& table, const QStringList& columns) : db_(db) {
        const QVariant handle = db.sql().driver()->handle();
        if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
            throw DbError(QStringLiteral("The PostgreSQL driver gave no connection handle."));
        conn_ = *static_cast<PGconn* const*>(handle.constData());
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

    void add(const QVariantList& row) override {
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0) buffer_.append('\t');
            appendValue(db_.bindValue(row[i]));
        }
        buffer_.append('\n');
        if (buffer_.size() >= kChunk) flush();
    }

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
    static constexpr qsizetype kChunk = 1 << 20;

    void appendValue(const QVariant& v) {
        if (v.isNull()) {
            buffer_.append("\\N");
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
            buffer_.append(QByteArray::number(v.toLongLong()));
            return;
        case QMetaType::Double:
            buffer_.append(QByteArray::number(v.toDouble(), 'g', 15));
            return;
        default:
            break;
        }
        const QByteArray text = v.toString().toUtf8();
        for (const char c : text) {
            switch (c) {
            case '\\': buffer_.append("\\\\"); break;
            case '\t': buffer_.append("\\t"); break;
            case '\n': buffer_.append("\\n"); break;
            case '\r': buffer_.append("\\r"); break;
            default: buffer_.append(c);
            }
        }
    }

    void flush() {
        if (buffer_.isEmpty()) return;
        if (PQputCopyData(conn_, buffer_.constData(), static_cast<int>(buffer_.size())) != 1) {
            const QString error = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
            abandon();
            fail(error);
        }
        buffer_.clear();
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

    Database& db_;
    PGconn* conn_ = nullptr;
    QString statement_;
    QByteArray buffer_;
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

void BulkInserter::add(const QVariantList& row) {
    if (finished_) throw DbError(QStringLiteral("The bulk insert is already finished."));
    if (row.size() != columnCount_)
        throw DbError(QStringLiteral("A row of %1 values for %2 columns.").arg(row.size()).arg(columnCount_));
    try {
        impl_->add(row);
    } catch (...) {
        finished_ = true;
        impl_->abandon();
        throw;
    }
    ++rows_;
}

qint64 BulkInserter::finish() {
    if (finished_) return rows_;
    finished_ = true;
    impl_->finish();
    return rows_;
}

}  // namespace db
