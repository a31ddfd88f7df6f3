// The currency segment's trade detail export: its rows, their fields, the file and bad input.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/appsettings.h"
#include "core/schema/backofficetables.h"
#include "testsupport/databasetest.h"
#include "trades/currencytradedetailexport.h"

namespace {

using trades::CurrencyExportFile;
using trades::CurrencyTradeDetailRequest;

// A currency trade; an empty text is NULL.
struct CuTrade {
    // The defaults describe a trade that is exported: 3000 units at a market lot of 1000 make 3
    // lots, and status 11 is one the export accepts. Tests override just the field they are about.
    QString tradeNo = QStringLiteral("1");
    QString client = QStringLiteral("C1");
    QString contract = QStringLiteral("USDINR28JUL2022");
    QString exchange = QStringLiteral("NSE");
    QString quantity = QStringLiteral("3000");
    QString status = QStringLiteral("11");
    QDate day{2022, 7, 21};
    QString tradeTime = QStringLiteral("10:15:30");
    QString brokerage = QStringLiteral("1.5");
};

// Sets up clients, contracts and market lots for each test but no trades or contract notes. Tests
// add those with trade() and note(), then read the export back through lines().
class CurrencyTradeDetailTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::cutrnmastTable(), schema::cupartymstTable(), schema::cupartymstFixesTable(),
                   schema::cupartycontTable(), schema::cucontractsTable(), schema::cuparaTable()});
        // Names OWN as the firm's own code on NSE and MCX. BSE gets no row, which the tests use
        // for an exchange without a company.
        exec("insert into sysadm.cupara (EXCHANGE, COMCMID) values ('NSE', 'OWN'), ('MCX', 'OWN')");
        // The lots are chosen for the tests: 1000 gives short quotients, 3 gives one that never
        // ends, and 0 can't be divided by and must be reported.
        exec(
            "insert into sysadm.cucontracts (CONTNAME, EXCHANGE, MKTLOT) values "
            "('USDINR28JUL2022', 'NSE', 1000), ('USDINR28JUL2022', 'MCX', 1000), ('EURINR28JUL2022', 'NSE', "
            "0), "
            "('JPYINR28JUL2022', 'NSE', 3)");
        // NOFIX is a known client but gets no per-exchange row below, so its trades have no code
        // to be written under.
        for (const char* client : {"C1", "C2", "OWN", "NOFIX", "MCX1"}) party(client, client);
        // An empty short code makes the export write the client code itself, as for C1, whereas C2
        // is written as SC2. C1 has a row on MCX as well, so that its MCX trade is dropped for
        // want of a note and not of a code.
        fixes("C1", "NSE", "");
        fixes("C2", "NSE", "SC2");
        fixes("OWN", "NSE", "");
        fixes("MCX1", "MCX", "");
        fixes("C1", "MCX", "");
    }
    void exec(const char* statement, const db::Binds& binds = {}) {
        db().exec(QString::fromLatin1(statement), binds);
    }
    void party(const QString& code, const QString& name) {
        exec("insert into sysadm.cupartymst (PAR_CODE, PAR_NAME) values (:c, :n)",
             {{QStringLiteral(":c"), code}, {QStringLiteral(":n"), name}});
    }
    void fixes(const QString& client, const QString& exchange, const QString& shortCode) {
        exec("insert into sysadm.cupartymst_FIXES (PARTY_CD, EXCHANGE, SHORTCODE) values (:c, :e, :s)",
             {{QStringLiteral(":c"), client},
              {QStringLiteral(":e"), exchange},
              {QStringLiteral(":s"), shortCode}});
    }
    // The note's day is fixed at 21-07-2022, the default day of a trade, so the two match unless a
    // test moves the trade.
    void note(const QString& client, const QString& exchange, const QString& number) {
        exec("insert into sysadm.CUPARTYCONT (PARTY_CD, PDATE, EXCHANGE, CONTNO) values (:c, :d, :e, :n)",
             {{QStringLiteral(":c"), client},
              {QStringLiteral(":d"), QDate(2022, 7, 21)},
              {QStringLiteral(":e"), exchange},
              {QStringLiteral(":n"), number}});
    }
    void trade(const CuTrade& t) {
        // An empty text becomes an invalid QVariant, which is bound as NULL. Other values are
        // bound as text, and the CAST in the statement turns them into exact numerics without
        // going through a double.
        const auto number = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
        exec(
            "insert into sysadm.CUTRNMAST (ORDER_TIME, TRADE_TIME, TRADE_DATE, ORDERNO, TRADENO, CLIENTCODE, "
            "SECURITYNAME, TRN_QTY, TRADEPRICE, NETPRICE, TRN_BROK, TRADESTATUS, EXCHANGE) values "
            "('10:15:29', "
            ":tt, :d, 'O1', :tn, :c, :s, CAST(:q AS NUMERIC), 79.5, 79.5025, CAST(:b AS NUMERIC), :st, :e)",
            {{QStringLiteral(":tt"), t.tradeTime},
             {QStringLiteral(":d"), t.day},
             {QStringLiteral(":tn"), t.tradeNo},
             {QStringLiteral(":c"), t.client},
             {QStringLiteral(":s"), t.contract},
             {QStringLiteral(":q"), number(t.quantity)},
             {QStringLiteral(":b"), number(t.brokerage)},
             {QStringLiteral(":st"), t.status},
             {QStringLiteral(":e"), t.exchange}});
    }

    // The export's lines after its header (the file's text split at CR LF), or the message when
    // it wrote nothing.
    QStringList lines(const CurrencyTradeDetailRequest& request = {"NSE", "21-07-2022", "21-07-2022"},
                      CurrencyExportFile file = CurrencyExportFile::Csv) {
        const QString path = trades::currencyTradeDetailPath(folder.path(), file);
        // Removes the file of an earlier call, so that a failed export can't be mistaken for a
        // good one by reading old lines.
        QFile::remove(path);
        const core::Outcome outcome = trades::exportCurrencyTradeDetail(db(), request, folder.path(), file);
        EXPECT_EQ(outcome.messages.size(), 1);
        QFile written(path);
        // No file means the export refused, and its message is returned in place of the lines, so
        // a comparison in the test fails with the reason in view.
        if (!written.open(QIODevice::ReadOnly))
            return {QStringLiteral("message: ") + outcome.messages[0].text};
        EXPECT_EQ(outcome.messages[0].text, QStringLiteral("File ") + path + QStringLiteral(" Exported"));
        EXPECT_TRUE(outcome.messages[0].title.isEmpty()) << "the program's title";
        const QByteArray bytes = written.readAll();
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // The text ends in CR LF, so the split leaves an empty last piece, which is dropped. A
        // header and one trade split into three pieces and return one line; a header alone returns
        // an empty list.
        QStringList all = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
        all.removeLast();
        EXPECT_EQ(all.value(0), trades::currencyTradeDetailHeader());
        return all.mid(1);
    }

    // A folder for each test, deleted with the fixture, so exports of different tests never meet.
    QTemporaryDir folder;
};

TEST_P(CurrencyTradeDetailTest, TheHeaderAndALineFieldByField) {
    trade({});
    note("C1", "NSE", "CN77");
    EXPECT_EQ(trades::currencyTradeDetailHeader(),
              QStringLiteral(
                  "TRADE_ORDERTIME,TRADE_TRADETIME,TRADE_DATE,ORDER_NO,TRADE_NO,CONTRACT_NOTE_NO,CODE,NAME,"
                  "SCRIP_NAME,PURQTY,SALEQTY,TOTAL_QTY,TRN_MKTRATE,TRN_NETRATE,TRN_BROK"));
    // 3000 units over a lot of 1000 give 3 in PURQTY and TOTAL_QTY with 0 in SALEQTY. The note
    // number fills the sixth field, and the date is written with the month's short name.
    EXPECT_EQ(
        lines(),
        QStringList{"10:15:29,10:15:30,21-Jul-2022,O1,1,CN77,C1,C1,USDINR28JUL2022,3,0,3,79.5,79.5025,1.5"});
}

TEST_P(CurrencyTradeDetailTest, LotsAreExactQuotients) {
    // A positive quantity goes to PURQTY and a negative one to SALEQTY with its sign kept, so
    // -3000 gives 0,-3,-3. A NULL brokerage leaves the last field empty. The quotient -1/3 has
    // more digits than a double can hold, so the division has to be done in decimal.
    const struct {
        const char* contract;
        const char* quantity;
        const char* brokerage;
        QString lots;  // PURQTY,SALEQTY,TOTAL_QTY,...,TRN_BROK
    } cases[] = {
        {"USDINR28JUL2022", "3000", "1.5", "3,0,3,79.5,79.5025,1.5"},
        {"USDINR28JUL2022", "-3000", "1.5", "0,-3,-3,79.5,79.5025,1.5"},
        {"USDINR28JUL2022", "1500", "", "1.5,0,1.5,79.5,79.5025,"},
        {"USDINR28JUL2022", "0", "1.5", "0,0,0,79.5,79.5025,1.5"},
        {"JPYINR28JUL2022", "-1", "1.5",
         "0,-0.33333333333333333333333333333333333333,-0.33333333333333333333333333333333333333,"
         "79.5,79.5025,1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantity);
        // Clears the trades so that each case exports exactly one line.
        exec("delete from sysadm.CUTRNMAST");
        trade({.contract = c.contract, .quantity = c.quantity, .brokerage = c.brokerage});
        const QStringList got = lines();
        ASSERT_EQ(got.size(), 1);
        // Takes everything from the tenth field, PURQTY, to the end. Counting commas works here
        // because none of the fields before it contains one.
        EXPECT_EQ(got[0].section(QLatin1Char(','), 9), c.lots);
    }
}

TEST_P(CurrencyTradeDetailTest, WhichTradesAreWritten) {
    trade({.tradeNo = "1"});                  // no contract note on NSE: written, empty
    trade({.tradeNo = "2", .client = "C2"});  // two notes: twice
    note("C2", "NSE", "N1");
    note("C2", "NSE", "N2");
    trade({.tradeNo = "3", .client = "MCX1", .exchange = "MCX"});  // no note on MCX: dropped
    trade({.tradeNo = "4", .client = "NOFIX"});                    // no per-exchange code: dropped
    trade({.tradeNo = "5", .client = "OWN"});                      // the firm's own code: dropped
    trade({.tradeNo = "6", .status = "12"});                       // not a normal trade
    trade({.tradeNo = "7", .day = QDate(2022, 7, 22)});            // after the range
    trade({.tradeNo = "8", .client = "C1", .exchange = "MCX"});    // C1's notes are NSE's: dropped
    // Asks for NSE on 21-07-2022. Of the eight trades only the first two qualify, and the second
    // is written once for each of its notes.
    const QStringList got = lines();
    QStringList summary;
    // Keeps the trade number, note number and written code of each line, fields 4 to 6 counted
    // from 0, which is enough to tell the lines apart.
    for (const QString& line : got)
        summary << line.section(QLatin1Char(','), 4, 4) + QLatin1Char('|') +
                       line.section(QLatin1Char(','), 5, 6);
    // C1 sorts before SC2, so trade 1 leads. This is checked before the sort below, which would
    // hide the export's own order.
    EXPECT_EQ(summary.value(0), QStringLiteral("1|,C1")) << "by written code";
    summary.sort();  // a trade's two lines come in either order
    EXPECT_EQ(summary, (QStringList{"1|,C1", "2|N1,SC2", "2|N2,SC2"}));
    // Trades 3 and 8 are on MCX but have no note there. NSE writes a trade without a note, MCX
    // leaves it out.
    EXPECT_EQ(lines({"MCX", "21-07-2022", "21-07-2022"}), QStringList());
    EXPECT_EQ(lines({"", "21-07-2022", "21-07-2022"}), QStringList()) << "empty exchange: header only";
    EXPECT_EQ(lines({"BSE", "21-07-2022", "21-07-2022"}), QStringList()) << "no company row: header only";
    EXPECT_EQ(lines({"NSE", "", "21-07-2022"}), QStringList()) << "no first date: header only";
    // Trade 7 alone falls on the 22nd. The wider range then gives its line and the three of the
    // 21st, four in all.
    EXPECT_EQ(lines({"NSE", "22-07-2022", "22-07-2022"}).size(), 1);
    EXPECT_EQ(lines({"NSE", "20-07-2022", "22-07-2022"}).size(), 4);
}

TEST_P(CurrencyTradeDetailTest, AFieldWithACommaIsQuotedAndTheTwoFilesAreAlike) {
    // The name holds both a comma and quotes. The field is put in quotes and each inner quote is
    // doubled, so A, B "Ltd" becomes "A, B ""Ltd""".
    exec("update sysadm.cupartymst set PAR_NAME = 'A, B \"Ltd\"' where PAR_CODE = 'C1'");
    trade({});
    trade({.tradeNo = "2", .client = "C2"});
    const QStringList csv = lines();
    ASSERT_EQ(csv.size(), 2);
    EXPECT_EQ(csv[0], QStringLiteral("10:15:29,10:15:30,21-Jul-2022,O1,1,,C1,\"A, B "
                                     "\"\"Ltd\"\"\",USDINR28JUL2022,3,0,3,79.5,79.5025,1.5"));
    EXPECT_EQ(
        csv[1],
        QStringLiteral("10:15:29,10:15:30,21-Jul-2022,O1,2,,SC2,C2,USDINR28JUL2022,3,0,3,79.5,79.5025,1.5"));
    // The text file must hold the same lines as the CSV, so only the path may depend on the file
    // kind.
    EXPECT_EQ(lines({"NSE", "21-07-2022", "21-07-2022"}, CurrencyExportFile::Text), csv);
}

TEST_P(CurrencyTradeDetailTest, BadInputWritesNothing) {
    // This contract's market lot is 0, so the one trade can't be turned into lots. The first case
    // below has good dates in order to get that far.
    trade({.contract = "EURINR28JUL2022"});
    const QString path = trades::currencyTradeDetailPath(folder.path(), CurrencyExportFile::Csv);
    // The date cases are a year-first form, a day that February does not have, and a good date
    // with more text behind it. Each is refused whole and quoted back in the message as it was
    // given.
    const struct {
        CurrencyTradeDetailRequest request;
        QString message;
    } cases[] = {
        {{"NSE", "21-07-2022", "21-07-2022"}, "The market lot of EURINR28JUL2022 is 0."},
        {{"NSE", "2022-07-21", "21-07-2022"}, "The date 2022-07-21 is not a date of the form dd-mm-yyyy."},
        {{"NSE", "21-07-2022", "31-02-2022"}, "The date 31-02-2022 is not a date of the form dd-mm-yyyy."},
        {{"NSE", "21-07-2022' or '1'='1", "21-07-2022"},
         "The date 21-07-2022' or '1'='1 is not a date of the form dd-mm-yyyy."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // A file from before is put at the export's path and closed, so the export could overwrite
        // it. Finding its text unchanged shows that a refused export does not even empty the file.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
        earlier.close();
        const core::Outcome outcome =
            trades::exportCurrencyTradeDetail(db(), c.request, folder.path(), CurrencyExportFile::Csv);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, c.message);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), QByteArray("earlier\r\n"));
    }
    // Replaces the trade with the zero lot by a good one, otherwise the export would stop at the
    // lot and never try the folder.
    exec("delete from sysadm.CUTRNMAST");
    trade({});
    // A folder that does not exist ends in an exception, unlike bad input, which comes back as a
    // message, so callers have to handle both.
    EXPECT_THROW(trades::exportCurrencyTradeDetail(db(), {"NSE", "21-07-2022", "21-07-2022"},
                                                   folder.filePath(QStringLiteral("missing")),
                                                   CurrencyExportFile::Csv),
                 std::runtime_error)
        << "a missing folder";
}

TEST_P(CurrencyTradeDetailTest, TheCurrencyDatabaseIsTheLinkProfileWhenOneIsSet) {
    trade({});
    const QString settingsFile = folder.filePath(QStringLiteral("brenit.ini"));
    const QString path = trades::currencyTradeDetailPath(folder.path(), CurrencyExportFile::Csv);
    const CurrencyTradeDetailRequest request{"NSE", "21-07-2022", "21-07-2022"};
    // None set: the desk's own connection.
    trades::exportCurrencyTradeDetail(db(), settingsFile, request, folder.path(), CurrencyExportFile::Csv);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two line ends are the header and the one trade, which is stored only in the test's own
    // database.
    EXPECT_EQ(file.readAll().count('\n'), 2);
    // Closed so that the second export can replace the file and the same object can open it again.
    file.close();

    // A profile of a second database, which has the tables but no trade.
    QTemporaryDir other;
    // The second database is SQLite in its own folder whichever backend the test runs on, so the
    // two connections can differ in kind.
    db::ConnectionSettings second;
    second.backend = db::Backend::Sqlite;
    second.dataDir = other.path();
    {
        // The inner block ends this connection once the tables exist, before the export opens the
        // same database through the profile.
        auto currency = db::Database::open(second);
        testsupport::createTables(
            *currency, {schema::cutrnmastTable(), schema::cupartymstTable(), schema::cupartymstFixesTable(),
                        schema::cupartycontTable(), schema::cucontractsTable(), schema::cuparaTable()});
    }
    {
        // The profile is stored under a name, and links/currencyProfile selects it by that name.
        // The settings are synced and closed here because the export reads them from the file by
        // its path.
        core::AppSettings settings(settingsFile);
        settings.setLinkProfile(QStringLiteral("CURDB"), second);
        settings.setValue(QStringLiteral("links/currencyProfile"), QStringLiteral("CURDB"));
        settings.sync();
    }
    trades::exportCurrencyTradeDetail(db(), settingsFile, request, folder.path(), CurrencyExportFile::Csv);
    // The call was the same as before, so the single line end, the header's, can only come from
    // the changed setting.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('\n'), 1) << "header only, from the second database";
}

BRENIT_DATABASE_TEST_SUITE(CurrencyTradeDetailTest);

}  // namespace
