#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/db/bulkinserter.h"
#include "core/db/database.h"
#include "core/db/stagingtable.h"

namespace db {

// Updates many rows, each found by the value of a key column, in one statement: the new values
// go into a staging table of the connection (StagingTable), and one UPDATE ... FROM sets them. A row per
// statement costs a round trip each on PostgreSQL, which is what makes this worth it there; on SQLite it
// saves the per-statement binding.
//
// Values are stored exactly as an UPDATE with bound values stores them: the temporary table
// has the key's and the columns' own types on PostgreSQL (NUMERIC(p,s) rounds there, as in
// the table), and SQLite's affinities without a scale, so the table's rounding triggers round
// them as they round a bound value.
//
// Runs inside the caller's transaction (it refuses to run outside one) and is rolled back with
// it. A row that already holds exactly the values given is not written again. Each key is given
// at most once: which of two rows of one key wins is not defined. A key
// that matches no row updates nothing; a key matching several rows updates them all. While the
// rows are being given the connection takes no other statement (see BulkInserter).
class BulkUpdater {
public:
    // Throws DbError (no transaction open, an unsafe name, a column the table does not have).
    BulkUpdater(Database& db, const QString& qualifiedTable, const QString& keyColumn,
                const QStringList& columns);
    ~BulkUpdater();
    BulkUpdater(const BulkUpdater&) = delete;
    BulkUpdater& operator=(const BulkUpdater&) = delete;

    // The rows to write: the key, then the columns' new values in their order, then endRow(),
    // value by value as BulkInserter takes them.
    BulkInserter& rows() { return staging_->rows(); }

    // Sets the values given and drops the temporary table; returns the number of rows of the
    // table whose values changed. Throws DbError.
    qint64 finish();

private:
    Database& db_;
    QString table_;
    QString update_;
    std::optional<StagingTable> staging_;
    bool finished_ = false;
};

}  // namespace db
