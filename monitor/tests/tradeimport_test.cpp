/*
 * Runs the trade file import end to end against a database. A test describes trade lines, the
 * fixture's import() writes them to a file and hands it to TradeImporter::FOimport, and the test
 * then compares the returned counters and report with the rows of the day table FO28072022 and of
 * sysadm.fotrnmast, where trades are posted. Within one test the tables live on from one import to
 * the next, so the order of the imports is part of what is tested. Loops over independent cases
 * therefore reset the day table first, while loops that model a growing file leave it alone on
 * purpose.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <utility>

#include <sys/stat.h>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/schema/daytable.h"
#include "core/schema/inputchanges.h"
#include "core/schema/tradechanges.h"
#include "monitor/tests/statusrecorder.h"
#include "monitor/tests/tradeday.h"
#include "monitor/trades/tradeimport.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"
#include "testsupport/tradeline.h"

using monitor::TradeImporter;
using monitor::TradeImportRequest;
using monitor::TradeImportResult;

namespace {

using monitortest::kDay;
using monitortest::kDayTable;

using testsupport::TradeLine;

using monitortest::StatusRecorder;

// Fixture whose helpers share one temporary folder, one status recorder and one message recorder.
// Only import() clears the messages; the recorded states pile up until a test clears them itself.
class TradeImportTest : public testsupport::DatabaseTest {
protected:
    // Creates the posted trades, the mapping and the client master, but not the day table: making
    // that one is the import's own job, and several tests check whether it exists afterwards.
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::partyMasterTable()});
    }

    // Imports the given bytes as the whole trade file. The path stays the same and Truncate drops
    // the old content, so calling this twice with growing content looks to the importer like one
    // file that has grown. It takes raw bytes so that tests can pass cut lines, odd line ends and
    // control characters.
    TradeImportResult import(const QByteArray& content, bool userIdWise = false) {
        const QString path = dir_.filePath(QStringLiteral("trade.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing writes out what QFile still buffers; without it the importer could read a
        // shorter file and take its last line for an unfinished one.
        file.close();
        TradeImportRequest request;
        request.tradeFile = path;
        request.businessDate = kDay;
        request.userIdWise = userIdWise;
        request.ctclIdPara = QStringLiteral("1");
        request.proCode = QStringLiteral("PRO");
        request.logFolder = logFolder();
        // Cleared here so that the check after the import sees the boxes of this call alone.
        messages_.clear();
        // A new importer for each call, so whatever is remembered between two imports outlives the
        // object; TradeImporter::forgetKnownTrades() is what drops it.
        TradeImportResult result = TradeImporter(db()).FOimport(request, status_);
        EXPECT_TRUE(messages_.messages.empty()) << "the import opens no box; the window shows its report";
        return result;
    }
    // Same import from described lines; testsupport::tradeFile turns them into the bytes of a
    // file.
    TradeImportResult import(const QList<TradeLine>& lines, bool userIdWise = false) {
        return import(testsupport::tradeFile(lines), userIdWise);
    }

    // The rows of a table, each as its columns joined by "|" (NULL as empty text), in the order
    // they were written.
    QStringList rows(const QString& table, const QString& columns,
                     const QString& where = QStringLiteral("1 = 1"),
                     const QString& order = QStringLiteral("ROW_ID")) {
        // The four parts go into a single arg() call, which fills the markers in one pass, so a
        // percent sign inside a column list or condition is not taken for a marker. Ordering by
        // ROW_ID makes a row that was deleted and written again show up last, which the tests on
        // modifications rely on.
        return testsupport::rows(
            db(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4").arg(columns, table, where, order),
            {}, testsupport::Null::Empty);
    }
    // One text per row, such as "5000001|11": the trade number and its status.
    QStringList dayTrades() { return rows(kDayTable, QStringLiteral("TRADENO, TRADESTATUS")); }
    QStringList postedTrades() {
        return rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("TRADENO, TRADESTATUS"));
    }
    // The output folder the import writes its log files into.
    QString logFolder() {
        // mkpath also succeeds when the folder exists already, so this can be called for every
        // import and again by the test itself.
        QDir(dir_.path()).mkpath(QStringLiteral("output"));
        return dir_.filePath(QStringLiteral("output"));
    }
    // A fresh day: no day table, no posted trade.
    void freshDay() {
        // A DROP of a table that is not there would fail, hence the look into the catalogue. That
        // takes the bare name and the schema apart, while kDayTable is the qualified name for use
        // in SQL.
        if (db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm))
            db().exec(QStringLiteral("DROP TABLE ") + kDayTable);
        // Only emptied, as SetUpDatabase made this table and the import relies on finding it. The
        // client master keeps its rows, so clients of an earlier case stay known.
        db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast"));
    }
    // Adds a filter row: record type "A" goes with a user id and "V" with a client code, as the
    // filter cases use them.
    void addMapping(const QString& recordType, const QString& branchCode) {
        db().exec(QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (RECORDTYPE, BRANCHCODE) VALUES (:t, :b)"),
                  {{QStringLiteral(":t"), recordType}, {QStringLiteral(":b"), branchCode}});
    }

    // Holds trade.txt and the output folder; QTemporaryDir removes both when the test ends.
    QTemporaryDir dir_;
    // Collects the states, count and note the import reports. Its states are not reset between
    // imports.
    StatusRecorder status_;
    // Records message boxes, so that a test can prove that none was opened.
    testsupport::MessageRecorder messages_;
};

// One line of each shape: an index future with blanks around its fields, a sold index option with
// a strike, and a stock option without an option type whose client code is the member id 08756.
// The expected rows show what the import derives from them and how the two tables differ.
TEST_P(TradeImportTest, WritesTheDayTableAndPostsTheTrades) {
    // The blanks around 5000001, NIFTY and CL001 must be gone in the stored rows.
    const TradeImportResult result = import(QList<TradeLine>{
        TradeLine().tradeNo(" 5000001 ").symbol(" NIFTY ").client(" CL001 "),
        TradeLine()
            .tradeNo("5000002")
            .instrument("OPTIDX")
            .expiry("28 Jul 2022")
            .strike("16500")
            .optionType("CE")
            .buySell("2")
            .qty("25")
            .price("120.5")
            .tmid("08756")
            .ctcl("111111111111011"),
        TradeLine().tradeNo("5000003").instrument("OPTSTK").symbol("INFY").optionType("").client("08756")});
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
    EXPECT_EQ(result.fotable, QStringLiteral("FO28072022"));
    EXPECT_EQ(result.inserted, 3);
    EXPECT_EQ(result.validation.posted, 3);
    EXPECT_TRUE(result.report.changed);
    EXPECT_TRUE(result.report.messages.empty());

    const QString columns = QStringLiteral(
        "TRADENO, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRADEPRICE, "
        "TRADE_TIME,"
        " TRN_QTY, BRANCHID, USERID, ORDERNO, ORGCLIENTID, CLIENTCODE, SECURITYNAME, BOOKTYPE, BOOKTYPENAME,"
        " MKT_TYPE, OPENCLOSFLAG, NETPRICE, TRN_SLNO, TRADESTATUS, TRN_CTCLID");
    // Derived values to watch: buySell "2" with quantity 25 is stored as -25, an empty option type
    // becomes FX, and SECURITYNAME joins instrument, symbol and expiry, as in
    // OPTIDXNIFTY28JUL2022. The marker %1 stands in the place of TRN_SLNO, the one column in this
    // list where the two tables differ.
    const QStringList expected = {
        "5000001|2022-07-28|FUTIDX|NIFTY|2022-07-28|0|FX|16500.25|09:15:02|50||20011|1100000000000001|CL001|"
        "CL001|"
        "FUTIDXNIFTY28JUL2022|RL|RL|01|OPEN|16500.25|%1|11|",
        "5000002|2022-07-28|OPTIDX|NIFTY|2022-07-28|16500|CE|120.5|09:15:02|-25||20011|1100000000000001|"
        "CL001|CL001|"
        "OPTIDXNIFTY28JUL2022|RL|RL|01|OPEN|120.5|%1|11|111111111111011",
        "5000003|2022-07-28|OPTSTK|INFY|2022-07-28|0|FX|16500.25|09:15:02|50||20011|1100000000000001|08756|"
        "08756|"
        "OPTSTKINFY28JUL2022|RL|RL|01|OPEN|16500.25|%1|11|"};
    QStringList inDay;
    QStringList inTrades;
    for (const QString& row : expected) {
        // TRN_SLNO is empty in the day table and 999 in the posted trades, so one list of expected
        // rows serves both.
        inDay << row.arg(QString());
        inTrades << row.arg(QStringLiteral("999"));
    }
    EXPECT_EQ(rows(kDayTable, columns), inDay);
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), columns), inTrades);
    // The day table marks what it posted and keeps the file's member id; the trade table has
    // it as CPCODE only.
    EXPECT_EQ(rows(kDayTable, QStringLiteral("IMP_FLAG, BROKFLAG, TMID, CPCODE")),
              QStringList(3, QStringLiteral("Y|NN|08756|")));
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("IMP_FLAG, BROKFLAG, TMID, CPCODE")),
              QStringList(3, QStringLiteral("|||08756")));
    // New clients, named by their codes.
    EXPECT_EQ(rows(QStringLiteral("sysadm.PARTYMST"),
                   QStringLiteral("PAR_CODE, PAR_NAME, GROUPCODE, GROUPLEVEL1, BRANCHIND"),
                   QStringLiteral("1 = 1"), QStringLiteral("PAR_CODE")),
              QStringList({"08756|08756|Sundry Debtors/Creditors|Sundry Debtors/Creditors|HO",
                           "CL001|CL001|Sundry Debtors/Creditors|Sundry Debtors/Creditors|HO"}));
    // The day table and its indexes.
    db::Catalogue catalogue(db());
    // The index names are built from the day table's name, so they differ from day to day.
    for (const char* index : {"FO28072022_idx", "FO28072022_idx1", "FO28072022_idx2"})
        EXPECT_TRUE(catalogue.indexExists(QStringLiteral("sysadm"), QString::fromLatin1(index))) << index;
    // Exactly two states for a run that succeeds; a failed one stops at "Importing", as
    // FailedValidationLeavesNothingOfTheImport checks.
    EXPECT_EQ(status_.states, QStringList({"Importing", "Idle"}));
    // The progress count has to be blank again once the import is done.
    EXPECT_EQ(status_.count, QString());
}

// Imports the same four lines twice. The second run skips three of them but takes the '12' line
// again, because a modification is not treated as a duplicate even if its key is in the table.
TEST_P(TradeImportTest, SecondImportOfTheFileAddsOnlyModifiedTrades) {
    // The '12' line keeps trade number, order number, quantity and time of the '11' line before it
    // and changes only the client, so both have the same key. That is why the '11' line stays
    // known after its row was replaced.
    const QList<TradeLine> file = {
        TradeLine().tradeNo("5000001"), TradeLine().tradeNo("5000002").orderNo("1100000000000002"),
        TradeLine().tradeNo("5000002").status("12").client("CL002").orderNo("1100000000000002"),
        TradeLine().tradeNo("5000003").orderNo("1100000000000003")};
    TradeImportResult first = import(file);
    ASSERT_EQ(first.outcome, TradeImportResult::Outcome::Imported) << qPrintable(first.error);
    // Counts the lines written, not the rows that remain: four go in, then the '12' row pushes out
    // the '11' row of 5000002 and three are left.
    EXPECT_EQ(first.inserted, 4);
    // The modification replaced its trade in the same run.
    const QStringList expected = {"5000001|11", "5000002|12", "5000003|11"};
    EXPECT_EQ(dayTrades(), expected);
    EXPECT_EQ(postedTrades(), expected);

    const TradeImportResult second = import(file);
    ASSERT_EQ(second.outcome, TradeImportResult::Outcome::Imported) << qPrintable(second.error);
    EXPECT_EQ(second.inserted, 1) << "only the '12' line";
    EXPECT_EQ(second.duplicates, 3) << "the replaced '11' line is known by the '12' row of its key";
    // The modification is posted anew and its earlier copy removed.
    const QStringList reposted = {"5000001|11", "5000003|11", "5000002|12"};
    EXPECT_EQ(dayTrades(), reposted);
    EXPECT_EQ(postedTrades(), reposted);
    // The one '12' row left carries the client of the modification, CL002, not that of the trade
    // it replaced.
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("CLIENTCODE"),
                   QStringLiteral("TRADESTATUS = '12'")),
              QStringList{QStringLiteral("CL002")});
}

// Here the original is already posted when its modification arrives, so replacing it has to reach
// back into sysadm.fotrnmast and not only into the rows of the current run.
TEST_P(TradeImportTest, ModificationInALaterImportReplacesThePostedTrade) {
    const TradeLine trade = TradeLine().tradeNo("5000002");
    // A copy, so that the two lines differ in status and client alone and share their key.
    TradeLine modified = trade;
    modified.status("12");
    modified.client("CL002");
    ASSERT_EQ(import({trade}).outcome, TradeImportResult::Outcome::Imported);
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("5000002|11")});
    // The file still holds the original line, as a growing file would. It is skipped as known
    // while the modification is taken.
    ASSERT_EQ(import({trade, modified}).outcome, TradeImportResult::Outcome::Imported);
    EXPECT_EQ(dayTrades(), QStringList{QStringLiteral("5000002|12")});
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("5000002|12")})
        << "never beside the trade it replaces";
}

TEST_P(TradeImportTest, ModificationOfAnotherDayIsPostedOnceAtEveryImport) {
    // A file of another day than the business date (the program ran past midnight).
    const TradeLine trade = TradeLine().tradeDate("29 Jul 2022 09:15:01");
    // Starts from the same date of 29 July, one day after kDay and still within the accepted trade
    // dates, so neither line is refused.
    TradeLine modified = trade;
    modified.status("12");
    // Every run takes the '12' line again. If the earlier copy were looked up by the business date
    // of 28 July, it would not be found and the posted trade would be there three times after
    // three runs.
    for (int run = 0; run < 3; ++run)
        ASSERT_EQ(import({trade, modified}).outcome, TradeImportResult::Outcome::Imported);
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("5000001|12")});
}

// What an import does to the change stamps the live refresh watches (the trades' and its other
// inputs'): an import that posts nothing, or only new trades of known clients, moves neither; a
// trade of a new client moves the inputs' (the client master gets its row), a modification that
// replaces a posted trade the trades'. Each import reads the file as it has grown by then.
TEST_P(TradeImportTest, AnImportMovesAStampOnlyWhereItChangesWhatTheRefreshReads) {
    // Both stamps are set up before the first import, so that the changes made by the imports
    // below can be seen in them.
    schema::tradechanges::ensure(db());
    schema::inputchanges::ensure(db());
    // Reads both stamps at once, trades first and inputs second. A stamp without a value reads as
    // -1, so the pairs can be compared as plain numbers.
    const auto stamps = [this] {
        return std::pair{schema::tradechanges::stamp(db()).value_or(-1),
                         schema::inputchanges::stamp(db()).value_or(-1)};
    };
    // These two trades make the default client CL001 known before the stamps are compared;
    // otherwise the first case with new trades would move the inputs' stamp as well.
    QList<TradeLine> file = {TradeLine().tradeNo("1").orderNo("11"), TradeLine().tradeNo("2").orderNo("12")};
    ASSERT_EQ(import(file).outcome, TradeImportResult::Outcome::Imported);
    struct Case {
        const char* name;
        // Lines appended to the file before this case's import; empty means the same file is read
        // again.
        QList<TradeLine> added;
        bool tradesMove;
        bool inputsMove;
    };
    // The order matters, as each case builds on the file and tables left by the one before. The
    // modification comes last because a '12' line is taken again by each later import, which would
    // post something even in a "nothing new" case.
    const Case cases[] = {
        {"nothing new", {}, false, false},
        {"new trades of a known client",
         {TradeLine().tradeNo("3").orderNo("13"), TradeLine().tradeNo("4").orderNo("14").buySell("2")},
         false,
         false},
        {"a trade of a new client", {TradeLine().tradeNo("5").orderNo("15").client("CL077")}, false, true},
        {"nothing new again", {}, false, false},
        {"a modification of a posted trade",
         {TradeLine().tradeNo("2").orderNo("12").status("12").qty("75")},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file += c.added;
        // Read before the import, to be compared with the values after it.
        const auto [trades, inputs] = stamps();
        const TradeImportResult result = import(file);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
        // Only the added lines are posted, however long the file has grown: 0, 2, 1, 0 and 1 in
        // the five cases.
        EXPECT_EQ(result.validation.posted, c.added.size());
        // Compares for change only; by how much a stamp moves is left open.
        EXPECT_EQ(stamps().first != trades, c.tradesMove);
        EXPECT_EQ(stamps().second != inputs, c.inputsMove);
    }
    EXPECT_EQ(rows(QStringLiteral("sysadm.PARTYMST"), QStringLiteral("PAR_CODE"), QStringLiteral("1 = 1"),
                   QStringLiteral("PAR_CODE")),
              (QStringList{"CL001", "CL077"}));
    // Trade 2 comes last since its '12' row was posted in the final case, after trades 3 to 5.
    EXPECT_EQ(postedTrades(), (QStringList{"1|11", "3|11", "4|11", "5|11", "2|12"}));
}

// A line is known by trade number and order number (by value), signed quantity and trade time.
TEST_P(TradeImportTest, DuplicateTest) {
    // The default line, which every case varies in one respect. The duplicates come first and
    // write nothing, so they are compared with this single row; the later cases each add a row
    // with a key or status of its own.
    const TradeLine known;
    // Client, user, price and contract may differ and the line is still a duplicate. Numbers are
    // compared by value, so " 0005000001" equals 5000001, while a sale of 50 is -50 and differs
    // from the purchase of 50. The last case has the known key but status '12', which makes it
    // new.
    const struct {
        const char* name;
        TradeLine line;
        bool duplicate;
    } cases[] = {
        {"same line", known, true},
        {"other client code", TradeLine().client("CL999"), true},
        {"other user id", TradeLine().userId("20099"), true},
        {"leading zeros and blanks in the numbers",
         TradeLine().tradeNo(" 0005000001").orderNo("01100000000000001 "), true},
        {"other price and contract", TradeLine().instrument("OPTIDX").optionType("CE").price("1"), true},
        {"other trade time", TradeLine().tradeTime("28 Jul 2022 09:15:03"), false},
        {"other quantity", TradeLine().qty("51"), false},
        {"sold instead of bought", TradeLine().buySell("2"), false},
        {"other order number", TradeLine().orderNo("1100000000000002"), false},
        {"modified trade", TradeLine().status("12"), false},
    };
    ASSERT_EQ(import({known}).outcome, TradeImportResult::Outcome::Imported);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TradeImportResult result = import({c.line});
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported);
        // Each file has one line, so it counts either as a duplicate or as inserted, and the two
        // checks are each other's opposite.
        EXPECT_EQ(result.duplicates, c.duplicate ? 1 : 0);
        EXPECT_EQ(result.inserted, c.duplicate ? 0 : 1);
    }
}

TEST_P(TradeImportTest, LineWithoutTradeTimeIsKnownTheSecondTime) {
    // A date without a clock time. The line is accepted, and its key must come out the same at the
    // next import although it has no time to compare.
    const TradeLine line = TradeLine().tradeTime("28 Jul 2022");
    // Makes sure the line was taken the first time; otherwise the 0 below would prove nothing.
    ASSERT_EQ(import({line}).inserted, 1);
    const TradeImportResult again = import({line});
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(postedTrades().size(), 1);
}

// The mapping rows to set up and the trades that must get through them.
struct FilterCase {
    const char* name;
    QList<std::pair<const char*, const char*>> mapping;  // RECORDTYPE, BRANCHCODE
    QStringList imported;                                // trade numbers
};

// The lines of the filter cases: trade number, user id, client code.
const QList<TradeLine> kFilterLines = {TradeLine().tradeNo("1").userId("20011").client("CL001"),
                                       TradeLine().tradeNo("2").userId("020022").client("0CL002"),
                                       TradeLine().tradeNo("3").userId("20033").client("CL003"),
                                       TradeLine().tradeNo("4").userId("").client("CL001")};

// Imports the same four lines under different mapping rows. User ids and client codes filter
// separately, and a line has to pass both kinds when both are present.
TEST_P(TradeImportTest, UserAndClientFilters) {
    const FilterCase cases[] = {
        {"no filter: every line with a user id", {}, {"1", "2", "3"}},
        {"user ids, leading zeros of the list ignored", {{"A", "0020011"}, {"A", "20033"}}, {"1", "3"}},
        {"user id with zeros in the file only", {{"A", "20022"}}, {}},
        {"user id with zeros in both", {{"A", "020022"}}, {}},
        {"clients", {{"V", "00CL003"}}, {"3"}},
        {"users and clients", {{"A", "20011"}, {"A", "20033"}, {"V", "CL001"}}, {"1"}},
        {"a mapping row is no filter", {{"", "99999"}}, {"1", "2", "3"}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The filters of the case before would otherwise add to those of this one.
        db().exec(QStringLiteral("DELETE FROM sysadm.FOBRANCHFILE"));
        // Without a new day table the lines of the last case would be known and come back as rows
        // it did not import. The posted trades can stay, as only the day table is read here.
        if (db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm))
            db().exec(QStringLiteral("DROP TABLE ") + kDayTable);
        for (const auto& [type, code] : c.mapping)
            addMapping(QString::fromLatin1(type), QString::fromLatin1(code));
        const TradeImportResult result = import(kFilterLines);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported);
        QStringList imported;
        // Keeps the trade number, the part before the first "|".
        for (const QString& row : dayTrades()) imported << row.section(QLatin1Char('|'), 0, 0);
        EXPECT_EQ(imported, c.imported);
        // Lines held back by a filter are counted, not reported as bad: four lines with one
        // imported give 3, and even without a filter the line with no user id gives 1.
        EXPECT_EQ(result.filtered, 4 - c.imported.size());
    }
}

// Both statuses get a day table row with IMP_FLAG "Y", but only '16' goes on to the posted trades.
// A marked row is therefore no proof that its trade was posted.
TEST_P(TradeImportTest, StatusesSixteenAndSeventeen) {
    ASSERT_EQ(
        import(QList<TradeLine>{TradeLine().tradeNo("1").status("16"), TradeLine().tradeNo("2").status("17")})
            .outcome,
        TradeImportResult::Outcome::Imported);
    EXPECT_EQ(rows(kDayTable, QStringLiteral("TRADENO, TRADESTATUS, IMP_FLAG")),
              QStringList({"1|16|Y", "2|17|Y"}));
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("1|16")}) << "'17' is marked, never posted";
}

TEST_P(TradeImportTest, MalformedLinesArePassedOverAndReportedOnce) {
    QByteArray file;
    file += TradeLine().tradeNo("1").text() + "\r\n";
    file += TradeLine().tradeNo("2'").text() + "\r\n";
    file += "\r\n";                                                     // blank: no trade, no message
    file += "3,11,FUTIDX,NIFTY\r\n";                                    // too few fields
    file += TradeLine().tradeNo("4").client("O'NEIL").text() + "\r\n";  // a quote is data
    file += TradeLine().tradeNo("5").price("").text() + "\r\n";
    file += TradeLine().tradeNo("6").client("CLIENT000000000X").text() + "\r\n";  // 16 characters
    file += TradeLine().tradeNo("7").text() + "\r\n";
    // The second run takes nothing new, yet reports the same four bad lines again: a refused line
    // is not remembered as known.
    for (int run = 0; run < 2; ++run) {
        const TradeImportResult result = import(file);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
        EXPECT_EQ(result.lines, 8);
        EXPECT_EQ(result.blank, 1);
        EXPECT_EQ(result.inserted, run == 0 ? 3 : 0);
        EXPECT_EQ(result.rejectedCount, 4);
        // Four bad lines fit into the message, so no log file is written and its path stays empty.
        EXPECT_EQ(result.logFile, QString()) << "the message lists them all";
        ASSERT_EQ(result.report.messages.size(), 1) << "one message per import";
        EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(result.report.messages[0].text,
                  QStringLiteral("4 lines of the trade file were not imported:\n"
                                 "Line 2: TRADENO \"2'\" is not a number\n"
                                 "Line 4: fewer than 24 fields\n"
                                 "Line 6: TRADEPRICE \"\" is not a number\n"
                                 "Line 7: CLIENTCODE \"CLIENT000000000X\" is longer than 15 characters\n"
                                 "The other lines were imported."));
    }
    // O'NEIL is stored with its quote, so the client code reaches the database as data and not as
    // part of a statement.
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("TRADENO, CLIENTCODE")),
              QStringList({"1|CL001", "4|O'NEIL", "7|CL001"}));
}

// Lines the terminal or a hand could write that are no trade: each is passed over and named by
// its number, the good lines around it are posted, and nothing of it reaches the database.
TEST_P(TradeImportTest, BadLineIsReportedAndTheOthersPosted) {
    // The extra comma after NIFTY pushes every later field one place to the right and makes 28
    // fields. The line is refused by its count; otherwise values would be read from the wrong
    // columns.
    QByteArray withExtraComma = TradeLine().tradeNo("2").text();
    withExtraComma.replace(",NIFTY,", ",NIFTY,,");
    // A 1 and 300 zeros. The message shows a long value by its first 117 characters and "...", so
    // here by the 1 and 116 zeros.
    const QByteArray huge = "1" + QByteArray(300, '0');
    // Each line is the second of three. The order number with the NUL byte is built with its
    // length of 9, as the byte would end it otherwise, and its literal is split so that the zeros
    // after \0 are not read as part of the escape. The date cases sit outside the ranges that hold
    // for kDay: trade dates from 21 to 29 July 2022 and expiries from 1 January 2021 to 28 July
    // 2032. A line of over 65536 characters is refused as a whole, before its client code is
    // judged.
    const struct {
        const char* name;
        QByteArray line;
        // The line's text in the message, without the heading and the closing sentence, which are
        // the same for all cases.
        QString message;
    } cases[] = {
        {"NUL byte in the order number",
         TradeLine()
             .tradeNo("2")
             .orderNo(QByteArray("1200\0"
                                 "0000",
                                 9))
             .text(),
         QStringLiteral("Line 2: ORDERNO holds a control character (0x00)")},
        {"escape in a field not read", TradeLine().tradeNo("2").text().replace(",,,,", ",\x1b,,,"),
         QStringLiteral("Line 2: field 8 holds a control character (0x1b)")},
        {"quantity beyond what a double holds", TradeLine().tradeNo("2").qty("9007199254740992").text(),
         QStringLiteral("Line 2: QTY \"9007199254740992\" is out of range (1 to 9999999999)")},
        {"price of 1e300 written out", TradeLine().tradeNo("2").price(huge).text(),
         QStringLiteral("Line 2: TRADEPRICE \"1%1...\" is out of range (0.01 to 999999999999.99)")
             .arg(QString(116, QLatin1Char('0')))},
        {"price that a double would change", TradeLine().tradeNo("2").price("9007199254740993").text(),
         QStringLiteral("Line 2: TRADEPRICE \"9007199254740993\" is out of range (0.01 to 999999999999.99)")},
        {"strike of 6e301 written out", TradeLine().tradeNo("2").strike("6" + QByteArray(301, '0')).text(),
         QStringLiteral("Line 2: STRIKEPRICE \"6%1...\" is out of range (0 to 999999999999.99)")
             .arg(QString(116, QLatin1Char('0')))},
        {"negative quantity sold", TradeLine().tradeNo("2").qty("-50").buySell("2").text(),
         QStringLiteral("Line 2: QTY \"-50\" is out of range (1 to 9999999999)")},
        {"zero quantity", TradeLine().tradeNo("2").qty("0").text(),
         QStringLiteral("Line 2: QTY \"0\" is out of range (1 to 9999999999)")},
        {"zero price", TradeLine().tradeNo("2").price("0").text(),
         QStringLiteral("Line 2: TRADEPRICE \"0\" is out of range (0.01 to 999999999999.99)")},
        {"negative price", TradeLine().tradeNo("2").price("-0.05").text(),
         QStringLiteral("Line 2: TRADEPRICE \"-0.05\" is out of range (0.01 to 999999999999.99)")},
        {"strike that is no number", TradeLine().tradeNo("2").strike("abc").text(),
         QStringLiteral("Line 2: STRIKEPRICE \"abc\" is not a number")},
        {"quantity with letters after it", TradeLine().tradeNo("2").qty("12abc").text(),
         QStringLiteral("Line 2: QTY \"12abc\" is not a whole number")},
        {"price with an exponent", TradeLine().tradeNo("2").price("1e300").text(),
         QStringLiteral("Line 2: TRADEPRICE \"1e300\" is not a number")},
        {"price NaN", TradeLine().tradeNo("2").price("NaN").text(),
         QStringLiteral("Line 2: TRADEPRICE \"NaN\" is not a number")},
        {"strike inf", TradeLine().tradeNo("2").strike("inf").text(),
         QStringLiteral("Line 2: STRIKEPRICE \"inf\" is not a number")},
        {"empty price", TradeLine().tradeNo("2").price("").text(),
         QStringLiteral("Line 2: TRADEPRICE \"\" is not a number")},
        {"price with more decimals than its column", TradeLine().tradeNo("2").price("1080.605").text(),
         QStringLiteral("Line 2: TRADEPRICE \"1080.605\" has more than 2 decimals")},
        {"extra comma in the middle", withExtraComma, QStringLiteral("Line 2: 28 fields, more than 27")},
        {"trade of year 0001", TradeLine().tradeNo("2").tradeDate("01 Jan 0001 09:15:01").text(),
         QStringLiteral("Line 2: TRADEDATE \"01 Jan 0001\" is out of range (21-07-2022 to 29-07-2022)")},
        {"trade of another month", TradeLine().tradeNo("2").tradeDate("28 Jun 2022 09:15:01").text(),
         QStringLiteral("Line 2: TRADEDATE \"28 Jun 2022\" is out of range (21-07-2022 to 29-07-2022)")},
        {"expiry in 1900", TradeLine().tradeNo("2").expiry("28JUL1900").text(),
         QStringLiteral("Line 2: EXPIRYDATE \"28JUL1900\" is out of range (01-01-2021 to 28-07-2032)")},
        {"line over the cap", TradeLine().tradeNo("2").client(QByteArray(100000, 'C')).text(),
         QStringLiteral("Line 2: longer than 65536 characters")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Trades 1 and 3 are in every case's file; without a fresh day they would be known from
        // the second case on, and inserted would be 0 instead of 2.
        freshDay();
        // Good lines on both sides of the bad one: the one after it proves that reading goes on at
        // the right place, even behind a line over the cap.
        const QByteArray file = TradeLine().tradeNo("1").text() + "\r\n" + c.line + "\r\n" +
                                TradeLine().tradeNo("3").text() + "\r\n";
        const TradeImportResult result = import(file);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
        EXPECT_EQ(result.inserted, 2);
        EXPECT_EQ(dayTrades(), QStringList({"1|11", "3|11"}));
        EXPECT_EQ(postedTrades(), QStringList({"1|11", "3|11"}));
        ASSERT_EQ(result.report.messages.size(), 1);
        // With a single bad line the heading is in the singular, "1 line ... was not imported",
        // unlike the plural the other tests expect.
        EXPECT_EQ(result.report.messages[0].text,
                  QStringLiteral("1 line of the trade file was not imported:\n") + c.message +
                      QStringLiteral("\nThe other lines were imported."));
    }
}

// The terminal appends while the import reads: a line cut inside a field is left for the next
// import, which posts it once it is whole, and only once.
TEST_P(TradeImportTest, GrowingFilePostsEachTradeOnce) {
    // Only this line is ended from the start; the stages add the line ends of the other two
    // themselves, because the end of a line is what decides whether it is taken.
    const QByteArray first = TradeLine().tradeNo("1").text() + "\r\n";
    const QByteArray second = TradeLine().tradeNo("2").orderNo("1200000000000002").text();
    const QByteArray third = TradeLine().tradeNo("3").orderNo("1200000000000003").text();
    const QString note = QStringLiteral("1 unfinished line left for the next import");
    // The stages follow one file as it grows, so the day table is not reset between them. The
    // first cut leaves the order number at 12000000, a number that looks valid but is not the
    // whole one. A CR is enough to end the line, and the LF that follows neither starts a new line
    // nor makes the trade count twice. The last stage ends its line with LF alone.
    const struct {
        const char* name;
        QByteArray file;
        qint64 inserted;
        bool unfinished;
    } stages[] = {
        {"second line cut inside its order number", first + second.left(second.indexOf("12000000") + 8), 1,
         true},
        {"second line written up to its CR", first + second + "\r", 1, false},
        {"its LF written", first + second + "\r\n", 0, false},
        {"third line begun", first + second + "\r\n" + third.left(10), 0, true},
        {"third line complete", first + second + "\r\n" + third + "\n", 1, false},
    };
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.name);
        // A value the import never sends, so that the comparison below also proves that an empty
        // note was really passed on and did not just stay from before.
        status_.note = QStringLiteral("(none)");
        const TradeImportResult result = import(stage.file);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
        EXPECT_EQ(result.inserted, stage.inserted);
        EXPECT_EQ(result.unfinished, stage.unfinished ? 1 : 0);
        EXPECT_EQ(result.note, stage.unfinished ? note : QString());
        EXPECT_EQ(status_.note, result.note) << "the status tells it";
        EXPECT_TRUE(result.report.messages.empty()) << "an unfinished line is no reason for a box";
    }
    // The full order numbers prove that no cut line was posted.
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("TRADENO, ORDERNO")),
              QStringList({"1|1100000000000001", "2|1200000000000002", "3|1200000000000003"}));
}

// A file whose lines end with a CR alone is read line by line.
TEST_P(TradeImportTest, CrOnlyFileIsReadLineByLine) {
    QByteArray file;
    // Each line gets a ctcl value ending in its own trade number, 111111111111011 for trade 1, so
    // lines run together or mixed up would show in the stored rows.
    for (const char* trade : {"1", "2", "3"})
        file += TradeLine().tradeNo(trade).ctcl(QByteArray("11111111111101") + trade).text() + "\r";
    const TradeImportResult result = import(file);
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
    EXPECT_EQ(result.lines, 3);
    EXPECT_TRUE(result.report.messages.empty());
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("TRADENO, TRN_CTCLID")),
              QStringList({"1|111111111111011", "2|111111111111012", "3|111111111111013"}));
}

// Thirty huge bad lines: the message lists twenty, each short, and names the log file in the
// output folder that lists all thirty. The same file imported again is not logged again; once
// its bad lines change, another import in the same second writes a file of its own.
TEST_P(TradeImportTest, LongListOfBadLinesGoesToALogFile) {
    // Holds the time at 10:15:00 for the whole test. The log file is named after it, so all three
    // imports want the name tradeimport-20220728-101500.log.
    const testsupport::FixedClock clock(QDateTime(kDay, QTime(10, 15, 0)));
    QByteArray file = TradeLine().tradeNo("1").text() + "\r\n";
    for (int i = 0; i < 30; ++i) {
        const QByteArray big(i % 2 == 0 ? 60000 : 1 << 20, 'A');  // under the line cap, and over it
        file += TradeLine().tradeNo("2").symbol(big).text() + "\r\n";
    }
    const QString folder = logFolder();
    const QByteArray firstFile = file;
    // One more bad line makes 31 and changes the list, so the log written before no longer covers
    // it.
    const QByteArray changedFile = file + TradeLine().tradeNo("3").qty("x").text() + "\r\n";
    const struct {
        // Refers to the two files above, which outlive this array.
        const QByteArray& file;
        const char* log;
        qint64 rejected;
    } imports[] = {{firstFile, "tradeimport-20220728-101500.log", 30},
                   {firstFile, "tradeimport-20220728-101500.log", 30},
                   {changedFile, "tradeimport-20220728-101500-2.log", 31}};
    for (const auto& [content, name, rejected] : imports) {
        SCOPED_TRACE(name);
        const TradeImportResult result = import(content);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
        EXPECT_EQ(result.rejectedCount, rejected);
        // Just the count goes up to 30 or 31; the texts kept in the result stop at 20, so memory
        // does not grow with a file full of bad lines.
        EXPECT_EQ(result.rejected.size(), 20) << "only those the message lists are kept";
        const QString log = QDir(folder).filePath(QString::fromLatin1(name));
        EXPECT_EQ(result.logFile, log);
        ASSERT_EQ(result.report.messages.size(), 1);
        const QStringList text = result.report.messages[0].text.split(QLatin1Char('\n'));
        // A heading, twenty bad lines, and three closing lines: how many more there are, where the
        // log is, and what became of the other lines.
        ASSERT_EQ(text.size(), 1 + 20 + 3);
        EXPECT_EQ(text[0], QStringLiteral("%1 lines of the trade file were not imported:").arg(rejected));
        EXPECT_EQ(
            text[1],
            QStringLiteral("Line 2: SYMBOL \"%1...\" is longer than 20 characters").arg(QString(117, 'A')));
        EXPECT_EQ(text[2], QStringLiteral("Line 3: longer than 65536 characters"));
        // The limit applies to each listed line as a whole, however long the value in it is.
        for (int i = 1; i <= 20; ++i) EXPECT_LE(text[i].size(), TradeImportResult::kShownLength);
        // 30 rejected lines leave 10 unlisted, 31 leave 11.
        EXPECT_EQ(text[21], QStringLiteral("... and %1 more.").arg(rejected - 20));
        EXPECT_EQ(text[22],
                  QStringLiteral("All of them are listed in %1.").arg(QDir::toNativeSeparators(log)));
        EXPECT_EQ(text[23], QStringLiteral("The other lines were imported."));

        QFile written(log);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QStringList logged =
            QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The log has a heading and then one line for each rejected one, not just the twenty that
        // are shown.
        ASSERT_EQ(logged.size(), 1 + rejected);
        EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Lines of the trade file ")));
        // The log shortens long values just as the message does, so the first twenty lines agree
        // word for word and the file stays small.
        EXPECT_EQ(logged.mid(1, 20), text.mid(1, 20));
        EXPECT_EQ(logged[30], QStringLiteral("Line 31: longer than 65536 characters"));
    }
    // Two files after three imports. The names come sorted, and "-" sorts before ".", which puts
    // the "-2" file first.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList({"tradeimport-20220728-101500-2.log", "tradeimport-20220728-101500.log"}))
        << "a file that stays as bad is logged once";
}

// A pipe named as the trade file would hold the import until something writes into it, a folder
// is no file: refused at once, nothing changes.
TEST_P(TradeImportTest, OnlyARegularFileIsImported) {
    const QString fifo = dir_.filePath(QStringLiteral("trade.fifo"));
    // Creates the pipe with nobody writing to it; an import that opened it for reading would wait
    // here and the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const auto& [path, what] : {std::pair{fifo, "a pipe"}, std::pair{logFolder(), "a folder"}}) {
        SCOPED_TRACE(what);
        // Built by hand, because import() writes a regular file of its own and would never pass
        // these paths on.
        TradeImportRequest request;
        request.tradeFile = path;
        request.businessDate = kDay;
        const TradeImportResult result = TradeImporter(db()).FOimport(request, status_);
        EXPECT_EQ(result.outcome, TradeImportResult::Outcome::Failed);
        ASSERT_EQ(result.report.messages.size(), 1);
        EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(
            result.report.messages[0].text,
            QStringLiteral("The trade file %1 is %2, not a file the terminal writes: it cannot be imported.")
                .arg(path, QString::fromLatin1(what)));
        // The refusal comes before the day table is made, so the database has no trace of the
        // attempt.
        EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm));
    }
}

// A file of which no line is a trade line is not taken for a trade file with nothing new in it.
TEST_P(TradeImportTest, FileWithoutATradeLineIsRefused) {
    // Two lines of text, a blank one, and 25 short lines that start with a control character: 28
    // lines, of which 27 count.
    QByteArray garbage = "Dear customer,\r\nyour statement, as attached\r\n\r\n";
    for (int i = 0; i < 25; ++i) garbage += QByteArray("\x7f\x45\x4c\x46,\x02\x01") + char('a' + i) + "\n";
    const TradeImportResult result = import(garbage);
    EXPECT_EQ(result.outcome, TradeImportResult::Outcome::Failed);
    EXPECT_FALSE(result.report.changed);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Error"));
    const QStringList text = result.report.messages[0].text.split(QLatin1Char('\n'));
    // A heading, twenty lines and two closing ones. The sentence about other lines is absent, as
    // there are none that were imported.
    ASSERT_EQ(text.size(), 1 + 20 + 2);
    EXPECT_EQ(text[0],
              QStringLiteral("The trade file %1 holds no trade line: none of its 27 lines was imported.")
                  .arg(dir_.filePath(QStringLiteral("trade.txt"))));
    EXPECT_EQ(text[1], QStringLiteral("Line 1: fewer than 24 fields"));
    EXPECT_EQ(text[3], QStringLiteral("Line 4: TRADENO holds a control character (0x7f)"));
    // 27 bad lines less the 20 listed.
    EXPECT_EQ(text[21], QStringLiteral("... and 7 more."));
    EXPECT_TRUE(text[22].startsWith(QStringLiteral("All of them are listed in ")));
    EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm))
        << "nothing of the import stays";

    // Trade lines that are all bad are bad lines of a trade file.
    const TradeImportResult bad = import(QList<TradeLine>{TradeLine().qty("0"), TradeLine().price("")});
    EXPECT_EQ(bad.outcome, TradeImportResult::Outcome::Imported) << qPrintable(bad.error);
    ASSERT_EQ(bad.report.messages.size(), 1);
    EXPECT_EQ(bad.report.messages[0].title, QStringLiteral("Alert"));
    EXPECT_TRUE(bad.report.messages[0].text.startsWith(
        QStringLiteral("2 lines of the trade file were not imported:")));

    // Blank lines or a line not finished yet are no garbage: there is nothing to import yet.
    for (const QByteArray& file : {QByteArray("\r\n  \r\n"), TradeLine().text().left(40)}) {
        const TradeImportResult waiting = import(file);
        EXPECT_EQ(waiting.outcome, TradeImportResult::Outcome::Imported) << qPrintable(waiting.error);
        EXPECT_TRUE(waiting.report.messages.empty());
    }
}

// A file whose lines are all refused takes nothing: its message says that no line was imported,
// no day table is made for it, nothing else changes and no change is reported, so no refresh
// follows; the import after it knows the day's trades still. A file with a good line, new or
// imported before, says the other lines were imported, as it did.
TEST_P(TradeImportTest, AFileOfRefusedLinesOnlySaysNoLineWasImportedAndChangesNothing) {
    // Line one of these fails by its quantity and line two by its price, so both can be told apart
    // in the message wherever they stand in the file.
    const QByteArray bad = TradeLine().tradeNo("2").qty("0").text() + "\r\n" +
                           TradeLine().tradeNo("3").price("").text() + "\r\n";
    const QByteArray good = TradeLine().tradeNo("1").text() + "\r\n";
    // The two markers take the line numbers, which depend on whether the good line stands before
    // the bad ones (2 and 3) or after them (1 and 2).
    const QString refused = QStringLiteral(
        "2 lines of the trade file were not imported:\n"
        "Line %1: QTY \"0\" is out of range (1 to 9999999999)\n"
        "Line %2: TRADEPRICE \"\" is not a number\n");
    const QString none = QStringLiteral("No line was imported: the trades are as they were.");
    const QString other = QStringLiteral("The other lines were imported.");
    // The cases cross two questions: whether the day had been imported before, and whether the
    // file has a good line. A good line that is already known still counts as taken, so the third
    // case reports a change although nothing is inserted.
    const struct {
        const char* name;
        bool dayImported;  // the good line imported before
        QByteArray file;
        QString message;
        bool changed;
        QStringList day;  // the day table's rows after; empty: no day table
    } cases[] = {
        {"bad lines only, a new day", false, bad, refused.arg(1).arg(2) + none, false, {}},
        {"bad lines only, the day imported before", true, bad, refused.arg(1).arg(2) + none, false, {"1|11"}},
        {"bad lines and a line imported before",
         true,
         good + bad,
         refused.arg(2).arg(3) + other,
         true,
         {"1|11"}},
        {"bad lines and a new line", false, bad + good, refused.arg(1).arg(2) + other, true, {"1|11"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case decides for itself whether the day exists, so what the last one left must go
        // first.
        freshDay();
        if (c.dayImported) {
            // Makes the day table and its one known trade; were nothing inserted, the case would
            // not test what its name says.
            ASSERT_EQ(import(good).inserted, 1);
        }
        const TradeImportResult result = import(c.file);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
        ASSERT_EQ(result.report.messages.size(), 1);
        EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(result.report.messages[0].text, c.message);
        EXPECT_EQ(result.report.changed, c.changed) << "a change only when a line was taken";
        EXPECT_EQ(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm),
                  !c.day.isEmpty());
        // Without a day table the query itself would fail, so its rows are only read where it must
        // exist.
        if (!c.day.isEmpty()) {
            EXPECT_EQ(dayTrades(), c.day);
        }
        EXPECT_EQ(postedTrades(), c.day);

        // The next import takes the good line once.
        const TradeImportResult next = import(good);
        // Without a day table the good line is new. With one it is known already, and had the
        // refused file disturbed the known trades it would be inserted a second time.
        EXPECT_EQ(next.inserted, c.day.isEmpty() ? 1 : 0);
        EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("1|11")});
    }
}

// An empty file differs from one full of garbage: no line was refused, so the import succeeds and
// prepares the day table and its indexes for the trades to come.
TEST_P(TradeImportTest, EmptyFileMakesTheDayTable) {
    const TradeImportResult result = import(QByteArray());
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
    EXPECT_EQ(result.inserted, 0);
    EXPECT_TRUE(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm));
    EXPECT_TRUE(db::Catalogue(db()).indexExists(QStringLiteral("sysadm"), QStringLiteral("FO28072022_idx1")));
}

// The request has a date but no file name. This has an outcome of its own, NoFile, with an
// information text, and is not reported as a failure.
TEST_P(TradeImportTest, NoFilePathIsToldAndChangesNothing) {
    TradeImportRequest request;
    request.businessDate = kDay;
    // Calls the importer directly, since import() would fill in a path.
    const TradeImportResult result = TradeImporter(db()).FOimport(request, status_);
    EXPECT_EQ(result.outcome, TradeImportResult::Outcome::NoFile);
    EXPECT_TRUE(messages_.messages.empty()) << "the import opens no box";
    EXPECT_FALSE(result.report.changed);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].text, QStringLiteral("Trade File Path is Missing or Invalid!"));
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Information"));
    EXPECT_EQ(result.report.messages[0].icon, msg::Icon::Information);
    EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm));
    // The import turns back before it sets any state, so the status never shows "Importing".
    EXPECT_TRUE(status_.states.isEmpty());
}

// A path is given but nothing is there. Unlike an empty path this is a failure, and its text names
// the file so that the user can see which one was looked for.
TEST_P(TradeImportTest, MissingFileIsAnErrorAndChangesNothing) {
    TradeImportRequest request;
    request.tradeFile = dir_.filePath(QStringLiteral("absent.txt"));
    request.businessDate = kDay;
    const TradeImportResult result = TradeImporter(db()).FOimport(request, status_);
    EXPECT_EQ(result.outcome, TradeImportResult::Outcome::Failed);
    EXPECT_TRUE(messages_.messages.empty()) << "the import opens no box";
    EXPECT_FALSE(result.report.changed);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Error"));
    // The title says "Error" while the icon stays the information one; the two are set
    // independently.
    EXPECT_EQ(result.report.messages[0].icon, msg::Icon::Information);
    EXPECT_TRUE(result.report.messages[0].text.contains(QStringLiteral("absent.txt")));
    EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm));
}

// The keys of the day table stay in memory from one import to the next. Whatever changed the
// table since, on this connection or another, makes the next import read them anew: a line whose
// row went is imported again, and only a table that nothing changed keeps every line known.
TEST_P(TradeImportTest, KnownLinesAreReadAnewWhenTheDayTableChanged) {
    const QList<TradeLine> file = {TradeLine().tradeNo("1"), TradeLine().tradeNo("2"),
                                   TradeLine().tradeNo("3")};
    const QString deleteSecond = QStringLiteral("DELETE FROM %1 WHERE TRADENO = '2'");
    // Puts one row in place of the deleted one, so the table has three rows again and its row
    // count alone would not give the change away. IMP_FLAG 'Y' marks the row as handled, which
    // keeps it out of the next posting.
    const QString addOther = QStringLiteral(
        "INSERT INTO %1 (TRADENO, ORDERNO, TRN_QTY, TRADE_TIME, TRADESTATUS, IMP_FLAG)"
        " VALUES ('9', '9', 1, '10:00:00', '11', 'Y')");
    const struct {
        const char* name;
        // True if the statements run on the second connection, which the importer's own connection
        // knows nothing about.
        bool otherConnection;
        QStringList statements;
        qint64 inserted;  // by the next import of the same file
    } cases[] = {
        {"nothing changed", false, {}, 0},
        {"another connection deleted a row", true, {deleteSecond}, 1},
        {"another connection replaced a row by another", true, {deleteSecond, addOther}, 1},
        {"this connection replaced a row by another", false, {deleteSecond, addOther}, 1},
        {"this connection emptied the table", false, {QStringLiteral("DELETE FROM %1")}, 3},
    };
    // Opened with the same settings, so it works on the same database through a session of its
    // own.
    const std::unique_ptr<db::Database> other = db::Database::open(connectionSettings());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm))
            db().exec(QStringLiteral("DROP TABLE ") + kDayTable);
        // The keys remembered from the case before belong to a dropped table. All three lines must
        // still be new here, so a table made again under the same name may not inherit them.
        ASSERT_EQ(import(file).inserted, 3);
        // The table name is filled in here, which lets the same statements serve both connections.
        for (const QString& statement : c.statements)
            (c.otherConnection ? *other : db()).exec(statement.arg(kDayTable));
        const TradeImportResult again = import(file);
        ASSERT_EQ(again.outcome, TradeImportResult::Outcome::Imported) << qPrintable(again.error);
        // Only the lines whose rows went come back: one after a single delete, all three after the
        // table was emptied, and the others remain duplicates.
        EXPECT_EQ(again.inserted, c.inserted);
        EXPECT_EQ(again.duplicates, 3 - c.inserted);
    }
}

// A row the validation deletes (a trade that its modification replaces) is no longer known: the
// next import takes its line again (and the validation removes it again), exactly as an import
// that reads the day table anew.
TEST_P(TradeImportTest, RowsTheValidationDeletedAreNoLongerKnown) {
    // The modification changes the quantity to 60, so its key differs from that of the '11' line.
    // Its row therefore does not keep the '11' line known, unlike in
    // SecondImportOfTheFileAddsOnlyModifiedTrades, where both have the same quantity.
    const QList<TradeLine> file = {TradeLine().tradeNo("1"), TradeLine().tradeNo("1").status("12").qty("60")};
    ASSERT_EQ(import(file).inserted, 2);
    EXPECT_EQ(dayTrades(), QStringList{QStringLiteral("1|12")});
    // The same import with the remembered keys and then with keys read from the table. Both must
    // give the same counts and rows, or the outcome would depend on whether the program had been
    // restarted in between.
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "keys kept from the last import" : "keys read from the day table");
        if (!kept) TradeImporter::forgetKnownTrades();
        const TradeImportResult again = import(file);
        ASSERT_EQ(again.outcome, TradeImportResult::Outcome::Imported) << qPrintable(again.error);
        // Two lines are taken, the '11' line whose row is gone and the '12' line that is taken at
        // every import; the validation then leaves one row of them.
        EXPECT_EQ(again.inserted, 2) << "the replaced '11' line is new again";
        EXPECT_EQ(again.duplicates, 0);
        EXPECT_EQ(dayTrades(), QStringList{QStringLiteral("1|12")});
        EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("1|12")});
    }
}

// A line without a client code is neither a client trade nor one on the member's own account:
// the user-id mapping gives it no client, whether the import made the day table (its rows written
// already marked) or found it, and mapping rows that would match its terminal twice do not stop
// the import. The file's client codes of the other lines stay as they are.
TEST_P(TradeImportTest, LineWithoutClientCodeIsLeftWithoutOne) {
    // Both codes match user id 20011 once leading zeros are ignored. The same double match makes
    // the import fail in FailedValidationLeavesNothingOfTheImport, where a waiting row has a
    // client code.
    db().exec(
        QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (BRANCHCODE, CLIENTID, PROCLIENT) VALUES"
                       " ('20011', 'A1', 'P1'), ('020011', 'A2', 'P2')"));
    // One line without a client, one of a client, and one whose client code is the member id
    // 08756.
    const QList<TradeLine> first = {TradeLine().tradeNo("1").client(""),
                                    TradeLine().tradeNo("2").client("CL002"),
                                    TradeLine().tradeNo("3").client("08756")};
    QList<TradeLine> second = first;
    // Trade 4 has only blanks as its client code, which must count as empty too.
    second << TradeLine().tradeNo("4").client("  ") << TradeLine().tradeNo("5").client("CL005");
    // The first import makes the day table and inserts 3. The second finds it, knows those three
    // lines and inserts the 2 new ones, so both ways of writing rows are covered.
    for (const auto& [lines, inserted] : {std::pair{first, 3}, std::pair{second, 2}}) {
        const TradeImportResult result = import(lines, true);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
        EXPECT_EQ(result.inserted, inserted);
    }
    // Trades 1 and 4 end with both client columns empty; neither A1 or A2 nor P1 or P2 of the
    // mapping has been filled in.
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("TRADENO, ORGCLIENTID, CLIENTCODE")),
              QStringList({"1||", "2|CL002|CL002", "3|08756|08756", "4||", "5|CL005|CL005"}));
    // No client is created for an empty code, so three rows remain for five trades.
    EXPECT_EQ(rows(QStringLiteral("sysadm.PARTYMST"), QStringLiteral("PAR_CODE"), QStringLiteral("1 = 1"),
                   QStringLiteral("PAR_CODE")),
              QStringList({"08756", "CL002", "CL005"}));
}

TEST_P(TradeImportTest, FailedValidationLeavesNothingOfTheImport) {
    // Unposted rows a loader import left without client codes; two mapping rows for their
    // terminal make the validation stop.
    ASSERT_EQ(import({TradeLine().tradeNo("1")}).outcome, TradeImportResult::Outcome::Imported);
    // Written past the importer, with neither IMP_FLAG nor CLIENTCODE, so the next validation
    // finds it unposted and looks for its client by user id.
    db().exec(
        QStringLiteral("INSERT INTO %1 (TRADENO, ORDERNO, TRADESTATUS, USERID, ORGCLIENTID, TMID, TRADE_DATE)"
                       " VALUES ('9', '9', '11', '20011', 'CL009', '08756', :d)")
            .arg(kDayTable),
        {{QStringLiteral(":d"), kDay}});
    // 20011 and 020011 are the same terminal when leading zeros are ignored, so there are two
    // candidates and no rule to choose between A1 and A2.
    db().exec(
        QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (BRANCHCODE, CLIENTID) VALUES ('20011', 'A1'),"
                       " ('020011', 'A2')"));
    // The first import left "Importing" and "Idle" behind; the check at the end is about the
    // failing run alone.
    status_.states.clear();

    // Trade 1 is known and trade 2 is new, so something has been written by the time the
    // validation stops, and there is something to roll back.
    const TradeImportResult result =
        import(QList<TradeLine>{TradeLine().tradeNo("1"), TradeLine().tradeNo("2")}, true);
    EXPECT_EQ(result.outcome, TradeImportResult::Outcome::Failed);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(
        result.report.messages[0].text,
        QStringLiteral("The trade of user id 20011, client code CL009 matches 2 rows of the user-id mapping"
                       " (SYSADM.FOBRANCHFILE):\n"
                       "BRANCHCODE 20011, CLIENTID A1\n"
                       "BRANCHCODE 020011, CLIENTID A2\n"
                       "Keep only one of them and import again. Nothing of this import has been saved."));
    EXPECT_EQ(dayTrades(), QStringList({"1|11", "9|11"})) << "line 2 rolled back";
    // One row with an empty flag, not an empty list: row 9 is still there and still unposted, so
    // it can be posted once the mapping is put right.
    EXPECT_EQ(rows(kDayTable, QStringLiteral("IMP_FLAG"), QStringLiteral("TRADENO = '9'")),
              QStringList{QString()});
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("1|11")});
    EXPECT_EQ(status_.states, QStringList{QStringLiteral("Importing")})
        << "the status shows where it stopped";
}

TEST_P(TradeImportTest, RequestFromTheSettings) {
    // The request keeps what the settings were when it was made.
    const TradeImportRequest request = [] {
        // Each Restore puts a value into a global setting and sets the old one back when it goes
        // out of scope. They need names, as unnamed ones would end, and restore, at once.
        const testsupport::Restore tradeFile(functions::gTradeFile, QStringLiteral("c:\\trade.txt"));
        const testsupport::Restore curDate(functions::gCurDate, QStringLiteral("28-07-2022"));
        const testsupport::Restore ctclIdPara(functions::gCtclIdPara, QStringLiteral("2"));
        const testsupport::Restore proCode(functions::gProCode, QStringLiteral("PRO"));
        // The request is made while the settings hold; by the time it is checked they are back to
        // their old values, so it passes only if it kept copies.
        return TradeImportRequest::fromSettings(true);
    }();
    EXPECT_EQ(request.tradeFile, QStringLiteral("c:\\trade.txt"));
    // The text 28-07-2022 is read as day, month, year.
    EXPECT_EQ(request.businessDate, kDay);
    EXPECT_TRUE(request.userIdWise);
    EXPECT_EQ(request.validation().ctclIdPara, QStringLiteral("2"));
    EXPECT_EQ(request.validation().proCode, QStringLiteral("PRO"));
    // Ties kDayTable, which the tests above use in their SQL, to the name the program derives from
    // the business date.
    EXPECT_EQ(daytable::qualifiedName(request.businessDate), kDayTable);
}

// TEST_P bodies run only for the parameters their suite is instantiated with, so a new suite needs
// a line like this one for its tests to run.
BRENIT_DATABASE_TEST_SUITE(TradeImportTest);

}  // namespace
