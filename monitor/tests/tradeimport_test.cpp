#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <utility>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/schema/daytable.h"
#include "monitor/tradeimport.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"
#include "testsupport/tradeline.h"

using monitor::TradeImporter;
using monitor::TradeImportRequest;
using monitor::TradeImportResult;

namespace {

const QDate kDay(2022, 7, 28);
const QString kDayTable = QStringLiteral("sysadm.FO28072022");

using testsupport::TradeLine;

class StatusRecorder final : public monitor::TradeImportStatus {
public:
    void showState(const QString& text) override { states << text; }
    void showCount(const QString& text) override { count = text; }
    QStringList states;
    QString count;
};

class TradeImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::partyMasterTable()});
    }

    TradeImportResult import(const QByteArray& content, bool userIdWise = false) {
        const QString path = dir_.filePath(QStringLiteral("trade.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        TradeImportRequest request;
        request.tradeFile = path;
        request.businessDate = kDay;
        request.userIdWise = userIdWise;
        request.ctclIdPara = QStringLiteral("1");
        request.proCode = QStringLiteral("PRO");
        messages_.clear();
        TradeImportResult result = TradeImporter(db()).FOimport(request, status_);
        EXPECT_TRUE(messages_.messages.empty()) << "the import opens no box; the window shows its report";
        return result;
    }
    TradeImportResult import(const QList<TradeLine>& lines, bool userIdWise = false) {
        return import(testsupport::tradeFile(lines), userIdWise);
    }

    // The rows of a table, each as its columns joined by "|" (NULL as empty text), in the order
    // they were written.
    QStringList rows(const QString& table, const QString& columns,
                     const QString& where = QStringLiteral("1 = 1"),
                     const QString& order = QStringLiteral("ROW_ID")) {
        return testsupport::rows(
            db(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4").arg(columns, table, where, order),
            {}, testsupport::Null::Empty);
    }
    QStringList dayTrades() { return rows(kDayTable, QStringLiteral("TRADENO, TRADESTATUS")); }
    QStringList postedTrades() {
        return rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("TRADENO, TRADESTATUS"));
    }
    void addMapping(const QString& recordType, const QString& branchCode) {
        db().exec(QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (RECORDTYPE, BRANCHCODE) VALUES (:t, :b)"),
                  {{QStringLiteral(":t"), recordType}, {QStringLiteral(":b"), branchCode}});
    }

    QTemporaryDir dir_;
    StatusRecorder status_;
    testsupport::MessageRecorder messages_;
};

TEST_P(TradeImportTest, WritesTheDayTableAndPostsTheTrades) {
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
    for (const char* index : {"FO28072022_idx", "FO28072022_idx1", "FO28072022_idx2"})
        EXPECT_TRUE(catalogue.indexExists(QStringLiteral("sysadm"), QString::fromLatin1(index))) << index;
    EXPECT_EQ(status_.states, QStringList({"Importing", "Idle"}));
    EXPECT_EQ(status_.count, QString());
}

TEST_P(TradeImportTest, SecondImportOfTheFileAddsOnlyModifiedTrades) {
    const QList<TradeLine> file = {
        TradeLine().tradeNo("5000001"), TradeLine().tradeNo("5000002").orderNo("1100000000000002"),
        TradeLine().tradeNo("5000002").status("12").client("CL002").orderNo("1100000000000002"),
        TradeLine().tradeNo("5000003").orderNo("1100000000000003")};
    TradeImportResult first = import(file);
    ASSERT_EQ(first.outcome, TradeImportResult::Outcome::Imported) << qPrintable(first.error);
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
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("CLIENTCODE"),
                   QStringLiteral("TRADESTATUS = '12'")),
              QStringList{QStringLiteral("CL002")});
}

TEST_P(TradeImportTest, ModificationInALaterImportReplacesThePostedTrade) {
    const TradeLine trade = TradeLine().tradeNo("5000002");
    TradeLine modified = trade;
    modified.status("12");
    modified.client("CL002");
    ASSERT_EQ(import({trade}).outcome, TradeImportResult::Outcome::Imported);
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("5000002|11")});
    ASSERT_EQ(import({trade, modified}).outcome, TradeImportResult::Outcome::Imported);
    EXPECT_EQ(dayTrades(), QStringList{QStringLiteral("5000002|12")});
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("5000002|12")})
        << "never beside the trade it replaces";
}

TEST_P(TradeImportTest, ModificationOfAnotherDayIsPostedOnceAtEveryImport) {
    // A file of another day than the business date (the program ran past midnight).
    const TradeLine trade = TradeLine().tradeDate("29 Jul 2022 09:15:01");
    TradeLine modified = trade;
    modified.status("12");
    for (int run = 0; run < 3; ++run)
        ASSERT_EQ(import({trade, modified}).outcome, TradeImportResult::Outcome::Imported);
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("5000001|12")});
}

// A line is known by trade number and order number (by value), signed quantity and trade time.
TEST_P(TradeImportTest, DuplicateTest) {
    const TradeLine known;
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
        EXPECT_EQ(result.duplicates, c.duplicate ? 1 : 0);
        EXPECT_EQ(result.inserted, c.duplicate ? 0 : 1);
    }
}

TEST_P(TradeImportTest, LineWithoutTradeTimeIsKnownTheSecondTime) {
    const TradeLine line = TradeLine().tradeTime("28 Jul 2022");
    ASSERT_EQ(import({line}).inserted, 1);
    const TradeImportResult again = import({line});
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(postedTrades().size(), 1);
}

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
        db().exec(QStringLiteral("DELETE FROM sysadm.FOBRANCHFILE"));
        if (db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm))
            db().exec(QStringLiteral("DROP TABLE ") + kDayTable);
        for (const auto& [type, code] : c.mapping)
            addMapping(QString::fromLatin1(type), QString::fromLatin1(code));
        const TradeImportResult result = import(kFilterLines);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported);
        QStringList imported;
        for (const QString& row : dayTrades()) imported << row.section(QLatin1Char('|'), 0, 0);
        EXPECT_EQ(imported, c.imported);
        EXPECT_EQ(result.filtered, 4 - c.imported.size());
    }
}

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
    file += "3,11,FUTIDX,NIFTY\r\n";                                    // too few fields: no message
    file += TradeLine().tradeNo("4").client("O'NEIL").text() + "\r\n";  // a quote is data
    file += TradeLine().tradeNo("5").price("").text() + "\r\n";
    file += TradeLine().tradeNo("6").client("CLIENT000000000X").text() + "\r\n";  // 16 characters
    file += TradeLine().tradeNo("7").text();
    for (int run = 0; run < 2; ++run) {
        const TradeImportResult result = import(file);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
        EXPECT_EQ(result.lines, 8);
        EXPECT_EQ(result.tooFewFields, 2);
        EXPECT_EQ(result.inserted, run == 0 ? 3 : 0);
        ASSERT_EQ(result.report.messages.size(), 1) << "one message per import";
        EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(result.report.messages[0].text,
                  QStringLiteral("3 lines of the trade file were not imported:\n"
                                 "Line 2: TRADENO \"2'\" is not a number\n"
                                 "Line 6: TRADEPRICE \"\" is not a number\n"
                                 "Line 7: CLIENTCODE \"CLIENT000000000X\" is longer than 15 characters\n"
                                 "The other lines were imported."));
    }
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("TRADENO, CLIENTCODE")),
              QStringList({"1|CL001", "4|O'NEIL", "7|CL001"}));
}

TEST_P(TradeImportTest, EmptyFileMakesTheDayTable) {
    const TradeImportResult result = import(QByteArray());
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
    EXPECT_EQ(result.inserted, 0);
    EXPECT_TRUE(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm));
    EXPECT_TRUE(db::Catalogue(db()).indexExists(QStringLiteral("sysadm"), QStringLiteral("FO28072022_idx1")));
}

TEST_P(TradeImportTest, NoFilePathIsToldAndChangesNothing) {
    TradeImportRequest request;
    request.businessDate = kDay;
    const TradeImportResult result = TradeImporter(db()).FOimport(request, status_);
    EXPECT_EQ(result.outcome, TradeImportResult::Outcome::NoFile);
    EXPECT_TRUE(messages_.messages.empty()) << "the import opens no box";
    EXPECT_FALSE(result.report.changed);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].text, QStringLiteral("Trade File Path is Missing or Invalid!"));
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Information"));
    EXPECT_EQ(result.report.messages[0].icon, msg::Icon::Information);
    EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm));
    EXPECT_TRUE(status_.states.isEmpty());
}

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
    const QString addOther = QStringLiteral(
        "INSERT INTO %1 (TRADENO, ORDERNO, TRN_QTY, TRADE_TIME, TRADESTATUS, IMP_FLAG)"
        " VALUES ('9', '9', 1, '10:00:00', '11', 'Y')");
    const struct {
        const char* name;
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
    const std::unique_ptr<db::Database> other = db::Database::open(connectionSettings());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm))
            db().exec(QStringLiteral("DROP TABLE ") + kDayTable);
        ASSERT_EQ(import(file).inserted, 3);
        for (const QString& statement : c.statements)
            (c.otherConnection ? *other : db()).exec(statement.arg(kDayTable));
        const TradeImportResult again = import(file);
        ASSERT_EQ(again.outcome, TradeImportResult::Outcome::Imported) << qPrintable(again.error);
        EXPECT_EQ(again.inserted, c.inserted);
        EXPECT_EQ(again.duplicates, 3 - c.inserted);
    }
}

// A row the validation deletes (a trade that its modification replaces) is no longer known: the
// next import takes its line again (and the validation removes it again), exactly as an import
// that reads the day table anew.
TEST_P(TradeImportTest, RowsTheValidationDeletedAreNoLongerKnown) {
    const QList<TradeLine> file = {TradeLine().tradeNo("1"), TradeLine().tradeNo("1").status("12").qty("60")};
    ASSERT_EQ(import(file).inserted, 2);
    EXPECT_EQ(dayTrades(), QStringList{QStringLiteral("1|12")});
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "keys kept from the last import" : "keys read from the day table");
        if (!kept) TradeImporter::forgetKnownTrades();
        const TradeImportResult again = import(file);
        ASSERT_EQ(again.outcome, TradeImportResult::Outcome::Imported) << qPrintable(again.error);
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
    db().exec(
        QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (BRANCHCODE, CLIENTID, PROCLIENT) VALUES"
                       " ('20011', 'A1', 'P1'), ('020011', 'A2', 'P2')"));
    const QList<TradeLine> first = {TradeLine().tradeNo("1").client(""),
                                    TradeLine().tradeNo("2").client("CL002"),
                                    TradeLine().tradeNo("3").client("08756")};
    QList<TradeLine> second = first;
    second << TradeLine().tradeNo("4").client("  ") << TradeLine().tradeNo("5").client("CL005");
    for (const auto& [lines, inserted] : {std::pair{first, 3}, std::pair{second, 2}}) {
        const TradeImportResult result = import(lines, true);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << qPrintable(result.error);
        EXPECT_EQ(result.inserted, inserted);
    }
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("TRADENO, ORGCLIENTID, CLIENTCODE")),
              QStringList({"1||", "2|CL002|CL002", "3|08756|08756", "4||", "5|CL005|CL005"}));
    EXPECT_EQ(rows(QStringLiteral("sysadm.PARTYMST"), QStringLiteral("PAR_CODE"), QStringLiteral("1 = 1"),
                   QStringLiteral("PAR_CODE")),
              QStringList({"08756", "CL002", "CL005"}));
}

TEST_P(TradeImportTest, FailedValidationLeavesNothingOfTheImport) {
    // Unposted rows a loader import left without client codes; two mapping rows for their
    // terminal make the validation stop.
    ASSERT_EQ(import({TradeLine().tradeNo("1")}).outcome, TradeImportResult::Outcome::Imported);
    db().exec(
        QStringLiteral("INSERT INTO %1 (TRADENO, ORDERNO, TRADESTATUS, USERID, ORGCLIENTID, TMID, TRADE_DATE)"
                       " VALUES ('9', '9', '11', '20011', 'CL009', '08756', :d)")
            .arg(kDayTable),
        {{QStringLiteral(":d"), kDay}});
    db().exec(
        QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (BRANCHCODE, CLIENTID) VALUES ('20011', 'A1'),"
                       " ('020011', 'A2')"));
    status_.states.clear();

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
    EXPECT_EQ(rows(kDayTable, QStringLiteral("IMP_FLAG"), QStringLiteral("TRADENO = '9'")),
              QStringList{QString()});
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("1|11")});
    EXPECT_EQ(status_.states, QStringList{QStringLiteral("Importing")})
        << "the status shows where it stopped";
}

TEST_P(TradeImportTest, RequestFromTheSettings) {
    // The request keeps what the settings were when it was made.
    const TradeImportRequest request = [] {
        const testsupport::Restore tradeFile(functions::gTradeFile, QStringLiteral("c:\\trade.txt"));
        const testsupport::Restore curDate(functions::gCurDate, QStringLiteral("28-07-2022"));
        const testsupport::Restore ctclIdPara(functions::gCtclIdPara, QStringLiteral("2"));
        const testsupport::Restore proCode(functions::gProCode, QStringLiteral("PRO"));
        return TradeImportRequest::fromSettings(true);
    }();
    EXPECT_EQ(request.tradeFile, QStringLiteral("c:\\trade.txt"));
    EXPECT_EQ(request.businessDate, kDay);
    EXPECT_TRUE(request.userIdWise);
    EXPECT_EQ(request.validation().ctclIdPara, QStringLiteral("2"));
    EXPECT_EQ(request.validation().proCode, QStringLiteral("PRO"));
    EXPECT_EQ(daytable::qualifiedName(request.businessDate), kDayTable);
}

BRENIT_DATABASE_TEST_SUITE(TradeImportTest);

}  // namespace
