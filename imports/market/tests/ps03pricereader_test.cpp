/*
 * Checks how the closing price import takes futures prices from a PS03 position file. Lines built
 * from the PS03 test data are written to a temporary file and imported, then the whole price table
 * is read back as text, for the trade date and the earlier one together. The fixture stores prices
 * beforehand, so the tests can see which rows are replaced, which are kept and that a refused file
 * touches none of them.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/base/progress.h"
#include "imports/market/closingprice.h"
#include "imports/market/tests/cnpricetestdata.h"
#include "imports/positions/tests/ps03testdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace cp = market::closingprice;
using ps03test::Line;

namespace {

class Ps03PriceReaderTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        cntest::createTables(db());
        // The date's prices from other sources: a futures price the file replaces, an option's
        // close it keeps; a futures price of another date stays.
        for (const auto& [day, contract, flag] : {std::tuple{cntest::kDay, "FUTSTKINFY28JUL2022", "C"},
                                                  std::tuple{cntest::kDay, "OPTIDXNIFTY28JUL2022", "C"},
                                                  std::tuple{cntest::kEarlier, "FUTSTKINFY28JUL2022", ""}})
            db().exec(
                QStringLiteral(
                    "INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, FLAG)"
                    " VALUES (:d, :c, 0, 1, :f)"),
                {{":d", day}, {":c", QString::fromLatin1(contract)}, {":f", QString::fromLatin1(flag)}});
    }

    cp::Result run(const QString& file) {
        cp::Request request;
        request.type = cp::FileType::Ps03;
        request.tradeDate = cntest::kDayText;
        request.fileName = file;
        return cp::ClosingPriceImport(db(), cp::Readers::standard()).run(request, core::Progress::none());
    }

    // Date and contract name are enough to fix the order, because no contract has two rows for one
    // date in these tests.
    QStringList prices() {
        return testsupport::rows(db(),
                                 QStringLiteral("SELECT WDATE, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE,"
                                                " EXPIRYDATE, FLAG FROM sysadm.fodailyprice"
                                                " ORDER BY WDATE, CONTNAME"));
    }

    QTemporaryDir dir;
};

// One price per futures contract, from its first line (the last line counts too); options
// write nothing; the date's other futures prices go.
TEST_P(Ps03PriceReaderTest, EachFuturesContractIsPricedFromItsFirstLine) {
    // A Line starts out as a valid NIFTY future expiring on 28-JUL-2022, so each line below sets
    // only what differs. The settlement price is what becomes the stored close.
    Line first;
    first.settlement = QStringLiteral("16641.25");
    // The same contract held by a second client. Its settlement of 1 must be ignored in favour of
    // 16641.25.
    Line again = first;
    again.client = QStringLiteral("C002");
    again.settlement = QStringLiteral("1");
    Line call;
    call.type = QStringLiteral("OPTIDX");
    call.strike = QStringLiteral("17000");
    call.option = QStringLiteral("CE");
    Line padded;  // a blank before the type: not a future for this reader
    padded.type = QStringLiteral(" FUTSTK");
    padded.symbol = QStringLiteral("TCS");
    Line last;
    last.type = QStringLiteral("FUTSTK");
    // Blanks around the symbol are trimmed, giving FUTSTKBANKBARODA25AUG2022, while a blank before
    // the type, as in the line above, keeps the line from being priced.
    last.symbol = QStringLiteral(" BANKBARODA ");
    last.expiry = QStringLiteral("25-AUG-2022");
    last.settlement = QStringLiteral("112.05");

    const cp::Result result = run(ps03test::writeFile(dir, {first, again, call, padded, last}));

    ASSERT_EQ(result.outcome.messages.size(), 1);
    EXPECT_EQ(result.outcome.messages[0].text, QStringLiteral("File Imported Successfully!"));
    EXPECT_EQ(result.outcome.messages[0].title, QStringLiteral("Message"));
    // Of five lines only two count: the repeated contract, the option and the padded type add
    // nothing.
    EXPECT_EQ(result.outcome.records, 2);
    EXPECT_TRUE(result.closingDateMoved);
    // The stored INFY future is gone from the 27th although the file does not mention it, but its
    // row for the 26th stays. The option keeps its old close of 1. Rows written by this reader
    // have neither an option type nor a FLAG, unlike the FX and C of the row for the 26th.
    EXPECT_EQ(prices(), (QStringList{"2022-07-26|FUTIDXNIFTY28JUL2022|0|FX|16500|2022-07-28|C",
                                     "2022-07-26|FUTSTKINFY28JUL2022|0|-|1|-|-",
                                     "2022-07-27|FUTIDXNIFTY28JUL2022|0|-|16641.25|2022-07-28|-",
                                     "2022-07-27|FUTSTKBANKBARODA25AUG2022|0|-|112.05|2022-08-25|-",
                                     "2022-07-27|OPTIDXNIFTY28JUL2022|0|-|1|-|C"}));
}

// A missing name or a faulty file changes nothing; a missing name sends the focus back.
TEST_P(Ps03PriceReaderTest, RefusedFilesChangeNothing) {
    // The quantity holds the letter O between two digits. This reader does not use it for the
    // price, yet a fault there still refuses the file.
    Line bad;
    bad.longQty = QStringLiteral("1O0");
    struct Case {
        const char* name;
        QString file;
        const char* message;
        bool focus;
    };
    // The faulty line follows a good one, so the unchanged prices also show that the first line
    // was not stored. The focus goes back only when the name is at fault, not when the contents
    // are.
    const Case cases[] = {
        {"empty_name", QString(), "Missing or Invalid File Name!", true},
        {"no_file", dir.filePath("none.csv"), "Missing or Invalid File Name!", true},
        {"faulty_line", ps03test::writeFile(dir, {Line(), bad}),
         "Line 2, field 29 (POSTEXAS_LONGQTY): \"1O0\" is not a number.", false},
    };
    const QStringList before = prices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cp::Result result = run(c.file);
        ASSERT_EQ(result.outcome.messages.size(), 1);
        EXPECT_EQ(result.outcome.messages[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(result.outcome.messages[0].title, QStringLiteral("Validate"));
        EXPECT_EQ(result.focusFileName, c.focus);
        EXPECT_FALSE(result.closingDateMoved);
        EXPECT_EQ(prices(), before);
    }
}

BRENIT_DATABASE_TEST_SUITE(Ps03PriceReaderTest);

}  // namespace
