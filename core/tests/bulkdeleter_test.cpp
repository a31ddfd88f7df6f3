/*
 * Tests deleting rows by a list of keys, against a table of six rows on each database backend.
 * Keys are added one at a time, then finish deletes the matching rows and returns how many went.
 * The deleter has to be created inside a transaction, can be finished once, and its work is undone
 * if that transaction is not committed. The table-driven test relies on this rollback to give each
 * case the same rows.
 */
#include <gtest/gtest.h>

#include <QList>
#include <vector>

#include "core/db/bulkdeleter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/stagingtable.h"
#include "core/db/transaction.h"
#include "testsupport/databasetest.h"

namespace {

using db::Column;

class BulkDeleterTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        db::SchemaEditor(db()).createTable({QStringLiteral("sysadm"),
                                            QStringLiteral("sample"),
                                            {Column::identity(), Column::varchar(QStringLiteral("CODE"), 15),
                                             Column::number(QStringLiteral("QTY"), 10)}});
        // Rows 1 to 6; QTY 10 twice, so a key on QTY may match two rows.
        for (const int qty : {10, 10, 20, 30, 40, 50})
            db().exec(QStringLiteral("insert into sysadm.sample (CODE, QTY) values ('R', :qty)"),
                      {{QStringLiteral(":qty"), qty}});
    }

    // The ROW_IDs left, in order.
    QList<qint64> rowsLeft() {
        db::Query q(db(), QStringLiteral("select ROW_ID from sysadm.sample order by ROW_ID"));
        q.exec();
        QList<qint64> ids;
        while (q.next()) ids << q.value(0).toLongLong();
        return ids;
    }

    int temporaryTables() {
        // SQLite lists temporary tables in a catalog of their own, PostgreSQL keeps them in
        // schemas named pg_temp plus a number. The PostgreSQL count is not limited to this
        // session.
        return db()
            .scalar(isSqlite()
                        ? QStringLiteral("select count(*) from temp.sqlite_master")
                        : QStringLiteral("select count(*) from pg_tables where schemaname like 'pg_temp%'"))
            .toInt();
    }
};

BRENIT_DATABASE_TEST_SUITE(BulkDeleterTest);

struct DeleteCase {
    const char* name;
    const char* keyColumn;
    std::vector<qint64> keys;
    // Counts rows, not keys: the QTY keys 10 and 40 remove rows 1, 2 and 5, which makes 3.
    qint64 deleted;
    QList<qint64> left;
};

// The keys from..to (enough of them, the staging table is analysed before the delete).
std::vector<qint64> keyRange(qint64 from, qint64 to) {
    // Both ends are included, and the result is empty if from is above to.
    std::vector<qint64> keys;
    for (qint64 key = from; key <= to; ++key) keys.push_back(key);
    return keys;
}

TEST_P(BulkDeleterTest, DeletesTheRowsOfTheKeysGiven) {
    // The first case adds kAnalysedRows + 1 keys starting at 3, of which only 3 to 6 have rows,
    // hence 4 deleted.
    const std::vector<DeleteCase> cases = {
        {"keys enough to be analysed", "ROW_ID", keyRange(3, db::StagingTable::kAnalysedRows + 3), 4, {1, 2}},
        {"some ids", "ROW_ID", {2, 5}, 2, {1, 3, 4, 6}},
        {"an id twice counts once", "ROW_ID", {3, 3, 1}, 2, {2, 4, 5, 6}},
        {"ids without their rows", "ROW_ID", {0, 7, -4, 4}, 1, {1, 2, 3, 5, 6}},
        {"every id", "ROW_ID", {6, 5, 4, 3, 2, 1}, 6, {}},
        {"no key", "ROW_ID", {}, 0, {1, 2, 3, 4, 5, 6}},
        {"a key of two rows", "QTY", {10, 40}, 3, {3, 4, 6}},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the deleter, so it is destroyed after it.
        db::Transaction tx(db());
        db::BulkDeleter gone(db(), QStringLiteral("sysadm.sample"), QString::fromLatin1(c.keyColumn));
        for (const qint64 key : c.keys) gone.add(key);
        EXPECT_EQ(gone.finish(), c.deleted);
        EXPECT_THROW(gone.finish(), db::DbError);
        EXPECT_EQ(rowsLeft(), c.left);
        // Checked while the transaction is still open, so finish itself must have removed the
        // staging table, not the rollback.
        EXPECT_EQ(temporaryTables(), 0);
        // Rolled back with its transaction: the next case starts from the six rows.
    }
    EXPECT_EQ(rowsLeft(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
}

TEST_P(BulkDeleterTest, GoesWithItsTransactionAndRefusesUnsafeNames) {
    EXPECT_THROW(db::BulkDeleter(db(), QStringLiteral("sysadm.sample"), QStringLiteral("ROW_ID")),
                 db::DbError)
        << "outside a transaction";
    {
        db::Transaction tx(db());
        // Names cannot be bound as parameters, so text that is more than a name must be refused.
        // The refusals must also leave the transaction usable, as the delete of row 1 follows in
        // it.
        EXPECT_THROW(
            db::BulkDeleter(db(), QStringLiteral("sysadm.sample"), QStringLiteral("ROW_ID) OR (1=1")),
            db::DbError);
        EXPECT_THROW(
            db::BulkDeleter(db(), QStringLiteral("sysadm.sample; drop table x"), QStringLiteral("ROW_ID")),
            db::DbError);
        db::BulkDeleter gone(db(), QStringLiteral("sysadm.sample"), QStringLiteral("ROW_ID"));
        gone.add(1);
        EXPECT_EQ(gone.finish(), 1);
        tx.commit();
    }
    // Given up half-way: nothing of it stays once the transaction is rolled back.
    {
        db::Transaction tx(db());
        db::BulkDeleter gone(db(), QStringLiteral("sysadm.sample"), QStringLiteral("ROW_ID"));
        // finish is not called, so row 2 is still expected below; only row 1 is gone.
        gone.add(2);
    }
    EXPECT_EQ(rowsLeft(), (QList<qint64>{2, 3, 4, 5, 6}));
    EXPECT_EQ(temporaryTables(), 0);
}

}  // namespace
