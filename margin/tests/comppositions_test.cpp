// The comparative positions: each key's quantities per contract against the business day's
// price row (close, traded contracts, open interest), the keys and folds, the filters, and the
// window around it (grid rows, totals, boxes, keys, export).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/dates.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "margin/reports/comppositions.h"
#include "margin/ui/comparativepositionswindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/picture.h"
#include "testsupport/restore.h"

namespace {

using margin::CompPositionRow;

// Must stay the same day as the text put into gCurDate in SetUpDatabase. The direct reads get the
// date as an argument, while the window is given only the database.
const QDate kComparedDay(2024, 7, 24);
const QDate kJulExpiry(2024, 7, 25);
const QDate kAugExpiry(2024, 8, 29);

// One trade as a test writes it. A negative qty is a sale. Status 13 counts as brought forward;
// 11, or no status, counts as intraday.
struct Trade {
    const char* client;
    const char* org;
    const char* instrument;
    const char* symbol;
    QDate expiry;
    const char* strike;  // empty: NULL
    const char* optionType;
    const char* qty;
    const char* status;
};

// Holds the trades and prices of a test and turns result rows into text, so that a whole result
// can be compared at once. The window tests below derive from it and use the same data.
class CompPositionsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::fodailypriceTable()});
        functions::gCurDate = QStringLiteral("24-07-2024");
    }

    // The security name is built from instrument, symbol and expiry by the same function that
    // price() uses for CONTNAME. The two must agree, as a price row has no symbol or expiry column
    // by which a trade could find it.
    void trade(const Trade& t) {
        const QString instrument = QString::fromLatin1(t.instrument);
        const QString symbol = QString::fromLatin1(t.symbol);
        db().exec(
            QStringLiteral("insert into sysadm.fotrnmast (CLIENTCODE, ORGCLIENTID, INSTRUMENT_TYPE, SYMBOL,"
                           " EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, SECURITYNAME, TRN_QTY, TRADESTATUS)"
                           " values (:c, :o, :i, :s, :e, :k, :t, :n, :q, :st)"),
            {{QStringLiteral(":c"), QString::fromLatin1(t.client)},
             {QStringLiteral(":o"), QString::fromLatin1(t.org)},
             {QStringLiteral(":i"), instrument},
             {QStringLiteral(":s"), symbol},
             {QStringLiteral(":e"), t.expiry},
             {QStringLiteral(":k"), QString::fromLatin1(t.strike)},
             {QStringLiteral(":t"), QString::fromLatin1(t.optionType)},
             {QStringLiteral(":n"), dates::contractName(instrument, symbol, t.expiry)},
             {QStringLiteral(":q"), QString::fromLatin1(t.qty)},
             {QStringLiteral(":st"), QString::fromLatin1(t.status)}});
    }
    // Day, contract name, strike and option type say which trades the row belongs to; the last
    // three arguments are the figures the report takes over.
    void price(const QDate& day, const char* instrument, const char* symbol, const QDate& expiry,
               const char* strike, const char* optionType, const char* close, const char* contracts,
               const char* openInt) {
        db().exec(QStringLiteral("insert into sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                                 " CLOSPRICE, CONTRACTS, OPEN_INT) values (:d, :n, :k, :t, :c, :ct, :oi)"),
                  {{QStringLiteral(":d"), day},
                   {QStringLiteral(":n"), dates::contractName(QString::fromLatin1(instrument),
                                                              QString::fromLatin1(symbol), expiry)},
                   {QStringLiteral(":k"), QString::fromLatin1(strike)},
                   {QStringLiteral(":t"), QString::fromLatin1(optionType)},
                   {QStringLiteral(":c"), QString::fromLatin1(close)},
                   {QStringLiteral(":ct"), QString::fromLatin1(contracts)},
                   {QStringLiteral(":oi"), QString::fromLatin1(openInt)}});
    }

    // A day of two clients: A long a NIFTY future (50 brought forward, +100 and -25 today) and a
    // call, B short the same call and holding an unpriced stock future; the price table also
    // holds rows that must not match (another day, the other option type).
    void day() {
        // The three future trades become one row: 50 brought forward, 100 - 25 = 75 intraday and
        // 125 net.
        trade({"A", "ORGA", "FUTIDX", "NIFTY", kJulExpiry, "", "XX", "50", "13"});
        trade({"A", "ORGA", "FUTIDX", "NIFTY", kJulExpiry, "", "XX", "100", "11"});
        trade({"A", "ORGA", "FUTIDX", "NIFTY", kJulExpiry, "", "XX", "-25", "11"});
        trade({"A", "ORGA", "OPTIDX", "NIFTY", kJulExpiry, "24000", "CE", "50", "11"});
        trade({"B", "ORGB", "OPTIDX", "NIFTY", kJulExpiry, "24000", "CE", "-75", "13"});
        trade({"B", "ORGB", "FUTSTK", "STK001", kAugExpiry, "", "FX", "200", "11"});
        // A future takes the price row whatever its option type says.
        price(kComparedDay, "FUTIDX", "NIFTY", kJulExpiry, "0", "FX", "24500.5", "1000", "5000");
        price(kComparedDay, "OPTIDX", "NIFTY", kJulExpiry, "24000", "CE", "120.25", "300", "2000");
        price(kComparedDay, "OPTIDX", "NIFTY", kJulExpiry, "24000", "PE", "99", "7", "9");
        price(kComparedDay.addDays(-1), "FUTSTK", "STK001", kAugExpiry, "0", "FX", "800", "10", "100");
    }

    // Drops needless decimals, so a strike written as 24000.00 reads 24000. A null figure becomes
    // an empty text, which keeps it apart from 0 in the expected rows.
    static QString text(const core::Decimal& d) { return QString::fromStdString(d.toShortString()); }
    // A row as code|symbol|expiry|strike|type|bf|intra|net|close|value|exposure|index|contracts|oi|pct.
    static QString rowText(const CompPositionRow& r) {
        // Five key cells, followed by the ten figures in the same order as the window's columns
        // from BF Position onwards.
        QStringList cells{r.code, r.symbol, r.expiry.toString(QStringLiteral("dd-MM-yyyy")), text(r.strike),
                          r.optionType};
        for (const core::Decimal& figure : margin::compPositionFigures(r)) cells << text(figure);
        return cells.join(QLatin1Char('|'));
    }
    // Goes the way of the window: the box texts first become a filter, which must give no message,
    // and only then are the rows read.
    QStringList read(const margin::CompPositionsTexts& texts) {
        margin::CompPositionsFilter filter;
        EXPECT_EQ(margin::compPositionsFilter(texts, kComparedDay, &filter), QString());
        QStringList rows;
        for (const CompPositionRow& r : margin::readCompPositions(db(), filter)) rows << rowText(r);
        return rows;
    }
    // ALL in both lists means no narrowing by type. The boxes stay empty and the three checks off,
    // so this is the starting point that each filter test changes.
    static margin::CompPositionsTexts all() {
        margin::CompPositionsTexts t;
        t.optionType = t.instrumentType = QStringLiteral("ALL");
        return t;
    }

    testsupport::RestoreGlobals globals;
    testsupport::MessageRecorder messages;
};

TEST_P(CompPositionsTest, EachClientAndContractAgainstTheDaysPriceRow) {
    day();
    // A's future is worth 125 * 24500.5 = 3062562.5, and 125 of an open interest of 5000 is 2.5 %.
    // Its index position is 0, since only long options count there. The price row of the day
    // before must not reach STK001, which therefore shows zeros.
    EXPECT_EQ(read(all()),
              (QStringList{
                  "A|NIFTY|25-07-2024|0|XX|50|75|125|24500.5|3062562.5|3062562.5|0|1000|5000|2.5",
                  // A long option counts in the index position; 50 of 2000 is 2.5 %.
                  "A|NIFTY|25-07-2024|24000|CE|0|50|50|120.25|6012.5|6012.5|50|300|2000|2.5",
                  // A short option gives 0; its exposure is the value's absolute value.
                  "B|NIFTY|25-07-2024|24000|CE|-75|0|-75|120.25|-9018.75|9018.75|0|300|2000|3.75",
                  // No price row of the business date: close, value, contracts, open interest 0.
                  "B|STK001|29-08-2024|0|FX|0|200|200|0|0|0|0|0|0|0",
              }));
}

TEST_P(CompPositionsTest, KeysAndFolds) {
    day();
    trade(
        {"C", "", "OPTIDX", "NIFTY", kJulExpiry, "24000", "CE", "100", "11"});  // no client id from the file
    const struct {
        const char* name;
        // check1 leaves the code blank and adds all clients together: for the call -75 brought
        // forward and 50 + 100 = 150 intraday, so 75 net. check2 uses the client id from the trade
        // file as the code and overrides check1, so C's trade stands under a blank code. check3
        // sums per client and symbol.
        bool check1, check2, check3;
        // In the symbol summary A's net is 125 + 50 = 175 and its open interest 5000 + 2000 =
        // 7000, hence 2.5 %. B's net is 75, the absolute value of -75, while its value keeps the
        // sign at -9018.75.
        QStringList rows;
    } cases[] = {
        {"all clients folded per contract",
         true,
         false,
         false,
         {"|NIFTY|25-07-2024|0|XX|50|75|125|24500.5|3062562.5|3062562.5|0|1000|5000|2.5",
          "|NIFTY|25-07-2024|24000|CE|-75|150|75|120.25|9018.75|9018.75|75|300|2000|3.75",
          "|STK001|29-08-2024|0|FX|0|200|200|0|0|0|0|0|0|0"}},
        {"by the trade file's client id",
         false,
         true,
         false,
         {"|NIFTY|25-07-2024|24000|CE|0|100|100|120.25|12025|12025|100|300|2000|5",
          "ORGA|NIFTY|25-07-2024|0|XX|50|75|125|24500.5|3062562.5|3062562.5|0|1000|5000|2.5",
          "ORGA|NIFTY|25-07-2024|24000|CE|0|50|50|120.25|6012.5|6012.5|50|300|2000|2.5",
          "ORGB|NIFTY|25-07-2024|24000|CE|-75|0|-75|120.25|-9018.75|9018.75|0|300|2000|3.75",
          "ORGB|STK001|29-08-2024|0|FX|0|200|200|0|0|0|0|0|0|0"}},
        {"the client id wins over the fold",
         true,
         true,
         false,
         {"|NIFTY|25-07-2024|24000|CE|0|100|100|120.25|12025|12025|100|300|2000|5",
          "ORGA|NIFTY|25-07-2024|0|XX|50|75|125|24500.5|3062562.5|3062562.5|0|1000|5000|2.5",
          "ORGA|NIFTY|25-07-2024|24000|CE|0|50|50|120.25|6012.5|6012.5|50|300|2000|2.5",
          "ORGB|NIFTY|25-07-2024|24000|CE|-75|0|-75|120.25|-9018.75|9018.75|0|300|2000|3.75",
          "ORGB|STK001|29-08-2024|0|FX|0|200|200|0|0|0|0|0|0|0"}},
        // Per client and symbol: absolute net quantities summed, no index position (no option
        // type), values, contracts and open interest summed.
        {"symbol summary",
         false,
         false,
         true,
         {"A|NIFTY||0||50|125|175|0|3068575|3068575|0|1300|7000|2.5",
          "B|NIFTY||0||-75|0|75|0|-9018.75|9018.75|0|300|2000|3.75", "B|STK001||0||0|200|200|0|0|0|0|0|0|0",
          "C|NIFTY||0||0|100|100|0|12025|12025|0|300|2000|5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        margin::CompPositionsTexts t = all();
        t.check1 = c.check1;
        t.check2 = c.check2;
        t.check3 = c.check3;
        EXPECT_EQ(read(t), c.rows);
    }
}

// How trades come together in rows and in what order: by the strike's value, NULL option types
// apart, in text and number order whatever order the trades were written in, a future against
// each price row of its name.
TEST_P(CompPositionsTest, RowsGroupByValueAndKeepTheirOrder) {
    // Only what differs between price rows. The loop below adds the day, the symbol, the expiry, 5
    // contracts and an open interest of 250.
    struct Price {
        const char* instrument;
        const char* strike;
        const char* optionType;
        const char* close;
    };
    const struct {
        const char* name;
        // Written in an order that often differs from the expected one. As text, strike 10000
        // would come before 900, so the order test shows that strikes sort by their number.
        std::vector<Trade> trades;
        std::vector<Price> prices;  // of NIFTY's July expiry, 5 contracts and an open interest of 250
        // A percentage is the absolute net over the open interest, so 15 of 250 gives 6. One
        // future with two price rows gives two rows with the full quantity in each. The large case
        // adds 9000000000000000000 twice, which is beyond the signed 64-bit limit of
        // 9223372036854775807, and must still multiply by 2.5 exactly.
        QStringList rows;
    } cases[] = {
        {"one strike written two ways is one row",
         {{"Z", "", "OPTIDX", "NIFTY", kJulExpiry, "24000", "CE", "10", "11"},
          {"Z", "", "OPTIDX", "NIFTY", kJulExpiry, "24000.00", "CE", "5", "13"}},
         {{"OPTIDX", "24000.0", "CE", "100"}},
         {"Z|NIFTY|25-07-2024|24000|CE|5|10|15|100|1500|1500|15|5|250|6"}},
        {"a NULL option type is a row of its own, first, without a price",
         {{"Z", "", "OPTIDX", "NIFTY", kJulExpiry, "24000", "CE", "3", "11"},
          {"Z", "", "OPTIDX", "NIFTY", kJulExpiry, "24000", "", "7", "11"}},
         {{"OPTIDX", "24000", "CE", "100"}},
         {"Z|NIFTY|25-07-2024|24000||0|7|7|0|0|0|0|0|0|0",
          "Z|NIFTY|25-07-2024|24000|CE|0|3|3|100|300|300|3|5|250|1.2"}},
        {"text and number order, not the order written",
         {{"B", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "1", "11"},
          {"A", "", "OPTSTK", "STK001", kAugExpiry, "10000", "CE", "6", "11"},
          {"A", "", "OPTSTK", "STK001", kAugExpiry, "900", "CE", "5", "11"},
          {"A", "", "FUTSTK", "STK001", kAugExpiry, "", "FX", "2", "11"},
          {"A", "", "FUTIDX", "NIFTY", kAugExpiry, "", "FX", "3", "11"},
          {"A", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "4", "11"}},
         {},
         {"A|NIFTY|25-07-2024|0|FX|0|4|4|0|0|0|0|0|0|0", "A|NIFTY|29-08-2024|0|FX|0|3|3|0|0|0|0|0|0|0",
          "A|STK001|29-08-2024|0|FX|0|2|2|0|0|0|0|0|0|0", "A|STK001|29-08-2024|900|CE|0|5|5|0|0|0|5|0|0|0",
          "A|STK001|29-08-2024|10000|CE|0|6|6|0|0|0|6|0|0|0", "B|NIFTY|25-07-2024|0|FX|0|1|1|0|0|0|0|0|0|0"}},
        {"a future against each price row of its name, by close",
         {{"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "XX", "10", "11"}},
         {{"FUTIDX", "0", "FX", "200"}, {"FUTIDX", "", "XX", "100"}},
         {"Z|NIFTY|25-07-2024|0|XX|0|10|10|100|1000|1000|0|5|250|4",
          "Z|NIFTY|25-07-2024|0|XX|0|10|10|200|2000|2000|0|5|250|4"}},
        {"two contracts of one key, strike and type without prices are one row",
         {{"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "10", "13"},
          {"Z", "", "FUTSTK", "NIFTY", kJulExpiry, "", "FX", "5", "11"}},
         {},
         {"Z|NIFTY|25-07-2024|0|FX|10|5|15|0|0|0|0|0|0|0"}},
        {"whole, fractional and missing quantities sum exactly",
         {{"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "10", "13"},
          {"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "2.5", "11"},
          {"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "", "13"},
          {"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "-0.75", "11"}},
         {},
         {"Z|NIFTY|25-07-2024|0|FX|10|1.75|11.75|0|0|0|0|0|0|0"}},
        // A trade without a status is intraday; one without an instrument type is no future, so
        // it takes no price row of another option type.
        {"a missing status or instrument type",
         {{"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "4", ""},
          {"Z", "", "", "NIFTY", kJulExpiry, "", "FX", "6", "13"}},
         {{"FUTIDX", "0", "XX", "100"}},
         {"Z|NIFTY|25-07-2024|0|FX|6|0|6|0|0|0|0|0|0|0",
          "Z|NIFTY|25-07-2024|0|FX|0|4|4|100|400|400|0|5|250|1.6"}},
        // Whole quantities whose sum no longer fits 64 bits, priced: every figure stays exact.
        {"a whole sum beyond 64 bits",
         {{"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "9000000000000000000", "11"},
          {"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "9000000000000000000", "11"}},
         {{"FUTIDX", "0", "FX", "2.5"}},
         {"Z|NIFTY|25-07-2024|0|FX|0|18000000000000000000|18000000000000000000|2.5|45000000000000000000|"
          "45000000000000000000|0|5|250|7200000000000000000"}},
        // An opening trade without a quantity: no brought-forward or net quantity, an intraday 0.
        {"only a missing quantity",
         {{"Z", "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "", "13"}},
         {},
         {"Z|NIFTY|25-07-2024|0|FX||0||0|||0|0|0|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one database within one test, so what the last case wrote has to go
        // first.
        db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
        db().exec(QStringLiteral("delete from sysadm.fodailyprice"));
        for (const Trade& t : c.trades) trade(t);
        for (const Price& p : c.prices)
            price(kComparedDay, p.instrument, "NIFTY", kJulExpiry, p.strike, p.optionType, p.close, "5",
                  "250");
        EXPECT_EQ(read(all()), c.rows);
    }
}

TEST_P(CompPositionsTest, FiltersNarrowTheTradesAndBadBoxesAreRefused) {
    day();
    // A code with a quote in it and a strike with decimals, for the client and strike filters
    // below.
    trade({"O'NEIL", "", "OPTSTK", "STK001", kAugExpiry, "1020.5", "PE", "10", "11"});
    // Keeps only the five key cells. The filters decide which rows appear, and the figures are
    // checked in other tests.
    const auto codes = [this](margin::CompPositionsTexts t) {
        QStringList got;
        for (const QString& row : read(t)) got << row.section(QLatin1Char('|'), 0, 4);
        return got;
    };
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; each one
        // just changes the texts it is handed.
        void (*set)(margin::CompPositionsTexts&);
        QStringList rows;
    } cases[] = {
        {"client",
         [](auto& t) { t.client = "B"; },
         {"B|NIFTY|25-07-2024|24000|CE", "B|STK001|29-08-2024|0|FX"}},
        {"client with a quote", [](auto& t) { t.client = "O'NEIL"; }, {"O'NEIL|STK001|29-08-2024|1020.5|PE"}},
        {"client as an injection", [](auto& t) { t.client = "X' OR '1'='1"; }, {}},
        {"instrument", [](auto& t) { t.instrumentType = "FUTSTK"; }, {"B|STK001|29-08-2024|0|FX"}},
        {"symbol and option type",
         [](auto& t) {
             // Both conditions must hold together: the NIFTY future fails on the option type and
             // the STK001 rows on the symbol.
             t.symbol = "NIFTY";
             t.optionType = "CE";
         },
         {"A|NIFTY|25-07-2024|24000|CE", "B|NIFTY|25-07-2024|24000|CE"}},
        {"expiry typed as ddmmyy",
         [](auto& t) { t.expiry = "290824"; },
         {"B|STK001|29-08-2024|0|FX", "O'NEIL|STK001|29-08-2024|1020.5|PE"}},
        {"strike as a number", [](auto& t) { t.strike = "1020.50"; }, {"O'NEIL|STK001|29-08-2024|1020.5|PE"}},
        {"strike 0 finds no future (a NULL strike)", [](auto& t) { t.strike = "0"; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        margin::CompPositionsTexts t = all();
        // Each case starts from all(), so the rows show the effect of this one change alone.
        c.set(t);
        EXPECT_EQ(codes(t), c.rows);
    }

    // The expiry may be typed as ddmmyy, as ddmmyyyy or with dashes, and a two-digit year means
    // 20yy. 31022024 has the right form but is 31 February, so it is refused like a text that is
    // no date. 12A is refused as a whole and not read as 12.
    const struct {
        const char* expiry;
        const char* strike;
        const char* message;
        const char* expiryRead;  // dd-MM-yyyy, or empty for none
    } boxes[] = {
        {"010224", "", "", "01-02-2024"},
        {"01022024", "", "", "01-02-2024"},
        {"01-02-2024", "", "", "01-02-2024"},
        {"", "", "", ""},
        {"31022024", "", "Invalid Date", ""},
        {"ABC", "", "Invalid Date", ""},
        {"", "ABC", "Strikeprice must be a number", ""},
        {"", "12A", "Strikeprice must be a number", ""},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(std::string(b.expiry) + "/" + b.strike);
        margin::CompPositionsTexts t = all();
        t.expiry = QString::fromLatin1(b.expiry);
        t.strike = QString::fromLatin1(b.strike);
        margin::CompPositionsFilter filter;
        EXPECT_EQ(margin::compPositionsFilter(t, kComparedDay, &filter), QString::fromLatin1(b.message));
        // The date is compared only when the boxes were accepted. An empty box leaves an invalid
        // QDate, whose text is empty, and that matches the empty expectation.
        if (*b.message == '\0') {
            EXPECT_EQ(filter.expiry.toString(QStringLiteral("dd-MM-yyyy")),
                      QString::fromLatin1(b.expiryRead));
        }
    }
}

TEST_P(CompPositionsTest, TotalsSkipTheCloseRateAndCountEmptyAsZero) {
    day();
    margin::CompPositionsFilter filter;
    ASSERT_EQ(margin::compPositionsFilter(all(), kComparedDay, &filter), QString());
    // Each total is a plain sum of its column. The net is 125 + 50 - 75 + 200 = 300, and the last
    // one adds up the percentages, 2.5 + 2.5 + 3.75 = 8.75, rather than dividing 300 by 9000. An
    // open interest shared by two clients counts twice: 5000 + 2000 + 2000 = 9000.
    const auto totals = margin::compPositionTotals(margin::readCompPositions(db(), filter));
    QStringList got;
    // A null must be told apart from 0 here: the close rate has no total at all.
    for (const core::Decimal& d : totals) got << (d.isNull() ? QStringLiteral("-") : text(d));
    EXPECT_EQ(got, (QStringList{"-25", "325", "300", "-", "3059556.25", "3077593.75", "50", "1600", "9000",
                                "8.75"}));
    const auto none = margin::compPositionTotals({});
    for (std::size_t i = 0; i < none.size(); ++i) {
        // Index 3 is the close rate, the one figure without a total even when there are no rows.
        if (i != 3) {
            EXPECT_EQ(text(none[i]), QStringLiteral("0")) << i;
        }
    }
}

// --- the window ------------------------------------------------------------------------------

class CompPositionsWindowTest : public CompPositionsTest {
protected:
    std::unique_ptr<margin::ComparativePositionsWindow> window() {
        auto w = std::make_unique<margin::ComparativePositionsWindow>(db());
        w->setOutputFolder(output.path());
        return w;
    }
    // The totals grid has a single row, under the same columns as the positions.
    static QStringList totalsRow(const margin::ComparativePositionsWindow& w) {
        QStringList cells;
        for (int c = 0; c < w.totalsGrid->grid()->columnCount(); ++c)
            cells << w.totalsGrid->grid()->text(0, c);
        return cells;
    }
    void TearDown() override {
        // The chooser is set for the form class and not for one window, so it would outlive the
        // test. The one used below refers to local variables of its test, which are gone by the
        // time another test runs.
        ui::Form::setSaveChooser({});
        CompPositionsTest::TearDown();
    }
    QTemporaryDir output;
};

TEST_P(CompPositionsWindowTest, OpensWithItsControlsAndFifteenEmptyRows) {
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Comparative Positions"));
    QStringList headers;
    for (const ui::GridColumn& column : w->positionsGrid->grid()->columns()) headers << column.caption;
    EXPECT_EQ(headers, (QStringList{"Code", "Symbol", "Expiry Date", "Stirkprice", "Option Type",
                                    "BF Position", "IntraDay Position", "Net Qty", "CLOSE RATE", "VALUE",
                                    "Exposure", "Index Pos", "Contracts", "Open Int", "Net_Qty %"}));
    EXPECT_EQ(w->optionTypeList->currentText(), QStringLiteral("ALL"));
    EXPECT_EQ(w->instrumentTypeList->currentText(), QStringLiteral("ALL"));
    EXPECT_EQ(w->optionTypeList->count(), 5);
    EXPECT_EQ(w->instrumentTypeList->itemText(3), QStringLiteral("OPTSTK"));
    EXPECT_EQ(w->scripwiseCheck->text(), QStringLiteral("Scripwise Summarized"));
    EXPECT_EQ(w->orgClientCheck->text(), QStringLiteral("Include OrgClientId"));
    EXPECT_EQ(w->openInterestCheck->text(), QStringLiteral("Symbol Summary - Open Int"));
    EXPECT_EQ(w->showButton->text(), QStringLiteral("Show(F8)"));
    EXPECT_EQ(w->exitButton->text(), QStringLiteral("Exit(Esc)"));
    EXPECT_EQ(w->exportButton->toolTip(), QStringLiteral("Export to Excel"));
    EXPECT_EQ(w->positionsGrid->grid()->rowCount(), 15);
    EXPECT_EQ(w->totalsGrid->grid()->rowCount(), 1);
    EXPECT_EQ(w->totalsGrid->grid()->text(0, 0), QStringLiteral("TOTALS"));
    EXPECT_TRUE(w->totalsGrid->horizontalHeader()->isHidden());

    // No matching rows: fifteen empty rows and every total 0.
    w->showRows();
    EXPECT_EQ(w->positionsGrid->grid()->rowCount(), 15);
    // The fifteen rows are only there for the eye; the model holds no records behind them.
    EXPECT_TRUE(w->positionsGrid->grid()->records().isEmpty());
    const QStringList totals = totalsRow(*w);
    // Columns 0 to 4 hold the label and the keys, so the totals begin at 5. Column 8 is the close
    // rate and stays empty; value, exposure and percentage show two decimals, the quantities none.
    for (int c = 5; c < 15; ++c)
        EXPECT_EQ(totals[c], c == 8 ? QString() : (c == 9 || c == 10 || c == 14 ? "0.00" : "0")) << c;
    EXPECT_EQ(w->indexPositionBox->text(), QStringLiteral("0"));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(CompPositionsWindowTest, ShowFillsTheGridAndTotals) {
    day();
    auto w = window();
    w->showRows();
    // The pointer stays in use over the second Show below, so a Show has to refill the same model
    // rather than put a new one in its place.
    ui::GridModel* grid = w->positionsGrid->grid();
    EXPECT_EQ(grid->rowCount(), 15);
    QStringList first;
    for (int c = 0; c < 15; ++c) first << grid->text(0, c);
    // Amounts show two decimals with Indian digit grouping: 3062562.5 becomes 30,62,562.50.
    // Quantities, contracts and open interest show neither.
    EXPECT_EQ(first, (QStringList{"A", "NIFTY", "25-07-2024", "0", "XX", "50", "75", "125", "24500.50",
                                  "30,62,562.50", "30,62,562.50", "0", "1000", "5000", "2.50"}));
    // Skips the label and the four other key columns, leaving the ten totals.
    EXPECT_EQ(totalsRow(*w).mid(5), (QStringList{"-25", "325", "300", "", "30,59,556.25", "30,77,593.75",
                                                 "50", "1600", "9000", "8.75"}));
    // The box repeats the index position total: the 50 long calls of A. B's short calls add 0.
    EXPECT_EQ(w->indexPositionBox->text(), QStringLiteral("50"));
    EXPECT_TRUE(w->positionsGrid->isSortable());

    // Sixteen rows of data: seventeen grid rows, one empty after the data.
    for (int i = 0; i < 12; ++i) {
        // Z00 to Z11 come after A and B in the text order. The array is a named variable because
        // trade() receives a pointer into it.
        const QByteArray code = QStringLiteral("Z%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
        trade({code.constData(), "", "FUTIDX", "NIFTY", kJulExpiry, "", "FX", "1", "11"});
    }
    w->showRows();
    // The grid has at least fifteen rows, and otherwise one more than the data: 4 rows give 15, 16
    // rows give 17.
    EXPECT_EQ(grid->rowCount(), 17);
    EXPECT_FALSE(grid->isEmpty(15, 0));
    EXPECT_TRUE(grid->isEmpty(16, 0));
    // The twelve added trades are futures, which do not count in the index position.
    EXPECT_EQ(w->indexPositionBox->text(), QStringLiteral("50"));

    if (isSqlite()) {
        w->resize(1450, 650);
        w->show();
        EXPECT_TRUE(testsupport::savesAsPng(w->grab().toImage()));
    }
    EXPECT_TRUE(messages.messages.empty());
}

// Every cell as the rows give it: the symbol summary's summed figures with no expiry or option
// type, empty rows after the data; a sort by a figure moves whole rows, the empty ones last.
TEST_P(CompPositionsWindowTest, GridShowsTheRowsAndSortsThem) {
    day();
    auto w = window();
    ui::GridModel* grid = w->positionsGrid->grid();
    // Reads the cells as displayed, with their grouping and decimals. Within this test it hides
    // the fixture's function of the same name, which formats the report's raw rows.
    const auto rowText = [grid](int row) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c) cells << grid->text(row, c);
        return cells.join(QLatin1Char('|'));
    };
    w->openInterestCheck->setChecked(true);
    w->showRows();
    EXPECT_EQ(grid->rowCount(), 15);
    EXPECT_EQ(rowText(0),
              QStringLiteral("A|NIFTY||0||50|125|175|0.00|30,68,575.00|30,68,575.00|0|1300|7000|2.50"));
    EXPECT_EQ(rowText(1), QStringLiteral("B|NIFTY||0||-75|0|75|0.00|-9,018.75|9,018.75|0|300|2000|3.75"));
    EXPECT_EQ(rowText(2), QStringLiteral("B|STK001||0||0|200|200|0.00|0.00|0.00|0|0|0|0.00"));
    // Expiry and option type have to be truly empty in the summary, not just shown as blank text.
    EXPECT_TRUE(grid->isEmpty(0, 2));
    EXPECT_TRUE(grid->isEmpty(0, 4));
    for (int r = 3; r < 15; ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) EXPECT_TRUE(grid->isEmpty(r, c)) << r << "," << c;
    }
    // Three records under fifteen grid rows: the empty rows are not data.
    EXPECT_EQ(grid->records().size(), 3);
    // The net total is now 175 + 75 + 200 = 450 instead of 300, because the summary adds absolute
    // quantities. The value total stays the same, as values keep their sign. The percentages add
    // up to 2.5 + 3.75 + 0 = 6.25.
    EXPECT_EQ(totalsRow(*w).mid(5), (QStringList{"-25", "325", "450", "", "30,59,556.25", "30,77,593.75", "0",
                                                 "1600", "9000", "6.25"}));
    EXPECT_EQ(w->indexPositionBox->text(), QStringLiteral("0"));

    // Clearing the check alone does not bring back the rows per contract; they have to be read
    // again.
    w->openInterestCheck->setChecked(false);
    w->showRows();
    // Column 7 is Net Qty. The order 200, 125, 50, -75 is one of numbers: sorted as text in
    // descending order, 50 would come before 200.
    grid->sort(7, Qt::DescendingOrder);
    QStringList order;
    // One row more than the data. The fifth must read as four empty cells, which shows that empty
    // rows do not sort in among the figures as zeros would, above the -75.
    for (int r = 0; r < 5; ++r) {
        order << QStringList{grid->text(r, 0), grid->text(r, 1), grid->text(r, 4), grid->text(r, 7)}.join(
            QLatin1Char('|'));
    }
    EXPECT_EQ(order,
              (QStringList{"B|STK001|FX|200", "A|NIFTY|XX|125", "A|NIFTY|CE|50", "B|NIFTY|CE|-75", "|||"}));
    EXPECT_EQ(grid->rowCount(), 15);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(CompPositionsWindowTest, BoxesAreCheckedAndKeysWork) {
    day();
    auto w = window();
    w->show();
    QApplication::setActiveWindow(w.get());
    // Focus can only be checked in an active window, so the test stops here if the window does not
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    // Capitals as typed; Enter moves on.
    w->clientBox->setFocus();
    QTest::keyClicks(w->clientBox, QStringLiteral("b"));
    EXPECT_EQ(w->clientBox->text(), QStringLiteral("B"));
    QTest::keyClick(w->clientBox, Qt::Key_Return);
    EXPECT_TRUE(w->symbolBox->hasFocus());
    // F8 anywhere runs Show.
    QTest::keyClick(w->symbolBox, Qt::Key_F8);
    // Without the client filter the first row would belong to A, so B shows both that Show ran and
    // that it read the box.
    EXPECT_EQ(w->positionsGrid->grid()->text(0, 0), QStringLiteral("B"));

    // The expiry box: ddmmyy comes back as dd-mm-20yy on leaving; an impossible date is refused.
    w->expiryBox->setFocus();
    w->expiryBox->setText(QStringLiteral("010224"));
    // Moving the focus away is what makes the box check and rewrite its text; setText() alone does
    // not.
    w->strikeBox->setFocus();
    // Lets the work that follows the change of focus finish before the text is checked.
    QApplication::processEvents();
    EXPECT_EQ(w->expiryBox->text(), QStringLiteral("01-02-2024"));
    EXPECT_TRUE(messages.messages.empty());
    w->expiryBox->setFocus();
    w->expiryBox->setText(QStringLiteral("31022024"));
    w->strikeBox->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Invalid Date"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(w->expiryBox->hasFocus()) << "the focus goes back to the box";

    // A strike that is no number: one message, the grid left as it was.
    messages.clear();
    // The refused date has to go first, so that the strike is the only box with something to
    // report.
    w->expiryBox->clear();
    w->strikeBox->setText(QStringLiteral("ABC"));
    w->showRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Strikeprice must be a number"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    // The row is still the one from F8: the boxes are checked before the grid is touched.
    EXPECT_EQ(w->positionsGrid->grid()->text(0, 0), QStringLiteral("B"));

    QTest::keyClick(w->clientBox, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_P(CompPositionsWindowTest, ExportWritesTheChosenFileOrAsksForAName) {
    day();
    auto w = window();
    w->showRows();
    QString title, filter;
    QString answer = QStringLiteral("positions");
    // Answers in place of the file dialog and keeps what the dialog would have been given. It
    // holds `answer` by reference, so each later step changes the reply just by setting that
    // variable.
    ui::Form::setSaveChooser([&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return answer;
    });
    w->exportGrid();
    EXPECT_EQ(title, QStringLiteral("Open File To Import"));
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Excel Files (*.xlsx)")));
    const QString written = output.filePath(QStringLiteral("positions.xlsx"));
    EXPECT_TRUE(QFile::exists(written)) << "a bare name goes to the output folder, as .xlsx";
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("File Exported Successfully"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));

    // Cancelled: a message and no file, not even the earlier one again.
    QFile::remove(written);
    messages.clear();
    // An empty answer from the chooser stands for a cancelled dialog.
    answer.clear();
    w->exportGrid();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Enter Filename to Export"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_FALSE(QFile::exists(written));

    // A file that cannot be written: the reason, no success message.
    messages.clear();
    // A full path is used as it is, and its folder does not exist, so writing must fail.
    answer = output.filePath(QStringLiteral("missing/folder/positions.xlsx"));
    w->exportGrid();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_NE(messages.messages[0].text, QStringLiteral("File Exported Successfully"));
}

TEST_P(CompPositionsWindowTest, AFailingQueryGivesOneMessageAndEmptyRows) {
    day();
    auto w = window();
    w->showRows();
    // The next Show fails in the database although the last one filled the grid. The old rows and
    // the index position of 50 must go, so that they do not look like the result of the failed
    // query.
    db().exec(QStringLiteral("drop table sysadm.fotrnmast"));
    w->showRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(w->positionsGrid->grid()->rowCount(), 15);
    EXPECT_TRUE(w->positionsGrid->grid()->records().isEmpty());
    EXPECT_EQ(w->indexPositionBox->text(), QStringLiteral("0"));
}

// Each fixture needs its own line: the window fixture inherits the helpers of the first one, but
// not its tests or its parameters.
BRENIT_DATABASE_TEST_SUITE(CompPositionsTest);
BRENIT_DATABASE_TEST_SUITE(CompPositionsWindowTest);

}  // namespace
