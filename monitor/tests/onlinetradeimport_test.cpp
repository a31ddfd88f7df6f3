/*
 * Runs the trade-file import against a real database and checks the rows, counts and messages it
 * leaves. The database tests describe a file as TradeLine values; import() writes it to a
 * temporary folder and calls FOimport, and the tests then read the tables back as text through
 * rows() and posted(). A trade ends up in two places, the day table named after the trade date
 * (FO28072022) and the common trade table fotrnmast, while the day's prices go to fodailyprice.
 * Tests that import twice depend on what the first run left in these tables. The last two tests
 * need no database: they check the refusal of incomplete input and the countdown between imports.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/base/progress.h"
#include "core/db/catalogue.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "monitor/trades/onlinetradeimport.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"
#include "testsupport/steprecorder.h"
#include "testsupport/tradeline.h"

using monitor::ImportCountdown;
using monitor::OnlineTradeImport;
using monitor::OnlineTradeImportRequest;
using monitor::TradeImportResult;
using testsupport::TradeLine;

namespace {

using testsupport::StepRecorder;

class OnlineTradeImportTest : public testsupport::DatabaseTest {
protected:
    // Creates the trade, branch and price tables empty. The day table is left out on purpose:
    // whether it exists before an import decides which way the trades are posted, so each test
    // starts without it.
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::fodailypriceTable()});
        db::SchemaEditor(db()).createSequence();
    }

    // Writes the lines to trade.txt and imports that file for 28-07-2022. The checks in here are
    // EXPECT and not ASSERT because GoogleTest allows fatal assertions only in functions returning
    // void.
    TradeImportResult import(const QList<TradeLine>& lines) {
        const QString path = dir.filePath(QStringLiteral("trade.txt"));
        QFile file(path);
        // Truncate matters when a test imports twice: the name is the same each time, and a
        // shorter second file would otherwise keep the tail of the first.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(testsupport::tradeFile(lines));
        // Closing flushes the buffered bytes, so the import, which opens the file by its path,
        // finds all of them.
        file.close();
        OnlineTradeImportRequest request;
        request.tradeDate = QStringLiteral("28-07-2022");
        request.tradeFile = path;
        request.proCode = QStringLiteral("PRO");
        request.exchangeCode = QStringLiteral("NSE");
        request.logFolder = dir.path();
        // The recorder lives as long as the test, so it is emptied here to hold the steps of the
        // latest import only.
        steps.steps.clear();
        TradeImportResult result = OnlineTradeImport(db()).FOimport(request, steps);
        EXPECT_TRUE(messages.messages.empty()) << "the import opens no box; the window shows its report";
        return result;
    }

    // Gives one string per row with the columns joined by "|". A NULL reads as empty text, so a
    // row that ends in "|" has a last column that is NULL or empty.
    QStringList rows(const QString& select) {
        return testsupport::rows(db(), select, {}, testsupport::Null::Empty);
    }
    // Ordered by serial, which puts the trades' own rows first and their contra rows after them:
    // four trades give eight strings, with trade 1 at positions 0 and 4.
    QStringList posted() {
        return rows(
            QStringLiteral("SELECT TRADENO, CLIENTCODE, ORGCLIENTID, TRN_QTY, OPTIONTYPE, SECURITYNAME,"
                           " TRADESTATUS, IMP_FLAG FROM sysadm.fotrnmast ORDER BY TRN_SLNO"));
    }
    // Adds a user id to those whose trades are accepted. With no such row the import doesn't
    // filter by user id: another test here posts a trade of 20012 without adding any.
    void addUserId(const QString& code) {
        db().exec(QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (RECORDTYPE, BRANCHCODE) VALUES ('A', :b)"),
                  {{QStringLiteral(":b"), code}});
    }

    QTemporaryDir dir;
    StepRecorder steps;
    testsupport::MessageRecorder messages;
};

// The blanks around " CL001 " are cut off. Trade 2 is a sale, so its quantity is stored as -25 and
// its contra row has 25; each pair of rows adds up to zero.
TEST_P(OnlineTradeImportTest, PostsEachNewTradeWithItsContraRowAndTheDaysPrices) {
    const TradeImportResult result = import({
        TradeLine().tradeNo("1").client(" CL001 ").qty("50").price("100").tradeTime("28 Jul 2022 09:15:00"),
        TradeLine().tradeNo("2").buySell("2").qty("25").price("102").tradeTime("28 Jul 2022 09:20:00"),
        TradeLine().tradeNo("3").price("101").tradeTime("28 Jul 2022 09:20:00").orderNo("0007"),
        TradeLine()
            .tradeNo("4")
            .instrument("OPTIDX")
            .strike("16500")
            .optionType("CE")
            .price("120.5")
            .tradeTime("28 Jul 2022 10:00:00"),
    });
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << result.error.toStdString();
    EXPECT_EQ(result.inserted, 4);
    EXPECT_EQ(result.duplicates, 0);
    EXPECT_TRUE(result.report.messages.empty());
    // The list is compared whole, so both the order of the steps and the closing empty text are
    // part of what is checked.
    EXPECT_EQ(steps.steps, (QStringList{"Importing From File", "Updating Clients", "Transferring to Main",
                                        "Importing Exchange Trades", "Importing Rates", ""}));

    // Every trade as the file gives it, then its contra row with the exchange code; the option
    // type is 'FF' for every trade and the order number is read by value.
    EXPECT_EQ(
        posted(),
        (QStringList{
            "1|CL001|CL001|50|FF|FUTIDXNIFTY28JUL2022|11|", "2|CL001|CL001|-25|FF|FUTIDXNIFTY28JUL2022|11|",
            "3|CL001|CL001|50|FF|FUTIDXNIFTY28JUL2022|11|", "4|CL001|CL001|50|FF|OPTIDXNIFTY28JUL2022|11|",
            "1|NSE|CL001|-50|FF|FUTIDXNIFTY28JUL2022|11|", "2|NSE|CL001|25|FF|FUTIDXNIFTY28JUL2022|11|",
            "3|NSE|CL001|-50|FF|FUTIDXNIFTY28JUL2022|11|", "4|NSE|CL001|-50|FF|OPTIDXNIFTY28JUL2022|11|"}));
    // Eight different serials for four trades: a contra row takes a serial of its own and doesn't
    // share that of its trade.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(DISTINCT TRN_SLNO), MIN(TRN_SLNO) FROM sysadm.fotrnmast")),
              QStringList{"8|1"});
    // In the day table the posted trade carries IMP_FLAG 'Y', while the rows in fotrnmast leave
    // the flag empty. Only the time part of the trade time is kept.
    EXPECT_EQ(rows(QStringLiteral("SELECT TRADENO, ORDERNO, TRN_QTY, IMP_FLAG, BROKFLAG, TMID, TRADE_TIME"
                                  " FROM sysadm.FO28072022 WHERE TRADENO = '3'")),
              QStringList{"3|7|50|Y|NN|08756|09:20:00"});
    // The latest time of each contract, and its highest price at that time.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT CONTNAME, WDATE, CLOSPRICE, STRIKEPRICE FROM sysadm.fodailyprice"
                            " ORDER BY CONTNAME")),
        (QStringList{"FUTIDXNIFTY28JUL2022|2022-07-28|102|", "OPTIDXNIFTY28JUL2022|2022-07-28|120.5|"}));
}

// A new day table's trades go into the trade table straight from the file; into a day table
// that is there already, the rows not yet posted are copied from it. Both leave the same rows
// in every column, the serials in the order the rows were written.
TEST_P(OnlineTradeImportTest, ANewDayTableAndAnExistingOnePostTheSameRows) {
    // Values that two ways of posting could easily store differently: leading zeros, blanks around
    // a client, a sale, prices with decimals and a strike price.
    const QList<TradeLine> file = {
        TradeLine().tradeNo("0041").orderNo("000120").client(" CL001 ").qty("50").price("100.05"),
        TradeLine().tradeNo("42").buySell("2").userId("20012").qty("3").price("99.5").tradeTime(
            "28 Jul 2022 10:01:02"),
        TradeLine()
            .tradeNo("43")
            .instrument("OPTIDX")
            .strike("16500.5")
            .optionType("PE")
            .price("0.05")
            .client("CL002"),
    };
    // Taken from the schema, so a column added there is compared too. ROW_ID and TRN_SLNO are left
    // out because their numbers may go on rising from the first import to the second. The day
    // table must have all the remaining columns, as the same list is read from it.
    QStringList columns;
    for (const db::Column& column : schema::fotrnmastTable().columns)
        if (column.name != QLatin1String("ROW_ID") && column.name != QLatin1String("TRN_SLNO"))
            columns << column.name;
    // Counts serials from the lowest one present, so the first row is 0 whatever number the import
    // started at, and the two runs can be compared.
    const QString serial = QStringLiteral("TRN_SLNO - (SELECT MIN(TRN_SLNO) FROM sysadm.fotrnmast)");
    // Three trades give six rows in fotrnmast, followed by three in the day table, hence the nine
    // strings expected below.
    const auto outcome = [&] {
        return rows(QStringLiteral("SELECT %1, %2 FROM sysadm.fotrnmast ORDER BY ROW_ID")
                        .arg(serial, columns.join(QStringLiteral(", ")))) +
               rows(QStringLiteral("SELECT %1 FROM sysadm.FO28072022 ORDER BY ROW_ID")
                        .arg(columns.join(QStringLiteral(", "))));
    };

    ASSERT_EQ(import(file).inserted, 3);
    const QStringList fromNewTable = outcome();
    ASSERT_EQ(fromNewTable.size(), 9);
    // Rows in writing order must start with "0|" to "5|", so the serials have to rise by one
    // without gaps. The day table rows, from index 6 on, carry no serial.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(fromNewTable[i].startsWith(QString::number(i) + QLatin1Char('|')))
            << fromNewTable[i].toStdString();

    // The rows are deleted but the day table itself stays, which sends the second import the other
    // way. Had its rows stayed as well, the trades would count as duplicates.
    db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast"));
    db().exec(QStringLiteral("DELETE FROM sysadm.FO28072022"));
    ASSERT_EQ(import(file).inserted, 3);
    EXPECT_EQ(outcome(), fromNewTable);
}

// Repeated trades are counted as duplicates and not as an error: the outcome is still Imported,
// and the four rows of the first run stay as they were.
TEST_P(OnlineTradeImportTest, AFileReadTwiceIsRejectedWhole) {
    const QList<TradeLine> file = {TradeLine().tradeNo("1"), TradeLine().tradeNo("2").buySell("2")};
    ASSERT_EQ(import(file).inserted, 2);
    const QStringList once = posted();
    const TradeImportResult again = import(file);
    ASSERT_EQ(again.outcome, TradeImportResult::Outcome::Imported) << again.error.toStdString();
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_EQ(posted(), once);
}

TEST_P(OnlineTradeImportTest, SkipsBranchNineAndTradesOfOtherUserIds) {
    addUserId(QStringLiteral("20011"));
    addUserId(QStringLiteral("020012"));
    // Trades 1 and 4 keep the default user id of TradeLine, which must be one of the two accepted
    // codes for this test to hold.
    const TradeImportResult result = import({
        TradeLine().tradeNo("1"),
        TradeLine().tradeNo("2").userId("20012"),  // the accepted code is "020012", compared exactly
        TradeLine().tradeNo("3").userId("020012"),
        TradeLine().tradeNo("4"),
    });
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << result.error.toStdString();
    EXPECT_EQ(result.inserted, 3);
    EXPECT_EQ(result.filtered, 1);
    // A filtered trade is missing from the day table as well, so it isn't merely stored and left
    // unposted.
    EXPECT_EQ(rows(QStringLiteral("SELECT TRADENO FROM sysadm.FO28072022 ORDER BY ROW_ID")),
              (QStringList{"1", "3", "4"}));

    // A line whose BRANCHID is "9" is neither stored nor counted, the last line too.
    QByteArray nine = TradeLine().tradeNo("5").text();
    // BRANCHID is the thirteenth field, index 12. It is replaced in the finished text, with blanks
    // around the 9 to show that the value is trimmed before it is compared.
    QList<QByteArray> fields = nine.split(',');
    fields[12] = " 9 ";
    const QString path = dir.filePath(QStringLiteral("nine.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fields.join(',') + "\r\n");
    file.close();
    // This request has no pro code, and FOimport still ends as Imported: the check for empty boxes
    // is in refusal(), which a caller has to ask separately.
    OnlineTradeImportRequest request;
    request.tradeDate = QStringLiteral("28-07-2022");
    request.tradeFile = path;
    request.exchangeCode = QStringLiteral("NSE");
    const TradeImportResult skipped = OnlineTradeImport(db()).FOimport(request, core::Progress::none());
    EXPECT_EQ(skipped.outcome, TradeImportResult::Outcome::Imported) << skipped.error.toStdString();
    EXPECT_EQ(skipped.inserted + skipped.duplicates + skipped.filtered + skipped.rejectedCount, 0);
}

// One bad quantity and one client code too wide for its column. Both refusals share a single
// message, and lines are numbered from 1.
TEST_P(OnlineTradeImportTest, BadLinesAreReportedAndTheOthersImported) {
    TradeImportResult result = import({TradeLine().tradeNo("1"), TradeLine().tradeNo("2").qty("5x"),
                                       TradeLine().tradeNo("3").client("A_CLIENT_CODE_TOO_WIDE")});
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << result.error.toStdString();
    EXPECT_EQ(result.inserted, 1);
    EXPECT_EQ(result.rejectedCount, 2);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Alert"));
    EXPECT_TRUE(result.report.messages[0].text.contains(QStringLiteral("Line 2:")))
        << result.report.messages[0].text.toStdString();
    EXPECT_TRUE(result.report.messages[0].text.contains(QStringLiteral("Line 3:")))
        << result.report.messages[0].text.toStdString();
}

// A file whose lines are all refused takes nothing: its message says that no line was imported,
// no day table is made for it, the day's prices stay and no change is reported.
TEST_P(OnlineTradeImportTest, AFileOfBadLinesOnlySaysNoLineWasImportedAndChangesNothing) {
    // A price of the day being imported, which an import that posts trades would replace. It
    // survives only if the price step changes nothing.
    db().exec(
        QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, CLOSPRICE) VALUES (:d, 'KEPT', 1)"),
        {{QStringLiteral(":d"), QDate(2022, 7, 28)}});
    const TradeImportResult result =
        import({TradeLine().tradeNo("1").qty("5x"), TradeLine().tradeNo("2").price("")});
    // The outcome is Imported even though nothing was. Code that must know whether data changed
    // has to look at report.changed or the counts.
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << result.error.toStdString();
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Alert"));
    EXPECT_EQ(result.report.messages[0].text,
              QStringLiteral("2 lines of the trade file were not imported:\n"
                             "Line 1: QTY \"5x\" is not a whole number\n"
                             "Line 2: TRADEPRICE \"\" is not a number\n"
                             "No line was imported: the trades are as they were."));
    EXPECT_FALSE(result.report.changed);
    EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm));
    EXPECT_TRUE(posted().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT CONTNAME, CLOSPRICE FROM sysadm.fodailyprice")),
              QStringList{QStringLiteral("KEPT|1")});
}

TEST_P(OnlineTradeImportTest, EarlierRowsGetTheFilesClientBackAndOldPricesOfTheDayGo) {
    ASSERT_EQ(import({TradeLine().tradeNo("1")}).inserted, 1);
    // Alters the day table only. Trade 1 is a duplicate in the next import, so its client can
    // return to CL001 only if rows already stored are updated from the file.
    db().exec(QStringLiteral("UPDATE sysadm.FO28072022 SET CLIENTCODE = 'OTHER'"));
    db().exec(
        QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, CLOSPRICE) VALUES (:d, 'OLD', 1)"),
        {{QStringLiteral(":d"), QDate(2022, 7, 28)}});
    // Dated one day earlier than 'OLD', to show that only prices of the imported day are removed.
    db().exec(
        QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, CLOSPRICE) VALUES (:d, 'KEPT', 2)"),
        {{QStringLiteral(":d"), QDate(2022, 7, 27)}});
    ASSERT_EQ(import({TradeLine().tradeNo("1"), TradeLine().tradeNo("2").price("99")}).inserted, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT TRADENO, CLIENTCODE FROM sysadm.FO28072022 ORDER BY ROW_ID")),
              (QStringList{"1|CL001", "2|CL001"}));
    // Both trades have the same default time, so the higher price wins: 16500.25 from trade 1,
    // though it is a duplicate in this import, over 99 from trade 2.
    EXPECT_EQ(rows(QStringLiteral("SELECT CONTNAME, CLOSPRICE FROM sysadm.fodailyprice ORDER BY CONTNAME")),
              (QStringList{"FUTIDXNIFTY28JUL2022|16500.25", "KEPT|2"}));
}

// The day's prices of a new day table are found from the trades in memory; they are what the
// statement over the trade table finds: NULL times and rows of another day aside, the highest
// price of a contract's latest time (times ordered as texts, so "9:30:00" after "10:00:00"),
// each contract by its own rows. With rows of the day in the trade table before
// the import, the statement finds the prices.
TEST_P(OnlineTradeImportTest, TheDaysPricesFromMemoryAreThoseOfTheTradeTable) {
    const QDate day(2022, 7, 28);
    const QString prices =
        QStringLiteral("SELECT CONTNAME, WDATE, CLOSPRICE FROM sysadm.fodailyprice ORDER BY CONTNAME");
    // Trades 2 and 3 share the latest time 09:20:00, so 103 wins over 101. Trade 4 has no time and
    // trade 5 is of the 29th, so 200 and 300 don't count. Trade 6 is the only one of its contract
    // and has no time, so BANKNIFTY gets no price. For OPTSTK, "9:30:00" sorts after "10:00:00"
    // and leaves 9 and 10, compared as numbers: as texts, 9 would win.
    const TradeImportResult result = import({
        TradeLine().tradeNo("1").price("100").tradeTime("28 Jul 2022 09:15:00"),
        TradeLine().tradeNo("2").price("103").tradeTime("28 Jul 2022 09:20:00"),
        TradeLine().tradeNo("3").price("101").tradeTime("28 Jul 2022 09:20:00").buySell("2"),
        TradeLine().tradeNo("4").price("200").tradeTime("28 Jul 2022"),
        TradeLine()
            .tradeNo("5")
            .price("300")
            .tradeTime("29 Jul 2022 23:59:59")
            .tradeDate("29 Jul 2022 09:15:01"),
        TradeLine().tradeNo("6").symbol("BANKNIFTY").price("7").tradeTime("28 Jul 2022"),
        TradeLine().tradeNo("7").instrument("OPTSTK").price("8").tradeTime("28 Jul 2022 10:00:00"),
        TradeLine().tradeNo("8").instrument("OPTSTK").price("9").tradeTime("28 Jul 2022 9:30:00"),
        TradeLine().tradeNo("9").instrument("OPTSTK").price("10").tradeTime("28 Jul 2022 9:30:00"),
    });
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << result.error.toStdString();
    ASSERT_EQ(result.inserted, 9);
    const QStringList fromMemory = rows(prices);
    EXPECT_EQ(fromMemory,
              (QStringList{"FUTIDXNIFTY28JUL2022|2022-07-28|103", "OPTSTKNIFTY28JUL2022|2022-07-28|10"}));
    // Finds the prices again from the trade table alone. As it replaces the day's rows, running it
    // after the import leaves no second set.
    OnlineTradeImport(db()).replaceDayPrices(day);
    EXPECT_EQ(rows(prices), fromMemory);

    // A new day table over a trade table that holds rows of the day already.
    db().exec(QStringLiteral("DROP TABLE sysadm.FO28072022"));
    // Trade 10 is the only one in memory, and prices taken from there would be 50. Its time
    // 09:00:00 is earlier than the stored 09:20:00, so the expected price is still 103.
    ASSERT_EQ(import({TradeLine().tradeNo("10").price("50").tradeTime("28 Jul 2022 09:00:00")}).inserted, 1);
    EXPECT_EQ(rows(prices), fromMemory);
}

// Without the price table the import fails at its last step, after the trades were transferred.
// Both the posted rows and the new day table must therefore be undone.
TEST_P(OnlineTradeImportTest, AFailureWhilePostingChangesNothing) {
    db().exec(QStringLiteral("DROP TABLE sysadm.fodailyprice"));
    const TradeImportResult result = import({TradeLine().tradeNo("1")});
    EXPECT_EQ(result.outcome, TradeImportResult::Outcome::Failed);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm));
    EXPECT_TRUE(posted().isEmpty());
}

// A missing file has an outcome of its own, NoFile, and is told as information and not as an
// error.
TEST_P(OnlineTradeImportTest, WithoutAFileItAsksForOne) {
    OnlineTradeImportRequest request;
    request.tradeDate = QStringLiteral("28-07-2022");
    const TradeImportResult result = OnlineTradeImport(db()).FOimport(request, core::Progress::none());
    EXPECT_EQ(result.outcome, TradeImportResult::Outcome::NoFile);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].text, QStringLiteral("Specify the file to import."));
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Information"));
}

// TEST_P bodies run only once their suite is instantiated with parameters, which is left to this
// macro. A plain TEST, as below, doesn't need it.
BRENIT_DATABASE_TEST_SUITE(OnlineTradeImportTest);

// The boxes are checked in the order date, pro code, exchange code, and only the first gap is
// told: with all three empty the message is about the date. The complete case has no trade file
// and still passes, as FOimport itself reports that.
TEST(OnlineTradeImportChecks, RefusesTheFirstMissingBox) {
    struct Case {
        const char* date;
        const char* pro;
        const char* exchange;
        const char* message;
    };
    for (const Case& c :
         {Case{"", "", "", "Trade Date is Missing!"}, Case{"28-07-2022", "", "", "Pro Code is Missing!"},
          Case{"28-07-2022", "PRO", "", "Exchange Code is Missing!"},
          Case{"28-07-2022", "PRO", "NSE", nullptr}}) {
        OnlineTradeImportRequest request;
        request.tradeDate = QString::fromLatin1(c.date);
        request.proCode = QString::fromLatin1(c.pro);
        request.exchangeCode = QString::fromLatin1(c.exchange);
        const std::optional<core::Outcome> refused = OnlineTradeImport::refusal(request);
        // Ends the case here because there is no refusal to look into; reading through an empty
        // optional is undefined behaviour.
        if (c.message == nullptr) {
            EXPECT_FALSE(refused);
            continue;
        }
        ASSERT_TRUE(refused);
        ASSERT_EQ(refused->messages.size(), 1);
        EXPECT_EQ(refused->messages[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(refused->messages[0].title, QStringLiteral("Validate"));
    }
}

// The setting is in minutes and the interval in seconds, so "2" gives 120. Without a setting it is
// 300, but "0" stays 0 and doesn't fall back to that default.
TEST(ImportCountdown, FiresAtZeroAndStartsAgainFromTheInterval) {
    struct Case {
        std::optional<core::importsettings::Setting> setting;
        int interval;
    };
    for (const Case& c : {Case{std::nullopt, 300}, Case{core::importsettings::Setting{"f", ""}, 300},
                          Case{core::importsettings::Setting{"f", "2"}, 120},
                          Case{core::importsettings::Setting{"f", "0"}, 0}}) {
        EXPECT_EQ(ImportCountdown::intervalFor(c.setting), c.interval);
    }
    // From 2 the first tick leaves 1, the second reaches 0, fires and sets 2 again. Braces
    // evaluate their items from left to right, so the four calls run in the order written.
    ImportCountdown two(2);
    EXPECT_EQ((std::vector<bool>{two.tick(), two.tick(), two.tick(), two.tick()}),
              (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(two.secondsLeft(), 2);
    // An interval of 0 passes 0 at the first tick and never comes back to it.
    ImportCountdown never(0);
    // Firing must depend on reaching exactly 0. A test for 0 or less would fire at each of these
    // ticks, and the count would not run on to -5.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(never.tick());
    EXPECT_EQ(never.secondsLeft(), -5);
}

}  // namespace
