#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "core/db/database.h"

namespace db {

// Inserts many rows fast: a raw prepared sqlite3 statement on SQLite, COPY FROM STDIN on
// PostgreSQL. Runs inside the caller's transaction and is rolled back with it. Values follow
// the binding rules of Database::bindValue (empty text is NULL, dates ISO).
//
// While a PostgreSQL COPY is open the connection takes no other statement: call finish()
// before running anything else on it.
class BulkInserter {
public:
    BulkInserter(Database& db, const QString& qualifiedTable, const QStringList& columns);
    ~BulkInserter();
    BulkInserter(const BulkInserter&) = delete;
    BulkInserter& operator=(const BulkInserter&) = delete;

    // One row, its values in the order of the columns. Throws DbError.
    void add(const QVariantList& row);
    // Sends what is left and ends the load; returns the number of rows inserted. Throws DbError.
    qint64 finish();
    qint64 rows() const { return rows_; }

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
    qint64 rows_ = 0;
    int columnCount_ = 0;
    bool finished_ = false;
};

}  // namespace db
