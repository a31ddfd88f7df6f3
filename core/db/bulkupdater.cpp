#include "core/db/bulkupdater.h"

#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/tabledef.h"

namespace db {

BulkUpdater::BulkUpdater(Database& db, const QString& qualifiedTable, const QString& keyColumn,
                         const QStringList& columns)
    : db_(db), table_(qualifiedTable) {
    requireSafeIdentifier(keyColumn);
    for (const QString& c : columns) requireSafeIdentifier(c);
    if (columns.isEmpty()) throw DbError(QStringLiteral("A bulk update needs at least one column."));
    if (!db.inTransaction()) throw DbError(QStringLiteral("A bulk update runs inside a transaction."));
    staging_.emplace(db, QStringLiteral("bulk_update"), qualifiedTable, QStringList{keyColumn} + columns);

    // A row already holding every value given is left alone: writing it again changes nothing
    // and costs a new row version on PostgreSQL. "Holding" is exact: the same storage class on
    // SQLite (5 is not '5'), the same text on PostgreSQL (NUMERIC 1.50 is not 1.5).
    QStringList sets;
    QStringList same;
    for (const QString& c : columns) {
        sets << QStringLiteral("%1 = S.%1").arg(c);
        same << (db.backend() == Backend::Sqlite
                     ? QStringLiteral("T.%1 IS S.%1 AND typeof(T.%1) = typeof(S.%1)").arg(c)
                     : QStringLiteral("CAST(T.%1 AS TEXT) IS NOT DISTINCT FROM CAST(S.%1 AS TEXT)").arg(c));
    }
    update_ = QStringLiteral("UPDATE %1 AS T SET %2 FROM %3 AS S WHERE T.%4 = S.%4 AND NOT (%5)")
                  .arg(qualifiedTable, sets.join(QStringLiteral(", ")), staging_->name(), keyColumn,
                       same.join(QStringLiteral(" AND ")));
}

BulkUpdater::~BulkUpdater() = default;

qint64 BulkUpdater::finish() {
    if (finished_) throw DbError(QStringLiteral("The bulk update of %1 has already ended.").arg(table_));
    finished_ = true;
    staging_->load();
    const qint64 updated = db_.exec(update_);
    staging_->drop();
    return updated;
}

}  // namespace db
