#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
#include <vector>

#include "core/daypricerows.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "testsupport/databasetest.h"

namespace {

class DayPriceRowsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { testsupport::createTables(db(), {schema::fodailypriceTable()}); }
};

// The rows of the date and no other, with their ids, names, strikes (NULL kept apart from 0) and
// option types (NULL as empty).
TEST_P(DayPriceRowsTest, GivesEachRowOfTheDateWithItsKey) {
    const QDate day(2024, 7, 24);
    const struct {
        QDate day;
        const char* contract;
        QVariant strike;
        const char* type;
    } stored[] = {
        {day, "OPTSTKINFY25JUL2024", QStringLiteral("1500.5"), "CE"},
        {day, "FUTIDXNIFTY25JUL2024", QStringLiteral("0"), "FX"},
        {day, "FUTSTKINFY25JUL2024", QVariant(), ""},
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
    EXPECT_EQ(core::forEachDayPriceRow(db(), day.addDays(1), [](const core::DayPriceRow&) {}), 0);
    tx.commit();
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.rowId < b.rowId; });
    ASSERT_EQ(rows.size(), 5U);
    const struct {
        const char* contract;
        core::Decimal strike;
        const char* type;
    } expected[] = {
        {"OPTSTKINFY25JUL2024", core::Decimal::parse("1500.5").value(), "CE"},
        {"FUTIDXNIFTY25JUL2024", core::Decimal(0), "FX"},
        {"FUTSTKINFY25JUL2024", core::Decimal::null(), ""},
        {"OPTSTKINFY25JUL2024", core::Decimal(1600), "PE"},
        {"OPTSTKINFY25JUL2024", core::Decimal::parse("1500.5").value(), "CE"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].contract);
        EXPECT_EQ(rows[i].contractName, QString::fromLatin1(expected[i].contract));
        EXPECT_EQ(rows[i].strike.isNull(), expected[i].strike.isNull());
        if (!expected[i].strike.isNull()) {
            EXPECT_EQ(rows[i].strike, expected[i].strike);
        }
        EXPECT_EQ(rows[i].optionType, QString::fromLatin1(expected[i].type));
    }
}

BRENIT_DATABASE_TEST_SUITE(DayPriceRowsTest);

}  // namespace
