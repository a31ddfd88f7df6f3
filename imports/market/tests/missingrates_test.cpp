#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>

#include "core/globals.h"
#include "core/gui/gridmodel.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/ui/gridview.h"
#include "imports/market/missingrates.h"
#include "imports/market/ui/missingrateswindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"

using market::MissingRates;
using market::RateCells;

namespace {

// The business date D and the previous closing date P.
const QDate kRateDay(2022, 7, 28);
const QDate kPrevious(2022, 7, 27);

class MissingRatesTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fodailypriceTable(), schema::parameterTable()});
        setPreviousDay(kPrevious);
    }

    void setPreviousDay(const QDate& day) {
        db().exec(QStringLiteral("DELETE FROM sysadm.parameter"));
        db().exec(QStringLiteral("INSERT INTO sysadm.parameter (PCLOSDATE) VALUES (:d)"),
                  {{QStringLiteral(":d"), day}});
    }

    void trade(const char* name, const char* type, const QVariant& strike, const QDate& day = kRateDay) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.fotrnmast (SECURITYNAME, OPTIONTYPE, STRIKEPRICE, TRADE_DATE)"
                           " VALUES (:n, :t, :s, :d)"),
            {{QStringLiteral(":n"), QString::fromLatin1(name)},
             {QStringLiteral(":t"), QString::fromLatin1(type)},
             {QStringLiteral(":s"), strike},
             {QStringLiteral(":d"), day}});
    }

    void price(const QDate& day, const char* name, const char* type, const QVariant& strike,
               const QVariant& close) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, OPTIONTYPE, STRIKEPRICE, CLOSPRICE)"
                      " VALUES (:d, :n, :t, :s, :p)"),
                  {{QStringLiteral(":d"), day},
                   {QStringLiteral(":n"), QString::fromLatin1(name)},
                   {QStringLiteral(":t"), QString::fromLatin1(type)},
                   {QStringLiteral(":s"), strike},
                   {QStringLiteral(":p"), close}});
    }

    QStringList listed(MissingRates::Listing listing) {
        QStringList rows;
        for (const market::ContractRate& r : MissingRates(db()).show(listing, kRateDay))
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(r.contractName, r.optionType, QString::fromStdString(r.strike.toShortString()),
                             QString::fromStdString(r.rate.toShortString()));
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    QStringList dayPrices() {
        return testsupport::rows(
            db(),
            QStringLiteral("SELECT CONTNAME, OPTIONTYPE, STRIKEPRICE, CLOSPRICE, EXPIRYDATE, FLAG"
                           " FROM sysadm.fodailyprice WHERE WDATE = :d"
                           " ORDER BY CONTNAME, OPTIONTYPE, STRIKEPRICE, CLOSPRICE"),
            {{QStringLiteral(":d"), kRateDay}});
    }
};

// Missing: traded on D, with a non-zero price neither on D nor on P (a zero or null price is no
// price); every row with rate 0.
TEST_P(MissingRatesTest, MissingListsTradedContractsWithoutANonZeroPrice) {
    trade("FUTIDXNIFTY28JUL2022", "FX", QVariant());  // zero on D, null on P: missing
    trade("FUTIDXNIFTY28JUL2022", "FX", 0);           // the same contract once
    trade("OPTIDXNIFTY28JUL2022", "CE", 16500);       // priced on P: not missing
    trade("OPTIDXNIFTY28JUL2022", "PE", 16500);       // priced on D: not missing
    trade("OPTSTKINFY28JUL2022", "CE", 1500);         // no price at all: missing
    trade("FUTSTKTCS28JUL2022", "FX", 0, kPrevious);  // traded on another day
    price(kRateDay, "FUTIDXNIFTY28JUL2022", "FX", 0, 0);
    price(kPrevious, "FUTIDXNIFTY28JUL2022", "FX", 0, QVariant());
    price(kPrevious, "OPTIDXNIFTY28JUL2022", "CE", 16500, 245.5);
    price(kRateDay, "OPTIDXNIFTY28JUL2022", "PE", 16500, 80);
    EXPECT_EQ(listed(MissingRates::Listing::Missing),
              (QStringList{"FUTIDXNIFTY28JUL2022|FX|0|0", "OPTSTKINFY28JUL2022|CE|1500|0"}));
}

// Double: D's rows (with their own prices) of the contracts priced more than once on P; with
// P = D, D's duplicates; a row whose strike is null is never listed.
TEST_P(MissingRatesTest, DoubleListsTheDaysRowsOfContractsPricedTwiceOnThePreviousDay) {
    price(kPrevious, "FUTIDXNIFTY28JUL2022", "FX", 0, 16500);
    price(kPrevious, "FUTIDXNIFTY28JUL2022", "FX", QVariant(), 16510);
    price(kPrevious, "OPTIDXNIFTY28JUL2022", "CE", 16500, 245);
    price(kRateDay, "FUTIDXNIFTY28JUL2022", "FX", 0, 16641.25);
    price(kRateDay, "OPTIDXNIFTY28JUL2022", "CE", 16500, 250);
    price(kRateDay, "OPTIDXNIFTY28JUL2022", "CE", 16500, 251);
    EXPECT_EQ(listed(MissingRates::Listing::Double), QStringList{"FUTIDXNIFTY28JUL2022|FX|0|16641.25"});

    setPreviousDay(kRateDay);
    price(kRateDay, "OPTSTKINFY28JUL2022", "CE", QVariant(), 10);
    price(kRateDay, "OPTSTKINFY28JUL2022", "CE", QVariant(), 11);
    EXPECT_EQ(listed(MissingRates::Listing::Double),
              (QStringList{"OPTIDXNIFTY28JUL2022|CE|16500|250", "OPTIDXNIFTY28JUL2022|CE|16500|251"}));
}

// Save: a contract without a row gets one (its expiry from the name), a zero row is updated,
// several rows all take the rate, an empty rate is 0, an empty option type matches itself, so a
// second save updates; a rate that is no price refuses the save naming its row, saving nothing.
TEST_P(MissingRatesTest, SaveUpdatesTheKeysRowsOrInsertsOne) {
    price(kRateDay, "OPTIDXNIFTY28JUL2022", "CE", 16500, 0);
    price(kRateDay, "OPTIDXNIFTY28JUL2022", "PE", 16500, 70);
    price(kRateDay, "OPTIDXNIFTY28JUL2022", "PE", 16500, 71);
    const QList<RateCells> rows{{"FUTIDXNIFTY28JUL2022", "FX", "0", "16641.25"},
                                {"OPTIDXNIFTY28JUL2022", "CE", "16500", "245.10"},
                                {"OPTIDXNIFTY28JUL2022", "PE", "16500.00", "80"},
                                {"FUTSTKTCS25AUG2022", "", "0", ""},
                                {"", "", "", "not read"}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const core::Outcome outcome = MissingRates(db()).save(kRateDay, rows);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Rate Updated Successfully"));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
        EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Information);
        EXPECT_EQ(
            dayPrices(),
            (QStringList{"FUTIDXNIFTY28JUL2022|FX|0|16641.25|2022-07-28|-",
                         "FUTSTKTCS25AUG2022|-|0|0|2022-08-25|-", "OPTIDXNIFTY28JUL2022|CE|16500|245.1|-|-",
                         "OPTIDXNIFTY28JUL2022|PE|16500|80|-|-", "OPTIDXNIFTY28JUL2022|PE|16500|80|-|-"}));
    }

    const QStringList before = dayPrices();
    const core::Outcome refused = MissingRates(db()).save(
        kRateDay,
        {{"FUTIDXNIFTY28JUL2022", "FX", "0", "1"}, {"OPTIDXNIFTY28JUL2022", "CE", "16500", "12abc"}});
    ASSERT_EQ(refused.messages.size(), 1);
    EXPECT_EQ(refused.messages[0].text, QStringLiteral("Row 2: Rate \"12abc\" is not a number"));
    EXPECT_EQ(refused.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(dayPrices(), before);
}

// A cell its column does not take refuses the save naming its row and column, with nothing
// saved: on SQLite it would be stored past its column's width, on PostgreSQL the server would
// refuse the statement with its own words.
TEST_P(MissingRatesTest, ACellItsColumnDoesNotTakeRefusesTheSave) {
    price(kRateDay, "OPTIDXNIFTY28JUL2022", "CE", 16500, 0);
    const QStringList before = dayPrices();
    const QString longName = QString(71, QLatin1Char('X')) + QStringLiteral("28JUL2022");
    struct Case {
        const char* name;
        RateCells cells;
        QString message;
    };
    const Case cases[] = {
        {"option type of 9 characters",
         {"OPTIDXNIFTY28JUL2022", "CALLOPTNS", "16500", "245"},
         QStringLiteral("Row 2: Option Type \"CALLOPTNS\" is longer than 5 characters.")},
        {"contract name of 80 characters",
         {longName, "FX", "0", "100"},
         "Row 2: Security Name \"" + longName + "\" is longer than 50 characters."},
        {"nul in the option type",
         {"OPTIDXNIFTY28JUL2022", QStringLiteral("C") + QChar(0) + "E", "16500", "245"},
         QStringLiteral("Row 2: Option Type \"C?E\" holds a control character (0x00).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Outcome outcome =
            MissingRates(db()).save(kRateDay, {{"OPTIDXNIFTY28JUL2022", "CE", "16500", "245"}, c.cells});
        EXPECT_FALSE(outcome.changed);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, c.message);
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
        EXPECT_EQ(dayPrices(), before);
    }
}

// The window: Save only for missing rates, Show lists with a blank row below, a click on a
// contract name deletes its price once confirmed (both rows of a pair priced alike), with no
// message and the row still listed.
TEST_P(MissingRatesTest, WindowListsSavesAndDeletes) {
    testsupport::Restore<QString> business{functions::gCurDate, QStringLiteral("28-07-2022")};
    testsupport::MessageRecorder messages;
    price(kPrevious, "OPTIDXNIFTY28JUL2022", "CE", 16500, 245);
    price(kPrevious, "OPTIDXNIFTY28JUL2022", "CE", 16500, 246);
    price(kRateDay, "OPTIDXNIFTY28JUL2022", "CE", 16500, 250);
    price(kRateDay, "OPTIDXNIFTY28JUL2022", "CE", 16500, 250);
    trade("OPTSTKINFY28JUL2022", "CE", 1500);
    market::MissingRatesWindow window(db());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Missing Rates"));
    EXPECT_TRUE(window.missingOption->isChecked());
    EXPECT_TRUE(window.saveButton->isEnabled());
    ui::GridModel& grid = *window.ratesGrid->grid();
    QStringList captions;
    for (int c = 0; c < grid.columnCount(); ++c) captions << grid.column(c).caption;
    EXPECT_EQ(captions, (QStringList{"Security Name", "Option Type", "Strikeprice", "Rate"}));

    window.showButton->click();
    ASSERT_EQ(grid.rowCount(), 2) << "the missing contract and a blank row";
    EXPECT_EQ(grid.text(0, 0), QStringLiteral("OPTSTKINFY28JUL2022"));
    EXPECT_EQ(grid.text(0, 3), QStringLiteral("0"));
    grid.setText(0, 3, QStringLiteral("12.5"));
    window.saveButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Rate Updated Successfully"));
    if (backend() == db::Backend::Sqlite && qEnvironmentVariableIsSet("BRENIT_SHOTS"))
        window.grab().save(qEnvironmentVariable("BRENIT_SHOTS") + QStringLiteral("/missing-rates.png"));

    window.doubleOption->click();
    EXPECT_FALSE(window.saveButton->isEnabled());
    window.showButton->click();
    ASSERT_EQ(grid.rowCount(), 3);
    messages.clear();
    messages.answers = {msg::Answer::Yes};
    window.deleteRate(0, 1);
    EXPECT_TRUE(messages.messages.empty()) << "a click outside the contract name does nothing";
    window.deleteRate(0, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Are You sure to delete Rate for this Contract"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(messages.messages[0].icon, msg::Icon::Question);
    EXPECT_EQ(dayPrices(), QStringList{"OPTSTKINFY28JUL2022|CE|1500|12.5|2022-07-28|-"});
    EXPECT_EQ(grid.rowCount(), 3) << "not listed again";
    window.missingOption->click();
    EXPECT_TRUE(window.saveButton->isEnabled());
}

BRENIT_DATABASE_TEST_SUITE(MissingRatesTest);

}  // namespace
