/*
 * Creates the limit table where it is missing, and refills it by emptying it and inserting one row
 * per record.
 */
#include "imports/market/mplstore.h"

#include "core/db/bulkinserter.h"
#include "core/db/catalogue.h"
#include "core/db/dialect.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"

namespace market::limits {

void MplStore::ensureTable() {
    if (db::sysadmTableExists(db_, QStringLiteral("MPL"))) return;
    db::Transaction tx(db_);
    db::SchemaEditor(db_).createTable(schema::mplTable());
    tx.commit();
}

void MplStore::replace(const std::vector<MplRecord>& records) {
    const QString table = QStringLiteral("sysadm.MPL");
    db_.exec(db_.dialect().truncateSql(table));
    db::BulkInserter rows(db_, table, {QStringLiteral("SYMBOL"), QStringLiteral("AMT")});
    for (const MplRecord& record : records) rows.text(record.symbol).decimal(record.amount).endRow();
    // Ends the bulk insert; it has to come before the caller's commit, so that the rows belong to
    // that transaction.
    rows.finish();
}

}  // namespace market::limits
