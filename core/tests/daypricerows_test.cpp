/*
 * Checks how the rows of one day are read from sysadm.fodailyprice, as decoded rows and as raw
 * bytes, and how a row read with its values held predicts the effect of a write. The tests insert
 * rows, read them back inside a transaction and sort them by row id, so that each can be matched
 * with the case it came from. For held values the judge is the database: BulkUpdater's count of
 * changed rows must agree with what holds() said. Expectations differ between SQLite and
 * PostgreSQL where the two store numbers differently.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
#include <vector>

#include "core/daypricerows.h"
#include "core/db/bulkinserter.h"
#include "core/db/bulkupdater.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "testsupport/databasetest.h"

namespace {

class DayPriceRowsTest : public testsupport::DatabaseTest {
protected:
    // Only this table is created, and it starts empty, so the row counts below are exact.
    void SetUpDatabase() override { testsupport::createTables(db(), {schema::fodailypriceTable()}); }
};

// The rows of the date and no other, with their ids, names (one not in ASCII), strikes (NULL
// kept apart from 0) and option types (NULL as empty).
TEST_P(DayPriceRowsTest, GivesEachRowOfTheDateWithItsKey) {
    const QDate day(2024, 7, 24);
    // Strikes are bound as text or as NULL, so no double comes in between. The name with \xC9 is
    // written as two literals because a hex escape takes every hex digit after it and would
    // swallow the C of CU.
    const struct {
        QDate day;
        const char* contract;
        QVariant strike;
        const char* type;
    } stored[] = {
        {day, "OPTSTKINFY25JUL2024", QStringLiteral("1500.5"), "CE"},
        {day, "FUTIDXNIFTY25JUL2024", QStringLiteral("0"), "FX"},
        {day,
         "FUTSTK\xC9"
         "CU25JUL2024",
         QVariant(), ""},
        {day.addDays(-1), "OPTSTKINFY25JUL2024", QStringLiteral("1500.5"), "CE"},
        {day, "OPTSTKINFY25JUL2024", QStringLiteral("1600"), "PE"},  // a name and a type read before
        {day, "OPTSTKINFY25JUL2024", QStringLiteral("1500.5"), "CE"},
    };
    for (const auto& s : stored)
        db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE)"
                                 " VALUES (:d, :c, :s, :t)"),
                  {{QStringLiteral(":d"), s.day},
                   {QStringLiteral(":c"), QString::fromLatin1(s.contract)},
                   {QStringLiteral(":s"), s.strike},
                   {QStringLiteral(":t"), QString::fromLatin1(s.type)}});

    db::Transaction tx(db());
    std::vector<core::DayPriceRow> rows = core::dayPriceRows(db(), day);
    // Nothing is stored for the following day, so the count is 0.
    EXPECT_EQ(core::forEachDayPriceRow(db(), day.addDays(1), [](const core::DayPriceRow&) {}), 0);
    // The rows as stored bytes are the same rows, in the same order, their texts undecoded.
    std::size_t at = 0;
    EXPECT_EQ(
        core::forEachDayPriceRowBytes(
            db(), day,
            [&](const core::DayPriceRowBytes& bytes) {
                // Keeps the index within rows if the byte reading gives more rows than the decoded
                // one. A failed ASSERT leaves only this callback, not the test.
                ASSERT_LT(at, rows.size());
                const core::DayPriceRow& row = rows[at++];
                EXPECT_EQ(bytes.rowId, row.rowId);
                // The bytes are UTF-8 and come with a length; the \xC9 of the stored name takes
                // two bytes there.
                EXPECT_EQ(QString::fromUtf8(bytes.contractName.data(), qsizetype(bytes.contractName.size())),
                          row.contractName);
                EXPECT_TRUE(bytes.strike.sameAs(row.strike));
                EXPECT_EQ(QString::fromUtf8(bytes.optionType.data(), qsizetype(bytes.optionType.size())),
                          row.optionType);
            }),
        5);
    tx.commit();
    // Ids rise in the order of insertion, so sorting by them lines the rows up with the expected
    // list, which leaves out the one row of the day before.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.rowId < b.rowId; });
    ASSERT_EQ(rows.size(), 5U);
    const struct {
        const char* contract;
        core::Decimal strike;
        const char* type;
    } expected[] = {
        {"OPTSTKINFY25JUL2024", core::Decimal::parse("1500.5").value(), "CE"},
        {"FUTIDXNIFTY25JUL2024", core::Decimal(0), "FX"},
        {"FUTSTK\xC9"
         "CU25JUL2024",
         core::Decimal::null(), ""},
        {"OPTSTKINFY25JUL2024", core::Decimal(1600), "PE"},
        {"OPTSTKINFY25JUL2024", core::Decimal::parse("1500.5").value(), "CE"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].contract);
        EXPECT_EQ(rows[i].contractName, QString::fromLatin1(expected[i].contract));
        EXPECT_EQ(rows[i].strike.isNull(), expected[i].strike.isNull());
        // A NULL strike is checked by isNull() alone; the comparison is made only between two
        // numbers.
        if (!expected[i].strike.isNull()) {
            EXPECT_EQ(rows[i].strike, expected[i].strike);
        }
        EXPECT_EQ(rows[i].optionType, QString::fromLatin1(expected[i].type));
    }
}

// A row read with its values held tells, for each price an import could write, whether the write
// would leave it as it is; the database itself says whether an update changed the row. SQLite
// keeps a number's value (1000.00 is 1000, 3.0000000000000001 is 3), PostgreSQL its digits.
TEST_P(DayPriceRowsTest, HeldValuesTellWhetherAWriteWouldChangeTheRow) {
    const bool sqlite = db().backend() == db::Backend::Sqlite;
    const QDate day(2024, 7, 24);
    // A null pointer stands for SQL NULL, which must stay distinct from the text "0".
    const auto number = [](const char* text) {
        return text == nullptr ? core::Decimal::null() : core::Decimal::parse(text).value();
    };
    // Each case stores one price and then writes another over it. 100.50 over 100.5 has the same
    // value, so SQLite's row holds it, but PostgreSQL keeps the extra zero and counts a change;
    // 100.51 changes the row on both.
    const struct {
        const char* stored;
        const char* written;
        bool holdsOnSqlite;
        bool holdsOnPostgres;
    } cases[] = {
        {"100.5", "100.5", true, true},
        {"100.5", "100.50", true, false},
        {"100.5", "100.51", false, false},
        {"1000.00", "1000.00", true, true},
        {"1000.00", "1000", true, false},
        {"1000", "1000.5", false, false},
        {"3", "3.0000000000000001", true, false},
        {"-12.25", "-12.25", true, true},
        {"0", "0", true, true},
        {nullptr, nullptr, true, true},
        {nullptr, "0", false, false},
        {"0", nullptr, false, false},
    };
    db::Transaction tx(db());
    {
        // Values must follow in the order of these columns. STRIKEPRICE is not among them and so
        // stays NULL, which the heldStrike check below relies on.
        db::BulkInserter rows(
            db(), QStringLiteral("sysadm.fodailyprice"),
            {QStringLiteral("WDATE"), QStringLiteral("CONTNAME"), QStringLiteral("OPTIONTYPE"),
             QStringLiteral("CLOSPRICE"), QStringLiteral("FLAG")});
        for (const auto& c : cases)
            rows.date(day)
                .text(QStringLiteral("FUTIDXNIFTY25JUL2024"))
                .text(QStringLiteral("FX"))
                .decimal(number(c.stored))
                .text(c.stored == nullptr ? QString() : QStringLiteral("O"))
                .endRow();
        // Sends what is still waiting in the inserter, so that the reading that follows sees all
        // the rows.
        rows.finish();
    }
    // Held asks for the price, strike and flag as stored, in addition to the key.
    std::vector<core::DayPriceRow> rows = core::dayPriceRows(db(), day, core::DayPriceValues::Held);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.rowId < b.rowId; });
    // Must stop the test on a mismatch, because the loop uses one index for both rows and cases.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(QStringLiteral("%1 written over %2")
                         .arg(QLatin1String(c.written ? c.written : "NULL"),
                              QLatin1String(c.stored ? c.stored : "NULL"))
                         .toStdString());
        // FLAG was written as a null string where the price was NULL, and must come back as no
        // value, not as empty text.
        EXPECT_EQ(rows[i].flag, c.stored == nullptr ? std::nullopt : std::optional(QStringLiteral("O")));
        EXPECT_TRUE(rows[i].heldStrike.holds(core::Decimal::null()));
        const bool holds = rows[i].heldPrice.holds(number(c.written));
        EXPECT_EQ(holds, sqlite ? c.holdsOnSqlite : c.holdsOnPostgres);
        // A fresh updater for each row makes finish() count that row alone.
        db::BulkUpdater update(db(), QStringLiteral("sysadm.fodailyprice"), QStringLiteral("ROW_ID"),
                               {QStringLiteral("CLOSPRICE")});
        update.rows().integer(rows[i].rowId).decimal(number(c.written)).endRow();
        // The prediction against the fact: a price the row already holds must change 0 rows, any
        // other exactly 1. A wrong true would make an import skip a write that was needed.
        EXPECT_EQ(update.finish(), holds ? 0 : 1);
    }
}

// A price of more digits than a held value keeps exactly (PostgreSQL's NUMERIC past 18 digits)
// is left to the database: not held, and the update the import then sends changes nothing.
// SQLite keeps it as the nearest double, which the same number written again holds.
TEST_P(DayPriceRowsTest, ValueOfManyDigitsIsLeftToTheDatabase) {
    const bool sqlite = db().backend() == db::Backend::Sqlite;
    const QDate day(2024, 7, 24);
    // 19 digits before the point and 2 after it, 21 in all. A double near this size can only step
    // by 256, so SQLite stores a neighbouring value.
    const core::Decimal wide = core::Decimal::parse("1234567890123456789.25").value();
    db::Transaction tx(db());
    {
        db::BulkInserter rows(db(), QStringLiteral("sysadm.fodailyprice"),
                              {QStringLiteral("WDATE"), QStringLiteral("CONTNAME"),
                               QStringLiteral("OPTIONTYPE"), QStringLiteral("CLOSPRICE")});
        rows.date(day)
            .text(QStringLiteral("FUTIDXNIFTY25JUL2024"))
            .text(QStringLiteral("FX"))
            .decimal(wide)
            .endRow();
        rows.finish();
    }
    const std::vector<core::DayPriceRow> rows = core::dayPriceRows(db(), day, core::DayPriceValues::Held);
    ASSERT_EQ(rows.size(), 1U);
    // On PostgreSQL false does not mean that the row differs, only that the answer is unknown and
    // the update has to be sent.
    EXPECT_EQ(rows[0].heldPrice.holds(wide), sqlite);
    db::BulkUpdater update(db(), QStringLiteral("sysadm.fodailyprice"), QStringLiteral("ROW_ID"),
                           {QStringLiteral("CLOSPRICE")});
    update.rows().integer(rows[0].rowId).decimal(wide).endRow();
    // No row changes on either database: PostgreSQL compares the same digits, and SQLite turns the
    // number into the same double again.
    EXPECT_EQ(update.finish(), 0);
}

BRENIT_DATABASE_TEST_SUITE(DayPriceRowsTest);

}  // namespace
