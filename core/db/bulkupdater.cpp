#include "core/db/bulkupdater.h"

#include <atomic>

#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/tabledef.h"

namespace db {

namespace {

// A name no other load of the process uses at the same time, on any connection.
QString stagingName() {
    static std::atomic<int> made{0};
    return QStringLiteral("bulk_update_%1").arg(++made);
}

}  // namespace

BulkUpdater::BulkUpdater(Database& db, const QString& qualifiedTable, const QString& keyColumn,
                         const QStringList& columns)
    : db_(db), table_(qualifiedTable) {
    requireSafeIdentifier(qualifiedTable);
    requireSafeIdentifier(keyColumn);
    for (const QString& c : columns) requireSafeIdentifier(c);
    if (columns.isEmpty()) throw DbError(QStringLiteral("A bulk update needs at least one column."));
    // Outside a transaction a failure would leave half the rows written and the table behind.
    if (!db.inTransaction()) throw DbError(QStringLiteral("A bulk update runs inside a transaction."));

    // The temporary table takes its columns' types from the table itself: the exact types on
    // PostgreSQL, the affinities on SQLite. Each backend names the connection's temporary schema
    // its own way.
    const QString name = stagingName();
    staging_ =
        (db.backend() == Backend::Sqlite ? QStringLiteral("temp.") : QStringLiteral("pg_temp.")) + name;
    const QStringList staged = QStringList{keyColumn} + columns;
    db.exec(QStringLiteral("CREATE TEMPORARY TABLE %1 AS SELECT %2 FROM %3 WHERE 1 = 0")
                .arg(db.backend() == Backend::Sqlite ? staging_ : name, staged.join(QStringLiteral(", ")),
                     qualifiedTable));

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
                  .arg(qualifiedTable, sets.join(QStringLiteral(", ")), staging_, keyColumn,
                       same.join(QStringLiteral(" AND ")));
    rows_.emplace(db, staging_, staged);
}

BulkUpdater::~BulkUpdater() {
    // Unfinished: the load is abandoned; the transaction's rollback takes the temporary table away.
    rows_.reset();
}

qint64 BulkUpdater::finish() {
    if (finished_) throw DbError(QStringLiteral("The bulk update of %1 has already ended.").arg(table_));
    finished_ = true;
    rows_->finish();
    const qint64 updated = db_.exec(update_);
    db_.exec(QStringLiteral("DROP TABLE %1").arg(staging_));
    return updated;
}

}  // namespace db
