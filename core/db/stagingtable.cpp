#include "core/db/stagingtable.h"

#include <atomic>

#include "core/db/dberror.h"
#include "core/db/tabledef.h"

namespace db {

StagingTable::StagingTable(Database& db, const QString& purpose, const QString& qualifiedTable,
                           const QStringList& columns)
    : db_(db) {
    requireSafeIdentifier(purpose);
    requireSafeIdentifier(qualifiedTable);
    for (const QString& c : columns) requireSafeIdentifier(c);
    // Outside a transaction a failure would leave half the work done and the table behind.
    if (!db.inTransaction()) throw DbError(QStringLiteral("A staging table is made inside a transaction."));

    // A name no other staging table of the process uses at the same time, on any connection.
    static std::atomic<int> made{0};
    const QString plain = QStringLiteral("%1_%2").arg(purpose).arg(++made);
    // Each backend names the connection's temporary schema its own way.
    name_ = (db.backend() == Backend::Sqlite ? QStringLiteral("temp.") : QStringLiteral("pg_temp.")) + plain;
    db.exec(QStringLiteral("CREATE TEMPORARY TABLE %1 AS SELECT %2 FROM %3 WHERE 1 = 0")
                .arg(db.backend() == Backend::Sqlite ? name_ : plain, columns.join(QStringLiteral(", ")),
                     qualifiedTable));
    rows_.emplace(db, name_, columns);
}

StagingTable::~StagingTable() {
    // Not loaded: the rows are abandoned; the transaction's rollback takes the table away.
    rows_.reset();
}

void StagingTable::load() {
    rows_->finish();
    // PostgreSQL keeps no statistics of a new temporary table until it is analysed, and plans a
    // join with it as if it held a few hundred rows: over a day's rows that is a nested loop of
    // index probes, several times slower than the hash join it plans once it knows the count.
    if (db_.backend() == Backend::Postgres && rows_->rows() >= kAnalysedRows)
        db_.exec(QStringLiteral("ANALYZE %1").arg(name_));
}

void StagingTable::drop() {
    db_.exec(QStringLiteral("DROP TABLE %1").arg(name_));
}

}  // namespace db
