#include <gtest/gtest.h>

#include <QDate>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/decimalvariant.h"
#include "core/db/bulkupdater.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "testsupport/databasetest.h"

namespace {

using core::Decimal;
using db::Column;

// New values for a row: a code, an amount (NUMBER(12,2)), a rate (NUMBER) and a date.
struct NewValues {
    QString code;
    Decimal amount;
    Decimal rate;
    QDate day;
};

class BulkUpdaterTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        db::SchemaEditor(db()).createTable(
            {QStringLiteral("sysadm"),
             QStringLiteral("sample"),
             {Column::identity(), Column::varchar(QStringLiteral("CODE"), 15),
              Column::number(QStringLiteral("AMOUNT"), 12, 2), Column::number(QStringLiteral("QTY"), 10),
              Column::number(QStringLiteral("RATE")), Column::date(QStringLiteral("WDATE"))}});
    }

    // A row per value set, its QTY the set's number; returns the rows' ids in order.
    std::vector<qint64> insertRows(std::size_t count) {
        std::vector<qint64> ids;
        for (std::size_t i = 0; i < count; ++i) {
            db().exec(QStringLiteral("insert into sysadm.sample (CODE, AMOUNT, QTY, RATE, WDATE)"
                                     " values ('OLD', 1, :qty, 1, :day)"),
                      {{QStringLiteral(":qty"), static_cast<qint64>(i)},
                       {QStringLiteral(":day"), QDate(2020, 1, 1)}});
            ids.push_back(db().scalar(QStringLiteral("select max(ROW_ID) from sysadm.sample")).toLongLong());
        }
        return ids;
    }

    // The row's columns as the program reads them back.
    QStringList row(qint64 id) {
        db::Query q(db(),
                    QStringLiteral("select CODE, AMOUNT, RATE, WDATE from sysadm.sample where ROW_ID = :id"));
        q.exactNumbers().bind(QStringLiteral(":id"), id).exec();
        if (!q.next()) return {QStringLiteral("no row")};
        return {q.isNull(0) ? QStringLiteral("null") : q.text(0),
                q.isNull(1) ? QStringLiteral("null") : QString::fromStdString(q.decimal(1).toString()),
                q.isNull(2) ? QStringLiteral("null") : QString::fromStdString(q.decimal(2).toString()),
                q.isNull(3) ? QStringLiteral("null") : q.date(3).toString(Qt::ISODate)};
    }
};

BRENIT_DATABASE_TEST_SUITE(BulkUpdaterTest);

// Values a bound UPDATE stores in ways easy to miss: rounding half away from zero in a scaled
// column, empty text as NULL, quotes, tabs and characters beyond ASCII, a null amount, an invalid
// date; the values the row holds already (left alone), and the same value written otherwise
// (1.0 where the row holds 1: PostgreSQL keeps the text of an unscaled NUMERIC).
const std::vector<NewValues>& valueSets() {
    static const std::vector<NewValues> sets = {
        {QStringLiteral("A'B"), Decimal::fromParts(2675, 3), Decimal::fromParts(3, 1), QDate(2022, 7, 28)},
        {QStringLiteral("tab\there"), Decimal::fromParts(-1005, 3), Decimal::fromParts(2675, 3),
         QDate(2024, 2, 29)},
        {QString(), Decimal::null(), Decimal::fromParts(1, 7), QDate()},
        {QStringLiteral("Ä€"), Decimal::fromParts(123456789012, 2), Decimal::fromParts(-5, 1),
         QDate(1999, 12, 31)},
        {QStringLiteral("OLD"), Decimal(1), Decimal(1), QDate(2020, 1, 1)},
        {QStringLiteral("OLD"), Decimal(1), Decimal::fromParts(10, 1), QDate(2020, 1, 1)},
    };
    return sets;
}

TEST_P(BulkUpdaterTest, StoresWhatABoundUpdateStores) {
    const std::vector<NewValues>& sets = valueSets();
    const std::vector<qint64> bound = insertRows(sets.size());
    const std::vector<qint64> bulk = insertRows(sets.size());
    const std::vector<qint64> untouched = insertRows(1);
    const QStringList before = row(untouched[0]);
    {
        db::Transaction tx(db());
        for (std::size_t i = 0; i < sets.size(); ++i)
            db().exec(QStringLiteral("update sysadm.sample set CODE = :code, AMOUNT = :amount, RATE = :rate,"
                                     " WDATE = :day where ROW_ID = :id"),
                      {{QStringLiteral(":code"), sets[i].code},
                       {QStringLiteral(":amount"), QVariant::fromValue(sets[i].amount)},
                       {QStringLiteral(":rate"), QVariant::fromValue(sets[i].rate)},
                       {QStringLiteral(":day"), sets[i].day},
                       {QStringLiteral(":id"), bound[i]}});
        db::BulkUpdater update(db(), QStringLiteral("sysadm.sample"), QStringLiteral("ROW_ID"),
                               {QStringLiteral("CODE"), QStringLiteral("AMOUNT"), QStringLiteral("RATE"),
                                QStringLiteral("WDATE")});
        for (std::size_t i = 0; i < sets.size(); ++i)
            update.rows()
                .integer(bulk[i])
                .text(sets[i].code)
                .decimal(sets[i].amount)
                .decimal(sets[i].rate)
                .date(sets[i].day)
                .endRow();
        // A key without its row changes nothing.
        update.rows().integer(bulk.back() + 1000).text(QStringLiteral("NONE")).null().null().null().endRow();
        // The row given what it holds is not written; on SQLite 1.0 is the 1 the row holds.
        EXPECT_EQ(update.finish(), static_cast<qint64>(sets.size()) - (isSqlite() ? 2 : 1));
        tx.commit();
    }
    for (std::size_t i = 0; i < sets.size(); ++i) EXPECT_EQ(row(bulk[i]), row(bound[i])) << "value set " << i;
    EXPECT_EQ(row(bulk[0]), (QStringList{QStringLiteral("A'B"), QStringLiteral("2.68"), QStringLiteral("0.3"),
                                         QStringLiteral("2022-07-28")}));
    EXPECT_EQ(row(bulk[1])[1], QStringLiteral("-1.01"));
    EXPECT_EQ(row(bulk[2])[0], QStringLiteral("null"));
    EXPECT_EQ(row(bulk[2])[1], QStringLiteral("null"));
    EXPECT_EQ(row(bulk[2])[3], QStringLiteral("null"));
    EXPECT_EQ(row(untouched[0]), before);
}

TEST_P(BulkUpdaterTest, GoesWithItsTransactionAndLeavesNoTableBehind) {
    const std::vector<qint64> ids = insertRows(2);
    const QStringList old = row(ids[0]);
    EXPECT_THROW(db::BulkUpdater(db(), QStringLiteral("sysadm.sample"), QStringLiteral("ROW_ID"),
                                 {QStringLiteral("CODE")}),
                 db::DbError)
        << "outside a transaction";
    for (const bool commit : {false, true}) {
        db::Transaction tx(db());
        EXPECT_THROW(db::BulkUpdater(db(), QStringLiteral("sysadm.sample"), QStringLiteral("ROW_ID"),
                                     {QStringLiteral("CODE = 'x', QTY")}),
                     db::DbError);
        db::BulkUpdater update(db(), QStringLiteral("sysadm.sample"), QStringLiteral("ROW_ID"),
                               {QStringLiteral("CODE")});
        update.rows().integer(ids[0]).text(QStringLiteral("NEW")).endRow();
        EXPECT_EQ(update.finish(), 1);
        EXPECT_THROW(update.finish(), db::DbError);
        if (commit) tx.commit();
    }
    EXPECT_EQ(row(ids[0])[0], QStringLiteral("NEW"));
    EXPECT_EQ(row(ids[1]), old);

    // Given up half-way: nothing of it stays once the transaction is rolled back.
    {
        db::Transaction tx(db());
        db::BulkUpdater update(db(), QStringLiteral("sysadm.sample"), QStringLiteral("ROW_ID"),
                               {QStringLiteral("CODE")});
        update.rows().integer(ids[1]).text(QStringLiteral("HALF")).endRow();
    }
    EXPECT_EQ(row(ids[1]), old);
    const QString temporary =
        isSqlite() ? QStringLiteral("select count(*) from temp.sqlite_master")
                   : QStringLiteral("select count(*) from pg_tables where schemaname like 'pg_temp%'");
    EXPECT_EQ(db().scalar(temporary).toInt(), 0);
}

}  // namespace
