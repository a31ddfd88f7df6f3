/*
 * Gathers keys in a staging table and removes their rows with one DELETE; all add() calls must
 * come before the single finish(), within the caller's transaction.
 */
#include "core/db/bulkdeleter.h"

#include "core/db/dberror.h"
#include "core/db/tabledef.h"

namespace db {

BulkDeleter::BulkDeleter(Database& db, const QString& qualifiedTable, const QString& keyColumn)
    : db_(db), table_(qualifiedTable), keyColumn_(keyColumn) {
    // The column name is pasted into the SQL text, where it cannot be bound.
    requireSafeIdentifier(keyColumn);
    if (!db.inTransaction()) throw DbError(QStringLiteral("A bulk delete runs inside a transaction."));
    staging_.emplace(db, QStringLiteral("bulk_delete"), qualifiedTable, QStringList{keyColumn});
}

BulkDeleter::~BulkDeleter() = default;

void BulkDeleter::add(qint64 key) {
    staging_->rows().integer(key).endRow();
    ++given_;
}

qint64 BulkDeleter::finish() {
    if (finished_) throw DbError(QStringLiteral("The bulk delete of %1 has already ended.").arg(table_));
    // Set before the work, so a finish() that throws cannot be repeated.
    finished_ = true;
    // The keys must be loaded before the DELETE reads them.
    staging_->load();
    // The keys are read once each (IN), so a key given twice deletes its rows once.
    const qint64 deleted = given_ == 0
                               ? 0
                               : db_.exec(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %2 FROM %3)")
                                              .arg(table_, keyColumn_, staging_->name()));
    staging_->drop();
    return deleted;
}

}  // namespace db
