/*
 * Runs the commodity trade and price imports against a test database and compares the stored rows,
 * as pipe-joined text, with what the input should give. The line builders make one well-formed
 * line whose fields a test overrides by index, and the fixture writes such lines to a numbered
 * temporary file and hands its path to the importer. A one-sided import fills both the main trade
 * table and a table for the trade day, so a test that imports the same trades afresh has to clear
 * both first. The price sheet tests reuse the fixture but feed workbooks, while the two-sided
 * tests call the reader and the row writers directly.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <map>

#include "core/base/progress.h"
#include "core/db/catalogue.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "monitor/trades/onlinetradeimport.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"
#include "testsupport/steprecorder.h"
#include "testsupport/xlsfixture.h"

using monitor::OnlineTradeImport;
using monitor::OnlineTradeImportRequest;
using monitor::TradeImportResult;
using monitor::TwoSidedDeal;

namespace {

using testsupport::StepRecorder;

// A line of the NCDEX trade file: a purchase of 10 GUARSEED futures by client CL1 at terminal
// T1, with the fields given changed.
QByteArray ncdexLine(const std::map<int, QString>& changed = {}) {
    // Keys are zero-based field positions, the same numbers the importer gives in its error
    // messages. Positions without an entry become empty fields.
    std::map<int, QString> fields = {{0, "1001"},
                                     {1, "11"},
                                     {2, "X"},
                                     {3, "FUTCOM"},
                                     {4, "GUARSEED"},
                                     {5, "20AUG2022"},
                                     {12, "T1"},
                                     {13, "0"},
                                     {14, "2"},
                                     {15, "10"},
                                     {16, "5000.5"},
                                     {18, "CL1"},
                                     {23, "28 Jul 2022 10:15:00"},
                                     {25, "5001"}};
    // An override may replace a default or fill a position that has none; an empty string blanks
    // the field but keeps its comma, so later fields do not shift.
    for (const auto& [field, value] : changed) fields[field] = value;
    QStringList line;
    // The loop fixes the line at 26 fields, 0 to 25, whatever the map holds. An override with a
    // key of 26 or more would be dropped without a sign.
    for (int i = 0; i < 26; ++i) line << (fields.count(i) != 0 ? fields[i] : QString());
    return line.join(QLatin1Char(',')).toLatin1();
}

// A line of the two-sided file: 5 lots at 4100 bought by client B1 (terminal TB, branch BB,
// order 71) and sold by S1 (TS, BS, 72), with the fields given changed.
QByteArray twoSidedLine(const std::map<int, QString>& changed = {}) {
    // The sides sit in pairs of fields: buyer and seller branch in 16 and 19, terminals in 30 and
    // 31, orders in 32 and 33, clients in 34 and 35. Price, lots and time are given once and
    // shared by both sides.
    std::map<int, QString> fields = {{0, "NCDEX0001234"},
                                     {1, "28-Jul-2022"},
                                     {4, "FUTCOM"},
                                     {5, "CHANA"},
                                     {6, "20-Aug-2022"},
                                     {7, "0"},
                                     {8, "FF"},
                                     {10, "B"},
                                     {11, "S"},
                                     {12, "4100"},
                                     {13, "28-Jul-2022 11:05:09"},
                                     {14, "5"},
                                     {16, "BB"},
                                     {19, "BS"},
                                     {30, "TB"},
                                     {31, "TS"},
                                     {32, "71"},
                                     {33, "72"},
                                     {34, "B1"},
                                     {35, "S1"}};
    for (const auto& [field, value] : changed) fields[field] = value;
    QStringList line;
    // The length comes from the reader's own constant, so the built line keeps the field count the
    // reader works with.
    for (int i = 0; i < TwoSidedDeal::kFields; ++i) line << (fields.count(i) != 0 ? fields[i] : QString());
    return line.join(QLatin1Char(',')).toLatin1();
}

// Fixture for the trade file tests. Its tables start empty, so a test adds just the terminals,
// contracts and short codes that its expectation depends on.
class OnlineCommodityImportTest : public testsupport::DatabaseTest {
protected:
    // The table for the trade day is deliberately not among these: the import creates it, and its
    // absence is how the tests see that a refused file left nothing behind. The sequence is
    // created after the tables, before a test can import.
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(
            db(), {schema::cotrnmastTable(), schema::cobranchfileTable(), schema::cocontractsTable(),
                   schema::partyMasterTable(), schema::partymstFixesTable(), schema::codailypriceTable()});
        db::SchemaEditor(db()).createSequence();
    }

    // Lines are joined by CRLF with none after the last, so the importer also has to take a final
    // line that ends with the file. The file object closes when the function returns, before a
    // caller can open the path.
    QString writeFile(const QList<QByteArray>& lines) {
        // The counter gives a new name per call, ncdex1.txt then ncdex2.txt, so a second import in
        // one test cannot overwrite the first file.
        const QString path = dir.filePath(QStringLiteral("ncdex%1.txt").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join("\r\n"));
        return path;
    }

    // The date agrees with the "28 Jul 2022" of the default lines. The other two values reappear
    // in expected rows: OWNPRO as the client of unmapped pro trades, NCDEXCM as the client of the
    // contra rows.
    OnlineTradeImportRequest request(const QString& path) const {
        OnlineTradeImportRequest r;
        r.tradeDate = QStringLiteral("28-07-2022");
        r.tradeFile = path;
        r.proCode = QStringLiteral("OWNPRO");
        r.exchangeCode = QStringLiteral("NCDEXCM");
        return r;
    }

    // Runs one import with a new importer object, so what one call can pass on to the next lies in
    // the database and not in the importer. The short basis is the default; the mapping test also
    // passes false.
    TradeImportResult import(const QList<QByteArray>& lines, bool shortBasis = true) {
        OnlineTradeImportRequest r = request(writeFile(lines));
        r.shortBasis = shortBasis;
        // The recorder belongs to the fixture and would otherwise still hold the steps of an
        // earlier import in the same test.
        steps.steps.clear();
        return OnlineTradeImport(db()).ncdexdirectimport(r, steps);
    }

    QStringList rows(const QString& select) { return testsupport::rows(db(), select); }
    // Sorting by serial number shows the order in which rows were numbered: the client rows first,
    // then their contra rows. A column without a value appears as "-" in the text.
    QStringList posted() {
        return rows(
            QStringLiteral("SELECT TRADENO, CLIENTCODE, ORGCLIENTID, TRN_QTY, MULTIPLIER, EXCHANGE"
                           " FROM sysadm.cotrnmast ORDER BY TRN_SLNO"));
    }
    // The day table's name is the exchange followed by the trade date as ddmmyyyy, so 28-07-2022
    // gives the suffix 28072022.
    bool dayTableExists() { return db::sysadmTableExists(db(), QStringLiteral("NCDEX28072022")); }

    // Adds one terminal row, whose code is compared with field 12 of a trade line. Rows of type
    // "A" take part in the filter of accepted terminals; the mapping test passes no type, and its
    // trades from an unlisted terminal are still imported.
    void terminal(const char* recordType, const char* code, const char* client, const char* pro,
                  const char* exchange = "NCDEX") {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.COBRANCHFILE (RECORDTYPE, BRANCHCODE, CLIENTID, PROCLIENT,"
                           " EXCHANGE) VALUES (:r, :b, :c, :p, :e)"),
            {{":r", recordType}, {":b", code}, {":c", client}, {":p", pro}, {":e", exchange}});
    }
    // The name must equal the one the import builds from fields 3, 4 and 5, as in FUTCOM +
    // GUARSEED + 20AUG2022. The multiplier is passed as text, so 0.333 reaches the statement
    // without a detour through binary floating point.
    void contract(const char* name, const char* exchange, const char* multiplier) {
        db().exec(QStringLiteral("INSERT INTO sysadm.cocontracts (CONTNAME, EXCHANGE, COMULTIPLIER)"
                                 " VALUES (:n, :e, :m)"),
                  {{":n", name}, {":e", exchange}, {":m", multiplier}});
    }

    // Removes the written files when the fixture object goes, at the end of each test.
    QTemporaryDir dir;
    int files = 0;
    StepRecorder steps;
};

TEST_P(OnlineCommodityImportTest, PostsEachTradeWithItsContraRowMultiplierAndDayTable) {
    // Both contracts have the same name and differ by exchange. The wrong one is inserted first,
    // so a lookup by name alone could return 99 and fail the comparison below.
    contract("FUTCOMGUARSEED20AUG2022", "MCX", "99");
    contract("FUTCOMGUARSEED20AUG2022", "NCDEX", "0.333");
    // The second line also checks clean-up of the input: " CL2 " must be stored without its spaces
    // and order "005002" as 5002. The third names a contract that was not set up, and its rows
    // must still be posted.
    const TradeImportResult result = import({
        ncdexLine(),
        ncdexLine({{0, "1002"}, {14, "1"}, {15, "4"}, {18, " CL2 "}, {25, "005002"}}),
        ncdexLine({{0, "1003"}, {4, "CHANA"}, {23, "28 Jul 2022 10:20:00"}}),
    });
    ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << result.error.toStdString();
    // The count is of trades, not of rows: three lines give three here but six rows in the main
    // table.
    EXPECT_EQ(result.inserted, 3);
    ASSERT_EQ(result.report.messages.size(), 1);
    EXPECT_EQ(result.report.messages[0].text, "Trade Imported Successfully");
    EXPECT_EQ(result.report.messages[0].title, "Information");
    // The closing empty step blanks the progress text once the work is done.
    EXPECT_EQ(steps.steps, (QStringList{"Importing From File", "Updating Clients", "Updating Pro Client",
                                        "Transferring to Main", "Importing Exchange Trades", ""}));
    // Field 14 "1" is a sale; the contra rows go to the exchange code with the other sign; the
    // NCDEX contract's multiplier is taken, an unknown contract has none.
    EXPECT_EQ(posted(), (QStringList{"1001|CL1|CL1|10|0.333|NCDEX", "1002|CL2|CL2|-4|0.333|NCDEX",
                                     "1003|CL1|CL1|10|-|NCDEX", "1001|NCDEXCM|CL1|-10|0.333|NCDEX",
                                     "1002|NCDEXCM|CL2|4|0.333|NCDEX", "1003|NCDEXCM|CL1|-10|-|NCDEX"}));
    // Six different numbers for six rows mean that a contra row gets a serial of its own and does
    // not share that of its client row.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(DISTINCT TRN_SLNO) FROM sysadm.cotrnmast")),
              QStringList{"6"});
    // One row comes back for trade 1002, so the day table holds the client's side without the
    // contra. The row also shows the conversions: field 23 is split into a date and a time, and
    // the expiry 20AUG2022 is stored as 2022-08-20 while the security name keeps the form of the
    // file.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT TRADENO, TRADE_DATE, EXPIRYDATE, SECURITYNAME, STRIKEPRICE, OPTIONTYPE,"
                            " TRADEPRICE, NETPRICE, TRADE_TIME, BRANCHID, USERID, ORDERNO, TRADESTATUS,"
                            " BROKFLAG, BOOKTYPE, MKT_TYPE, OPENCLOSFLAG, IMP_FLAG FROM sysadm.NCDEX28072022"
                            " WHERE TRADENO = '1002'")),
        QStringList{"1002|2022-07-28|2022-08-20|FUTCOMGUARSEED20AUG2022|0|FF|5000.5|5000.5|10:15:00|1|T1|"
                    "5002|11|NN|RL|01|OPEN|Y"});
}

TEST_P(OnlineCommodityImportTest, MapsClientAndProTradesByTerminalElseByTheChosenBasis) {
    // T1 carries two mappings, one for client trades and one for pro trades. Trades 1 and 3 come
    // from T1 and must take MAPPED and PROMAP; trades 2 and 4 come from T2 and fall through to the
    // basis and to the request's pro code.
    terminal(nullptr, "T1", "MAPPED", "PROMAP");
    db().exec(
        "INSERT INTO sysadm.PARTYMST_FIXES (PARTY_CD, EXCHANGE, SHORTCODE) VALUES ('FIXEDC', 'NCDEX', 'C')");
    // The same short code on another exchange leads to a different party, so trade 2 would become
    // MCXC if the lookup ignored the exchange.
    db().exec(
        "INSERT INTO sysadm.PARTYMST_FIXES (PARTY_CD, EXCHANGE, SHORTCODE) VALUES ('MCXC', 'MCX', 'C')");
    struct Case {
        bool shortBasis;
        const char* clientOfUnmapped;  // a 'C' trade of terminal T2, which has no mapping
    };
    // The client master knows no code 'C': with the Actual basis the trade is nobody's.
    for (const Case& c : {Case{true, "FIXEDC"}, Case{false, "-"}}) {
        SCOPED_TRACE(c.shortBasis ? "Short" : "Actual");
        // The second round imports the same four trades. Without emptying the main table and
        // dropping the day table they would count as duplicates, and the Actual basis would not be
        // tested.
        db().exec("DELETE FROM sysadm.cotrnmast");
        db().exec("DROP TABLE IF EXISTS sysadm.NCDEX28072022");
        const TradeImportResult result =
            import({ncdexLine({{0, "1"}, {18, "C"}}), ncdexLine({{0, "2"}, {18, "C"}, {12, "T2"}}),
                    ncdexLine({{0, "3"}, {18, "P"}}), ncdexLine({{0, "4"}, {18, "P"}, {12, "T2"}})},
                   c.shortBasis);
        ASSERT_EQ(result.outcome, TradeImportResult::Outcome::Imported) << result.error.toStdString();
        // The four trades are purchases, so a positive quantity picks the client rows and leaves
        // out the contra rows with -10. ORGCLIENTID keeps the code from the file, C or P, even
        // when CLIENTCODE was mapped.
        EXPECT_EQ(rows(QStringLiteral("SELECT TRADENO, CLIENTCODE, ORGCLIENTID FROM sysadm.cotrnmast"
                                      " WHERE TRN_QTY > 0 ORDER BY TRN_SLNO")),
                  (QStringList{"1|MAPPED|C", QStringLiteral("2|%1|C").arg(c.clientOfUnmapped), "3|PROMAP|P",
                               "4|OWNPRO|P"}));
    }
}

TEST_P(OnlineCommodityImportTest, RefusesAnotherDaysFileAndRejectsAFileImportedBefore) {
    // Only the first line's day counts.
    const TradeImportResult otherDay =
        import({ncdexLine({{23, "27 Jul 2022 10:15:00"}}), ncdexLine({{0, "2"}})});
    ASSERT_EQ(otherDay.report.messages.size(), 1);
    EXPECT_EQ(otherDay.report.messages[0].text, "File Doesn't belong to given date");
    EXPECT_EQ(otherDay.report.messages[0].title, "Message");
    // The day check comes before the day table is created, so a refused file leaves the database
    // as it was.
    EXPECT_FALSE(dayTableExists());

    // The second line is dated a day earlier and is still posted, because the first line settles
    // whether the file belongs to the day.
    const QList<QByteArray> file = {ncdexLine(), ncdexLine({{0, "2"}, {23, "27 Jul 2022 15:00:00"}})};
    ASSERT_EQ(import(file).inserted, 2);
    const QStringList once = posted();
    // A repeated file is not an error. Both trades are recognised, counted as duplicates and left
    // out, and the comparison with the earlier rows shows that no contra row was added either.
    const TradeImportResult again = import(file);
    EXPECT_EQ(again.outcome, TradeImportResult::Outcome::Imported);
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_EQ(posted(), once);
}

TEST_P(OnlineCommodityImportTest, TakesOnlyTheAcceptedNcdexTerminalsOnceThereAreAny) {
    terminal("A", "MCXONLY", nullptr, nullptr, "MCX");
    // One trade from T1 and one from T9. With no accepted terminal for this exchange both go in;
    // once T1 is accepted, T9 is counted as filtered and not as a failure.
    const QList<QByteArray> file = {ncdexLine(), ncdexLine({{0, "2"}, {12, "T9"}})};
    EXPECT_EQ(import(file).inserted, 2) << "an accepted terminal of another exchange filters nothing";
    db().exec("DELETE FROM sysadm.cotrnmast");
    db().exec("DROP TABLE IF EXISTS sysadm.NCDEX28072022");
    terminal("A", "T1", nullptr, nullptr);
    const TradeImportResult result = import(file);
    EXPECT_EQ(result.inserted, 1);
    EXPECT_EQ(result.filtered, 1);
    // Two rows remain, the client's and its contra, and DISTINCT folds them into one value: the
    // contra row carries the terminal of its trade too.
    EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT USERID FROM sysadm.cotrnmast")), QStringList{"T1"});
}

TEST_P(OnlineCommodityImportTest, ABadLineIsNamedAndNothingIsWritten) {
    struct Case {
        QByteArray line;
        const char* named;
    };
    const Case cases[] = {
        {ncdexLine({{15, "1O"}}), "Line 2, field 15: quantity \"1O\""},
        {ncdexLine({{5, "31FOO2022"}}), "Line 2, field 5: expiry date \"31FOO2022\" is not a date"},
        // An expiry more than ten years after the trade date, as every trade reader refuses it.
        {ncdexLine({{5, "31DEC9999"}}),
         "Line 2, field 5: expiry date \"31DEC9999\" is out of range (up to 28-07-2032)"},
        {ncdexLine({{16, ""}}), "Line 2, field 16: price"},
        {ncdexLine({{18, "C123456789012345"}}), "Line 2, field 18: client"},
        {ncdexLine({{25, "12A"}}), "Line 2, field 25: order number \"12A\" is not a whole number"},
        {ncdexLine({{23, "2022-07-28x10:00"}}), "Line 2, field 23: trade date"},
        {ncdexLine().left(60), "Line 2 has "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // The bad line stands between two good ones. An import that wrote as it read would already
        // have stored trade 1001 when it met the error, and the checks below would find it.
        const TradeImportResult result = import({ncdexLine(), c.line, ncdexLine({{0, "3"}})});
        EXPECT_EQ(result.outcome, TradeImportResult::Outcome::Failed);
        ASSERT_EQ(result.report.messages.size(), 1);
        EXPECT_TRUE(result.report.messages[0].text.startsWith(QString::fromUtf8(c.named)))
            << result.report.messages[0].text.toStdString();
        EXPECT_FALSE(dayTableExists());
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sysadm.cotrnmast")), QStringList{"0"});
    }
    // An empty path has an outcome of its own, NoFile, so a caller can tell it from a file that
    // failed.
    OnlineTradeImportRequest noFile = request(QString());
    const TradeImportResult none = OnlineTradeImport(db()).ncdexdirectimport(noFile, steps);
    EXPECT_EQ(none.outcome, TradeImportResult::Outcome::NoFile);
    ASSERT_EQ(none.report.messages.size(), 1);
    EXPECT_EQ(none.report.messages[0].text, "Specify the file to import.");
    EXPECT_EQ(none.report.messages[0].title, "Information");
}

// ---------------------------------------------------------------- the price sheet

class CommodityPriceSheetTest : public OnlineCommodityImportTest {
protected:
    // The varied cells are columns 1, 2, 3 and 10. Columns 4 to 9 hold 1 to 6, so a close read
    // from the wrong column would show up as one of those small numbers.
    static QVariantList priceRow(const QVariant& type, const QVariant& symbol, const QVariant& expiry,
                                 const QVariant& close) {
        return {type, symbol, expiry, 1, 2, 3, 4, 5, 6, close};
    }
    // The workbook named `key`, written once for both backends' runs (writing one takes a while).
    static QString writeSheet(const QString& key, const QList<QVariantList>& rows) {
        // Being static, the folder and the index last until the program ends and are shared by the
        // tests of this fixture. A key therefore has to stand for one content: a second call with
        // the same key returns the first workbook and ignores the rows given.
        static QTemporaryDir workbooks;
        static QHash<QString, QString> written;
        if (written.contains(key)) return written.value(key);
        const QString path = workbooks.filePath(QStringLiteral("prices%1.xls").arg(written.size()));
        // The import reads the first sheet by name: "Closing" before "Zeta", whatever their order.
        testsupport::writeXls(path, {{"Zeta", {{"Type"}, priceRow("F", "WRONG", QDate(2022, 8, 20), 1)}},
                                     {"Closing", QList<QVariantList>{{"Type", "Symbol", "Expiry"}} + rows}});
        written.insert(key, path);
        return path;
    }
    // Hides the trade import of the base fixture. The date is fixed, so two calls in one test meet
    // the prices of the same day.
    core::Outcome import(const QString& path, const char* exchange = "NCDEX") {
        return OnlineTradeImport(db()).excelimport(QStringLiteral("28-07-2022"), path,
                                                   QString::fromLatin1(exchange));
    }
    // The result is sorted as text, so expectations do not depend on insertion order. That puts
    // CHANA before GUARSEED although the sheet lists them the other way round.
    QStringList prices() {
        return testsupport::sortedRows(db(), QStringLiteral("SELECT WDATE, CONTNAME, CLOSPRICE, EXPIRYDATE,"
                                                            " OPTIONTYPE, EXCHANGE, STRIKEPRICE"
                                                            " FROM sysadm.codailyprice"));
    }
};

TEST_P(CommodityPriceSheetTest, InsertsTheFirstPricesOfADayThenUpdatesThem) {
    BRENIT_REQUIRE_XLS_WRITER();
    // The rows mix forms that must end alike: a lower-case symbol is stored in capitals, and an
    // expiry may be a date cell or the text "20-09-2022". The row of type G is passed over, and
    // CHANA is inserted although its close is empty.
    const core::Outcome first =
        import(writeSheet("first", {
                                       priceRow("F", "guarseed", QDate(2022, 8, 20), 5012.25),
                                       priceRow("G", "GOLDM", QDate(2022, 8, 5), 50000),
                                       priceRow("F", "CHANA", "20-09-2022", QVariant()),
                                   }));
    EXPECT_TRUE(first.messages.isEmpty());
    EXPECT_EQ(prices(), (QStringList{"2022-07-28|FUTCOMCHANA20SEP2022|-|2022-09-20|FF|NCDEX|0",
                                     "2022-07-28|FUTCOMGUARSEED20AUG2022|5012.25|2022-08-20|FF|NCDEX|0"}));

    // The day has prices now: a close replaces its contract's, an empty close leaves it, a new
    // contract is added; another exchange's first prices of the day are inserted as new.
    const core::Outcome second =
        import(writeSheet("second", {
                                        priceRow("F", "GUARSEED", QDate(2022, 8, 20), QVariant()),
                                        priceRow("F", "CHANA", QDate(2022, 9, 20), 4100.1),
                                        priceRow("F", "JEERA", QDate(2022, 8, 20), 22000),
                                        priceRow("F", "GUARSEED", QDate(2022, 8, 20), 5015),
                                    }));
    EXPECT_TRUE(second.messages.isEmpty());
    import(writeSheet("mcx", {priceRow("F", "CHANA", QDate(2022, 9, 20), 1)}), "MCX");
    // GUARSEED appears twice in the second sheet: the empty close leaves 5012.25 in place, then
    // the later row sets 5015. The other exchange's CHANA price of 1 stands beside 4100.1 and does
    // not replace it.
    EXPECT_EQ(prices(), (QStringList{"2022-07-28|FUTCOMCHANA20SEP2022|1|2022-09-20|FF|MCX|0",
                                     "2022-07-28|FUTCOMCHANA20SEP2022|4100.1|2022-09-20|FF|NCDEX|0",
                                     "2022-07-28|FUTCOMGUARSEED20AUG2022|5015|2022-08-20|FF|NCDEX|0",
                                     "2022-07-28|FUTCOMJEERA20AUG2022|22000|2022-08-20|FF|NCDEX|0"}));
}

TEST_P(CommodityPriceSheetTest, ABadRowIsNamedAndNothingChanges) {
    BRENIT_REQUIRE_XLS_WRITER();
    struct Case {
        QVariantList row;
        const char* named;
    };
    // Columns count from 1 here, unlike the fields of the text files, and rows include the
    // heading: heading, one good row, then the bad one gives "Row 3". The 60-letter symbol would
    // make a contract name of 6 + 60 + 9 = 75 characters.
    const Case cases[] = {
        {priceRow("F", "CHANA", QDate(2022, 9, 20), "12,5"), "Row 3, column 10: "},
        {priceRow("F", "CHANA", "31-02-2022", 1), "Row 3, column 3: the expiry date \"31-02-2022\""},
        {priceRow("F", "", QDate(2022, 9, 20), 1), "Row 3, column 2: the symbol is empty"},
        {priceRow("F", QString(60, QLatin1Char('X')), QDate(2022, 9, 20), 1),
         "Row 3, column 2: the contract name"},
        // A close is a price as the file readers take one, a number cell as a text cell.
        {priceRow("F", "CHANA", QDate(2022, 9, 20), 1e30),
         "Row 3, column 10: the close \"1000000000000000000000000000000\" is out of range (0 to "
         "999999999999.9999)"},
        {priceRow("F", "CHANA", QDate(2022, 9, 20), -5),
         "Row 3, column 10: the close \"-5\" is out of range (0 to 999999999999.9999)"},
        {priceRow("F", "CHANA", QDate(2022, 9, 20), "1e30"),
         "Row 3, column 10: the close \"1e30\" is not a number"},
        // A NUL in a cell is refused, never read up to it ("GOLD" as "GO").
        {priceRow("F", QStringLiteral("GO") + QChar(0) + QStringLiteral("LD"), QDate(2022, 9, 20), 1),
         "Row 3, column 2: the symbol \"GO?LD\" holds a control character (0x00)"},
        {priceRow(QStringLiteral("F") + QChar(0), "GOLD", QDate(2022, 9, 20), 1),
         "Row 3, column 1: the row type \"F?\" holds a control character (0x00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // The expected message doubles as the workbook's key, so it has to differ from case to
        // case. The good row ahead of the bad one would be in the table if rows were stored before
        // the whole sheet was checked.
        const core::Outcome outcome =
            import(writeSheet(c.named, {priceRow("F", "GUARSEED", QDate(2022, 8, 20), 1), c.row}));
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_TRUE(outcome.messages[0].text.startsWith(QString::fromUtf8(c.named)))
            << outcome.messages[0].text.toStdString();
        EXPECT_TRUE(prices().isEmpty());
    }
    // A plain text file stands in for something that cannot be opened as a workbook, and the
    // message must name its path.
    const QString notAWorkbook = writeFile({"F,CHANA"});
    const core::Outcome refused = import(notAWorkbook);
    ASSERT_EQ(refused.messages.size(), 1);
    EXPECT_TRUE(refused.messages[0].text.contains(notAWorkbook)) << refused.messages[0].text.toStdString();
}

// ---------------------------------------------------------------- the two-sided file

TEST_P(OnlineCommodityImportTest, WritesTheBuyAndTheSaleSideOfADeal) {
    // The buffer works on this array through a pointer, so the array has to outlive both the
    // buffer and the line source.
    QByteArray bytes = twoSidedLine();
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The single line ends without a line break, so the format is told to read such a last line
    // too.
    core::LineFormat format;
    format.lastLine = core::LineFormat::LastLine::Read;
    core::LineSource source(buffer, format);
    ASSERT_TRUE(source.open());
    ASSERT_TRUE(source.next());
    TwoSidedDeal deal;
    QString problem;
    ASSERT_TRUE(TwoSidedDeal::read(source.line(), &deal, &problem)) << problem.toStdString();
    EXPECT_TRUE(deal.buy.present && deal.sale.present);
    OnlineTradeImport import(db());
    import.ncdex_buy(deal, QStringLiteral("BUYER"));
    import.ncdex_sale(deal, QStringLiteral("SELLER"));
    // The rows have no serial number to sort by, so the signed quantity gives the order: 5 for the
    // buyer, then -5 for the seller. "NCDEX0001234" is stored as 1234, and the security name keeps
    // the file's mixed case, 20Aug2022.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT TRADENO, TRADE_DATE, SECURITYNAME, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE,"
                            " TRADEPRICE, NETPRICE, TRADE_TIME, TRN_QTY, BRANCHID, USERID, ORDERNO,"
                            " ORGCLIENTID, CLIENTCODE, EXCHANGE, TRADESTATUS, IMP_FLAG, TRN_SLNO"
                            " FROM sysadm.cotrnmast ORDER BY TRN_QTY DESC")),
        (QStringList{"1234|2022-07-28|FUTCOMCHANA20Aug2022|2022-08-20|0|FF|4100|4100|11:05:09|5|BB|TB|71|"
                     "B1|BUYER|NCDEX|-|-|-",
                     "1234|2022-07-28|FUTCOMCHANA20Aug2022|2022-08-20|0|FF|4100|4100|11:05:09|-5|BS|TS|72|"
                     "S1|SELLER|NCDEX|-|-|-"}));
}

TEST_P(OnlineCommodityImportTest, ReadsTheTwoSidedFileWholeAndStoresNothing) {
    OnlineTradeImport import(db());
    struct Case {
        QList<QByteArray> lines;
        const char* message;
        const char* title;
    };
    // Blanking field 10 in the second line still counts as a good file, while a bad quantity or
    // expiry stops it with the line and field named. An empty title marks the success case.
    const Case cases[] = {
        {{twoSidedLine(), twoSidedLine({{10, ""}})}, "File Successfully Imported", ""},
        {{twoSidedLine(), twoSidedLine({{14, "x"}})}, "Line 2, field 14: quantity", "Validate"},
        {{twoSidedLine({{6, "20-Aug"}})}, "Line 1, field 6: expiry date", "Validate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const core::Outcome outcome = import.ncdeximport(request(writeFile(c.lines)));
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_TRUE(outcome.messages[0].text.startsWith(QString::fromUtf8(c.message)))
            << outcome.messages[0].text.toStdString();
        EXPECT_EQ(outcome.messages[0].title, c.title);
        // The icon follows from the title: the success message has neither, and a refused file
        // shows a warning.
        EXPECT_EQ(outcome.messages[0].icon, *c.title == 0 ? msg::Icon::None : msg::Icon::Warning);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sysadm.cotrnmast")), QStringList{"0"});
    const core::Outcome none = import.ncdeximport(request(QString()));
    ASSERT_EQ(none.messages.size(), 1);
    EXPECT_EQ(none.messages[0].text, "Specify the file to import.");
    EXPECT_EQ(none.messages[0].title, "Information");
}

// The price sheet suite derives from the first fixture but does not rerun its tests, since a
// parameterised test belongs to the suite it names. Both suites need their own line to run at all.
BRENIT_DATABASE_TEST_SUITE(OnlineCommodityImportTest);
BRENIT_DATABASE_TEST_SUITE(CommodityPriceSheetTest);

}  // namespace
