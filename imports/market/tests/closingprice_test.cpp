/*
 * Runs the closing-price import end to end on a test database: a test writes a small file into a
 * temporary directory, passes a request to the importer and compares the returned result with the
 * rows left in the tables. The tables start with one price and a closing date of 2022-07-26, while
 * the requests are for 2022-07-27, so rows that had to stay can be told from rows that were
 * replaced. Refused files, a failing statement and absent readers are checked against a snapshot
 * of the prices taken before the run. The last test needs no database and asks the reader registry
 * what it offers.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/base/progress.h"
#include "core/db/schemaeditor.h"
#include "imports/market/closingprice.h"
#include "imports/market/tests/cnpricetestdata.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

namespace cp = market::closingprice;
using cntest::CnLine;
using cntest::kDay;
using cntest::kEarlier;

namespace {

// googletest builds a new fixture object for each test and parameter, so no file or row handed
// over by another test may be relied on.
class ClosingPriceImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        // A failed ASSERT leaves only this function, so without a usable directory the tables are
        // not created either.
        ASSERT_TRUE(dir.isValid());
        cntest::createTables(db());
    }

    // Builds a new importer for each call, so two runs in one test share nothing but the database.
    // It registers the standard readers; a test that needs a smaller set has to build the importer
    // itself, as ReaderNotBuiltChangesNothing does.
    cp::Result run(const cp::Request& request) {
        return cp::ClosingPriceImport(db(), cp::Readers::standard()).run(request, core::Progress::none());
    }

    // The CN F&O file read line by line.
    static cp::Request lineByLine(const QString& file) {
        // The file type and the two other options keep their defaults. The tests count on these
        // meaning a plain import of the CN F&O file, and change single fields of the returned
        // request where they need something else.
        cp::Request request;
        request.tradeDate = cntest::kDayText;
        request.fileName = file;
        request.usingLoader = false;
        return request;
    }

    // A price of the date from another source, which the CN file replaces.
    void addOtherPrice(const QString& contract = QStringLiteral("OPTSTKINFY28JUL2022"),
                       const char* flag = nullptr) {
        // Expiry date, option type and lot size are left out, and without a flag a null string is
        // bound. cntest::prices shows such fields as "-", which makes this row easy to tell from
        // one written by an import.
        db().exec(
            QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, FLAG)"
                           " VALUES (:d, :c, 1500, 12.5, :f)"),
            {{QStringLiteral(":d"), kDay},
             {QStringLiteral(":c"), contract},
             {QStringLiteral(":f"), flag ? QString::fromLatin1(flag) : QString()}});
    }

    // Deleted with its files when the fixture is destroyed, so the paths made from it are good
    // only within one test.
    QTemporaryDir dir;
};

// Four lines go in and three prices come out: the line with a closing price of 0 is counted but
// stores no row. The default CnLine is the NIFTY future of 28 July 2022 at 16641.25 with a lot of
// 50.
TEST_P(ClosingPriceImportTest, LineByLineReplacesTheDatesPricesAndMovesTheClosingDate) {
    addOtherPrice();
    CnLine call;
    call.type = QStringLiteral("OPTIDX");
    call.strike = QStringLiteral("16500.00");
    call.option = QStringLiteral("CE");
    call.close = QStringLiteral("245.1");
    CnLine unpriced;
    unpriced.symbol = QStringLiteral("BANKNIFTY");
    unpriced.lot = QStringLiteral("25");
    unpriced.close = QStringLiteral("0");
    CnLine stock;
    stock.type = QStringLiteral("FUTSTK");
    stock.symbol = QStringLiteral("INFY");
    // The month is in upper case here and in mixed case on the default line; both spellings have
    // to be read as dates.
    stock.expiry = QStringLiteral("25-AUG-2022");
    stock.lot = QStringLiteral("300");
    // Three decimals, to show that the price is stored without being rounded to two.
    stock.close = QStringLiteral("1520.355");

    const cp::Result result = run(lineByLine(cntest::writeFile(dir, {CnLine(), call, unpriced, stock})));

    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // An ASSERT, because messages[0] below would be read out of range if the list were empty.
    ASSERT_EQ(result.outcome.messages.size(), 1);
    EXPECT_EQ(result.outcome.messages[0].text, QStringLiteral("Closing Price Successfully Imported"));
    EXPECT_EQ(result.outcome.messages[0].title, QStringLiteral("Message"));
    EXPECT_EQ(result.outcome.messages[0].icon, msg::Icon::Information);
    EXPECT_EQ(result.outcome.records, 4) << "every line counts, the one without a price too";
    EXPECT_TRUE(result.closingDateMoved);
    // The contract name joins type, symbol and expiry without the dashes: FUTSTK, INFY and
    // 25-AUG-2022 give FUTSTKINFY25AUG2022. Strike and option type are columns of their own, so
    // 16500.00 shows up as 16500 beside the name. The row from addOtherPrice is missing from the
    // list because the import deleted it, although the file holds no line for that contract.
    EXPECT_EQ(cntest::prices(db()), (QStringList{
                                        "FUTIDXNIFTY28JUL2022|0|FX|16641.25|2022-07-28|C|50",
                                        "FUTSTKINFY25AUG2022|0|FX|1520.355|2022-08-25|C|300",
                                        "OPTIDXNIFTY28JUL2022|16500|CE|245.1|2022-07-28|C|50",
                                    }));
    EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-27"});
    EXPECT_EQ(cntest::allPrices(db()).first(), QStringLiteral("2022-07-26|FUTIDXNIFTY28JUL2022|0|FX|16500|C"))
        << "the prices of other dates stay";
}

// Lot sizes reach the underlyings of SYSADM.FOMTMPER from the near month: the month of the
// earliest expiry on or after the date, of any year.
TEST_P(ClosingPriceImportTest, LineByLineSetsTheNearMonthsLotSizesOfKnownUnderlyingsOnly) {
    // The last number is the exposure margin. It differs from row to row here and must come out
    // unchanged, since only the lot size is taken from the file.
    cntest::addUnderlying(db(), QStringLiteral("NIFTY"), 25, 5);
    cntest::addUnderlying(db(), QStringLiteral("INFY"), 600, 7);
    cntest::addUnderlying(db(), QStringLiteral("RELIANCE"), 250, 8);
    cntest::addUnderlying(db(), QStringLiteral("SBIN"), 1500, 9);
    // No line of the file names this symbol, so its lot of 425 has to survive.
    cntest::addUnderlying(db(), QStringLiteral("TATASTEEL"), 425, 9);
    QList<CnLine> lines;
    // Sets just the fields that decide the lot size. The closing price stays at the default of
    // CnLine, so none of these lines counts as unpriced.
    const auto add = [&](const char* type, const char* symbol, const char* expiry, const char* lot,
                         const char* option = "FF") {
        CnLine line;
        line.type = QString::fromLatin1(type);
        line.symbol = QString::fromLatin1(symbol);
        line.expiry = QString::fromLatin1(expiry);
        line.lot = QString::fromLatin1(lot);
        line.option = QString::fromLatin1(option);
        lines << line;
    };
    // An expiry before the date does not make the near month.
    add("FUTIDX", "NIFTY", "30-Jun-2022", "40");
    // The trade date is 27 July 2022, so this is the earliest expiry not yet past and makes July
    // the near month. NIFTY ends with this lot of 50, not with the 40 of the expired contract nor
    // the 75 of July 2023: the earlier expiry wins, and the larger lot decides only between lines
    // of the same expiry.
    add("FUTIDX", "NIFTY", "28-Jul-2022", "50");
    add("OPTIDX", "NIFTY", "27-Jul-2023", "75", "CE");  // July of another year: a later expiry of the month
    add("OPTSTK", "INFY", "28-Jul-2022", "300", "PE");  // an option sets its underlying's lot
    add("FUTSTK", "RELIANCE", "25-Aug-2022", "500");    // far month only: kept
    add("FUTSTK", "SBIN", "28-Jul-2022", "1500");
    add("OPTSTK", "SBIN", "28-Jul-2022", "3000", "CE");  // two lots of one expiry: the larger
    add("FUTSTK", "TCS", "28-Jul-2022", "150");          // not in the table: not added line by line

    const cp::Result result = run(lineByLine(cntest::writeFile(dir, lines)));

    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // INFY falls from 600 to 300, so a lot size is replaced even when the new one is smaller.
    // RELIANCE keeps 250 because its only line expires in August.
    EXPECT_EQ(cntest::exposureRows(db()), (QStringList{
                                              "INFY|300|7",
                                              "NIFTY|50|5",
                                              "RELIANCE|250|8",
                                              "SBIN|3000|9",
                                              "TATASTEEL|425|9",
                                          }));
    EXPECT_TRUE(cntest::contracts(db()).isEmpty()) << "line by line writes no contracts";
}

// A file that cannot be imported is refused before anything is deleted: the date's prices, the
// closing date and the settings row stay as they were.
TEST_P(ClosingPriceImportTest, RefusedFileChangesNothing) {
    addOtherPrice();
    CnLine badExpiry;
    badExpiry.expiry = QStringLiteral("28-Jux-2022");
    struct Case {
        const char* name;
        QString file;
        QString message;
        QString title;
        msg::Icon icon;
    };
    // The files are written while this array is built and exist side by side, which is why each
    // gets its own name. In "bad_line" the first line is good and the second is not, so an import
    // that stored lines as it read them would be caught by the comparison of prices below.
    const Case cases[] = {
        {"no_name", QString(), "File Name is Missing or Invalid!", "Validate", msg::Icon::Warning},
        {"no_such_file", dir.filePath(QStringLiteral("absent.csv")), "File Name is Missing or Invalid!",
         "Validate", msg::Icon::Warning},
        {"folder", dir.path(), "File Name is Missing or Invalid!", "Validate", msg::Icon::Warning},
        {"empty", cntest::writeBytes(dir, "\r\n", QStringLiteral("empty.csv")),
         "The file holds no price line.", "Validate", msg::Icon::Warning},
        {"bad_line", cntest::writeFile(dir, {CnLine(), badExpiry}, QStringLiteral("bad.csv")),
         "Line 2, field 4 (expiry date): \"28-Jux-2022\" is not a date.", "Validate", msg::Icon::Warning},
    };
    // Taken after addOtherPrice, so the snapshot covers a row of the trade date as well as the one
    // of the day before.
    const QStringList before = cntest::allPrices(db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cp::Result result = run(lineByLine(c.file));
        // A refusal is reported as a message for the user and leaves the error text empty; the
        // error text is for statements that fail, as in FailureRollsEverythingBack.
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        ASSERT_EQ(result.outcome.messages.size(), 1);
        EXPECT_EQ(result.outcome.messages[0].text, c.message);
        EXPECT_EQ(result.outcome.messages[0].title, c.title);
        EXPECT_EQ(result.outcome.messages[0].icon, c.icon);
        EXPECT_FALSE(result.closingDateMoved);
        EXPECT_EQ(cntest::allPrices(db()), before);
        EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"});
    }
}

// Hostile files read line by line: each is refused with a message naming its line and field,
// and the prices, the lot sizes of SYSADM.FOMTMPER and the closing date stay as they were.
TEST_P(ClosingPriceImportTest, LineByLineRefusesHostileFilesAndChangesNothing) {
    addOtherPrice();
    cntest::addUnderlying(db(), QStringLiteral("NIFTY"), 25, 5);
    const CnLine line;
    // The line is const, so with() hands back a changed copy and every case differs from a good
    // line only in the field it names.
    const auto close = [&](const char* value) {
        return line.with(&CnLine::close, QString::fromLatin1(value));
    };
    const CnLine ofAnotherYear = line.with(&CnLine::date, QStringLiteral("27-Jul-2020"));
    // Title and icon have defaults that fit most refusals; only the file of another year, which is
    // reported as information, gives its own.
    struct Case {
        const char* name;
        QByteArray data;
        QString message;
        QString title = QStringLiteral("Validate");
        msg::Icon icon = msg::Icon::Warning;
    };
    const Case cases[] = {
        {"close_with_text_after", close("12abc").text(),
         "Line 1, field 19 (closing price): \"12abc\" is not a number."},
        {"close_exponent", close("1e300").text(),
         "Line 1, field 19 (closing price): \"1e300\" is not a number."},
        {"close_nan", close("NaN").text(), "Line 1, field 19 (closing price): \"NaN\" is not a number."},
        {"close_negative", close("-5.25").text(),
         "Line 1, field 19 (closing price): \"-5.25\" is out of range (0 to 999999999999.9999)."},
        {"expiry_past_ten_years", line.with(&CnLine::expiry, QStringLiteral("31-Dec-9999")).text(),
         "Line 1, field 4 (expiry date): \"31-Dec-9999\" is out of range (up to 27-07-2032)."},
        {"lot_of_seven_digits", line.with(&CnLine::lot, QStringLiteral("1000000")).text(),
         "Line 1, field 8 (market lot): \"1000000\" is out of range (0 to 999999)."},
        {"same_contract_twice", line.text() + "\r\n" + close("16700").text(),
         "Line 2: the contract FUTIDXNIFTY28JUL2022 (FX, strike 0) is priced on line 1 too."},
        {"file_of_another_year", ofAnotherYear.text() + "\r\n" + ofAnotherYear.text(),
         "File Doesn't belong to given date\n"
         "Line 1, field 1 (trade date): \"27-Jul-2020\" is not the date 27-07-2022.\n"
         "Line 2, field 1 (trade date): \"27-Jul-2020\" is not the date 27-07-2022.",
         "Message", msg::Icon::Information},
        {"symbol_of_10_mb", line.with(&CnLine::symbol, QString(10 << 20, QLatin1Char('A'))).text(),
         "Line 1: longer than 4096 characters."},
        {"nul_in_symbol",
         line.with(&CnLine::symbol, QStringLiteral("NIF") + QChar(0) + QStringLiteral("TY")).text(),
         "Line 1, field 3 (symbol): holds the control byte 0x00; the file is text."},
        {"cr_ends_bad_second_line",
         line.text() + "\r" + close("abc").with(&CnLine::symbol, QStringLiteral("TCS")).text(),
         "Line 2, field 19 (closing price): \"abc\" is not a number."},
    };
    // One snapshot serves all cases, because a refused file must leave the tables ready for the
    // next one.
    const QStringList prices = cntest::allPrices(db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cp::Result result = run(lineByLine(cntest::writeBytes(dir, c.data)));
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        ASSERT_EQ(result.outcome.messages.size(), 1);
        EXPECT_EQ(result.outcome.messages[0].text, c.message);
        EXPECT_EQ(result.outcome.messages[0].title, c.title);
        EXPECT_EQ(result.outcome.messages[0].icon, c.icon);
        EXPECT_FALSE(result.closingDateMoved);
        EXPECT_EQ(cntest::allPrices(db()), prices);
        // The good lines carry a lot of 50 for NIFTY, so a lot size written before the refusal
        // would show here as 50 instead of 25.
        EXPECT_EQ(cntest::exposureRows(db()), QStringList{"NIFTY|25|5"});
        EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"});
    }
}

// "Delete For The Day" deletes the date's rows the file type replaces, and nothing else; the
// closing date stays.
TEST_P(ClosingPriceImportTest, DeleteForTheDayDeletesWhatTheFileTypeReplaces) {
    struct Case {
        const char* name;
        cp::FileType type;
        QStringList pricesLeft;
        QStringList cashLeft;
    };
    // The order matters, as the cases below pick rows by index: first the future, then the option
    // that addOtherPrice inserts.
    const QStringList allOfTheDay{"FUTIDXNIFTY28JUL2022|0|FX|16641.25|2022-07-28|C|50",
                                  "OPTSTKINFY28JUL2022|1500|-|12.5|-|-|-"};
    const QStringList cashOfBothDays{"2022-07-26|INFY|1490", "2022-07-27|INFY|1510"};
    // The CN and MD types of the F&O market clear both price rows of the day, PS03 leaves the
    // option, and the cash type leaves the prices alone and removes only the cash row of 27 July.
    const Case cases[] = {
        {"cn_fo", cp::FileType::CnFo, {}, cashOfBothDays},
        {"md_fo", cp::FileType::MdFo, {}, cashOfBothDays},
        {"ps03_futures_only", cp::FileType::Ps03, {allOfTheDay[1]}, cashOfBothDays},
        {"cn_cash", cp::FileType::CnCash, allOfTheDay, {cashOfBothDays[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the rows back to the same start for each case, since the case before has deleted
        // some of them. Only the trade date is cleared in the price table, so the seeded price of
        // the day before stays for the check at the end of the loop.
        db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice WHERE WDATE = :d"),
                  {{QStringLiteral(":d"), kDay}});
        db().exec(QStringLiteral("DELETE FROM sysadm.fosymbolclosprice"));
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, EXPIRYDATE,"
                      " OPTIONTYPE, FLAG, LOTSIZE) VALUES (:d, 'FUTIDXNIFTY28JUL2022', 0, 16641.25, :e, 'FX',"
                      " 'C', 50)"),
                  {{QStringLiteral(":d"), kDay}, {QStringLiteral(":e"), QDate(2022, 7, 28)}});
        addOtherPrice();
        for (const QDate& day : {kEarlier, kDay})
            db().exec(
                QStringLiteral("INSERT INTO sysadm.fosymbolclosprice (WDATE, SYMBOL, CLOSPRICE, EXCHANGE)"
                               " VALUES (:d, 'INFY', :p, 'NSE')"),
                {{QStringLiteral(":d"), day}, {QStringLiteral(":p"), day == kDay ? 1510 : 1490}});

        // No file name is given: deleting reads no file, so the check that refuses an import
        // without a name must not apply here.
        cp::Request request = lineByLine(QString());
        request.type = c.type;
        request.deleteForTheDay = true;
        const cp::Result result = run(request);

        ASSERT_EQ(result.outcome.messages.size(), 1);
        EXPECT_EQ(result.outcome.messages[0].text, QStringLiteral("Closing Price Successfully Deleted"));
        EXPECT_EQ(result.outcome.messages[0].title, QStringLiteral("Message"));
        EXPECT_FALSE(result.outcome.records) << "the counter stays empty";
        EXPECT_FALSE(result.closingDateMoved);
        EXPECT_EQ(cntest::prices(db()), c.pricesLeft);
        EXPECT_EQ(testsupport::rows(
                      db(), QStringLiteral("SELECT WDATE, SYMBOL, CLOSPRICE FROM sysadm.fosymbolclosprice"
                                           " ORDER BY WDATE")),
                  c.cashLeft);
        EXPECT_EQ(cntest::prices(db(), kEarlier).size(), 1) << "other dates stay";
        EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"});
    }
}

// The PS03 file's "Delete For The Day" deletes the futures, the contracts named "FUT" as the desk
// stores them, in upper case, on either backend.
TEST_P(ClosingPriceImportTest, DeleteForTheDayOfFuturesLeavesNamesInLowerCase) {
    // Empties the table of the other date's price too, because the query at the end selects
    // without a date.
    db().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
    for (const char* contract : {"FUTIDXNIFTY28JUL2022", "futidxNIFTY28JUL2022", "OPTSTKINFY28JUL2022"})
        addOtherPrice(QString::fromLatin1(contract));

    cp::Request request = lineByLine(QString());
    request.type = cp::FileType::Ps03;
    request.deleteForTheDay = true;
    const cp::Result result = run(request);

    ASSERT_EQ(result.outcome.messages.size(), 1);
    EXPECT_EQ(result.outcome.messages[0].text, QStringLiteral("Closing Price Successfully Deleted"));
    // On SQLite, LIKE ignores the case of ASCII letters by default, so deleting with a plain LIKE
    // 'FUT%' would take the lower-case name along. The expected order is that of the character
    // codes, with "O" before "f".
    EXPECT_EQ(testsupport::sortedRows(db(), QStringLiteral("SELECT CONTNAME FROM sysadm.fodailyprice")),
              (QStringList{"OPTSTKINFY28JUL2022", "futidxNIFTY28JUL2022"}));
}

// A statement that fails rolls the whole import back: the date's prices deleted before it come
// back, and the closing date stays.
TEST_P(ClosingPriceImportTest, FailureRollsEverythingBack) {
    addOtherPrice();
    // The file is good, so the import gets as far as setting lot sizes and fails there for want of
    // the table, after the date's prices have been deleted.
    db::SchemaEditor(db()).dropTable(QStringLiteral("sysadm"), QStringLiteral("FOMTMPER"));
    const QStringList before = cntest::allPrices(db());

    const cp::Result result = run(lineByLine(cntest::writeFile(dir, {CnLine()})));

    // The reverse of a refusal: the error text is filled and there is no message.
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(result.outcome.messages.isEmpty()) << "the window shows the error box";
    EXPECT_EQ(result.outcome.records, 0);
    EXPECT_FALSE(result.closingDateMoved);
    EXPECT_EQ(cntest::allPrices(db()), before);
    EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"});
}

// File types and options whose reader the program does not have change nothing; with the
// open-interest option ticked, "Delete For The Day" deletes nothing either.
TEST_P(ClosingPriceImportTest, ReaderNotBuiltChangesNothing) {
    addOtherPrice();
    const QStringList before = cntest::allPrices(db());
    cp::Readers onlyCn;
    // The registry takes a function that makes the reader. This one borrows the line reader from
    // the standard set, so only the absence of the others differs from a normal run.
    onlyCn.add(cp::ReaderKind::CnFoLines,
               [] { return cp::Readers::standard().make(cp::ReaderKind::CnFoLines); });
    // Type and line-by-line reading match the one reader present, so it is the open-interest
    // option alone that makes this request unavailable. The message instead of a deletion shows
    // that the reader is looked for before deleteForTheDay is acted on.
    cp::Request openInterest = lineByLine(cntest::writeFile(dir, {CnLine()}));
    openInterest.openInterest = true;
    openInterest.deleteForTheDay = true;
    // Starts from a new request rather than a copy, so that neither option is set and only the
    // file type lacks a reader.
    cp::Request cash = lineByLine(openInterest.fileName);
    cash.type = cp::FileType::CnCash;
    for (const cp::Request& request : {openInterest, cash}) {
        // Built here and not through run(), which would bring in the standard readers.
        const cp::Result result = cp::ClosingPriceImport(db(), onlyCn).run(request, core::Progress::none());
        ASSERT_EQ(result.outcome.messages.size(), 1);
        EXPECT_EQ(result.outcome.messages[0].text,
                  QStringLiteral("The import of this file is not available yet."));
        EXPECT_FALSE(result.closingDateMoved);
        EXPECT_EQ(cntest::allPrices(db()), before);
    }
}

// TEST_P only defines the tests; they run through an instantiation with parameters, which this
// line supplies for the database fixture.
BRENIT_DATABASE_TEST_SUITE(ClosingPriceImportTest);

// A file type is offered through its readers, and the CN F&O type has two of them, by line and by
// loader. The file types come from fileTypes(), so a new one is checked without a change here, but
// the reader kinds are listed by hand and a new one has to be added.
TEST(ClosingPriceReadersTest, TheStandardReadersOfferEveryFileType) {
    const cp::Readers readers = cp::Readers::standard();
    for (const cp::FileType type : cp::fileTypes())
        EXPECT_TRUE(readers.offers(type)) << cp::caption(type).toStdString();
    for (const cp::ReaderKind kind :
         {cp::ReaderKind::CnFoLines, cp::ReaderKind::CnFoLoader, cp::ReaderKind::CnCash, cp::ReaderKind::Ps03,
          cp::ReaderKind::MdFo, cp::ReaderKind::OpenInterest})
        EXPECT_TRUE(readers.has(kind));
    // An empty registry offers nothing, which shows that the answers above come from what
    // standard() registers.
    cp::Readers none;
    EXPECT_FALSE(none.offers(cp::FileType::CnFo));
}

}  // namespace
