#pragma once

#include <QString>
#include <optional>

#include "core/db/database.h"
#include "core/db/stagingtable.h"

namespace db {

// Deletes the rows whose key column holds one of many whole numbers (row ids), in one statement:
// the keys go into a staging table of the connection (StagingTable), and one DELETE ... WHERE
// key IN (SELECT ...) takes their rows away. Deleting by batches of bound keys costs a statement
// with hundreds of bound values per batch, and a round trip each on PostgreSQL.
//
// Runs inside the caller's transaction (it refuses to run outside one) and is rolled back with
// it. A key given twice counts once; a key that matches no row deletes nothing; a key matching
// several rows deletes them all. While the keys are being given the connection takes no other
// statement (see BulkInserter).
class BulkDeleter {
public:
    // Throws DbError (no transaction open, an unsafe name, a column the table does not have).
    BulkDeleter(Database& db, const QString& qualifiedTable, const QString& keyColumn);
    ~BulkDeleter();
    BulkDeleter(const BulkDeleter&) = delete;
    BulkDeleter& operator=(const BulkDeleter&) = delete;

    // One key more. Throws DbError.
    void add(qint64 key);

    // Deletes the rows of the keys given and drops the staging table; returns the number of rows
    // deleted. Nothing given, nothing is run. Throws DbError.
    qint64 finish();

private:
    Database& db_;
    QString table_;
    QString keyColumn_;
    std::optional<StagingTable> staging_;
    qint64 given_ = 0;
    bool finished_ = false;
};

}  // namespace db
