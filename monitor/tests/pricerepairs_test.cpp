/*
 * Checks the repair of zero closing prices in fodailyprice for a business date and the closing
 * date before it. The fixture loads a small set of futures and options, a test calls run() once
 * with the two dates, a switch for the option repair and a form, and price() then reads single
 * rows back. The expected results separate four outcomes: a row deleted, a price emptied, a price
 * replaced and a price left alone. The Timer and Button forms differ in how they treat options
 * that have a price but no trades.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "monitor/rates/pricerepairs.h"
#include "testsupport/databasetest.h"

using monitor::PriceRepairForm;
using monitor::PriceRepairs;

namespace {

// The tests pass these two dates to run() as the texts 28-07-2022 and 27-07-2022, so a change here
// has to be made there too.
const QDate kPriceDay(2022, 7, 28);
const QDate kPrevious(2022, 7, 27);

class PriceRepairsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        db::SchemaEditor(db()).createTable(schema::fodailypriceTable());
        // Business date: NIFTY July future 17000 (expires today), a zero August future.
        add(kPriceDay, "FUTIDXNIFTY28JUL2022", 0, "FX", 17000, kPriceDay, 10);
        // A zero future of the business date itself is deleted, whereas the zero futures of the
        // previous date below keep their rows.
        add(kPriceDay, "FUTIDXNIFTY25AUG2022", 0, "FX", 0, QDate(2022, 8, 25), 0);
        // Previous closing date: zero futures, one with a future expiring today, one without.
        add(kPrevious, "FUTIDXNIFTY28JUL2022", 0, "FX", 0, kPriceDay, 0);
        // ABC has no future on the business date to take a price from, so its zero ends up empty.
        add(kPrevious, "FUTSTKABC28JUL2022", 0, "FX", 0, kPriceDay, 0);
        // Options of the business date.
        add(kPriceDay, "OPTIDXNIFTY28JUL2022", 16900, "CE", 0, kPriceDay, 0);    // in the money: 100
        add(kPriceDay, "OPTIDXNIFTY28JUL2022", 17100, "PE", 0, kPriceDay, 0);    // in the money: 100
        add(kPriceDay, "OPTIDXNIFTY28JUL2022", 17100, "CE", 0, kPriceDay, 0);    // out: keeps 0
        add(kPriceDay, "OPTIDXNIFTY28JUL2022", 16900, "PE", 0, kPriceDay, 0);    // out: keeps 0
        add(kPriceDay, "OPTIDXNIFTY28JUL2022", 17000, "PE", 0, kPriceDay, 0);    // at the money: 0
        // The one NIFTY option with a price but no volume, which tells the two forms apart: Timer
        // keeps 150, Button makes it 17000 - 16800 = 200.
        add(kPriceDay, "OPTIDXNIFTY28JUL2022", 16800, "CE", 150, kPriceDay, 0);  // priced, not traded
        add(kPriceDay, "OPTSTKXYZ28JUL2022", 10, "CE", 0, kPriceDay, 0);         // no future: empty
        add(kPriceDay, "OPTSTKXYZ28JUL2022", 12, "CE", 5, kPriceDay, 0);         // no future, priced
    }

    void add(const QDate& wdate, const char* contract, double strike, const char* type, double price,
             const QDate& expiry, double volume) {
        db().exec(QStringLiteral(
                      "insert into sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE,"
                      " EXPIRYDATE, VOLTRADEDTODAY) values (:w, :c, :s, :t, :p, :e, :v)"),
                  {{QStringLiteral(":w"), wdate},
                   {QStringLiteral(":c"), QString::fromLatin1(contract)},
                   {QStringLiteral(":s"), strike},
                   {QStringLiteral(":t"), QString::fromLatin1(type)},
                   {QStringLiteral(":p"), price},
                   {QStringLiteral(":e"), expiry},
                   {QStringLiteral(":v"), volume}});
    }

    // The price of a row as text ("" for an empty price, "gone" for no row).
    QString price(const QDate& wdate, const char* contract, double strike, const char* type) {
        db::Query q(db(), QStringLiteral(
                              "select CLOSPRICE from sysadm.fodailyprice where WDATE = :w and CONTNAME = :c"
                              " and STRIKEPRICE = :s and OPTIONTYPE = :t"));
        q.bind({{QStringLiteral(":w"), wdate},
                {QStringLiteral(":c"), QString::fromLatin1(contract)},
                {QStringLiteral(":s"), strike},
                {QStringLiteral(":t"), QString::fromLatin1(type)}})
            .exec();
        // A missing row and an empty price need different answers, since the repair can cause
        // either. QString::number() writes a double with six significant digits, enough for 17000,
        // but 1234567 would read as 1.23457e+06.
        if (!q.next()) return QStringLiteral("gone");
        return q.isNull(0) ? QString() : QString::number(q.number(0));
    }
};

TEST_P(PriceRepairsTest, TimerFormRepairsZeroPricesOnly) {
    PriceRepairs(db()).run(QStringLiteral("28-07-2022"), QStringLiteral("27-07-2022"), true,
                           PriceRepairForm::Timer);

    EXPECT_EQ(price(kPriceDay, "FUTIDXNIFTY25AUG2022", 0, "FX"), QStringLiteral("gone"));
    EXPECT_EQ(price(kPriceDay, "FUTIDXNIFTY28JUL2022", 0, "FX"), QStringLiteral("17000"));
    // The previous date's zero takes the 17000 of the same contract on the business date.
    EXPECT_EQ(price(kPrevious, "FUTIDXNIFTY28JUL2022", 0, "FX"), QStringLiteral("17000"));
    // The row is still there, or price() would answer "gone". Its zero has become an empty price.
    EXPECT_EQ(price(kPrevious, "FUTSTKABC28JUL2022", 0, "FX"), QString()) << "no future expiring today";

    // An option is worth what it is in the money against the 17000 future: 17000 - 16900 = 100 for
    // the call, 17100 - 17000 = 100 for the put below.
    EXPECT_EQ(price(kPriceDay, "OPTIDXNIFTY28JUL2022", 16900, "CE"), QStringLiteral("100"));
    EXPECT_EQ(price(kPriceDay, "OPTIDXNIFTY28JUL2022", 17100, "PE"), QStringLiteral("100"));
    // The call at 17100 would come to 17000 - 17100 = -100, and the result stops at 0.
    EXPECT_EQ(price(kPriceDay, "OPTIDXNIFTY28JUL2022", 17100, "CE"), QStringLiteral("0"));
    EXPECT_EQ(price(kPriceDay, "OPTIDXNIFTY28JUL2022", 16900, "PE"), QStringLiteral("0"));
    EXPECT_EQ(price(kPriceDay, "OPTIDXNIFTY28JUL2022", 17000, "PE"), QStringLiteral("0"));
    // XYZ has no future to value the option by, so the zero is emptied instead of standing as a
    // real price.
    EXPECT_EQ(price(kPriceDay, "OPTSTKXYZ28JUL2022", 10, "CE"), QString()) << "no future today";
    EXPECT_EQ(price(kPriceDay, "OPTIDXNIFTY28JUL2022", 16800, "CE"), QStringLiteral("150"))
        << "priced rows untouched";
    EXPECT_EQ(price(kPriceDay, "OPTSTKXYZ28JUL2022", 12, "CE"), QStringLiteral("5"));
}

// A future is a contract whose name starts "FUT" as the desk stores it, in upper case, on either
// backend: rows named in lower case are neither deleted, nor repaired, nor a price to repair from.
TEST_P(PriceRepairsTest, FuturesAreTheContractsNamedFutInUpperCase) {
    // SQLite's LIKE ignores the case of ASCII letters by default and PostgreSQL's does not, so a
    // plain LIKE 'FUT%' would treat these rows differently on the two.
    add(kPriceDay, "futidxNIFTY25AUG2022", 0, "FX", 0, QDate(2022, 8, 25), 0);
    // The price of 20000 differs from the 17000 of the upper-case contract, so a repair that took
    // its price from this row would show up below.
    add(kPriceDay, "futidxNIFTY28JUL2022", 0, "FX", 20000, kPriceDay, 10);
    add(kPrevious, "futidxNIFTY28JUL2022", 0, "FX", 0, kPriceDay, 0);
    PriceRepairs(db()).run(QStringLiteral("28-07-2022"), QStringLiteral("27-07-2022"), false,
                           PriceRepairForm::Timer);

    EXPECT_EQ(price(kPriceDay, "futidxNIFTY25AUG2022", 0, "FX"), QStringLiteral("0"));
    EXPECT_EQ(price(kPrevious, "futidxNIFTY28JUL2022", 0, "FX"), QStringLiteral("0"));
    // The upper-case rows are still repaired and deleted in the same run, so the unchanged rows
    // above are not the result of a run that did nothing.
    EXPECT_EQ(price(kPrevious, "FUTIDXNIFTY28JUL2022", 0, "FX"), QStringLiteral("17000"));
    EXPECT_EQ(price(kPriceDay, "FUTIDXNIFTY25AUG2022", 0, "FX"), QStringLiteral("gone"));
}

TEST_P(PriceRepairsTest, ButtonFormAlsoRepricesUntradedOptionsButNeverEmptiesAPrice) {
    PriceRepairs(db()).run(QStringLiteral("28-07-2022"), QStringLiteral("27-07-2022"), true,
                           PriceRepairForm::Button);
    EXPECT_EQ(price(kPriceDay, "OPTIDXNIFTY28JUL2022", 16800, "CE"), QStringLiteral("200"));
    // The option has no volume, so this form would reprice it, but without an XYZ future there is
    // no new value and the 5 stays.
    EXPECT_EQ(price(kPriceDay, "OPTSTKXYZ28JUL2022", 12, "CE"), QStringLiteral("5"))
        << "kept: no future to price it";
    // Keeping the old price applies to prices other than zero. A zero without a future is emptied,
    // as in the Timer form.
    EXPECT_EQ(price(kPriceDay, "OPTSTKXYZ28JUL2022", 10, "CE"), QString());
}

TEST_P(PriceRepairsTest, OptionRepairOnlyWhenAskedAndNoPreviousDateChangesNothing) {
    PriceRepairs(db()).run(QStringLiteral("28-07-2022"), QString(), false, PriceRepairForm::Timer);
    // Without a previous date the zero future of 27 July is not repaired, although the business
    // date has a price of 17000 for it.
    EXPECT_EQ(price(kPrevious, "FUTIDXNIFTY28JUL2022", 0, "FX"), QStringLiteral("0"));
    // With the switch off the call stays at 0, where the same run with it on gives 100.
    EXPECT_EQ(price(kPriceDay, "OPTIDXNIFTY28JUL2022", 16900, "CE"), QStringLiteral("0"));
    // Deleting the zero futures of the business date depends on neither the previous date nor the
    // option switch.
    EXPECT_EQ(price(kPriceDay, "FUTIDXNIFTY25AUG2022", 0, "FX"), QStringLiteral("gone"));
}

BRENIT_DATABASE_TEST_SUITE(PriceRepairsTest);

}  // namespace
