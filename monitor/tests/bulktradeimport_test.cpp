/*
 * Runs bulk trade imports against a test database and checks the rows, messages and counts they
 * leave. A test composes a trade file from TradeLine objects, the fixture writes it to a temporary
 * directory and hands it to a new importer, and the test then reads the day table, the posted
 * trades, the staging table or the prices back as text. Many tests go through both forms, the
 * refusing and the lenient one, which differ in what a rejected line does to the rest of its file.
 * Tests that need the same trade taken afresh call freshDay() between runs, as a trade already
 * imported counts as known.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <utility>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/tests/statusrecorder.h"
#include "monitor/tests/tradeday.h"
#include "monitor/trades/bulktradeimport.h"
#include "monitor/trades/tradefile.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"
#include "testsupport/tradeline.h"

using monitor::BulkTradeForm;
using monitor::BulkTradeImporter;
using monitor::BulkTradeImportResult;
using testsupport::TradeLine;
using Outcome = BulkTradeImportResult::Outcome;

namespace {

using monitortest::kDay;
using monitortest::kDayTable;

using monitortest::StatusRecorder;

// Holds what the tests share: a database, a temporary directory for the trade file, and recorders
// for status and messages. googletest makes a new fixture object for each test, so files and
// recordings do not pass from one test to the next, but within a test they add up over its
// imports.
class BulkTradeImportTest : public testsupport::DatabaseTest {
protected:
    // The day table is not among these: an import makes it, and dayTableExists() tells whether one
    // did.
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::fotrnmastTable(), schema::fobranchfileTable(), schema::partyMasterTable(),
                   schema::trfoTable(), schema::fodailypriceTable(), schema::foTokensTable()});
    }

    // Each call overwrites the same trade.txt, so a path from an earlier call then names the newer
    // content. The QFile closes as it goes out of scope, which hands over the bytes before the
    // import opens the file. The open is checked with EXPECT because ASSERT needs a function
    // returning void.
    QString writeFile(const QByteArray& content) {
        const QString path = dir_.filePath(QStringLiteral("trade.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    // The import() overloads end here, and the failure cases call it directly with an empty or
    // missing path. A new importer is built per call, so a test of what carries over from one
    // import to the next does not lean on the object itself. The business date is fixed at kDay,
    // which the expected dates and the day table's name follow.
    BulkTradeImportResult importPath(BulkTradeForm form, const QString& path, bool updateRate = false,
                                     bool userIdWise = false) {
        monitor::TradeImportRequest request;
        request.tradeFile = path;
        request.businessDate = kDay;
        request.userIdWise = userIdWise;
        request.ctclIdPara = QStringLiteral("1");
        request.proCode = QStringLiteral("PRO");
        BulkTradeImportResult result = BulkTradeImporter(db()).run(form, request, updateRate, status_);
        // The recorder is not cleared between calls, so a box opened by an earlier import of the
        // same test fails here again.
        EXPECT_TRUE(messages_.messages.empty()) << "the import opens no box; the window shows its report";
        return result;
    }
    BulkTradeImportResult import(BulkTradeForm form, const QByteArray& content, bool updateRate = false,
                                 bool userIdWise = false) {
        return importPath(form, writeFile(content), updateRate, userIdWise);
    }
    BulkTradeImportResult import(BulkTradeForm form, const QList<TradeLine>& lines, bool updateRate = false) {
        return import(form, testsupport::tradeFile(lines), updateRate);
    }

    // Gives one text per row, the columns joined by '|' and a null shown as nothing, so "||" in an
    // expected row stands for a null and an empty value alike. The default order is ROW_ID, the
    // order of insertion; a test that cannot count on that order passes a column instead.
    QStringList rows(const QString& table, const QString& columns,
                     const QString& order = QStringLiteral("ROW_ID")) {
        return testsupport::rows(db(),
                                 QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, table, order),
                                 {}, testsupport::Null::Empty);
    }
    // A row reads as trade number, signed quantity and status: "1|-50|11" is trade 1, a sale of
    // 50, status 11.
    QStringList dayTrades() { return rows(kDayTable, QStringLiteral("TRADENO, TRN_QTY, TRADESTATUS")); }
    QStringList postedTrades() {
        return rows(QStringLiteral("sysadm.fotrnmast"), QStringLiteral("TRADENO, TRN_QTY, TRADESTATUS"));
    }
    bool dayTableExists() {
        return db::Catalogue(db()).tableExists(QStringLiteral("FO28072022"), db::SchemaScope::Sysadm);
    }
    // Sets the day back so that trade numbers can be used again within one test. The staging
    // table, prices, tokens and mappings are left alone. The existence check is needed because
    // DROP TABLE fails on a table that is not there.
    void freshDay() {
        if (dayTableExists()) db().exec(QStringLiteral("DROP TABLE ") + kDayTable);
        db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast"));
    }
    void addMapping(const QString& recordType, const QString& branchCode) {
        db().exec(QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (RECORDTYPE, BRANCHCODE) VALUES (:t, :b)"),
                  {{QStringLiteral(":t"), recordType}, {QStringLiteral(":b"), branchCode}});
    }
    // Everything an import may change, to show that a refused or failed one changed nothing.
    QStringList state() {
        // Rows are collected table by table with "--" between them, so a row that moved from one
        // table to the next changes the list. The day table comes last and only when it exists;
        // thus even an empty one made by an import shows, as one more "--".
        QStringList all = postedTrades();
        all << QStringLiteral("--")
            << rows(QStringLiteral("sysadm.trfo"), QStringLiteral("TRADENO"), QStringLiteral("TRADENO"));
        all << QStringLiteral("--")
            << rows(QStringLiteral("sysadm.fodailyprice"), QStringLiteral("CONTNAME"));
        if (dayTableExists()) all << QStringLiteral("--") << dayTrades();
        return all;
    }

    QTemporaryDir dir_;
    StatusRecorder status_;
    testsupport::MessageRecorder messages_;
};

// Each line alone into a fresh day: the row the day table gets from it, or none. Both forms
// build the same row.
TEST_P(BulkTradeImportTest, BuildsTheDayRowOfALine) {
    const QString columns = QStringLiteral(
        "TRADENO, TRADE_DATE, SECURITYNAME, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRN_QTY, TRADE_TIME, "
        "ORDER_TIME,"
        " BUYSELLIND, TRN_CTCLID, ORGCLIENTID, TRN_BROK, TRADESTATUS");
    const QString trade = QStringLiteral("1|2022-07-28|FUTIDXNIFTY28JUL2022|2022-07-28|0|FX|");
    struct Case {
        const char* name;
        QByteArray line;
        QString row;  // TRN_QTY onwards after `trade`; empty: nothing loaded
    };
    const TradeLine base = TradeLine().tradeNo("1");
    // Holds the seven values after the quantity, with %1 for BUYSELLIND: "-50|" and rest.arg(2)
    // give -50|09:15:01|09:15:01|2||CL001|0|11. The gap before CL001 is the CTCL id, which the
    // base line lacks.
    const QString rest = QStringLiteral("09:15:01|09:15:01|%1||CL001|0|11");
    // Side 2 turns the quantity negative; 1, an empty side and 3 leave it positive. Status 16 and
    // a blank user id load no row, yet the import still ends as Imported without a message. For 26
    // fields, the CTCL id is set to DROP and the last five characters, ",DROP", are cut off, which
    // gives the same row as a line with an empty id. Each case alters a copy of `base`.
    const QList<Case> cases = {
        {"buy", TradeLine(base).text(), QStringLiteral("50|") + rest.arg(1)},
        {"sell", TradeLine(base).buySell("2").text(), QStringLiteral("-50|") + rest.arg(2)},
        {"no side", TradeLine(base).buySell("").text(), QStringLiteral("50|") + rest.arg(QString())},
        {"other side", TradeLine(base).buySell("3").text(), QStringLiteral("50|") + rest.arg(3)},
        {"status 16", TradeLine(base).status("16").text(), {}},
        {"no user id", TradeLine(base).userId("  ").text(), {}},
        {"expiry with blanks, time from the trade date",
         TradeLine(base).expiry("28 Jul 2022").tradeDate("28 Jul 2022 09:15:03").text(),
         QStringLiteral("50|09:15:03|09:15:03|1||CL001|0|11")},
        {"CTCL id", TradeLine(base).ctcl("111111111111011").text(),
         QStringLiteral("50|09:15:01|09:15:01|1|111111111111011|CL001|0|11")},
        {"26 fields", TradeLine(base).ctcl("DROP").text().chopped(5), QStringLiteral("50|") + rest.arg(1)},
        {"a quoted comma is one field", TradeLine(base).client("\"CL,1\"").text(),
         QStringLiteral("50|09:15:01|09:15:01|1||CL,1|0|11")},
    };
    for (const BulkTradeForm form : {BulkTradeForm::Refusing, BulkTradeForm::Lenient}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases share trade 1, so without a fresh day a repeated key such as the buy of 50
            // would be known, and the row read back would come from an earlier case.
            freshDay();
            // The line end is needed: without it the line counts as unfinished and is left for the
            // next import.
            const BulkTradeImportResult result = import(form, c.line + "\r\n");
            ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
            EXPECT_TRUE(result.report.messages.isEmpty());
            const QStringList got = rows(kDayTable, columns);
            if (c.row.isEmpty()) {
                EXPECT_TRUE(got.isEmpty()) << got.join(QLatin1Char('\n')).toStdString();
            } else {
                EXPECT_EQ(got, QStringList{trade + c.row});
            }
        }
    }
}

// A line is known by its trimmed trade number, order number and signed quantity, whatever its
// status and time; an empty trade number equals an empty one.
TEST_P(BulkTradeImportTest, LeavesOutLinesTheDayTableHolds) {
    // The second line has no trade number, so order number 77 and the quantity are what identify
    // it.
    const QList<TradeLine> first = {TradeLine().tradeNo("1"), TradeLine().tradeNo("").orderNo("77")};
    ASSERT_EQ(import(BulkTradeForm::Refusing, first).outcome, Outcome::Imported);
    // The first four repeat a held key: blanks around the number, another status, another time,
    // and the empty number with order 77 again. The fifth differs in sign (-50 against 50) and the
    // sixth in its order number, so two rows are inserted after the two already there.
    const QList<TradeLine> again = {
        TradeLine().tradeNo(" 1 "),
        TradeLine().tradeNo("1").status("12"),
        TradeLine().tradeNo("1").tradeDate("28 Jul 2022 10:00:00"),
        TradeLine().tradeNo("").orderNo("77"),
        TradeLine().tradeNo("1").buySell("2"),
        TradeLine().tradeNo("1").orderNo("1100000000000009"),
    };
    const BulkTradeImportResult result = import(BulkTradeForm::Lenient, again);
    ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
    EXPECT_EQ(result.known, 4);
    EXPECT_EQ(result.inserted, 2);
    EXPECT_EQ(dayTrades(), QStringList({"1|50|11", "|50|11", "1|-50|11", "1|50|11"}));
}

// A line repeated in one file is imported once, as the line-by-line import takes it: the key rule
// holds within the file as against the day table, in both forms, into a new day table or a made
// one; the posted position is not doubled.
TEST_P(BulkTradeImportTest, ALineRepeatedInOneFileIsImportedOnce) {
    const QList<TradeLine> lines = {TradeLine().tradeNo("1"), TradeLine().tradeNo("1"),
                                    TradeLine().tradeNo(" 1").status("12").tradeDate("28 Jul 2022 10:00:00"),
                                    TradeLine().tradeNo("1").buySell("2"), TradeLine().tradeNo("2")};
    for (const auto& [form, made] :
         {std::pair{BulkTradeForm::Refusing, false}, std::pair{BulkTradeForm::Lenient, false},
          std::pair{BulkTradeForm::Lenient, true}}) {
        SCOPED_TRACE(testing::Message() << (form == BulkTradeForm::Refusing ? "refusing" : "lenient")
                                        << (made ? ", day table made" : ""));
        freshDay();
        if (made) {
            // An empty file through the lenient form makes the day table without rows; the
            // refusing form would stop with NoLines.
            ASSERT_EQ(import(BulkTradeForm::Lenient, QByteArray()).outcome, Outcome::Imported);
        }
        const BulkTradeImportResult result = import(form, lines);
        ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
        EXPECT_EQ(result.known, 2);
        EXPECT_EQ(result.inserted, 3);
        EXPECT_EQ(dayTrades(), QStringList({"1|50|11", "1|-50|11", "2|50|11"}));
        EXPECT_EQ(postedTrades(), QStringList({"1|50|11", "1|-50|11", "2|50|11"}));
    }
}

// 'A' codes are compared without their leading zeros, 'V' codes as stored.
TEST_P(BulkTradeImportTest, FiltersByTheListedUserIdsAndClients) {
    addMapping(QStringLiteral("A"), QStringLiteral("0020001"));
    addMapping(QStringLiteral("V"), QStringLiteral("0C1"));
    addMapping(QStringLiteral("V"), QStringLiteral("C2"));
    // A line needs both a listed user id and a listed client. Trade 1 has them, 20001 being
    // 0020001 without its zeros. Trade 2 fails on client C1, which is not 0C1, and trade 3 on its
    // user id. Trade 4 has a listed client, but its id 0020001 is taken as the file has it and
    // does not equal the stripped 20001.
    const BulkTradeImportResult result =
        import(BulkTradeForm::Refusing, {TradeLine().tradeNo("1").userId("20001").client("C2"),
                                         TradeLine().tradeNo("2").userId("20001").client("C1"),
                                         TradeLine().tradeNo("3").userId("20002").client("C2"),
                                         TradeLine().tradeNo("4").userId("0020001").client("0C1")});
    ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
    EXPECT_EQ(result.filtered, 3);
    EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("1|50|11")});
}

// The refusing form takes no line of a file with a rejected one: the message lists the first
// rejected lines, and nothing changes. The lenient form imports the other lines and reports
// the rejected ones once.
TEST_P(BulkTradeImportTest, RejectedLinesRefuseOneFormAndAreReportedByTheOther) {
    ASSERT_EQ(import(BulkTradeForm::Refusing, {TradeLine().tradeNo("1")}).outcome, Outcome::Imported);
    // A leftover in the staging table, with which the first case shows two things: a refusal
    // leaves the row there, and a lenient import clears it.
    db().exec(QStringLiteral("INSERT INTO sysadm.trfo (TRADENO) VALUES ('OLD')"));
    struct Case {
        const char* name;
        QList<QByteArray> bad;
        QString firstReason;
    };
    QList<QByteArray> ten;
    for (int i = 0; i < 10; ++i) ten << TradeLine().tradeNo(QByteArray::number(10 + i)).qty("x").text();
    // The two lengths are one over their column: 16 characters against 15, and 11 against 10. In
    // the unclosed quote case trade 6 on the following line is still imported, so the open quote
    // does not reach past its own line.
    const QList<Case> cases = {
        {"client code of 16 characters",
         {TradeLine().tradeNo("2").client("C234567890123456").text()},
         QStringLiteral("Line 2: CLIENTCODE: 16 characters, the column holds 15")},
        {"user id of 11 characters",
         {TradeLine().tradeNo("2").userId("20011200112").text()},
         QStringLiteral("Line 2: USERID: 11 characters, the column holds 10")},
        {"quantity 1O",
         {TradeLine().tradeNo("2").qty("1O").text()},
         QStringLiteral("Line 2: QTY: \"1O\" is not a number")},
        {"price not a number",
         {TradeLine().tradeNo("2").price("16x").text()},
         QStringLiteral("Line 2: TRADEPRICE: \"16x\" is not a number")},
        {"unclosed quote",
         {TradeLine().tradeNo("2").symbol("\"NIFTY").text()},
         QStringLiteral("Line 2: SYMBOL: no closing \"")},
        {"ten bad lines", ten, QStringLiteral("Line 2: QTY: \"x\" is not a number")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> lines{TradeLine().tradeNo("5").text()};
        lines << c.bad << TradeLine().tradeNo("6").text();
        const QByteArray file = lines.join("\n") + "\n";
        const QStringList before = state();

        // The refusing form runs first: as it must leave the tables untouched, the lenient run can
        // take the same file from the same start.
        const BulkTradeImportResult refused = import(BulkTradeForm::Refusing, file);
        EXPECT_EQ(refused.outcome, Outcome::Refused);
        ASSERT_EQ(refused.report.messages.size(), 1);
        const msg::Message& box = refused.report.messages[0];
        EXPECT_TRUE(box.title.isEmpty()) << "the application's title";
        EXPECT_EQ(box.buttons, msg::Buttons::Ok);
        const QStringList text = box.text.split(QLatin1Char('\n'));
        // A heading and one line for each rejected line: 2 for a single one, 11 for the ten.
        EXPECT_EQ(text.size(), 1 + c.bad.size());
        EXPECT_EQ(text.value(0), QStringLiteral("import Aborted"));
        // value() gives an empty string where the text is too short, so after a wrong count above
        // this check fails in the ordinary way and does not index past the end.
        EXPECT_TRUE(text.value(1).startsWith(c.firstReason)) << text.value(1).toStdString();
        EXPECT_EQ(state(), before);

        const BulkTradeImportResult lenient = import(BulkTradeForm::Lenient, file);
        ASSERT_EQ(lenient.outcome, Outcome::Imported) << qPrintable(lenient.error);
        EXPECT_EQ(lenient.load.rejected, c.bad.size());
        ASSERT_EQ(lenient.report.messages.size(), 1);
        EXPECT_EQ(lenient.report.messages[0].title, QStringLiteral("Alert"));
        EXPECT_TRUE(lenient.report.messages[0].text.contains(c.firstReason));
        EXPECT_EQ(dayTrades(), QStringList({"1|50|11", "5|50|11", "6|50|11"}));
        EXPECT_TRUE(rows(QStringLiteral("sysadm.trfo"), QStringLiteral("TRADENO"), QStringLiteral("TRADENO"))
                        .isEmpty())
            << "no line of an earlier run stays in the staging table";
        // Back to the one held trade, which the rows expected in the next case count on.
        freshDay();
        ASSERT_EQ(import(BulkTradeForm::Refusing, {TradeLine().tradeNo("1")}).outcome, Outcome::Imported);
    }
}

// A line the line-by-line import refuses is refused by both bulk forms with the same words: the
// refusing form changes nothing, the lenient one imports the other lines and reports it.
TEST_P(BulkTradeImportTest, RefusesWhatTheLineByLineImportRefusesInItsWords) {
    ASSERT_EQ(import(BulkTradeForm::Refusing, {TradeLine().tradeNo("1")}).outcome, Outcome::Imported);
    struct Case {
        const char* name;
        QByteArray bad;
        QString message;
    };
    const TradeLine bad = TradeLine().tradeNo("2");
    // The product case has a quantity and a price that pass on their own: 9999999999 x 100.01 is
    // 1000099999899.99, over the limit of 999999999999.99. A trade date may lie from seven days
    // before the business date to one day after it, so 30 Jul is the first later day refused.
    // Appending ",X" gives a 28th field; cutting before the order number, which is the 24th,
    // leaves 23.
    const QList<Case> cases = {
        {"a sale of -50", TradeLine(bad).buySell("2").qty("-50").text(),
         QStringLiteral("Line 2: QTY \"-50\" is out of range (1 to 9999999999)")},
        {"quantity 0", TradeLine(bad).qty("0").text(),
         QStringLiteral("Line 2: QTY \"0\" is out of range (1 to 9999999999)")},
        {"price 0", TradeLine(bad).price("0").text(),
         QStringLiteral("Line 2: TRADEPRICE \"0\" is out of range (0.01 to 999999999999.99)")},
        {"negative price", TradeLine(bad).price("-1080.60").text(),
         QStringLiteral("Line 2: TRADEPRICE \"-1080.60\" is out of range (0.01 to 999999999999.99)")},
        {"a price to three decimals", TradeLine(bad).price("16500.255").text(),
         QStringLiteral("Line 2: TRADEPRICE \"16500.255\" has more than 2 decimals")},
        {"a value the refresh cannot hold", TradeLine(bad).qty("9999999999").price("100.01").text(),
         QStringLiteral(
             "Line 2: QTY x TRADEPRICE \"9999999999 x 100.01\" is out of range (up to 999999999999.99)")},
        {"28 fields", TradeLine(bad).text() + ",X", QStringLiteral("Line 2: 28 fields, more than 27")},
        {"23 fields", TradeLine(bad).text().left(TradeLine(bad).text().indexOf(",1100000000000001")),
         QStringLiteral("Line 2: fewer than 24 fields")},
        {"a trade date two days ahead", TradeLine(bad).tradeDate("30 Jul 2022 09:15:01").text(),
         QStringLiteral("Line 2: TRADEDATE \"30 Jul 2022\" is out of range (21-07-2022 to 29-07-2022)")},
        {"a trade date of year 1", TradeLine(bad).tradeDate("01 Jan 0001 09:15:01").text(),
         QStringLiteral("Line 2: TRADEDATE \"01 Jan 0001\" is out of range (21-07-2022 to 29-07-2022)")},
        {"an expiry in 1900", TradeLine(bad).expiry("28JUL1900").text(),
         QStringLiteral("Line 2: EXPIRYDATE \"28JUL1900\" is out of range (01-01-2021 to 28-07-2032)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file =
            TradeLine().tradeNo("5").text() + "\n" + c.bad + "\n" + TradeLine().tradeNo("6").text() + "\n";
        // The same bytes go through the line-by-line scan, which ties the expected words to it: if
        // only one of the two imports changes its wording, this test fails.
        const monitor::tradefile::ScanResult lineByLine = monitor::tradefile::scan(file, kDay);
        ASSERT_EQ(lineByLine.rejected.size(), 1);
        EXPECT_EQ(lineByLine.rejected[0].message(), c.message) << "the line-by-line import's words";
        const QStringList before = state();

        const BulkTradeImportResult refused = import(BulkTradeForm::Refusing, file);
        EXPECT_EQ(refused.outcome, Outcome::Refused);
        ASSERT_EQ(refused.report.messages.size(), 1);
        // The whole text is compared here, so a second reason given for the same line would fail
        // too.
        EXPECT_EQ(refused.report.messages[0].text.split(QLatin1Char('\n')),
                  QStringList({QStringLiteral("import Aborted"), c.message}));
        EXPECT_EQ(state(), before);

        const BulkTradeImportResult lenient = import(BulkTradeForm::Lenient, file);
        ASSERT_EQ(lenient.outcome, Outcome::Imported) << qPrintable(lenient.error);
        EXPECT_EQ(lenient.load.rejected, 1);
        ASSERT_EQ(lenient.report.messages.size(), 1);
        // Item 0 is the heading that counts the rejected lines, so the reason is item 1.
        EXPECT_EQ(lenient.report.messages[0].text.split(QLatin1Char('\n')).value(1), c.message);
        EXPECT_EQ(dayTrades(), QStringList({"1|50|11", "5|50|11", "6|50|11"}));
        freshDay();
        ASSERT_EQ(import(BulkTradeForm::Refusing, {TradeLine().tradeNo("1")}).outcome, Outcome::Imported);
    }
}

// The lenient form of a file whose lines are all rejected takes nothing: its message says that
// no line was imported, no day table is made for it, nothing else changes and no change is
// reported, so no refresh follows; the import after it knows the day's trades still. A file
// with a good line, new or imported before, says the other lines were imported, as it did.
TEST_P(BulkTradeImportTest, ALenientFileOfRejectedLinesOnlySaysNoLineWasImportedAndChangesNothing) {
    // One line fails because its quantity is out of range, the other because its price is no
    // number; the message has to carry both kinds.
    const QByteArray bad =
        TradeLine().tradeNo("2").qty("0").text() + "\n" + TradeLine().tradeNo("3").price("16x").text() + "\n";
    const QByteArray good = TradeLine().tradeNo("1").text() + "\n";
    // The line numbers are filled in by the case: the bad lines are 1 and 2 when they lead the
    // file, and 2 and 3 when the good line comes first.
    const QString rejected = QStringLiteral(
        "2 lines of the trade file were not imported:\n"
        "Line %1: QTY \"0\" is out of range (1 to 9999999999)\n"
        "Line %2: TRADEPRICE: \"16x\" is not a number\n");
    const QString none = QStringLiteral("No line was imported: the trades are as they were.");
    const QString other = QStringLiteral("The other lines were imported.");
    // In the third case the good line is already held, so by the key rule it adds no row, yet it
    // counts as taken: the message speaks of the other lines and `changed` is true.
    const struct {
        const char* name;
        bool dayImported;  // the good line imported before
        QByteArray file;
        QString message;
        bool changed;
    } cases[] = {
        {"bad lines only, a new day", false, bad, rejected.arg(1).arg(2) + none, false},
        {"bad lines only, the day imported before", true, bad, rejected.arg(1).arg(2) + none, false},
        {"bad lines and a line imported before", true, good + bad, rejected.arg(2).arg(3) + other, true},
        {"bad lines and a new line", false, bad + good, rejected.arg(1).arg(2) + other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDay();
        if (c.dayImported) {
            ASSERT_EQ(import(BulkTradeForm::Lenient, good).inserted, 1);
        }
        // Taken after the good line went in, so that where the day was imported before, that trade
        // is part of what must stay.
        const QStringList before = state();
        const BulkTradeImportResult result = import(BulkTradeForm::Lenient, c.file);
        ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
        ASSERT_EQ(result.report.messages.size(), 1);
        EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(result.report.messages[0].text, c.message);
        EXPECT_EQ(result.report.changed, c.changed) << "a change only when a line was taken";
        if (c.changed) {
            // Trade 1 stands there once, whether this file brought it or the import before.
            EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("1|50|11")});
        } else {
            EXPECT_EQ(state(), before);
            EXPECT_EQ(dayTableExists(), c.dayImported) << "no day table made for the file";
        }

        // The next import takes the good line once.
        const BulkTradeImportResult next = import(BulkTradeForm::Lenient, good);
        // Only the first case expects 1: there trade 1 has reached the table neither beforehand
        // nor through the file. In the other three it is known by now.
        EXPECT_EQ(next.inserted, c.dayImported || c.changed ? 0 : 1);
        EXPECT_EQ(postedTrades(), QStringList{QStringLiteral("1|50|11")});
    }
}

// The terminal may be writing the last line: without its line end it is neither posted nor
// reported, and the next import takes it whole.
TEST_P(BulkTradeImportTest, AHalfWrittenLastLineWaitsForTheNextImport) {
    // A complete line ahead of the cut one, to show that an unfinished line does not hold back
    // those before it.
    const QByteArray first = TradeLine().tradeNo("5").text() + "\r\n";
    const QByteArray last = TradeLine().tradeNo("7").qty("75").text();
    for (const BulkTradeForm form : {BulkTradeForm::Refusing, BulkTradeForm::Lenient}) {
        // The first cut ends within the quantity, after the 7 of 75. The second ends with 11, the
        // start of the order number: this leaves 24 fields, enough for a line by the field count,
        // so the missing line end is what tells that it is not whole. The third has the full text
        // and lacks just the line end.
        for (const qsizetype cut :
             {last.indexOf(",75,") + 2, last.indexOf(",1100000000000001") + 3, last.size()}) {
            SCOPED_TRACE(last.left(cut).toStdString());
            freshDay();
            const QByteArray written = first + last.left(cut);
            // The line-by-line scan has to see the same bytes as unfinished, so that both ways of
            // importing leave the line alone.
            EXPECT_TRUE(monitor::tradefile::scan(written, kDay).unfinished);
            const BulkTradeImportResult early = import(form, written);
            ASSERT_EQ(early.outcome, Outcome::Imported) << qPrintable(early.error);
            EXPECT_EQ(early.unfinished, 1);
            EXPECT_EQ(early.note, QStringLiteral("1 unfinished line left for the next import"));
            EXPECT_TRUE(early.report.messages.isEmpty());
            EXPECT_EQ(postedTrades(), QStringList({"5|50|11"}));

            // The file has grown to its full length: trade 5 is known by now, and trade 7 comes in
            // with its quantity of 75 and not a part of it.
            const BulkTradeImportResult later = import(form, first + last + "\n");
            ASSERT_EQ(later.outcome, Outcome::Imported) << qPrintable(later.error);
            EXPECT_EQ(later.unfinished, 0);
            EXPECT_EQ(later.inserted, 1);
            EXPECT_EQ(postedTrades(), QStringList({"5|50|11", "7|75|11"}));
        }
    }
}

// The lenient form stores a blank for a single quote in the symbol and the client alike, and
// SECURITYNAME, joined from instrument, symbol and expiry, carries the blank too. The refusing
// form keeps the quote as the file has it, so for such a file the two forms give different rows.
TEST_P(BulkTradeImportTest, LenientFormReadsSingleQuotesAsBlanks) {
    const QByteArray file = TradeLine().tradeNo("1").symbol("NI'FTY").client("O'NEIL").text() + "\n";
    const BulkTradeImportResult result = import(BulkTradeForm::Lenient, file);
    ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
    EXPECT_EQ(rows(kDayTable, QStringLiteral("SYMBOL, ORGCLIENTID, SECURITYNAME")),
              QStringList{QStringLiteral("NI FTY|O NEIL|FUTIDXNI FTY28JUL2022")});
    // Without this the refusing import would find trade 1 known, and the row of the lenient import
    // would be read again.
    freshDay();
    const BulkTradeImportResult refusing = import(BulkTradeForm::Refusing, file);
    ASSERT_EQ(refusing.outcome, Outcome::Imported) << qPrintable(refusing.error);
    EXPECT_EQ(rows(kDayTable, QStringLiteral("SYMBOL")), QStringList{QStringLiteral("NI'FTY")});
}

// Failures keep nothing and give one message for the common error box; a file that cannot be
// imported at all is named, an empty one stops without a word.
TEST_P(BulkTradeImportTest, FailuresChangeNothing) {
    ASSERT_EQ(import(BulkTradeForm::Refusing, {TradeLine().tradeNo("1")}).outcome, Outcome::Imported);
    const QStringList before = state();
    struct Case {
        const char* name;
        // Held as a function so that the import runs inside the loop, under the trace of its case
        // and after `before` was taken.
        std::function<BulkTradeImportResult()> run;
        Outcome outcome;
        QString text;  // the start of the one message; empty: none
    };
    // Lies in the fixture's directory, where writeFile() makes nothing but trade.txt, so no file
    // has this name.
    const QString missing = dir_.filePath(QStringLiteral("none.txt"));
    const QList<Case> cases = {
        {"no file set", [&] { return importPath(BulkTradeForm::Refusing, {}); }, Outcome::NoFile,
         QStringLiteral("Specify the file to import.")},
        {"no file set (lenient)", [&] { return importPath(BulkTradeForm::Lenient, {}); }, Outcome::NoFile,
         QStringLiteral("Specify the file to import.")},
        {"missing file", [&] { return importPath(BulkTradeForm::Refusing, missing); }, Outcome::Failed,
         QStringLiteral("Cannot open the trade file ") + missing},
        {"missing file (lenient)", [&] { return importPath(BulkTradeForm::Lenient, missing); },
         Outcome::Failed, QStringLiteral("Cannot open ") + missing},
        {"empty file", [&] { return import(BulkTradeForm::Refusing, QByteArray()); }, Outcome::NoLines, {}},
        {"expiry that does not read",
         [&] {
             return import(BulkTradeForm::Refusing,
                           {TradeLine().tradeNo("2"), TradeLine().tradeNo("3").expiry("31 Jun 2022")});
         },
         Outcome::Failed, QStringLiteral("Line 2 of ")},
        {"trade date that does not read",
         [&] { return import(BulkTradeForm::Lenient, {TradeLine().tradeNo("2").tradeDate("yesterday")}); },
         Outcome::Failed, QStringLiteral("Line 1 of ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BulkTradeImportResult result = c.run();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(result.report.changed);
        if (c.text.isEmpty()) {
            EXPECT_TRUE(result.report.messages.isEmpty());
        } else {
            ASSERT_EQ(result.report.messages.size(), 1);
            EXPECT_TRUE(result.report.messages[0].text.startsWith(c.text))
                << result.report.messages[0].text.toStdString();
        }
        // `before` is taken once for the whole loop: as no case may change anything, none needs a
        // reset before the next.
        EXPECT_EQ(state(), before);
    }
    // The cases above compare just the start of the message; this import looks further in, for the
    // field and the reason.
    const BulkTradeImportResult badDate =
        import(BulkTradeForm::Refusing, {TradeLine().tradeNo("3").expiry("31 Jun 2022")});
    EXPECT_TRUE(badDate.error.contains(QStringLiteral("EXPIRYDATE \"31 Jun 2022\" is not a date")))
        << badDate.error.toStdString();
}

// Two mapping rows that match one trade stop the validation: the rows the import made go too.
TEST_P(BulkTradeImportTest, AFailedValidationRollsTheImportBack) {
    // Runs before the mapping rows exist, so this trade goes in and gives the rollback something
    // that it must not take away.
    ASSERT_EQ(import(BulkTradeForm::Refusing, {TradeLine().tradeNo("1")}).outcome, Outcome::Imported);
    // The two codes differ by a leading zero alone and name different clients, so there is no
    // telling which row the trade belongs to.
    db().exec(
        QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (BRANCHCODE, CLIENTID, PROCLIENT) VALUES"
                       " ('20011', 'A1', 'P1'), ('020011', 'A2', 'P2')"));
    const QStringList before = state();
    // userIdWise is the last argument; the overload for a list of TradeLine has no such parameter,
    // hence the bytes built here.
    const BulkTradeImportResult result =
        import(BulkTradeForm::Refusing, testsupport::tradeFile({TradeLine().tradeNo("2")}), false, true);
    EXPECT_EQ(result.outcome, Outcome::Failed);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(result.error.contains(QStringLiteral("Keep only one of them"))) << result.error.toStdString();
    // Trade 2 may be found neither in the day table nor among the posted trades, nor left over in
    // staging.
    EXPECT_EQ(state(), before);
}

// "Update Rate": a price row per trade date and contract of the trade table at its newest
// trade's price, for contracts with a token and no price row on any date.
TEST_P(BulkTradeImportTest, UpdateRateAddsPriceRowsFromTheTrades) {
    const auto token = [&](const QString& name, const QVariant& strike, const QString& type, int code) {
        db().exec(QStringLiteral("INSERT INTO sysadm.FO_TOKENS (TOKEN, CONT_NAME, STRIKEPRICE, OPTIONTYPE)"
                                 " VALUES (:c, :n, :s, :t)"),
                  {{QStringLiteral(":c"), code},
                   {QStringLiteral(":n"), name},
                   {QStringLiteral(":s"), strike},
                   {QStringLiteral(":t"), type}});
    };
    // The tokens leave out strike and type in different ways: NIFTY has a null strike with FX,
    // INFY a zero strike with no type, and TCS has FX where its trade has an empty type. The rows
    // expected at the end for NIFTY and TCS show that a null strike matches 0 and that FX matches
    // an empty type.
    token(QStringLiteral("FUTIDXNIFTY28JUL2022"), QVariant(), QStringLiteral("FX"), 101);
    token(QStringLiteral("FUTSTKINFY28JUL2022"), 0, QString(), 102);
    token(QStringLiteral("OPTSTKTCS28JUL2022"), 3000, QStringLiteral("FX"), 103);
    // Dated a day before the trades: a price row on another date is enough to keep INFY from
    // getting one.
    db().exec(
        QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE)"
                       " VALUES (:d, 'FUTSTKINFY28JUL2022', 0, 'FX', 1500)"),
        {{QStringLiteral(":d"), QDate(2022, 7, 27)}});
    // BANKNIFTY has no token and so gets no price row. NIFTY trades twice here and once more below
    // at a third price, which shows whose price is taken.
    const QList<TradeLine> lines = {
        TradeLine().tradeNo("1").price("16500.25"),
        TradeLine().tradeNo("2").price("16510.75"),
        TradeLine().tradeNo("3").symbol("INFY").instrument("FUTSTK").price("1510"),
        TradeLine().tradeNo("4").symbol("BANKNIFTY").price("35000"),
        TradeLine().tradeNo("5").symbol("TCS").instrument("OPTSTK").strike("3000").optionType("").price(
            "12.5"),
    };
    ASSERT_EQ(import(BulkTradeForm::Refusing, lines, false).outcome, Outcome::Imported);
    EXPECT_EQ(rows(QStringLiteral("sysadm.fodailyprice"), QStringLiteral("CONTNAME")),
              QStringList{QStringLiteral("FUTSTKINFY28JUL2022")})
        << "none without Update Rate";

    // The file has just trade 6, yet TCS is priced as well, at the 12.5 of trade 5 from the
    // earlier import, since the prices come from the trade table and not from the file. NIFTY
    // takes 16520 from trade 6 over 16500.25 and 16510.75. That makes the two rows.
    const BulkTradeImportResult result =
        import(BulkTradeForm::Lenient, {TradeLine().tradeNo("6").price("16520")}, true);
    ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
    EXPECT_EQ(result.priceRows, 2);
    // INFY keeps its row as it was inserted: the date of 27 July, the price of 1500, and no expiry
    // or code.
    EXPECT_EQ(rows(QStringLiteral("sysadm.fodailyprice"),
                   QStringLiteral("WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE, OPTIONTYPE, CODE"),
                   QStringLiteral("CONTNAME")),
              QStringList({"2022-07-28|FUTIDXNIFTY28JUL2022|0|16520|2022-07-28|FX|101",
                           "2022-07-27|FUTSTKINFY28JUL2022|0|1500||FX|",
                           "2022-07-28|OPTSTKTCS28JUL2022|3000|12.5|2022-07-28||103"}));
}

// A clean file gives the same rows through either form, into a new day table or a made one.
TEST_P(BulkTradeImportTest, BothFormsGiveTheSameRows) {
    // The lines differ in side, quantity, status, instrument, client and CTCL id, so a form that
    // filled one of these in its own way would show.
    const QList<TradeLine> lines = {
        TradeLine().tradeNo("1"), TradeLine().tradeNo("2").buySell("2").qty("75").status("12"),
        TradeLine().tradeNo("3").instrument("OPTIDX").strike("16500").optionType("PE").ctcl("123"),
        TradeLine().tradeNo("4").status("17").client("08756")};
    // ROW_ID is not among the columns, so the runs are compared by content, whatever numbers their
    // rows got.
    const QString columns = QStringLiteral(
        "TRADENO, TRADE_DATE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRADEPRICE, "
        "TRADE_TIME,"
        " TRN_QTY, BRANCHID, USERID, ORDERNO, ORGCLIENTID, CLIENTCODE, SECURITYNAME, BOOKTYPE, BOOKTYPENAME,"
        " MKT_TYPE, OPENCLOSFLAG, NETPRICE, TRN_SLNO, IMP_FLAG, TRADESTATUS, BROKFLAG, TMID, BUYSELLIND, "
        "TRN_BROK,"
        " ORDER_TIME, TRN_CTCLID");
    QList<QStringList> got;
    // The third run finds the day table made (by an import of an empty file), so its rows are
    // posted by the validation rather than written as posted.
    for (const auto& [form, made] :
         {std::pair{BulkTradeForm::Refusing, false}, std::pair{BulkTradeForm::Lenient, false},
          std::pair{BulkTradeForm::Lenient, true}}) {
        freshDay();
        if (made) {
            ASSERT_EQ(import(BulkTradeForm::Lenient, QByteArray()).outcome, Outcome::Imported);
        }
        const BulkTradeImportResult result = import(form, lines);
        ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
        // One of the four lines stays in the day table without being posted.
        EXPECT_EQ(result.validation.posted, 3);
        // Day rows first, then the posted ones: 4 and 3 give the 7 checked below. A row missing
        // from one of the tables would shift the list and show in the comparison with the first
        // run.
        got << rows(kDayTable, columns) + rows(QStringLiteral("sysadm.fotrnmast"), columns);
    }
    EXPECT_EQ(got[0].size(), 7);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[0], got[2]);
    // The recorder has followed the three runs together: its first entry belongs to the start of
    // the first and its last to the end of the third.
    EXPECT_EQ(status_.states.value(0), QStringLiteral("Importing"));
    EXPECT_EQ(status_.states.last(), QStringLiteral("Idle"));
}

// The keys of the day table are kept from one import to the next. They follow what the
// validation deleted (a trade replaced by its modification is taken again at every import, as the
// file still brings it and the day table no longer holds it) and are read anew once anything else
// changed the table; a key that does not pack into numbers (a trade number with a letter) and one
// with leading zeros count the same.
TEST_P(BulkTradeImportTest, KnownLinesFollowTheDayTableFromImportToImport) {
    // Trade 5 comes as the original of 50 and as its modification to 75. The signed quantity is
    // part of the key, so both are inserted, five lines in all; the validation then deletes the
    // 50, and four rows are held.
    const QList<TradeLine> lines = {TradeLine().tradeNo("5"), TradeLine().tradeNo("5").status("12").qty("75"),
                                    TradeLine().tradeNo("6"), TradeLine().tradeNo("A7"),
                                    TradeLine().tradeNo("007")};
    const QStringList held = {"007|50|11", "5|75|12", "6|50|11", "A7|50|11"};
    // Ordered by trade number, as a row deleted and imported again gets a new ROW_ID and would
    // move to the end.
    const auto dayByTrade = [&] {
        return rows(kDayTable, QStringLiteral("TRADENO, TRN_QTY, TRADESTATUS"), QStringLiteral("TRADENO"));
    };
    BulkTradeImportResult result = import(BulkTradeForm::Lenient, lines);
    ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
    ASSERT_EQ(result.inserted, 5);
    ASSERT_EQ(dayByTrade(), held);

    struct Step {
        const char* name;
        QString change;  // run on the day table before the import
        qint64 known;
        qint64 inserted;
    };
    // The steps run one after the other on the same table, and each import brings it back to
    // `held` for the next. With the table unchanged, 4 lines are known and the 50 of trade 5 is
    // inserted and deleted again; with one row gone, 3 are known and 2 inserted.
    const QList<Step> steps = {
        {"again", {}, 4, 1},
        {"and again", {}, 4, 1},
        {"a row deleted by another hand", QStringLiteral("DELETE FROM %1 WHERE TRADENO = '6'"), 3, 2},
        {"a key that does not pack", QStringLiteral("DELETE FROM %1 WHERE TRADENO = 'A7'"), 3, 2},
        {"leading zeros", QStringLiteral("DELETE FROM %1 WHERE TRADENO = '007'"), 3, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The DELETE runs on the very connection the importer is given, so SQLite's data_version
        // does not move for it; in a TableState the change shows by the row count, 3 against 4.
        if (!step.change.isEmpty()) db().exec(step.change.arg(kDayTable));
        result = import(BulkTradeForm::Lenient, lines);
        ASSERT_EQ(result.outcome, Outcome::Imported) << qPrintable(result.error);
        EXPECT_EQ(result.known, step.known);
        EXPECT_EQ(result.inserted, step.inserted);
        EXPECT_EQ(dayByTrade(), held);
    }
}

// googletest runs TEST_P cases only for a suite that is instantiated, so the name here has to
// follow a rename of the fixture.
BRENIT_DATABASE_TEST_SUITE(BulkTradeImportTest);

}  // namespace
