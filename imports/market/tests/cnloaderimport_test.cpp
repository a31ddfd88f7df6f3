#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/base/progress.h"
#include "imports/market/closingprice.h"
#include "imports/market/tests/cnpricetestdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

namespace cp = market::closingprice;
using cntest::CnLine;
using cntest::kDay;

namespace {

// The CN F&O file through the bulk loader, the window's default.
class CnLoaderImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        cntest::createTables(db());
    }

    cp::Result load(const QString& file) {
        cp::Request request;
        request.tradeDate = cntest::kDayText;
        request.fileName = file;
        request.usingLoader = true;
        return cp::ClosingPriceImport(db(), cp::Readers::standard()).run(request, core::Progress::none());
    }

    static CnLine line(const char* type, const char* symbol, const char* expiry, const char* lot,
                       const char* option = "FF", const char* close = "100.5", const char* strike = "0") {
        CnLine l;
        l.type = QString::fromLatin1(type);
        l.symbol = QString::fromLatin1(symbol);
        l.expiry = QString::fromLatin1(expiry);
        l.lot = QString::fromLatin1(lot);
        l.option = QString::fromLatin1(option);
        l.close = QString::fromLatin1(close);
        l.strike = QString::fromLatin1(strike);
        return l;
    }

    // A price of the date that an accepted file replaces and a refused one leaves.
    void addOtherPrice() {
        db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE)"
                                 " VALUES (:d, 'OPTSTKINFY28JUL2022', 1500, 12.5)"),
                  {{QStringLiteral(":d"), kDay}});
    }

    QTemporaryDir dir;
};

TEST_P(CnLoaderImportTest, StagedLinesBecomePricesContractsAndLotSizes) {
    addOtherPrice();
    cntest::addUnderlying(db(), QStringLiteral("NIFTY"), 25, 5);
    cntest::addUnderlying(db(), QStringLiteral("INFY"), 600, 7);
    const QByteArray quoted =
        "\"27-Jul-2022\", \"OPTIDX\" "
        ",\"NIFTY\",\"28-Jul-2022\",16500.00,\"CE\",x,50,1,2,3,4,5,6,7,8,9,10,245.10,0,1\r\n";
    const QByteArray data = CnLine().text() + "\r\n" + quoted +
                            line("OPTIDX", "NIFTY", "28-Jul-2022", "50", "PE", "0", "16600").text() + "\r\n" +
                            line("OPTSTK", "INFY", "28-Jul-2022", "300", "PE", "12.35", "1500").text() +
                            "\r\n" + line("FUTSTK", "TCS", "28-Jul-2022", "150").text() + "\r\n" +
                            line("FUTSTK", "ZOMATO", "25-Aug-2022", "4600").text();  // no line end

    const cp::Result result = load(cntest::writeBytes(dir, data));

    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    ASSERT_EQ(result.outcome.messages.size(), 1);
    EXPECT_EQ(result.outcome.messages[0].text,
              QStringLiteral("Closing Price Successfully Imported\n"
                             "1 new symbol added to the exposure margin list at 10 %."))
        << "TCS is new";
    EXPECT_EQ(result.outcome.messages[0].title, QStringLiteral("Message"));
    EXPECT_EQ(result.outcome.records, 5) << "the contracts";
    EXPECT_TRUE(result.closingDateMoved);
    EXPECT_EQ(cntest::prices(db()), (QStringList{
                                        "FUTIDXNIFTY28JUL2022|0|FX|16641.25|2022-07-28|C|50",
                                        "FUTSTKTCS28JUL2022|0|FX|100.5|2022-07-28|C|150",
                                        "FUTSTKZOMATO25AUG2022|0|FX|100.5|2022-08-25|C|4600",
                                        "OPTIDXNIFTY28JUL2022|16500|CE|245.1|2022-07-28|C|50",
                                        "OPTIDXNIFTY28JUL2022|16600|PE|0|2022-07-28|C|50",
                                        "OPTSTKINFY28JUL2022|1500|PE|12.35|2022-07-28|C|300",
                                    }));
    EXPECT_EQ(cntest::contracts(db()), (QStringList{
                                           "FUTIDXNIFTY28JUL2022|FUTIDX|NIFTY|2022-07-28|50",
                                           "FUTSTKTCS28JUL2022|FUTSTK|TCS|2022-07-28|150",
                                           "FUTSTKZOMATO25AUG2022|FUTSTK|ZOMATO|2022-08-25|4600",
                                           "OPTIDXNIFTY28JUL2022|OPTIDX|NIFTY|2022-07-28|50",
                                           "OPTSTKINFY28JUL2022|OPTSTK|INFY|2022-07-28|300",
                                       }));
    // A new near-month underlying gets an exposure margin of 10 %; one of the far month only none.
    EXPECT_EQ(cntest::exposureRows(db()), (QStringList{"INFY|300|7", "NIFTY|50|5", "TCS|150|10"}));
    EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-27"});

    // The same file again: one contract row per name, the same prices, no symbol added.
    const cp::Result again = load(cntest::writeBytes(dir, data));
    ASSERT_TRUE(again.error.isEmpty()) << again.error.toStdString();
    ASSERT_EQ(again.outcome.messages.size(), 1);
    EXPECT_EQ(again.outcome.messages[0].text, QStringLiteral("Closing Price Successfully Imported"));
    EXPECT_EQ(cntest::contracts(db()).size(), 5);
    EXPECT_EQ(cntest::prices(db()).size(), 6);
    EXPECT_EQ(cntest::exposureRows(db()).size(), 3);
}

// A file the loader rejects lines of, or whose lines are of another day, is refused: the date's
// prices, the contracts, the lot sizes and the closing date stay as they were.
TEST_P(CnLoaderImportTest, RefusedFileChangesNothing) {
    addOtherPrice();
    cntest::addUnderlying(db(), QStringLiteral("NIFTY"), 25, 5);
    QList<CnLine> tenBad;
    for (int i = 0; i < 10; ++i) tenBad << line("FUTSTK", "TCS", "28-Jul-2022", "150", "FF", "n/a");
    CnLine otherDay;
    otherDay.date = QStringLiteral("26-Jul-2022");
    struct Case {
        const char* name;
        QString file;
        QString message;  // the start of the message
        QString title;
        QString names = {};  // what else the message names
    };
    const Case cases[] = {
        {"symbol_of_11_characters",
         cntest::writeFile(dir, {CnLine(), line("FUTSTK", "ABCDEFGHIJK", "28-Jul-2022", "100")}, "long.csv"),
         "import Aborted\nLine 2: ", QString(), "SYMBOL"},
        {"ten_rejects", cntest::writeFile(dir, QList<CnLine>{CnLine()} + tenBad, "ten.csv"),
         "import Aborted\nLine 2: ", QString(), "CLOSPRICE"},
        {"other_day", cntest::writeFile(dir, {CnLine(), otherDay}, "other.csv"),
         "File Doesn't belong to given date", "Message"},
        {"expiry_no_date",
         cntest::writeFile(dir, {line("FUTSTK", "TCS", "31-Jun-2022", "150")}, "expiry.csv"),
         "The expiry date \"31-Jun-2022\" of the file is not a date.", "Validate"},
        {"missing", dir.filePath(QStringLiteral("absent.csv")), "File Name is Missing or Invalid!",
         "Validate"},
        {"empty", cntest::writeBytes(dir, "", "empty.csv"), "The file holds no price line.", "Validate"},
    };
    const QStringList prices = cntest::allPrices(db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cp::Result result = load(c.file);
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        ASSERT_EQ(result.outcome.messages.size(), 1);
        EXPECT_TRUE(result.outcome.messages[0].text.startsWith(c.message))
            << result.outcome.messages[0].text.toStdString();
        EXPECT_TRUE(result.outcome.messages[0].text.contains(c.names))
            << result.outcome.messages[0].text.toStdString();
        EXPECT_EQ(result.outcome.messages[0].title, c.title);
        if (c.title.isEmpty()) {
            EXPECT_EQ(result.outcome.messages[0].icon, msg::Icon::None) << "no icon, no title";
        }
        EXPECT_FALSE(result.closingDateMoved);
        EXPECT_EQ(cntest::allPrices(db()), prices);
        EXPECT_TRUE(cntest::contracts(db()).isEmpty());
        EXPECT_EQ(cntest::exposureRows(db()), QStringList{"NIFTY|25|5"});
        EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"});
    }
    EXPECT_TRUE(testsupport::rows(db(), QStringLiteral("SELECT SYMBOL FROM sysadm.CN_Loader")).isEmpty())
        << "the staging table is rolled back with the rest";
}

// Hostile files through the loader: each is refused, by the loader's column checks or by the
// checks the line-by-line reader makes too (with its messages), and the prices, the contracts,
// the lot sizes of SYSADM.FOMTMPER and the closing date stay as they were.
TEST_P(CnLoaderImportTest, HostileFilesChangeNothing) {
    addOtherPrice();
    cntest::addUnderlying(db(), QStringLiteral("NIFTY"), 25, 5);
    const CnLine first;
    const auto close = [&](const char* value) {
        return first.with(&CnLine::close, QString::fromLatin1(value));
    };
    const CnLine ofAnotherYear = first.with(&CnLine::date, QStringLiteral("27-Jul-2020"));
    struct Case {
        const char* name;
        QByteArray data;
        QString message;
        QString title = QStringLiteral("Validate");
        msg::Icon icon = msg::Icon::Warning;
    };
    const Case cases[] = {
        {"close_with_text_after", close("12abc").text(), "import Aborted\nLine 1: CLOSPRICE", QString(),
         msg::Icon::None},
        {"close_exponent", close("1e300").text(), "import Aborted\nLine 1: CLOSPRICE", QString(),
         msg::Icon::None},
        {"close_nan", close("NaN").text(), "import Aborted\nLine 1: CLOSPRICE", QString(), msg::Icon::None},
        {"close_negative", close("-5.25").text(),
         "Line 1, field 19 (closing price): \"-5.25\" is out of range (0 to 999999999999.9999)."},
        {"expiry_past_ten_years", first.with(&CnLine::expiry, QStringLiteral("31-Dec-9999")).text(),
         "Line 1, field 4 (expiry date): \"31-Dec-9999\" is out of range (up to 27-07-2032)."},
        {"lot_of_seven_digits", first.with(&CnLine::lot, QStringLiteral("1000000")).text(),
         "Line 1, field 8 (market lot): \"1000000\" is out of range (0 to 999999)."},
        {"same_contract_twice", first.text() + "\r\n" + close("16700").text(),
         "Line 2: the contract FUTIDXNIFTY28JUL2022 (FX, strike 0) is priced on line 1 too."},
        {"same_option_twice_strike_written_otherwise",
         line("OPTIDX", "NIFTY", "28-Jul-2022", "50", "CE", "245.1", "16500").text() + "\n" +
             line("OPTIDX", "NIFTY", "28-Jul-2022", "50", "PE", "101", "16500").text() + "\n" +
             line("OPTIDX", "NIFTY", "28-Jul-2022", "50", "CE", "245.1", "16500.00").text(),
         "Line 3: the contract OPTIDXNIFTY28JUL2022 (CE, strike 16500) is priced on line 1 too."},
        {"file_of_another_year", ofAnotherYear.text() + "\r\n" + ofAnotherYear.text(),
         "File Doesn't belong to given date\n"
         "Line 1, field 1 (trade date): \"27-Jul-2020\" is not the date 27-07-2022.\n"
         "Line 2, field 1 (trade date): \"27-Jul-2020\" is not the date 27-07-2022.",
         "Message", msg::Icon::Information},
        {"symbol_of_10_mb", first.with(&CnLine::symbol, QString(10 << 20, QLatin1Char('A'))).text(),
         "import Aborted\nLine 1: ", QString(), msg::Icon::None},
        {"eighteen_fields", first.text().split(',').mid(0, 18).join(','),
         "import Aborted\nLine 1: fewer than 19 fields", QString(), msg::Icon::None},
        {"nul_in_symbol",
         first.with(&CnLine::symbol, QStringLiteral("NIF") + QChar(0) + QStringLiteral("TY")).text(),
         "import Aborted\nLine 1: ", QString(), msg::Icon::None},
    };
    const QStringList prices = cntest::allPrices(db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cp::Result result = load(cntest::writeBytes(dir, c.data));
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        ASSERT_EQ(result.outcome.messages.size(), 1);
        const QString& text = result.outcome.messages[0].text;
        // The loader's own rejects are named by their start, the reason being the loader's.
        if (c.title.isEmpty()) {
            EXPECT_TRUE(text.startsWith(c.message)) << text.toStdString();
            EXPECT_LE(text.size(), 300) << "the line is not shown whole";
        } else {
            EXPECT_EQ(text, c.message);
        }
        EXPECT_EQ(result.outcome.messages[0].title, c.title);
        EXPECT_EQ(result.outcome.messages[0].icon, c.icon);
        EXPECT_FALSE(result.closingDateMoved);
        EXPECT_EQ(cntest::allPrices(db()), prices);
        EXPECT_TRUE(cntest::contracts(db()).isEmpty());
        EXPECT_EQ(cntest::exposureRows(db()), QStringList{"NIFTY|25|5"});
        EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"});
    }
}

BRENIT_DATABASE_TEST_SUITE(CnLoaderImportTest);

}  // namespace
