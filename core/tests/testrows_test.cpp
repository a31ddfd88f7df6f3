// The shared table dump of testsupport/ writes a row the same way on both backends, with every
// digit the database holds.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "core/base/decimalvariant.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"
#include "testsupport/rows.h"

using core::Decimal;

namespace {

using db::Column;
using testsupport::dec;
using testsupport::Null;

class TestRowsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {{QStringLiteral("sysadm"),
                    QStringLiteral("SAMPLE_ROWS"),
                    {Column::identity(), Column::varchar(QStringLiteral("CODE"), 15),
                     Column::number(QStringLiteral("AMOUNT"), 15, 2), Column::number(QStringLiteral("FREE")),
                     Column::number(QStringLiteral("QTY"), 10), Column::date(QStringLiteral("WDATE")),
                     Column::timestamp(QStringLiteral("STAMP"))}}});
        // Written out of the order of their codes; the second row is all NULL.
        add(QStringLiteral("B"), dec("1018.48"), dec("510.165"), 50, QDate(2022, 7, 28),
            QDateTime(QDate(2022, 7, 28), QTime(9, 15, 2)));
        add(QString(), Decimal::null(), Decimal::null(), QVariant(), QDate(), QDateTime());
        add(QStringLiteral("A"), dec("-3.25"), dec("0.30000000000000004"), -25, QDate(2024, 2, 29),
            QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
        add(QStringLiteral("08756"), dec("0"), dec("-0"), 0, QDate(2022, 1, 1),
            QDateTime(QDate(2022, 1, 1), QTime(0, 0)));
    }

    void add(const QString& code, const Decimal& amount, const Decimal& free, const QVariant& qty,
             const QDate& day, const QDateTime& stamp) {
        db().exec(QStringLiteral("INSERT INTO sysadm.SAMPLE_ROWS (CODE, AMOUNT, FREE, QTY, WDATE, STAMP)"
                                 " VALUES (:c, :a, :f, :q, :d, :s)"),
                  {{QStringLiteral(":c"), code},
                   {QStringLiteral(":a"), core::decimalVariant(amount)},
                   {QStringLiteral(":f"), core::decimalVariant(free)},
                   {QStringLiteral(":q"), qty},
                   {QStringLiteral(":d"), day},
                   {QStringLiteral(":s"), stamp}});
    }
};

const QString kAll =
    QStringLiteral("SELECT CODE, AMOUNT, FREE, QTY, WDATE, STAMP FROM sysadm.SAMPLE_ROWS ORDER BY ROW_ID");

TEST_P(TestRowsTest, EveryKindOfColumnInTheSelectsOrder) {
    // Numbers exactly as held, without trailing zeros (a binary stray such as 0.1 + 0.2 shows
    // whole); a negative zero as 0; a number in a text column as its text.
    EXPECT_EQ(testsupport::rows(db(), kAll),
              QStringList({"B|1018.48|510.165|50|2022-07-28|2022-07-28 09:15:02", "-|-|-|-|-|-",
                           "A|-3.25|0.30000000000000004|-25|2024-02-29|2024-02-29 23:59:59",
                           "08756|0|0|0|2022-01-01|2022-01-01 00:00:00"}));
}

TEST_P(TestRowsTest, NullAsEmptyTextWhenAsked) {
    EXPECT_EQ(testsupport::rows(db(), kAll, {}, Null::Empty).at(1), QStringLiteral("|||||"));
}

TEST_P(TestRowsTest, BoundValuesChooseTheRows) {
    const QString select = QStringLiteral(
        "SELECT CODE, QTY FROM sysadm.SAMPLE_ROWS WHERE QTY < :q OR WDATE = :d ORDER BY ROW_ID");
    EXPECT_EQ(testsupport::rows(db(), select,
                                {{QStringLiteral(":q"), 0}, {QStringLiteral(":d"), QDate(2022, 7, 28)}}),
              QStringList({"B|50", "A|-25"}));
    EXPECT_EQ(testsupport::rows(db(), select,
                                {{QStringLiteral(":q"), -100}, {QStringLiteral(":d"), QDate(2000, 1, 1)}}),
              QStringList());
}

TEST_P(TestRowsTest, SortedRowsForASelectWithoutOrder) {
    EXPECT_EQ(testsupport::sortedRows(db(), QStringLiteral("SELECT CODE, QTY FROM sysadm.SAMPLE_ROWS")),
              QStringList({"-|-", "08756|0", "A|-25", "B|50"}));
    EXPECT_EQ(
        testsupport::sortedRows(db(), QStringLiteral("SELECT CODE FROM sysadm.SAMPLE_ROWS WHERE QTY > :q"),
                                {{QStringLiteral(":q"), -1}}),
        QStringList({"08756", "B"}));
}

TEST_P(TestRowsTest, EveryDigitTheColumnHolds) {
    // Nineteen significant digits: PostgreSQL's NUMERIC keeps them all, SQLite's REAL the nearest
    // double.
    add(QStringLiteral("D"), dec("1"), dec("0.1234567890123456789"), 1, QDate(2022, 7, 28), QDateTime());
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT FREE FROM sysadm.SAMPLE_ROWS WHERE CODE = 'D'")),
              QStringList{isSqlite() ? QStringLiteral("0.12345678901234568")
                                     : QStringLiteral("0.1234567890123456789")});
}

// Sums and counts of the database come back exactly too: PostgreSQL's NUMERIC sum and SQLite's
// REAL sum of amounts of two decimals, and a count.
TEST_P(TestRowsTest, ComputedColumns) {
    EXPECT_EQ(testsupport::rows(
                  db(), QStringLiteral("SELECT SUM(AMOUNT), COUNT(*), MAX(CODE) FROM sysadm.SAMPLE_ROWS")),
              QStringList{QStringLiteral("1015.23|4|B")});
}

BRENIT_DATABASE_TEST_SUITE(TestRowsTest);

}  // namespace
