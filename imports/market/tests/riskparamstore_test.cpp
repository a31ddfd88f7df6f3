/*
 * Checks that the risk parameter load and the bulk inserter beneath it leave the same figures in
 * system.repcat$_param_file as ordinary SQL writes do. The fixture creates the table, builds rows
 * and reads figures back as exact decimals, so the tests can tell a rounded decimal from a rounded
 * double. Two tests go through RiskParamStore for rounding and for a failed load, one checks that
 * a trigger still fires, and two drive BulkInserter directly for row order, mixed value kinds and
 * rows of the wrong size. Several tests end with a plain write, because a load must not change how
 * later statements are rounded.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>

#include "core/base/decimalvariant.h"
#include "core/base/rounding.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"
#include "imports/market/riskparamstore.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

namespace riskparam = market::riskparam;
using core::Decimal;
using testsupport::dec;
using testsupport::sameFigure;

namespace {

// The figure columns of system.repcat$_param_file with their decimals.
struct Figure {
    const char* column;
    int scale;
};
// PARA01 and PARA16 are the first and last of the sixteen PARA columns. STRIKEPRICE is the one
// column here with two decimals, so 123.456 has to stay 123.456 in PRICE and become 123.46 in
// STRIKEPRICE.
const Figure kFigures[] = {{"PRICE", 6},     {"PARA01", 6}, {"PARA16", 6},
                           {"SPREADVAL", 6}, {"DELTA", 6},  {"STRIKEPRICE", 2}};

// Halfway figures and figures with more decimals than their columns keep, all small enough for
// every figure column (DELTA holds less than 1000).
const char* const kAwkward[] = {"2.0000005", "-2.0000005",     "0.30000000000000004",
                                "1.2345675", "99.9999995",     "1e-7",
                                "5e-7",      "-5e-7",          "123.456",
                                "0",         "1.005",          "2.675",
                                "-0.125",    "0.3333333333333"};
// Figures just below a halfway point by more digits than a double holds: the nearest double is
// the halfway figure itself, which rounds the other way.
const char* const kBeyondADouble[] = {"0.12345649999999999", "-0.12345649999999999", "2.67499999999999999",
                                      "999.99999949999999"};

// Fixture for every test below. Rows are told apart by SYMBOL, so each test gives its symbols
// distinct prefixes and the helpers look a figure up by symbol alone.
class RiskParamStoreTest : public testsupport::DatabaseTest {
protected:
    // BulkLoadKeepsTheRowOrder and BulkRowOfTheWrongSize compare the table's complete symbol list,
    // so no rows may be added here.
    void SetUpDatabase() override { db::SchemaEditor(db()).createTable(schema::repcatParamFileTable()); }

    // A risk row whose figure columns all hold `value`.
    static riskparam::Row row(const QString& symbol, const Decimal& value) {
        riskparam::Row r;
        r.exchange = QStringLiteral("NSE");
        r.symbol = symbol;
        r.indexType = QStringLiteral("OPT");
        r.expiry = QDate(2022, 7, 28);
        r.price = value;
        // Fills every risk figure, so checking PARA01 and PARA16 covers both ends of the array.
        r.risk.fill(value);
        r.spread = value;
        r.delta = value;
        r.strike = value;
        r.callPut = QStringLiteral("C");
        return r;
    }

    // The same figures through an ordinary INSERT.
    void insertPlainly(const QString& symbol, const QVariant& value) {
        db().exec(QStringLiteral("INSERT INTO system.repcat$_param_file"
                                 " (SYMBOL, PRICE, PARA01, PARA16, SPREADVAL, DELTA, STRIKEPRICE)"
                                 " VALUES (:symbol, :v, :v1, :v16, :spread, :delta, :strike)"),
                  {{QStringLiteral(":symbol"), symbol},
                   {QStringLiteral(":v"), value},
                   {QStringLiteral(":v1"), value},
                   {QStringLiteral(":v16"), value},
                   {QStringLiteral(":spread"), value},
                   {QStringLiteral(":delta"), value},
                   {QStringLiteral(":strike"), value}});
    }

    // For comparing with double literals through EXPECT_EQ, which allows no tolerance. Use
    // exactly() where the difference between a decimal and its nearest double matters.
    double stored(const char* column, const QString& symbol) { return exactly(column, symbol).toDouble(); }

    // The figure as the table holds it: PostgreSQL's NUMERIC exactly, SQLite's REAL as the
    // decimal it was written from.
    Decimal exactly(const char* column, const QString& symbol) {
        // A column name cannot be bound as a parameter, so it is put into the text; the symbol is
        // bound.
        db::Query q(db(), QStringLiteral("SELECT %1 FROM system.repcat$_param_file WHERE SYMBOL = :symbol")
                              .arg(QLatin1String(column)));
        q.exactNumbers().bind(QStringLiteral(":symbol"), symbol).exec();
        // ASSERT_TRUE cannot be used here, since it returns without a value and this function
        // returns a Decimal. The symbol in the message tells which row was not found.
        EXPECT_TRUE(q.next()) << symbol.toStdString();
        return q.decimal(0);
    }

    // The condition is appended to the SQL as it stands, so pass literals written in the test. The
    // default holds for every row and keeps the WHERE clause valid.
    int count(const QString& where = QStringLiteral("1 = 1")) {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM system.repcat$_param_file WHERE ") + where)
            .toInt();
    }

    // Relies on ROW_ID rising in the order in which rows were inserted; without the ORDER BY the
    // database may return them in any order.
    QStringList symbolsInInsertionOrder() {
        db::Query q(db(), QStringLiteral("SELECT SYMBOL FROM system.repcat$_param_file ORDER BY ROW_ID"));
        q.exec();
        QStringList symbols;
        while (q.next()) symbols << q.text(0);
        return symbols;
    }
};

// One load holds both sets: B0 to B13 are the awkward figures and X0 to X3 those beyond a double.
// P0 to P13 repeat the B figures through plain INSERTs, so B and P with the same number must agree
// in all six columns.
TEST_P(RiskParamStoreTest, LoadedFiguresAreStoredAsEveryOtherWriteStoresThem) {
    std::vector<riskparam::Row> rows;
    for (std::size_t i = 0; i < std::size(kAwkward); ++i)
        rows.push_back(row(QStringLiteral("B%1").arg(i), dec(kAwkward[i])));
    for (std::size_t i = 0; i < std::size(kBeyondADouble); ++i)
        rows.push_back(row(QStringLiteral("X%1").arg(i), dec(kBeyondADouble[i])));
    riskparam::RiskParamStore(db()).replaceAll(QDate(2022, 7, 27), rows);
    // After the load: the same figures through a plain INSERT, rounded by the database's rule.
    for (std::size_t i = 0; i < std::size(kAwkward); ++i)
        insertPlainly(QStringLiteral("P%1").arg(i), core::decimalVariant(dec(kAwkward[i])));

    for (std::size_t i = 0; i < std::size(kAwkward); ++i) {
        for (const Figure& figure : kFigures) {
            SCOPED_TRACE(testing::Message() << figure.column << " " << kAwkward[i]);
            const Decimal loaded = exactly(figure.column, QStringLiteral("B%1").arg(i));
            EXPECT_TRUE(sameFigure(loaded, exactly(figure.column, QStringLiteral("P%1").arg(i))));
            // Comparing with the plain INSERT alone would miss a mistake common to both paths, so
            // the figure is also held against decimal rounding done in the test.
            EXPECT_TRUE(sameFigure(loaded, dec(kAwkward[i]).round(figure.scale)));
        }
    }
    // The exact figure is rounded, not the double nearest to it.
    for (std::size_t i = 0; i < std::size(kBeyondADouble); ++i) {
        // 999.99999949999999 shows the difference: at six decimals it must become 999.999999,
        // while its nearest double would round up to 1000, which DELTA cannot hold. At two
        // decimals it does become 1000.00.
        for (const Figure& figure : kFigures) {
            SCOPED_TRACE(testing::Message() << figure.column << " " << kBeyondADouble[i]);
            EXPECT_TRUE(sameFigure(exactly(figure.column, QStringLiteral("X%1").arg(i)),
                                   dec(kBeyondADouble[i]).round(figure.scale)));
        }
    }
    // The worked cases: halfway goes away from zero on the decimal value.
    EXPECT_TRUE(sameFigure(exactly("PRICE", QStringLiteral("B0")), dec("2.000001")));
    EXPECT_TRUE(sameFigure(exactly("PRICE", QStringLiteral("B1")), dec("-2.000001")));
    // 2.675 and 1.005 have nearest doubles slightly below the halfway point, so rounding the
    // doubles would give 2.67 and 1.00. -0.125 is exact as a double and tests the sign: away from
    // zero gives -0.13, not -0.12.
    EXPECT_TRUE(sameFigure(exactly("STRIKEPRICE", QStringLiteral("B11")), dec("2.68")));
    EXPECT_TRUE(sameFigure(exactly("STRIKEPRICE", QStringLiteral("B10")), dec("1.01")));
    EXPECT_TRUE(sameFigure(exactly("STRIKEPRICE", QStringLiteral("B12")), dec("-0.13")));
    EXPECT_TRUE(sameFigure(exactly("PRICE", QStringLiteral("X0")), dec("0.123456")));
    EXPECT_TRUE(sameFigure(exactly("STRIKEPRICE", QStringLiteral("X2")), dec("2.67")));
}

TEST_P(RiskParamStoreTest, AFailedLoadKeepsTheRowsAndTheRoundingOfOtherWrites) {
    riskparam::RiskParamStore store(db());
    store.replaceAll(QDate(2022, 7, 27), {row(QStringLiteral("KEPT"), dec("1.5"))});
    // The last argument makes the index unique. It is created after the first load and before the
    // second, so that only the second can fail on it.
    db::SchemaEditor(db()).createIndex(QStringLiteral("system"), QStringLiteral("repcat_symbol"),
                                       QStringLiteral("repcat$_param_file"), {QStringLiteral("SYMBOL")},
                                       true);
    std::vector<riskparam::Row> rows;
    // R0 to R39 are all acceptable, so the failure comes at the 41st row, when the old row has
    // been replaced and many new ones may already be written.
    for (int i = 0; i < 40; ++i) rows.push_back(row(QStringLiteral("R%1").arg(i), Decimal(i) + dec("0.25")));
    rows.push_back(row(QStringLiteral("R7"), 2));  // the index refuses the second R7
    EXPECT_THROW(store.replaceAll(QDate(2022, 7, 28), rows), db::DbError);
    EXPECT_FALSE(db().inTransaction());
    // Both halves of the failed load must be undone: the removal of KEPT and the insertion of the
    // R rows.
    EXPECT_EQ(symbolsInInsertionOrder(), QStringList{QStringLiteral("KEPT")});

    insertPlainly(QStringLiteral("AFTER"), 2.0000005);
    EXPECT_EQ(stored("PRICE", QStringLiteral("AFTER")), 2.000001);
    EXPECT_EQ(stored("STRIKEPRICE", QStringLiteral("AFTER")), 2.0);
    // No WHERE clause, so the update reaches KEPT and AFTER alike and the count below is 2. The
    // same 1.005 stays whole at six decimals and becomes 1.01 at two.
    db().exec(QStringLiteral("UPDATE system.repcat$_param_file SET PRICE = :p, STRIKEPRICE = :p"),
              {{QStringLiteral(":p"), 1.005}});
    EXPECT_EQ(count(QStringLiteral("PRICE = 1.005 AND STRIKEPRICE = 1.01")), 2);
}

TEST_P(RiskParamStoreTest, BulkLoadKeepsTheRowOrderAndRoundsFiguresGivenAsText) {
    // Every figure column of the table, and more rows than go into one statement, with figures
    // as text, whole numbers and NULLs among them, so rows go both in groups and one by one.
    QStringList columns{QStringLiteral("SYMBOL"),      QStringLiteral("EXPDATE"),   QStringLiteral("PRICE"),
                        QStringLiteral("STRIKEPRICE"), QStringLiteral("SPREADVAL"), QStringLiteral("DELTA")};
    for (int i = 1; i <= 16; ++i) columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
    QStringList symbols;
    {
        // The inserter works inside a transaction opened by the caller, and the rows count only
        // after the commit below.
        db::Transaction tx(db());
        db::BulkInserter bulk(db(), QStringLiteral("system.repcat$_param_file"), columns);
        // Rows 5, 28 and 51 carry text, rows 3, 20, 37 and 54 an integer and a NULL strike price,
        // and the other 63 plain doubles. The two conditions never meet within the 70 rows.
        for (int i = 0; i < 70; ++i) {
            const QString symbol = QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
            symbols << symbol;
            // Odd rows get a null QDate, which must arrive as NULL: 35 of the 70, as counted
            // below.
            bulk.text(symbol).date(i % 2 == 0 ? QDate(2022, 7, 28) : QDate());
            if (i % 23 == 5)
                bulk.value(QStringLiteral("2.0000005")).value(QStringLiteral("1234.565"));
            else if (i % 17 == 3)
                bulk.integer(i).null();
            else
                bulk.number(i + 0.0000005).number(i + 0.005);
            // SPREADVAL, DELTA and the sixteen PARA columns make 18. With the four values before
            // them the row has 22, one for each entry in columns; endRow refuses a different
            // number.
            for (int c = 0; c < 18; ++c) bulk.number(0.25);
            bulk.endRow();
        }
        // Called before the commit, so whatever finish still writes belongs to the same
        // transaction.
        EXPECT_EQ(bulk.finish(), 70);
        tx.commit();
    }
    EXPECT_EQ(symbolsInInsertionOrder(), symbols);
    EXPECT_EQ(stored("PRICE", QStringLiteral("S05")), 2.000001);
    EXPECT_EQ(stored("STRIKEPRICE", QStringLiteral("S05")), 1234.57);
    EXPECT_EQ(stored("PRICE", QStringLiteral("S28")), 2.000001);
    EXPECT_EQ(stored("PRICE", QStringLiteral("S03")), 3.0);
    EXPECT_EQ(count(QStringLiteral("SYMBOL = 'S03' AND STRIKEPRICE IS NULL")), 1);
    EXPECT_EQ(stored("PRICE", QStringLiteral("S69")), core::roundHalfAway(69.0000005, 6));
    EXPECT_EQ(stored("STRIKEPRICE", QStringLiteral("S69")), 69.01);
    EXPECT_EQ(count(QStringLiteral("EXPDATE IS NULL")), 35);
    EXPECT_EQ(count(QStringLiteral("PARA16 = 0.25 AND DELTA = 0.25")), 70);

    // Triggers are back on: an ordinary write is rounded again.
    insertPlainly(QStringLiteral("AFTER"), 0.125);
    // 0.125 is exact as a double, so the result depends on the rounding rule alone.
    EXPECT_EQ(stored("STRIKEPRICE", QStringLiteral("AFTER")), 0.13);
}

TEST_P(RiskParamStoreTest, ATriggerOfTheTableFiresForLoadedRows) {
    // The log gets one row for each firing, which makes the firings countable after the load.
    db::SchemaEditor(db()).createTable({QStringLiteral("system"),
                                        QStringLiteral("repcat_log"),
                                        {db::Column::varchar(QStringLiteral("SYMBOL"), 10)}});
    // SQLite takes the schema on the trigger's name and wants bare table names after ON and in the
    // body. PostgreSQL places a trigger in its table's schema and needs a separate function to
    // run.
    if (isSqlite()) {
        db().exec(
            QStringLiteral("CREATE TRIGGER system.repcat_log_ins AFTER INSERT ON \"repcat$_param_file\""
                           " BEGIN INSERT INTO repcat_log (SYMBOL) VALUES (NEW.SYMBOL); END"));
    } else {
        db().exec(QStringLiteral(
            "CREATE FUNCTION system.repcat_log_row() RETURNS trigger LANGUAGE plpgsql AS"
            " 'BEGIN INSERT INTO system.repcat_log (SYMBOL) VALUES (NEW.SYMBOL); RETURN NEW; END'"));
        db().exec(
            QStringLiteral("CREATE TRIGGER repcat_log_ins AFTER INSERT ON system.repcat$_param_file"
                           " FOR EACH ROW EXECUTE FUNCTION system.repcat_log_row()"));
    }
    std::vector<riskparam::Row> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(row(QStringLiteral("T%1").arg(i), dec("2.0000005")));
    riskparam::RiskParamStore(db()).replaceAll(QDate(2022, 7, 27), rows);
    // 40 loaded rows must give 40 log entries: one per row, not one per statement. The figures
    // must still be rounded while the extra trigger is in place.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM system.repcat_log")).toInt(), 40);
    EXPECT_EQ(count(QStringLiteral("PRICE = 2.000001")), 40);
}

TEST_P(RiskParamStoreTest, BulkRowOfTheWrongSizeIsRefusedAndDropped) {
    const QStringList columns{QStringLiteral("SYMBOL"), QStringLiteral("PRICE")};
    db::Transaction tx(db());
    db::BulkInserter bulk(db(), QStringLiteral("system.repcat$_param_file"), columns);
    bulk.text(QStringLiteral("SHORT"));
    // The row has one value for two columns. The refusal must also discard SHORT, or its text
    // would become the first value of the next row.
    EXPECT_THROW(bulk.endRow(), db::DbError);
    bulk.text(QStringLiteral("LONG")).number(1);
    // A value too many is refused at once, before endRow, and takes the whole LONG row with it.
    // That is why GOOD can start below without any reset.
    EXPECT_THROW(bulk.number(2), db::DbError);
    EXPECT_THROW(bulk.add({QStringLiteral("THREE"), 1.0, 2.0}), db::DbError);
    bulk.text(QStringLiteral("GOOD")).number(1.5).endRow();
    bulk.add({QStringLiteral("ADDED"), 2.5});
    // Only GOOD and ADDED count; the three refused rows leave the inserter and the transaction
    // usable.
    EXPECT_EQ(bulk.finish(), 2);
    tx.commit();
    EXPECT_EQ(symbolsInInsertionOrder(), (QStringList{QStringLiteral("GOOD"), QStringLiteral("ADDED")}));
}

// TEST_P only defines the tests; they run once the suite is instantiated with its parameters.
BRENIT_DATABASE_TEST_SUITE(RiskParamStoreTest);

}  // namespace
