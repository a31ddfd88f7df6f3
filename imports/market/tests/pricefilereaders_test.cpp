/*
 * Checks the readers for the MD, cash and bhavcopy price files at two levels. The first test feeds
 * bytes straight to each reader, without a database, and compares the exact refusal text. The
 * database tests run the whole closing price import on a temporary file and look at the stored
 * prices, the message and whether the closing date moved. Both levels work on the same trade date,
 * kDay, and the line builders put each value in the column the reader takes it from, so field
 * numbers in the expected messages depend on them.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "core/base/progress.h"
#include "core/db/schemaeditor.h"
#include "imports/market/closingprice.h"
#include "imports/market/otherpricefiles.h"
#include "imports/market/tests/cnpricetestdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

namespace cp = market::closingprice;
using cntest::kDay;

namespace {

// An MD line: fields 2-6 and 11 as given, the others the exchange's figures.
QByteArray mdLine(const char* type, const char* symbol, const char* expiry, const char* strike,
                  const char* option, const char* close, const char* field13 = "1") {
    // The leading 1 is field 1 and the four fixed figures fill fields 7 to 10, which puts the
    // close in field 11, the number the refusals name. Adding or removing a figure before it would
    // shift that field.
    return QByteArray("1,") + type + ',' + symbol + ',' + expiry + ',' + strike + ',' + option +
           ",100,110,90,95," + close + ',' + field13 + "\r\n";
}

// A cash line: trade date, symbol, exchange and closing price in fields 1, 3, 14 and 20.
QByteArray cashLine(const char* date, const char* symbol, const char* close, const char* exchange = "NSE") {
    // The list counts from 0 and the messages from 1, so index 13 is field 14 and index 19 is
    // field 20. The list has exactly 20 entries, making the closing price the last field on the
    // line.
    QList<QByteArray> fields(20, "0");
    fields[0] = date;
    fields[1] = "EQ";
    fields[2] = symbol;
    fields[13] = exchange;
    fields[19] = close;
    return fields.join(',') + "\r\n";
}

const QByteArray kBhavHeading =
    "INSTRUMENT,SYMBOL,EXPIRY_DT,STRIKE_PR,OPTION_TYP,OPEN,HIGH,LOW,CLOSE,SETTLE_PR,CONTRACTS,VAL_INLAKH,"
    "OPEN_INT,CHG_IN_OI,TIMESTAMP\r\n";

QByteArray bhavLine(const char* type, const char* symbol, const char* strike, const char* option,
                    const char* close, const char* contracts, const char* openInterest,
                    const char* expiry = "28-JUL-2022") {
    // The close lands in field 9, contracts in field 11 and open interest in field 13, as in the
    // heading. The settlement price in field 10 is fixed at 1, so a reader that took it for the
    // close would be noticed.
    return QByteArray(type) + ',' + symbol + ',' + expiry + ',' + strike + ',' + option + ",1,1,1," + close +
           ",1," + contracts + ",5.5," + openInterest + ",0,27-JUL-2022\r\n";
}

// What reading the bytes as each file gives: the refusal, or "" when taken.
template <class Read>
QString refusalOf(const QByteArray& bytes, Read read) {
    // QBuffer is given a pointer to a non-const array, hence the copy. It is declared before the
    // buffer so that it outlives it.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const auto result = read(buffer);
    // A reader reports a file without lines through its own flag and not through the error text.
    // The marker "(empty)" keeps that case apart from "", which means the file was taken.
    return result.empty ? QStringLiteral("(empty)") : result.error;
}

// This and the next two are plain functions with one signature, so that a table row can choose its
// reader by function pointer. All three pass kDay, from which the ten-year limit on expiry dates
// is counted.
QString mdRefusal(const QByteArray& bytes) {
    return refusalOf(bytes,
                     [](QIODevice& file) { return cp::readMdFile(file, kDay, core::Progress::none()); });
}
QString cashRefusal(const QByteArray& bytes) {
    return refusalOf(bytes,
                     [](QIODevice& file) { return cp::readCashFile(file, kDay, core::Progress::none()); });
}
QString bhavRefusal(const QByteArray& bytes) {
    return refusalOf(bytes,
                     [](QIODevice& file) { return cp::readBhavcopy(file, kDay, core::Progress::none()); });
}

// Files of each kind that are refused whole, each with the line and field at fault; and the few
// oddities that are taken.
TEST(OtherPriceFilesTest, RefuseWhatCannotBeReadNamingLineAndField) {
    const QByteArray md = mdLine("FUTIDX", "NIFTY", "28-07-2022", "0", "", "16641.25");
    const QByteArray cash = cashLine("27-JUL-2022", "INFY", "1510.5");
    const QByteArray bhav = bhavLine("FUTIDX", "NIFTY", "0", "XX", "16641.25", "100", "2000");
    struct Case {
        const char* name;
        QString (*refusal)(const QByteArray&);
        QByteArray data;
        QString expected;
    };
    // The expiry limit is inclusive: for the trade date 27-07-2022, 27-07-2032 is taken and
    // 28-07-2032 refused. Numbers are plain decimals, so "1e5" is refused although it could be
    // read as an exponent. A field is trimmed before it is judged, so a close of one blank is
    // quoted as "". A cash line of another date is passed over before its length is checked, which
    // is why a two-field line for 26-JUL-2022 is taken while a three-field line for the trade date
    // is not. Blank counts in a bhavcopy are accepted, negative ones are not.
    const Case cases[] = {
        {"md_empty", mdRefusal, "\r\n  \r\n", "(empty)"},
        {"md_short_line", mdRefusal, md + "1,FUTIDX,NIFTY,28-07-2022,0\r\n",
         "Line 2, field 11: missing, the line has 5 fields."},
        {"md_expiry_no_date", mdRefusal, mdLine("FUTIDX", "NIFTY", "31-02-2022", "0", "", "1"),
         "Line 1, field 4 (expiry date): \"31-02-2022\" is not a date."},
        {"md_expiry_at_ten_years", mdRefusal, mdLine("FUTIDX", "NIFTY", "27-07-2032", "0", "", "1"), ""},
        {"md_expiry_past_ten_years", mdRefusal, mdLine("FUTIDX", "NIFTY", "28-07-2032", "0", "", "1"),
         "Line 1, field 4 (expiry date): \"28-07-2032\" is out of range (up to 27-07-2032)."},
        {"md_strike_text", mdRefusal, mdLine("OPTIDX", "NIFTY", "28-07-2022", "16k", "CE", "1"),
         "Line 1, field 5 (strike price): \"16k\" is not a number."},
        {"md_close_line_3", mdRefusal, md + md + mdLine("FUTIDX", "BANKNIFTY", "28-07-2022", "0", "", "1e5"),
         "Line 3, field 11 (closing price): \"1e5\" is not a number."},
        {"md_close_blank", mdRefusal, mdLine("FUTIDX", "NIFTY", "28-07-2022", "0", "", " "),
         "Line 1, field 11 (closing price): \"\" is not a number."},
        {"md_field_13_of_17", mdRefusal,
         mdLine("FUTIDX", "NIFTY", "28-07-2022", "0", "", "1", "12345678901234567"), ""},
        {"cash_empty", cashRefusal, "", "(empty)"},
        {"cash_date_no_date", cashRefusal, cash + cashLine("27-XYZ-2022", "TCS", "1"),
         "Line 2, field 1 (trade date): \"27-XYZ-2022\" is not a date."},
        {"cash_short_line", cashRefusal, "27-JUL-2022,EQ,INFY\r\n",
         "Line 1, field 20 (closing price): missing, the line has 3 fields."},
        {"cash_close_text", cashRefusal, cashLine("27-JUL-2022", "TCS", "abc"),
         "Line 1, field 20 (closing price): \"abc\" is not a number."},
        {"cash_other_date_short", cashRefusal, "26-JUL-2022,EQ\r\n" + cash, ""},
        {"bhav_heading_only", bhavRefusal, kBhavHeading, "(empty)"},
        {"bhav_new_layout", bhavRefusal, "TradDt,BizDt,Sgmt,Src,FinInstrmTp\r\n" + bhav,
         "The file is the F&O bhavcopy in the exchange's 34-column layout (heading \"TradDt\", since July "
         "2024); this import reads the 15-column layout (heading \"INSTRUMENT\")."},
        {"bhav_count_text", bhavRefusal,
         kBhavHeading + bhavLine("FUTIDX", "NIFTY", "0", "XX", "1", "1O0", "5"),
         "Line 2, field 11 (contracts): \"1O0\" is not a number."},
        {"bhav_open_interest_negative", bhavRefusal,
         kBhavHeading + bhavLine("FUTIDX", "NIFTY", "0", "XX", "1", "1", "-5"),
         "Line 2, field 13 (open interest): \"-5\" is out of range (0 to 999999999999.99)."},
        {"bhav_expiry_past_ten_years", bhavRefusal,
         kBhavHeading + bhavLine("FUTIDX", "NIFTY", "0", "XX", "1", "1", "5", "31-DEC-9999"),
         "Line 2, field 3 (expiry date): \"31-DEC-9999\" is out of range (up to 27-07-2032)."},
        {"bhav_blank_counts", bhavRefusal,
         kBhavHeading + bhavLine("FUTIDX", "NIFTY", "0", "XX", "1", "", " "), ""},
        {"bhav_control_byte", bhavRefusal, kBhavHeading + QByteArray("FUTIDX,NIF\x01TY,28-JUL-2022\r\n"),
         "Line 2, field 2: holds the control byte 0x01; the file is text."},
    };
    // The whole text is compared, so rewording a refusal in a reader means changing the expected
    // string here too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.refusal(c.data), c.expected);
    }
}

// Gives each database test the price tables from the shared test data and a temporary folder for
// the input. That data already holds one price for an earlier date and the closing date
// 2022-07-26, which the tests use to see what an import leaves alone.
class PriceFileReadersTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        cntest::createTables(db());
    }

    // Reimport stands for the user's agreement to replace prices already stored for the date. It
    // is off by default, so a test that expects replacement must ask for it.
    cp::Result run(cp::FileType type, const QByteArray& data, bool reimport = false,
                   bool openInterest = false) {
        cp::Request request;
        request.type = type;
        request.tradeDate = cntest::kDayText;
        request.fileName = cntest::writeBytes(dir, data, QStringLiteral("prices.csv"));
        request.reimport = reimport;
        // The open interest flag goes together with the type CnFo to have the file read as a
        // bhavcopy, as the cases in the last test do.
        request.openInterest = openInterest;
        return cp::ClosingPriceImport(db(), cp::Readers::standard()).run(request, core::Progress::none());
    }

    // The row is stored under kDay, so the date counts as already priced from then on. Contract
    // counts and open interest are not set, which lets the bhavcopy test see which rows received
    // them.
    void addPrice(const char* contract, const char* strike, const char* type, const char* close,
                  const char* flag = nullptr) {
        db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE,"
                                 " CLOSPRICE, FLAG) VALUES (:d, :c, :s, :t, :p, :f)"),
                  {{QStringLiteral(":d"), kDay},
                   {QStringLiteral(":c"), QString::fromLatin1(contract)},
                   {QStringLiteral(":s"), QString::fromLatin1(strike)},
                   {QStringLiteral(":t"), QString::fromLatin1(type)},
                   {QStringLiteral(":p"), QString::fromLatin1(close)},
                   {QStringLiteral(":f"), QString::fromLatin1(flag)}});
    }

    // Reads the trade date only, in a fixed order, so the lists can be compared directly. A count
    // that was never set appears as "-".
    QStringList openInterest() {
        return testsupport::rows(
            db(),
            QStringLiteral("SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, FLAG, CONTRACTS, OPEN_INT"
                           " FROM sysadm.fodailyprice WHERE WDATE = :d"
                           " ORDER BY CONTNAME, STRIKEPRICE, OPTIONTYPE"),
            {{QStringLiteral(":d"), kDay}});
    }

    // A run may report through messages or only through its error text, and this covers both. With
    // several messages the last one is taken.
    static QString said(const cp::Result& result) {
        return result.outcome.messages.isEmpty() ? result.error : result.outcome.messages.last().text;
    }

    QTemporaryDir dir;
};

// The MD file replaces the date's prices when the user agreed (rows of other sources too); a
// date already priced without that agreement, or a file refused, changes nothing. The program's
// closing date moves unless the file is refused.
TEST_P(PriceFileReadersTest, MdFileReplacesTheDatesPricesOnlyWhenAgreed) {
    // The blanks and the extra zeros are deliberate. " NIFTY" is trimmed before it goes into the
    // contract name, the future's blank option type is stored as FX, and 16500.00 and 245.10 come
    // back as 16500 and 245.1.
    const QByteArray file = mdLine("FUTIDX", " NIFTY", "28-07-2022", "0", " ", "16641.25") +
                            mdLine("OPTIDX", "NIFTY", "28-07-2022", "16500.00", "CE", "245.10");
    // An option of another symbol that is not in the file. Its later absence shows that the import
    // clears the whole date and not just the contracts it brings.
    addPrice("OPTSTKINFY28JUL2022", "1500", "CE", "12.5", "O");
    const QStringList before = cntest::allPrices(db());

    // Without the agreement the run ends with no message at all and the prices untouched, yet it
    // still counts as done for the closing date.
    cp::Result result = run(cp::FileType::MdFo, file);
    EXPECT_TRUE(result.outcome.messages.isEmpty()) << said(result).toStdString();
    EXPECT_TRUE(result.closingDateMoved) << "answered No: the closing date moves";
    EXPECT_EQ(cntest::allPrices(db()), before);

    // The fault is on the last of three lines and the user has agreed to replace. The old prices
    // must still be there, so neither the clearing of the date nor the two good lines may remain.
    result = run(cp::FileType::MdFo, file + mdLine("FUTIDX", "TCS", "28-07-2022", "0", "", "x"), true);
    EXPECT_EQ(said(result), QStringLiteral("Line 3, field 11 (closing price): \"x\" is not a number."));
    EXPECT_FALSE(result.closingDateMoved);
    EXPECT_EQ(cntest::allPrices(db()), before);

    result = run(cp::FileType::MdFo, file, true);
    EXPECT_EQ(said(result), QStringLiteral("Closing Price Successfully Imported"));
    EXPECT_EQ(result.outcome.records, 2);
    EXPECT_TRUE(result.closingDateMoved);
    EXPECT_EQ(cntest::prices(db()), (QStringList{"FUTIDXNIFTY28JUL2022|0|FX|16641.25|2022-07-28|C|-",
                                                 "OPTIDXNIFTY28JUL2022|16500|CE|245.1|2022-07-28|C|-"}));
    EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"}) << "PCLOSDATE is the CN F&O file's";
    EXPECT_EQ(cntest::prices(db(), cntest::kEarlier).size(), 1) << "other dates stay";
}

// The cash file: lines of other dates are passed over, a symbol's first line wins, the table is
// made when missing, and the counter counts the rows.
TEST_P(PriceFileReadersTest, CashFileTakesTheDatesFirstLinePerSymbol) {
    // The table is removed first, so the rows found at the end can only be in one the import
    // created.
    db::SchemaEditor(db()).dropTable(QStringLiteral("sysadm"), QStringLiteral("fosymbolclosprice"));
    // The line for the 26th is skipped. INFY at 1510.50 is taken, with "NSE " trimmed to NSE. "
    // INFY" at 1999 is the same symbol once trimmed and so comes too late. TCS is taken with its
    // exchange BSE. That leaves two rows and a count of 2.
    const cp::Result result =
        run(cp::FileType::CnCash,
            cashLine("26-JUL-2022", "INFY", "1490") + cashLine("27-JUL-2022", "INFY", "1510.50", "NSE ") +
                cashLine("27-JUL-2022", " INFY", "1999") + cashLine("27-JUL-2022", "TCS", "3100", "BSE"));
    EXPECT_EQ(said(result), QStringLiteral("Closing Price Successfully Imported"));
    EXPECT_EQ(result.outcome.records, 2);
    EXPECT_TRUE(result.closingDateMoved);
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT WDATE, SYMBOL, CLOSPRICE, EXCHANGE"
                                                     " FROM sysadm.fosymbolclosprice ORDER BY SYMBOL")),
              (QStringList{"2022-07-27|INFY|1510.5|NSE", "2022-07-27|TCS|3100|BSE"}));
}

// The bhavcopy adds the traded contracts and open interest: a priced contract keeps its close
// (a future found by name and strike whatever its option type), an unpriced one gets a row with
// FLAG 'C'; nothing is deleted, even with "Delete For The Day", and the closing date stays.
TEST_P(PriceFileReadersTest, BhavcopyAddsOpenInterestWithoutDeleting) {
    // The future is stored with option type FF while the file says XX, so it can only be found by
    // name and strike. For options the type matters: the CE and PE rows share name and strike, and
    // only CE is in the file.
    addPrice("FUTIDXNIFTY28JUL2022", "0", "FF", "16641.25", "C");
    addPrice("OPTIDXNIFTY28JUL2022", "16500", "CE", "245.1", "C");
    addPrice("OPTIDXNIFTY28JUL2022", "16500", "PE", "80", "C");
    addPrice("OPTSTKINFY28JUL2022", "1500", "CE", "12.5", "O");
    // Built by hand because run() has no parameter for deleteForTheDay.
    cp::Request request;
    request.tradeDate = cntest::kDayText;
    request.openInterest = true;
    request.deleteForTheDay = true;
    // The first two closes, 16600 and 250, differ from the stored 16641.25 and 245.1, so
    // overwriting would be seen. Strike 16600 has no stored price and comes twice, first with
    // blank counts and then with 7 and 70; it must end as one row holding 7 and 70.
    request.fileName = cntest::writeBytes(
        dir, kBhavHeading + bhavLine("FUTIDX", "NIFTY", "0", "XX", "16600", "1500", "120000") +
                 bhavLine("OPTIDX", "NIFTY", "16500", "CE", "250", "300", "45000") +
                 bhavLine("OPTIDX", "NIFTY", "16600", "CE", "190.05", "", "") +
                 bhavLine("OPTIDX", "NIFTY", "16600", "CE", "190.05", "7", "70"));
    const cp::Result result =
        cp::ClosingPriceImport(db(), cp::Readers::standard()).run(request, core::Progress::none());

    EXPECT_EQ(said(result), QStringLiteral("Closing Price Successfully Imported"));
    EXPECT_EQ(result.outcome.records, 4) << "every line counts";
    EXPECT_FALSE(result.closingDateMoved);
    // Four lines give five rows: two stored prices gain counts, one row is new, and the PE and
    // INFY rows stay without counts. INFY also keeps its FLAG O.
    EXPECT_EQ(openInterest(), (QStringList{
                                  "FUTIDXNIFTY28JUL2022|0|FF|16641.25|C|1500|120000",
                                  "OPTIDXNIFTY28JUL2022|16500|CE|245.1|C|300|45000",
                                  "OPTIDXNIFTY28JUL2022|16500|PE|80|C|-|-",
                                  "OPTIDXNIFTY28JUL2022|16600|CE|190.05|C|7|70",
                                  "OPTSTKINFY28JUL2022|1500|CE|12.5|O|-|-",
                              }));
    EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"});
}

// A statement that fails rolls the reader back whole, and a refused file changes nothing: the
// date's prices stay and the program's closing date does not move.
TEST_P(PriceFileReadersTest, RefusedOrFailedReadersChangeNothing) {
    addPrice("FUTIDXNIFTY28JUL2022", "0", "FX", "16641.25", "C");
    const QStringList before = openInterest();
    // The table is put back with only a date and a symbol. It exists, so the import does not
    // create it, and storing a closing price then fails in the database instead of in the reader.
    db::SchemaEditor(db()).dropTable(QStringLiteral("sysadm"), QStringLiteral("fosymbolclosprice"));
    db().exec(QStringLiteral("CREATE TABLE sysadm.fosymbolclosprice (WDATE DATE, SYMBOL VARCHAR(20))"));
    struct Case {
        const char* name;
        cp::FileType type;
        bool openInterest;
        QByteArray data;
        QString told = {};  // the message, where the case names it
    };
    // In the bad bhavcopy the first line is good and matches the stored future by name and strike.
    // Had it been kept, its counts 2 and 3 would show in the rows compared below. The MD case with
    // the late expiry likewise has a good first line.
    const Case cases[] = {
        {"cash_table_without_columns", cp::FileType::CnCash, false, cashLine("27-JUL-2022", "INFY", "1")},
        {"bhav_bad_line", cp::FileType::CnFo, true,
         kBhavHeading + bhavLine("FUTIDX", "NIFTY", "0", "XX", "1", "2", "3") +
             bhavLine("FUTIDX", "NIFTY", "x", "XX", "1", "2", "3")},
        {"md_empty", cp::FileType::MdFo, false, "\r\n"},
        {"md_expiry_past_ten_years", cp::FileType::MdFo, false,
         mdLine("FUTIDX", "NIFTY", "28-07-2022", "0", "", "1") +
             mdLine("FUTIDX", "NIFTY", "31-12-9999", "0", "", "1"),
         "Line 2, field 4 (expiry date): \"31-12-9999\" is out of range (up to 27-07-2032)."},
        {"bhav_expiry_past_ten_years", cp::FileType::CnFo, true,
         kBhavHeading + bhavLine("FUTIDX", "NIFTY", "0", "XX", "1", "2", "3", "31-DEC-9999"),
         "Line 2, field 3 (expiry date): \"31-DEC-9999\" is out of range (up to 27-07-2032)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reimport is on for every case, so the stored price survives because of the refusal or
        // the rollback and not because the user declined.
        const cp::Result result = run(c.type, c.data, true, c.openInterest);
        EXPECT_FALSE(said(result).isEmpty());
        // The cases without a text only require that something is said; for the failing statement
        // the wording would be the database's own.
        if (!c.told.isEmpty()) {
            EXPECT_EQ(said(result), c.told);
        }
        EXPECT_FALSE(result.closingDateMoved);
        EXPECT_EQ(openInterest(), before);
    }
    // The path lies in the temporary folder but nothing was written there, so the run must stop at
    // the file name with one warning.
    cp::Request missing;
    missing.type = cp::FileType::MdFo;
    missing.tradeDate = cntest::kDayText;
    missing.fileName = dir.filePath(QStringLiteral("absent.csv"));
    const cp::Result result =
        cp::ClosingPriceImport(db(), cp::Readers::standard()).run(missing, core::Progress::none());
    ASSERT_EQ(result.outcome.messages.size(), 1);
    EXPECT_EQ(result.outcome.messages[0].text, QStringLiteral("Not a Valid File Name"));
    EXPECT_EQ(result.outcome.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(result.outcome.messages[0].icon, msg::Icon::Warning);
}

BRENIT_DATABASE_TEST_SUITE(PriceFileReadersTest);

}  // namespace
