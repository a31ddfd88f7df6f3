// The MTM summary: the price sheet's import, each client's mark-to-market and balance, the loss
// bands, and the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <utility>

#include "core/base/progress.h"
#include "core/ui/gridview.h"
#include "positions/netpos/mtmsummary.h"
#include "positions/tests/tradefixture.h"
#include "positions/ui/mtmsummarywindow.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"
#include "testsupport/xlsfixture.h"

namespace {

using core::Decimal;
using tradefixture::dec;
using tradefixture::kToday;
using tradefixture::kYesterday;

// A price sheet row: the contract name in the second column, the close in the twelfth.
QVariantList priceRow(const QVariant& name, const QVariant& close) {
    // Cells not set here stay invalid variants, as blank cells would be. The indexes count from 0
    // and the import's messages from 1, so row[1] is "column 2" and row[11] "column 12".
    QVariantList row;
    row.resize(12);
    row[0] = "x";
    row[1] = name;
    row[11] = close;
    return row;
}

// Besides what the trade fixture sets up, the tests need para, whose FOCMID is the firm's own
// client code, and partytrn, the ledger behind the balances.
class MtmSummaryTest : public tradefixture::TradeTest {
protected:
    void SetUpDatabase() override {
        TradeTest::SetUpDatabase();
        testsupport::createTables(db(), {schema::paraTable(), schema::partytrnTable()});
        db().exec("insert into sysadm.para (COMPANY, FOCMID) values ('FIRM', 'OWNCM')");
        ASSERT_TRUE(dir.isValid());
    }

    // Each call writes a new numbered file, so an earlier sheet is never overwritten. "Other"
    // holds a valid futures row on purpose: were it read by mistake, FUTIDXOTHER29FEB2024 would
    // turn up among the stored prices.
    QString writeSheet(const QList<QVariantList>& rows, const QString& sheet = "Day") {
        const QString path = dir.filePath(QStringLiteral("prices%1.xls").arg(++files));
        // The import takes the first sheet by name: "Day" before "Other".
        testsupport::writeXls(path,
                              {{"Other", {{"header"}, priceRow("FUTIDXOTHER29FEB2024", 1)}}, {sheet, rows}});
        return path;
    }
    core::Outcome import(const QString& path) {
        return positions::mtm::importPriceSheet(db(), kToday, path, core::Progress::none());
    }
    // Rows come back as sorted text with "|" between the columns and "-" for NULL, so expected
    // lists are written in text order, the date first.
    QStringList prices() {
        return testsupport::sortedRows(
            db(),
            "select WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, EXPIRYDATE "
            "from sysadm.fodailyprice");
    }
    // An entry fills one side and leaves the other blank; the balance is credits less debits.
    void ledger(const char* code, QDate day, const char* credit, const char* debit) {
        db().exec("insert into sysadm.partytrn (PARTY_CD, WDATE, CREDIT, DEBIT) values (:c, :d, :cr, :db)",
                  {{":c", code}, {":d", day}, {":cr", credit}, {":db", debit}});
    }
    // The clients are not sorted here, so a comparison with this list also checks the order in
    // which the summary returns them.
    static QStringList listed(const QList<positions::mtm::ClientMtm>& clients) {
        QStringList rows;
        for (const auto& c : clients)
            rows << c.code + "|" + QString::fromStdString(c.mtm.toShortString()) + "|" +
                        QString::fromStdString(c.balance.toShortString());
        return rows;
    }

    QTemporaryDir dir;
    int files = 0;
    testsupport::MessageRecorder messages;
};

TEST_P(MtmSummaryTest, ImportStoresOneFuturesPriceOfTheDayPerNameAndKeepsTheRest) {
    BRENIT_REQUIRE_XLS_WRITER();
    // Three prices the import must leave alone: the same contract and day under option type XX,
    // the same contract a day earlier, and an option. Only the day's FX price of a name may be
    // written.
    price(kToday, "FUTIDXNIFTY29FEB2024", "0", "XX", "50");
    price(kYesterday, "FUTIDXNIFTY29FEB2024", "0", "FX", "40");
    price(kToday, "OPTIDXNIFTY29FEB2024", "21000", "CE", "7");
    // Two of these rows give a price. Blanks inside a name are dropped, and an empty close is
    // stored as 0. The option, the row without a name and the lower-case spelling add nothing, so
    // NIFTY keeps 21500.5 and not 9.
    const QList<QVariantList> sheet = {
        {"Code", "Name"},
        priceRow("FUTIDX NIFTY 29FEB2024", 21500.5),
        priceRow("OPTIDXNIFTY29FEB2024", 9),
        priceRow("futidxnifty29feb2024", 9),
        priceRow("FUTSTK  ABC29FEB2024", QVariant()),
        priceRow(QVariant(), 3),
    };
    const core::Outcome first = import(writeSheet(sheet));
    EXPECT_TRUE(first.changed);
    EXPECT_EQ(first.records, 2);
    EXPECT_TRUE(first.messages.isEmpty());
    const QStringList expected{"2024-01-24|FUTIDXNIFTY29FEB2024|0|FX|40|-",
                               "2024-01-25|FUTIDXNIFTY29FEB2024|0|FX|21500.5|2024-02-29",
                               "2024-01-25|FUTIDXNIFTY29FEB2024|0|XX|50|-",
                               "2024-01-25|FUTSTKABC29FEB2024|0|FX|0|2024-02-29",
                               "2024-01-25|OPTIDXNIFTY29FEB2024|21000|CE|7|-"};
    EXPECT_EQ(prices(), expected);

    // The name now comes without its blank and must still meet the stored row. The new price can
    // take the old one's place in the list, because the option type before it already settles the
    // sorting.
    QList<QVariantList> again = sheet;
    again[1] = priceRow("FUTIDXNIFTY29FEB2024", 21600);
    EXPECT_EQ(import(writeSheet(again)).records, 2);
    QStringList updated = expected;
    updated[1] = "2024-01-25|FUTIDXNIFTY29FEB2024|0|FX|21600|2024-02-29";
    EXPECT_EQ(prices(), updated) << "a second import keeps one price per name";
}

TEST_P(MtmSummaryTest, ABadRowOrFileIsRefusedByRowAndColumnAndNothingIsStored) {
    BRENIT_REQUIRE_XLS_WRITER();
    // The third row of each sheet is the faulty one. Where only "Row 3, column n" is given, the
    // test checks the place and leaves the wording open; the longer texts also fix how the value
    // is shown, such as 1e30 written out in digits and a control character as "?".
    const struct {
        const char* name;
        QVariantList third;
        const char* says;
    } cases[] = {
        {"short name", priceRow("FUTX", 1), "Row 3, column 2"},
        {"no expiry", priceRow("FUTIDXNIFTY31FEB2024", 1), "Row 3, column 2"},
        {"close", priceRow("FUTIDXNIFTY29FEB2024", "abc"), "Row 3, column 12"},
        {"wide name", priceRow("FUT" + QString(50, 'X') + "29FEB2024", 1), "Row 3, column 2"},
        // A close is a price as the file readers take one: from 0, 12 digits before the point.
        {"close 1e30", priceRow("FUTIDXNIFTY29FEB2024", 1e30),
         "Row 3, column 12: close \"1000000000000000000000000000000\" is out of range (0 to "
         "999999999999.9999)"},
        {"close -5", priceRow("FUTIDXNIFTY29FEB2024", -5),
         "Row 3, column 12: close \"-5\" is out of range (0 to 999999999999.9999)"},
        {"close of 18 digits", priceRow("FUTIDXNIFTY29FEB2024", "123456789012345678"),
         "Row 3, column 12: close \"123456789012345678\" is out of range (0 to 999999999999.9999)"},
        {"close 1e300", priceRow("FUTIDXNIFTY29FEB2024", 1e300),
         "Row 3, column 12: close \"1e+300\" is not a number"},
        // A NUL in a cell is refused, not read up to it.
        {"nul in the name",
         priceRow(QStringLiteral("FUTIDXNIF") + QChar(0) + QStringLiteral("TY29FEB2024"), 1),
         "Row 3, column 2: the contract name \"FUTIDXNIF?TY29FEB2024\" holds a control character (0x00)"},
        {"control character in the close", priceRow("FUTIDXNIFTY29FEB2024", QStringLiteral("12\x01")),
         "Row 3, column 12: close \"12?\" holds a control character (0x01)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 2 is valid and comes before the bad row, so an empty price table afterwards shows
        // that the import stores all of a sheet or nothing. It also leaves the table empty for the
        // next case.
        const core::Outcome outcome =
            import(writeSheet({{"Name"}, priceRow("FUTSTKABC29FEB2024", 5), c.third}));
        EXPECT_FALSE(outcome.changed);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_TRUE(outcome.messages[0].text.contains(c.says)) << outcome.messages[0].text.toStdString();
        EXPECT_TRUE(prices().isEmpty());
    }
    // Neither file exists. With no row to point at, the single message has to name the path
    // instead.
    for (const QString& path : {dir.filePath("missing.xls"), dir.filePath("prices.csv")}) {
        const core::Outcome outcome = import(path);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_TRUE(outcome.messages[0].text.contains(path));
    }
}

TEST_P(MtmSummaryTest, EachTradeAtItsOwnContractsCloseAndTheLedgerOfTheDayOnce) {
    // The 999s and the option prices 50 and 3 are decoys. Each differs from the wanted price in
    // just one of option type, day or strike, so a looser match would change the totals.
    price(kToday, "FUTIDXNIFTY29FEB2024", "0", "FX", "110");
    price(kToday, "FUTIDXNIFTY29FEB2024", "0", "XX", "999");
    price(kYesterday, "FUTSTKABC29FEB2024", "0", "FX", "999");
    price(kToday, "OPTIDXNIFTY29FEB2024", "100", "CE", "12");
    price(kToday, "OPTIDXNIFTY29FEB2024", "200", "CE", "50");
    price(kToday, "OPTIDXNIFTY29FEB2024", "100", "PE", "3");
    // client, contract, option type, strike, status, qty, price
    trade({"A", "FUTIDXNIFTY29FEB2024", "XX", "", "11", "10", "100"});
    trade({"A", "OPTIDXNIFTY29FEB2024", "CE", "100", "11", "5", "10.1"});
    // A trade of another day must not count: at today's close it would add 4 x (110 - 1) = 436 to
    // A.
    trade({"A", "FUTIDXNIFTY29FEB2024", "XX", "", "11", "4", "1", "", kYesterday});
    trade({"B", "FUTSTKABC29FEB2024", "XX", "", "11", "-3", "20.3"});
    trade({"OWNCM", "FUTIDXNIFTY29FEB2024", "XX", "", "11", "1", "1"});
    // A has two trades today but its ledger counts once: 100 - 30.5 = 69.5. Joining the ledger to
    // each trade would give 139.
    ledger("A", kToday, "100", "");
    ledger("A", kToday, "", "30.5");
    ledger("A", kYesterday, "1000", "");
    // C has a ledger entry but no trade, and so gets no row.
    ledger("C", kToday, "5", "");
    EXPECT_EQ(listed(positions::mtm::readMtmSummary(db(), kToday)), (QStringList{"A|109.5|69.5", "B|60.9|0"}))
        << "A: 10 x (110 - 100) + 5 x (12 - 10.1); B: no close of the day, -3 x (0 - 20.3)";
}

// Every trade gains 10 a unit, so quantities 1, 2 and 3 give 10, 20 and 30 and each figure points
// to its client.
TEST_P(MtmSummaryTest, OnlyTheFirmsOwnCodeIsLeftOutAndATradeWithoutClientCounts) {
    price(kToday, "FUTIDXNIFTY29FEB2024", "0", "FX", "110");
    trade({"OWNCM", "FUTIDXNIFTY29FEB2024", "XX", "", "11", "1", "100"});
    trade({"", "FUTIDXNIFTY29FEB2024", "XX", "", "11", "2", "100"});
    trade({"A", "FUTIDXNIFTY29FEB2024", "XX", "", "11", "3", "100"});
    struct Case {
        const char* para;  // how sysadm.para is set up
        QStringList listed;
    };
    // The cases build on each other, as para is not reset between them: the delete must come last,
    // since an update needs a row to change. With FOCMID NULL or no row at all nobody is left out;
    // a plain SQL "not equal" against NULL would drop every client instead.
    const Case cases[] = {
        {"update sysadm.para set FOCMID = 'OWNCM'", {"|20|0", "A|30|0"}},
        {"update sysadm.para set FOCMID = NULL", {"|20|0", "A|30|0", "OWNCM|10|0"}},
        {"delete from sysadm.para", {"|20|0", "A|30|0", "OWNCM|10|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.para);
        db().exec(QString::fromLatin1(c.para));
        EXPECT_EQ(listed(positions::mtm::readMtmSummary(db(), kToday)), c.listed);
    }
}

TEST_P(MtmSummaryTest, LossBandsComparedExactlyInTheirOrder) {
    const QColor large = positions::mtm::kLargeLoss, middle = positions::mtm::kMiddleLoss,
                 small = positions::mtm::kSmallLoss;
    // The colours are spelled out here because the cases below compare with the same constants and
    // would not notice a changed value.
    EXPECT_EQ(large, QColor(192, 64, 0));
    EXPECT_EQ(middle, QColor(0, 0, 255));
    EXPECT_EQ(small, QColor(0, 128, 128));
    // A loss above 80% of the balance is large, above 60% middle, anything else small, profits
    // included. The limits themselves belong to the lower band: -80 of 100 is middle, -80.01
    // large. With a balance of zero or less any loss is large. -0.3 of 0.375 is exactly 80%, which
    // binary fractions could round to the wrong side.
    const struct {
        const char* mtm;
        const char* balance;
        QColor colour;
    } cases[] = {{"-80", "100", middle},   {"-60", "100", small},     {"-1", "0", large},
                 {"-1", "-5", large},      {"0", "100", small},       {"50", "-10", small},
                 {"-80.01", "100", large}, {"-60.01", "100", middle}, {"-59.99", "100", small},
                 {"-0.3", "0.375", middle}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mtm) + " of " + c.balance);
        EXPECT_EQ(positions::mtm::bandColour(dec(c.mtm), dec(c.balance)), c.colour);
    }
}

TEST_P(MtmSummaryTest, WindowImportsShowsInColourAndImportsAgainEveryTwentySeconds) {
    BRENIT_REQUIRE_XLS_WRITER();
    // The clock is fixed before the window is built, because the window takes its starting day
    // from it.
    testsupport::FixedClock clock(QDateTime(kToday, QTime(10, 0)));
    positions::MtmSummaryWindow w(db());
    w.countdownTimer->stop();  // the test ticks the countdown itself
    EXPECT_EQ(w.windowTitle(), QStringLiteral("MTM Summary"));
    EXPECT_EQ(w.dayPicker->date(), kToday);
    EXPECT_EQ(w.mtmGrid->grid()->rowCount(), 10);
    QStringList headers;
    for (const ui::GridColumn& c : w.mtmGrid->grid()->columns()) headers << c.caption;
    EXPECT_EQ(headers, (QStringList{"Code", "MTM", "Balance"}));
    w.show();
    // Qt matches shortcuts only in the active window, so the test waits for that before sending
    // keys.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    QTest::keyClick(&w, Qt::Key_F9);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Import File is Missing!"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    // Cleared so that the check for no messages further down covers only the imports that have a
    // file.
    messages.clear();

    // Short 10 at 100 with a close of 92 gives -10 x (92 - 100) = 80, a profit, which still gets
    // the small-loss colour.
    trade({"A", "FUTIDXNIFTY29FEB2024", "XX", "", "11", "-10", "100"});
    ledger("A", kToday, "100", "");
    w.fileBox->setText(writeSheet({{"Name"}, priceRow("FUTIDXNIFTY29FEB2024", 92)}));
    QTest::keyClick(&w, Qt::Key_F9);
    EXPECT_EQ(w.recordsLabel->text(), QStringLiteral("1"));
    ASSERT_EQ(w.mtmGrid->grid()->rowCount(), 1);
    EXPECT_EQ(w.mtmGrid->grid()->text(0, 1), QStringLiteral("80.00"));
    EXPECT_EQ(w.mtmGrid->grid()->style(0, 2).background, positions::mtm::kSmallLoss);
    EXPECT_EQ(w.mtmGrid->grid()->style(0, 0).foreground, QColor(Qt::white));

    // At 108 the same position loses 80, exactly 80% of the balance of 100, hence the middle band.
    // Nineteen ticks leave 1 on the countdown and the old figure in the grid; the twentieth
    // imports and starts again from 20.
    w.fileBox->setText(writeSheet({{"Name"}, priceRow("FUTIDXNIFTY29FEB2024", 108)}));
    for (int second = 1; second < 20; ++second) w.tick();
    EXPECT_EQ(w.countdownLabel->text(), QStringLiteral("1"));
    EXPECT_EQ(w.mtmGrid->grid()->text(0, 1), QStringLiteral("80.00")) << "not yet";
    w.tick();
    EXPECT_EQ(w.secondsLeft(), 20);
    EXPECT_EQ(w.mtmGrid->grid()->text(0, 1), QStringLiteral("-80.00"));
    EXPECT_EQ(w.mtmGrid->grid()->style(0, 1).background, positions::mtm::kMiddleLoss);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(prices().size(), 1) << "timed imports keep one price";
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

// The countdown goes on while the timed import's box waits for the desk, and the imports it runs
// meanwhile show no box over it: neither "Import File is Missing!" nor the message of a file that
// cannot be read. Once the box is closed, the next timed import shows its box again.
TEST_P(MtmSummaryTest, ATimedImportOpensNoSecondBoxOverItsFirst) {
    for (const QString& path : {QString(), dir.filePath(QStringLiteral("no such file.xls"))}) {
        SCOPED_TRACE(path.toStdString());
        positions::MtmSummaryWindow w(db());
        w.countdownTimer->stop();  // the test ticks the countdown itself
        w.fileBox->setText(path);
        messages.clear();
        bool away = true;  // 40 seconds pass while the first box is open
        messages.whileShown = [&](const msg::Message&) {
            // Only the first box lets time pass. exchange returns the old value and clears the
            // flag, so a later box returns at once instead of ticking another 40 seconds.
            if (!std::exchange(away, false)) return;
            for (int second = 0; second < 40; ++second) w.tick();
        };
        // The twentieth tick opens the box, and the 40 nested ticks run before that call returns.
        // Two more imports fall due in that time, yet one message is all that may be recorded.
        for (int second = 0; second < 20; ++second) w.tick();
        ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
        if (path.isEmpty()) {
            EXPECT_EQ(messages.messages[0].text, QStringLiteral("Import File is Missing!"));
        }
        // The 40 nested ticks are two whole rounds, so the countdown is back at 20 and the next
        // import comes after 20 more. It must show the same text a second time.
        for (int second = 0; second < 20; ++second) w.tick();
        EXPECT_EQ(messages.texts(), QStringList(2, messages.messages[0].text));
        // The recorder outlives this pass of the loop, while the callback refers to its local
        // window and flag, so it is removed before they go.
        messages.whileShown = {};
    }
}

BRENIT_DATABASE_TEST_SUITE(MtmSummaryTest);

}  // namespace
