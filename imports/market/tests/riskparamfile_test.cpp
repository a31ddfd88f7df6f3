/*
 * Checks how risk parameter XML becomes rows, and how the rows are then changed by the expiry
 * patch and the duplicate clean-up. Small builders assemble XML fragments, document() wraps them
 * in the expected layout, read() runs the reader over the result, and summary() or fullRow()
 * flattens each row to text, so that a table case can state its outcome in plain strings. Further
 * groups cover refused files with the line reported, exact figures, input that arrives in small
 * pieces, cancelling, and settlement dates. The builders control line breaks on purpose, because
 * many tests compare the reported line.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QStringList>
#include <cstring>

#include "core/base/decimalvariant.h"
#include "core/base/progress.h"
#include "imports/market/riskparamfile.h"
#include "imports/market/riskparamimport.h"
#include "testsupport/casename.h"
#include "testsupport/decimals.h"
#include "testsupport/tricklingdevice.h"

using core::Decimal;
using core::Progress;
using testsupport::dec;
namespace riskparam = market::riskparam;

namespace {

// A risk array of sixteen values starting at `first`.
QString riskArray(int first = 1) {
    // The reader wants exactly sixteen `a` values; the FifteenScenarios case removes one and is
    // refused. A different `first` changes all of them: 1 gives 1 to 16 and 5 gives 5 to 20, which
    // is how the cases make two arrays of one contract differ.
    QString xml = QStringLiteral("<ra><r>1</r>");
    for (int i = 0; i < 16; ++i) xml += QStringLiteral("<a>%1</a>").arg(first + i);
    return xml + QStringLiteral("<d>1</d></ra>");
}

// One future is read as two rows, a price row of kind C and a risk row without a kind, so it adds
// 2 to the record counter. The settlement text is inserted as given, which lets cases mix 20220728
// and 2022-07-28 for the same day.
QString future(const char* price, const char* settlement, int firstScenario = 1) {
    return QStringLiteral("<fut><p>%1</p><setlDate>%2</setlDate>%3</fut>")
        .arg(QLatin1String(price), QLatin1String(settlement), riskArray(firstScenario));
}

// One option is read as a single row that holds both its price and its array. Price 5 and delta
// 0.5 are fixed, so options of one series differ only by type, strike and array.
QString option(const char* type, const char* strike, int firstScenario = 1) {
    return QStringLiteral("<opt><o>%1</o><k>%2</k><p>5</p><d>0.5</d>%3</opt>")
        .arg(QLatin1String(type), QLatin1String(strike), riskArray(firstScenario));
}

// Names the product that a futPf or oopPf holds; its pfCode comes out as the symbol of the
// product's rows.
QString underlying(const char* symbol) {
    return QStringLiteral("<undPf><exch>NSE</exch><pfCode>%1</pfCode></undPf>").arg(QLatin1String(symbol));
}

// The symbol and the rates go in as raw XML, not escaped. Cases use this to pass `M&amp;M`, or a
// rate broken up by CDATA and a comment. A somTiers element is written even for a rate of "0", so
// the cases that need a ccDef without one spell it out by hand.
QString ccDef(const char* symbol, const char* shortOptionRate, const QStringList& spreadRates) {
    QString xml = QStringLiteral("<ccDef><cc>%1</cc>").arg(QLatin1String(symbol));
    xml += QStringLiteral("<somTiers><tier><tn>1</tn><rate><r>1</r><val>%1</val></rate></tier></somTiers>")
               .arg(QLatin1String(shortOptionRate));
    // Each rate gets a dSpread of its own. The reader counts every one of them but stores only the
    // first, so three rates after a tier rate of 12.5 give two rows and a count of 4.
    for (const QString& rate : spreadRates)
        xml += QStringLiteral("<dSpread><spread>1</spread><rate><r>1</r><val>%1</val></rate></dSpread>")
                   .arg(rate);
    return xml + QStringLiteral("</ccDef>");
}

QString document(const QString& clearingOrg) {
    return QStringLiteral("<?xml version=\"1.0\"?>\n<spanFile><pointInTime><clearingOrg>\n") + clearingOrg +
           QStringLiteral("\n</clearingOrg></pointInTime></spanFile>\n");
}

riskparam::ReadResult read(const QString& xml) {
    // QBuffer keeps a pointer to this array and does not copy it, so the array has to outlive the
    // buffer. The XML names no encoding, which means UTF-8 by the XML standard.
    QByteArray bytes = xml.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return riskparam::readRiskParamFile(buffer, Progress::none());
}

// A row in a line: kind (or "-"), index type, symbol, expiry, price, spread, strike, call/put.
QString summary(const riskparam::Row& row) {
    // A null strike prints as "null" and a zero strike as "0", because the two differ in meaning
    // here: the short-option-minimum row has no strike, while a spread row has strike 0. An empty
    // kind, an invalid expiry and an empty call/put print as "-" to keep the fields apart.
    return QStringLiteral("%1 %2 %3 %4 p=%5 s=%6 k=%7 %8")
        .arg(row.instrumentType.isEmpty() ? QStringLiteral("-") : row.instrumentType, row.indexType,
             row.symbol, row.expiry.isValid() ? row.expiry.toString(Qt::ISODate) : QStringLiteral("-"))
        .arg(core::decimalText(row.price), core::decimalText(row.spread),
             row.strike.isNull() ? QStringLiteral("null") : core::decimalText(row.strike))
        .arg(row.callPut.isEmpty() ? QStringLiteral("-") : row.callPut);
}

// One table entry: the XML placed inside clearingOrg and what must come out of it.
struct RowsCase {
    const char* name;
    QString clearingOrg;
    QStringList rows;  // after the expiry patch and the duplicate clean-up, in file order
    // The counter as the reader leaves it, before the clean-up and including rates that are
    // counted but not stored, so it can be larger than the number of rows.
    qint64 records;
};

class RiskParamRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RiskParamRows, FollowTheLayout) {
    const RowsCase& c = GetParam();
    // Not const, because the two passes below change the rows in place.
    riskparam::ReadResult result = read(document(c.clearingOrg));
    ASSERT_TRUE(result.ok()) << result.error.toStdString() << " at line " << result.errorLine;
    // The expiry patch has to run before the clean-up. Futures of 23 and 24 April 2014 become the
    // same contract only once the first is moved to the 24th; in the opposite order the price row
    // of 101 would survive beside the one of 100.
    riskparam::moveHolidayExpiry(result.rows);
    riskparam::removeDuplicateContracts(result.rows);
    QStringList rows;
    for (const riskparam::Row& row : result.rows) rows << summary(row);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(result.records, c.records);
}

// The placeholder takes the products of the exchange. Filled with an empty string, it still sets
// the exchange code for the ccDef elements that follow it.
const QString kExchange = QStringLiteral("<exchange><exch>NSE</exch>%1</exchange>");

// Kind C marks the first option of each product, and later options have no kind. A short option
// rate of 0 writes no row of its own and the spread row becomes S; with 12.5 the rate gets the S
// row and the spread row loses its kind. In DuplicateOptionKeepsTheFirstRow seven options leave
// five rows: 100.00 and 100.001 are both stored as 100, so they repeat the July call and put of
// 100. The split figure joins 0.0, 1 and 5 into 0.015. Element names are case-sensitive, so FUT is
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RiskParamRows,
    ::testing::Values(
        RowsCase{"FirstOptionOfEachProductIsThePriceRow",
                 kExchange.arg(QStringLiteral("<oopPf>") + underlying("NIFTY") +
                               QStringLiteral("<series><setlDate>20220728</setlDate>") + option("C", "100") +
                               option("P", "100") + option("C", "200") +
                               QStringLiteral("</series></oopPf><oopPf>") + underlying("TCS") +
                               QStringLiteral("<series><setlDate>20220728</setlDate>") + option("P", "3000") +
                               QStringLiteral("</series></oopPf>")),
                 {"C OPT NIFTY 2022-07-28 p=5 s=0 k=100 C", "- OPT NIFTY 2022-07-28 p=5 s=0 k=100 P",
                  "- OPT NIFTY 2022-07-28 p=5 s=0 k=200 C", "C OPT TCS 2022-07-28 p=5 s=0 k=3000 P"},
                 4},
        RowsCase{"ZeroShortOptionRateMakesTheSpreadRowS",
                 kExchange.arg(QString()) + ccDef("NIFTY", "0", {"0.01"}),
                 {"S OPT NIFTY - p=0 s=0.01 k=0 P"},
                 1},
        RowsCase{"ShortOptionRateGivesItsOwnRow",
                 kExchange.arg(QString()) + ccDef("NIFTY", "12.5", {"0.01"}),
                 {"S OPT NIFTY - p=0 s=12.5 k=null P", "- OPT NIFTY - p=0 s=0.01 k=0 P"},
                 2},
        RowsCase{"ThreeSpreadsGiveOneRowAndCountThree",
                 kExchange.arg(QString()) + ccDef("NIFTY", "12.5", {"0.01", "0.02", "0.03"}),
                 {"S OPT NIFTY - p=0 s=12.5 k=null P", "- OPT NIFTY - p=0 s=0.01 k=0 P"},
                 4},
        // A ccDef without somTiers writes no short-option-minimum row, and its rate counts as 0
        // whatever the ccDef before it had: its spread row is an 'S' row.
        RowsCase{"CcDefWithoutSomTiersCountsAZeroRate",
                 kExchange.arg(QString()) + ccDef("NIFTY", "0", {"0.01"}) +
                     QStringLiteral("<ccDef><cc>BANKNIFTY</cc><dSpread><rate><val>0.02</val></rate></dSpread>"
                                    "</ccDef>") +
                     ccDef("TCS", "40", {"0.03"}) +
                     QStringLiteral("<ccDef><cc>INFY</cc><dSpread><rate><val>0.04</val></rate></dSpread>"
                                    "</ccDef>"),
                 {"S OPT NIFTY - p=0 s=0.01 k=0 P", "S OPT BANKNIFTY - p=0 s=0.02 k=0 P",
                  "S OPT TCS - p=0 s=40 k=null P", "- OPT TCS - p=0 s=0.03 k=0 P",
                  "S OPT INFY - p=0 s=0.04 k=0 P"},
                 5},
        RowsCase{
            "CcDefRowsCarryTheLastExchangeCode",
            QStringLiteral("<exchange><exch>NSE</exch></exchange><exchange><exch>MCX</exch></exchange>") +
                ccDef("GOLD", "0", {"0.5"}),
            {"S OPT GOLD - p=0 s=0.5 k=0 P"},
            1},
        // A future listed twice with the same array is one future: the first price row and the
        // first risk row stay. The counter still counts every row read.
        RowsCase{"DuplicateFutureKeepsTheFirstPriceAndRiskRow",
                 kExchange.arg(QStringLiteral("<futPf>") + underlying("NIFTY") + future("100", "20220728") +
                               future("200", "2022-07-28") + future("300", "20220825") +
                               QStringLiteral("</futPf>")),
                 {"C FUT NIFTY 2022-07-28 p=100 s=0 k=0 -", "- FUT NIFTY 2022-07-28 p=0 s=0 k=0 -",
                  "C FUT NIFTY 2022-08-25 p=300 s=0 k=0 -", "- FUT NIFTY 2022-08-25 p=0 s=0 k=0 -"},
                 6},
        RowsCase{"DuplicateFutureAcrossTwoProducts",
                 kExchange.arg(QStringLiteral("<futPf>") + underlying("NIFTY") + future("100", "20220728") +
                               QStringLiteral("</futPf><futPf>") + underlying("NIFTY") +
                               future("200", "20220728") + QStringLiteral("</futPf>")),
                 {"C FUT NIFTY 2022-07-28 p=100 s=0 k=0 -", "- FUT NIFTY 2022-07-28 p=0 s=0 k=0 -"},
                 4},
        // Different arrays of one future are both kept (the import warns); its later price row
        // goes all the same.
        RowsCase{"DuplicateFutureWithAnotherArrayKeepsBothRiskRows",
                 kExchange.arg(QStringLiteral("<futPf>") + underlying("NIFTY") + future("100", "20220728") +
                               QStringLiteral("</futPf><futPf>") + underlying("NIFTY") +
                               future("200", "20220728", 5) + QStringLiteral("</futPf>")),
                 {"C FUT NIFTY 2022-07-28 p=100 s=0 k=0 -", "- FUT NIFTY 2022-07-28 p=0 s=0 k=0 -",
                  "- FUT NIFTY 2022-07-28 p=0 s=0 k=0 -"},
                 4},
        // An option listed twice (symbol, expiry day, strike as stored, call or put) with the same
        // array is one option, even when it is its product's first row; the other type, strike
        // and expiry are other options.
        RowsCase{
            "DuplicateOptionKeepsTheFirstRow",
            kExchange.arg(QStringLiteral("<oopPf>") + underlying("NIFTY") +
                          QStringLiteral("<series><setlDate>20220728</setlDate>") + option("C", "100") +
                          option("P", "100") + option("C", "100.00") + option("C", "200") +
                          QStringLiteral("</series><series><setlDate>20220825</setlDate>") +
                          option("C", "100") + QStringLiteral("</series></oopPf><oopPf>") +
                          underlying("NIFTY") + QStringLiteral("<series><setlDate>2022-07-28</setlDate>") +
                          option("P", "100.001") + option("P", "300") + QStringLiteral("</series></oopPf>")),
            {"C OPT NIFTY 2022-07-28 p=5 s=0 k=100 C", "- OPT NIFTY 2022-07-28 p=5 s=0 k=100 P",
             "- OPT NIFTY 2022-07-28 p=5 s=0 k=200 C", "- OPT NIFTY 2022-08-25 p=5 s=0 k=100 C",
             "- OPT NIFTY 2022-07-28 p=5 s=0 k=300 P"},
            7},
        RowsCase{"DuplicateOptionWithAnotherArrayKeepsBothRows",
                 kExchange.arg(QStringLiteral("<oopPf>") + underlying("NIFTY") +
                               QStringLiteral("<series><setlDate>20220728</setlDate>") + option("C", "100") +
                               option("C", "100", 5) + QStringLiteral("</series></oopPf>")),
                 {"C OPT NIFTY 2022-07-28 p=5 s=0 k=100 C", "- OPT NIFTY 2022-07-28 p=5 s=0 k=100 C"},
                 2},
        RowsCase{"PriceRowsWithoutAPriceAreNotDuplicates",
                 kExchange.arg(QStringLiteral("<futPf>") + underlying("NIFTY") + future("0", "20220728") +
                               future("0", "20220728") + QStringLiteral("</futPf>")),
                 {"C FUT NIFTY 2022-07-28 p=0 s=0 k=0 -", "- FUT NIFTY 2022-07-28 p=0 s=0 k=0 -",
                  "C FUT NIFTY 2022-07-28 p=0 s=0 k=0 -"},
                 4},
        RowsCase{"ExpiryOf23April2014MovesToThe24th",
                 kExchange.arg(QStringLiteral("<futPf>") + underlying("NIFTY") + future("100", "20140423") +
                               future("101", "20140424", 3) + QStringLiteral("</futPf>")),
                 {"C FUT NIFTY 2014-04-24 p=100 s=0 k=0 -", "- FUT NIFTY 2014-04-24 p=0 s=0 k=0 -",
                  "- FUT NIFTY 2014-04-24 p=0 s=0 k=0 -"},
                 4},
        RowsCase{"ElementsOutsideTheLayoutAreSkipped",
                 QStringLiteral(
                     "<ec>NSCCL</ec><exchange><exch>NSE</exch><pfLink><fut><p>1</p><setlDate>20220728"
                     "</setlDate></fut></pfLink><futPf><FUT><p>9</p></FUT><!-- <fut> --><![CDATA[<fut>]]>") +
                     underlying("NIFTY") + future("100", "20220728") + QStringLiteral("</futPf></exchange>"),
                 {"C FUT NIFTY 2022-07-28 p=100 s=0 k=0 -", "- FUT NIFTY 2022-07-28 p=0 s=0 k=0 -"},
                 2},
        RowsCase{"EscapedTextAndSplitFiguresAreRead",
                 kExchange.arg(QString()) +
                     ccDef("M&amp;M", "0", {QStringLiteral("<![CDATA[0.0]]>1<!-- the rate -->5")}) +
                     ccDef("&#x4E;IFT&#89;", "0", {QStringLiteral("0.5")}),
                 {"S OPT M&M - p=0 s=0.015 k=0 P", "S OPT NIFTY - p=0 s=0.5 k=0 P"},
                 2},
        RowsCase{"EmptyClearingOrgGivesNoRow", QString(), {}, 0}),
    testsupport::CaseName());

// The reader follows the full path from the root. Here clearingOrg sits directly under spanFile,
// so the future inside it is passed over like any foreign element; that counts as a good file
// without rows, not as an error.
TEST(RiskParamFile, WithoutPointInTimeGivesNoRow) {
    const riskparam::ReadResult result = read(
        QStringLiteral("<spanFile><clearingOrg><exchange><exch>NSE</exch><futPf>") + underlying("NIFTY") +
        future("100", "20220728") + QStringLiteral("</futPf></exchange></clearingOrg></spanFile>"));
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.records, 0);
}

// A file that must be refused as a whole, with the place where that happens.
struct BrokenCase {
    const char* name;
    QString xml;
    qint64 line;  // where the parser stops
};

class BrokenRiskParamFile : public ::testing::TestWithParam<BrokenCase> {};

// A refusal discards everything: even rows completed before the faulty place must not reach the
// caller, since a partial result could be taken for a whole file.
TEST_P(BrokenRiskParamFile, IsReportedWithItsLineAndGivesNoRow) {
    const BrokenCase& c = GetParam();
    const riskparam::ReadResult result = read(c.xml);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(result.errorLine, c.line) << result.error.toStdString();
    EXPECT_TRUE(result.rows.empty());
}

// A complete product that would give two rows by itself. Put in front of a fault, it shows that
// rows already read are dropped. It has no line break, so it does not shift the expected lines.
const QString kFuturePortfolio = QStringLiteral("<exchange><exch>NSE</exch><futPf>") + underlying("NIFTY") +
                                 future("100", "20220728") + QStringLiteral("</futPf></exchange>");

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenRiskParamFile,
    ::testing::Values(
        BrokenCase{"Truncated",
                   QStringLiteral("<?xml version=\"1.0\"?>\n<spanFile><pointInTime><clearingOrg>\n") +
                       kFuturePortfolio + QStringLiteral("\n\n<ccDef><cc>NIF"),
                   5},
        BrokenCase{"MismatchedTag", document(kFuturePortfolio + QStringLiteral("\n<ccDef><cc>NIFTY</ccDef>")),
                   4},
        BrokenCase{
            "DocumentType",
            QStringLiteral(
                "<?xml version=\"1.0\"?>\n<!DOCTYPE spanFile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                "<spanFile/>"),
            2},
        BrokenCase{
            "ExternalDocumentType",
            QStringLiteral(
                "<?xml version=\"1.0\"?>\n<!DOCTYPE spanFile SYSTEM \"http://example.invalid/span.dtd\">\n"
                "<spanFile/>"),
            2},
        // Refused before any entity of the file is declared, so none is ever expanded.
        BrokenCase{
            "InternalEntity",
            QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE spanFile [\n<!ENTITY nse \"NSE\">\n]>\n"
                           "<spanFile><pointInTime><clearingOrg><exchange><exch>&nse;</exch></exchange>"
                           "</clearingOrg></pointInTime></spanFile>"),
            2},
        BrokenCase{"DocumentTypeInsideTheRoot",
                   document(QStringLiteral("<!DOCTYPE spanFile>") + kFuturePortfolio), 3},
        BrokenCase{"OtherXmlVersion", QStringLiteral("<?xml version=\"1.1\"?>\n<spanFile/>"), 1},
        BrokenCase{"Empty", QString(), 1},
        BrokenCase{"UndeclaredEntity", document(QStringLiteral("<exchange><exch>&x;</exch></exchange>")), 3},
        BrokenCase{"FifteenScenarios",
                   document(QStringLiteral("<exchange><exch>NSE</exch><futPf>") + underlying("NIFTY") +
                            QStringLiteral("<fut><p>1</p><setlDate>20220728</setlDate>\n") +
                            riskArray().replace(QStringLiteral("<a>16</a>"), QString()) +
                            QStringLiteral("</fut></futPf></exchange>")),
                   4},
        BrokenCase{"NoSuchSettlementDay",
                   document(QString(kFuturePortfolio)
                                .replace(QStringLiteral("20220728"), QStringLiteral("20220231"))),
                   3}),
    testsupport::CaseName());

// A figure's text and its fate. When `value` is nullptr, `error` is the end of the expected
// message; the default suits text that is not a number, and figures too large for the column name
// their own.
struct FigureCase {
    const char* name;
    QString text;
    const char* value;  // the exact decimal read; nullptr: the file is refused
    const char* error = "is not a number";
};

class FigureText : public ::testing::TestWithParam<FigureCase> {};

// A figure is read whole and exact, or the file is refused with the element, the text and its
// line: a rate of "12abc" is not a rate of 12, "NaN" is not 0, and a rate that SPREADVAL
// NUMBER(14,6) cannot hold once rounded is not cut.
TEST_P(FigureText, IsReadWholeOrRefusesTheFile) {
    const FigureCase& c = GetParam();
    // With a short option rate of 0 the tier writes no row, so a good figure gives exactly one row
    // and its spread is the figure under test.
    const riskparam::ReadResult result =
        read(document(kExchange.arg(QString()) + ccDef("NIFTY", "0", {c.text})));
    if (c.value) {
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        ASSERT_EQ(result.rows.size(), 1u);
        // Compared as decimals, not as doubles, so that a digit lost on the way would show.
        EXPECT_TRUE(testsupport::sameFigure(result.rows[0].spread, dec(c.value)));
    } else {
        // The message quotes the text with its outer blanks removed and inner runs of blanks
        // reduced to one, which is what simplified() does. Both arguments go in with one call, so
        // a percent sign in the text would not be taken for a placeholder.
        EXPECT_EQ(result.error, QStringLiteral("The value \"%1\" of dSpread/rate/val %2.")
                                    .arg(c.text.simplified(), QLatin1String(c.error)));
        EXPECT_EQ(result.errorLine, 3);
        EXPECT_TRUE(result.rows.empty());
    }
}

// NUMBER(14,6) leaves 14 - 6 = 8 digits before the point, so the largest size it can store is
// 99999999.999999.
const char* const kTooLarge = "does not fit SPREADVAL NUMBER(14,6)";

INSTANTIATE_TEST_SUITE_P(
    Cases, FigureText,
    ::testing::Values(
        FigureCase{"Plain", QStringLiteral("0.0075"), "0.0075"},
        FigureCase{"BlanksAround", QStringLiteral(" \n\t17000.00 "), "17000"},
        FigureCase{"Negative", QStringLiteral("-12.5"), "-12.5"},
        FigureCase{"PlusSign", QStringLiteral("+2"), "2"},
        FigureCase{"NoWholeDigits", QStringLiteral("-.5"), "-0.5"},
        FigureCase{"TrailingPoint", QStringLiteral("12."), "12"},
        FigureCase{"Exponent", QStringLiteral("1.5E3"), "1500"},
        FigureCase{"NegativeExponent", QStringLiteral("25e-4"), "0.0025"},
        // Exact beyond what a double holds; the column rounds it when it is stored.
        FigureCase{"ManyDigits", QStringLiteral("12345678.12345649999"), "12345678.12345649999"},
        FigureCase{"ManyDigitsWithoutAPoint", QStringLiteral("0000000000000000000012345678"), "12345678"},
        FigureCase{"LargestThatFits", QStringLiteral("-99999999.9999994"), "-99999999.9999994"},
        FigureCase{"NineWholeDigits", QStringLiteral("123456789"), nullptr, kTooLarge},
        FigureCase{"RoundedToNineWholeDigits", QStringLiteral("-99999999.9999995"), nullptr, kTooLarge},
        FigureCase{"LargeExponent", QStringLiteral("1e8"), nullptr, kTooLarge},
        FigureCase{"NotANumber", QStringLiteral("NaN"), nullptr},
        FigureCase{"Infinity", QStringLiteral("inf"), nullptr},
        FigureCase{"NegativeInfinity", QStringLiteral("-inf"), nullptr},
        FigureCase{"InfinityWord", QStringLiteral("Infinity"), nullptr},
        FigureCase{"Letters", QStringLiteral("abc"), nullptr},
        FigureCase{"TrailingLetters", QStringLiteral("12abc"), nullptr},
        FigureCase{"Empty", QString(), nullptr}, FigureCase{"Blanks", QStringLiteral("  "), nullptr},
        FigureCase{"BlankInside", QStringLiteral("1 2"), nullptr},
        FigureCase{"DecimalComma", QStringLiteral("1,5"), nullptr},
        FigureCase{"TwoPoints", QStringLiteral("12.5.1"), nullptr},
        FigureCase{"TwoSigns", QStringLiteral("+-1"), nullptr},
        FigureCase{"SignAlone", QStringLiteral("-"), nullptr},
        FigureCase{"PointAlone", QStringLiteral("."), nullptr},
        FigureCase{"Hexadecimal", QStringLiteral("0x10"), nullptr},
        FigureCase{"ExponentWithoutDigits", QStringLiteral("1e"), nullptr},
        FigureCase{"BeyondAnyDecimal", QStringLiteral("1e999"), nullptr}),
    testsupport::CaseName());

// Only the first rate of a ccDef's dSpread elements is stored: a later one that its column could
// not hold is counted and passed over.
TEST(RiskParamFile, RatesThatAreNotStoredAreNotMeasured) {
    // 1e9 has ten whole digits and would refuse the file if it were the first rate. As the second
    // it has no column to fit, yet it still adds to the counter, which ends at 2 with one row.
    const riskparam::ReadResult result = read(document(
        kExchange.arg(QString()) + ccDef("NIFTY", "0", {QStringLiteral("0.01"), QStringLiteral("1e9")})));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_TRUE(testsupport::sameFigure(result.rows[0].spread, dec("0.01")));
    EXPECT_EQ(result.records, 2);
}

TEST(RiskParamFile, RefusalShowsALongTextCut) {
    const QString text = QStringLiteral("17340.05") + QString(500, u'x');
    const riskparam::ReadResult result =
        read(document(kExchange.arg(QString()) + ccDef("NIFTY", "0", {text})));
    // The quoted text stops after 40 characters, the 8 of 17340.05 and 32 of the 500 letters, and
    // three dots mark the cut.
    EXPECT_EQ(result.error, QStringLiteral("The value \"17340.05%1...\" of dSpread/rate/val is not a number.")
                                .arg(QString(32, u'x')));
    EXPECT_EQ(result.errorLine, 3);
}

// A risk row of one future with a given line; `value` in every scenario but the last.
riskparam::Row futureRisk(const char* symbol, const QDate& expiry, const char* value, qint64 line,
                          const char* last = "0") {
    // The kind stays empty, which is what makes this a risk row and not a price row.
    riskparam::Row row;
    row.exchange = QStringLiteral("NSEFO");
    row.symbol = QLatin1String(symbol);
    row.indexType = QStringLiteral("FUT");
    row.expiry = expiry;
    // Fill first, then overwrite the last scenario: this lets a test place a rounding difference
    // in a single value of the array.
    row.risk.fill(dec(value));
    row.risk[15] = dec(last);
    row.delta = 1;
    // Zero and not null, as the reader gives for futures.
    row.strike = 0;
    row.line = line;
    return row;
}

// An option row: a risk row of the option's kind, strike and call or put.
riskparam::Row optionRow(const char* kind, const QDate& expiry, const char* strike, const char* callPut,
                         const char* value, qint64 line) {
    // Reuses the future's row for exchange, symbol, array and line, then replaces what sets an
    // option apart. The last scenario keeps its default of 0.
    riskparam::Row row = futureRisk("NIFTY", expiry, value, line);
    row.instrumentType = QLatin1String(kind);
    row.indexType = QStringLiteral("OPT");
    row.price = dec("5.05");
    row.delta = dec("0.5");
    row.strike = dec(strike);
    row.callPut = QLatin1String(callPut);
    return row;
}

// Keeps the first row of each contract's price and of each different stored array; the kept
// lines and the contracts left with different arrays.
TEST(RiskParamFile, DuplicateContractsAreComparedAsStored) {
    const QDate july(2022, 7, 28);
    const QDate august(2022, 8, 25);
    // Three price rows of one future follow. The second repeats a real price and goes; the third
    // has none once rounded, so it is not a duplicate and stays.
    riskparam::Row price = futureRisk("NIFTY", july, "0", 9);
    price.instrumentType = QStringLiteral("C");
    price.price = 100;
    riskparam::Row laterPrice = price;
    laterPrice.line = 19;
    riskparam::Row zeroPrice = price;
    zeroPrice.price = dec("0.0000004");  // stored as 0: no price
    zeroPrice.line = 29;
    // This local name hides the underlying() builder for the rest of the test. The row is added
    // twice below and both copies must stay, since without an expiry there is nothing to match.
    riskparam::Row underlying = futureRisk("NIFTY", QDate(), "1", 80);  // no expiry: not a contract
    underlying.instrumentType = QStringLiteral("C");
    underlying.indexType = QStringLiteral("OPT");
    std::vector<riskparam::Row> rows{
        price,
        futureRisk("NIFTY", july, "1", 10),
        laterPrice,
        futureRisk("NIFTY", july, "1.0000004", 20),  // stored as the array of line 10
        zeroPrice,
        futureRisk("NIFTY", july, "1", 30, "0.0000005"),         // its last scenario is stored as 0.000001
        futureRisk("NIFTY", july, "1.0000001", 40, "0.000001"),  // the array of line 30 again
        futureRisk("NIFTY", july, "1.00000049999999999", 45),    // stored as the array of line 10
        futureRisk("NIFTY", august, "1", 41),                    // another expiry
        futureRisk("BANKNIFTY", july, "1", 42),                  // another symbol
        optionRow("C", july, "100", "C", "1", 50),               // an option: not the future of line 10
        optionRow("", july, "100.004", "C", "1.0000004", 51),    // the option of line 50, stored the same
        optionRow("C", july, "100", "P", "1", 52),               // a put
        optionRow("", july, "100.01", "C", "1", 53),             // another strike
        optionRow("", august, "100", "C", "1", 54),              // another expiry
        optionRow("S", july, "100", "C", "1", 55),               // not an option row
        optionRow("S", july, "100", "C", "1", 56),
        underlying,
        underlying,
        futureRisk("BANKNIFTY", july, "2", 60),
        futureRisk("NIFTY", july, "-1", 70),
        optionRow("", july, "99.995", "C", "2", 71),  // the option of line 50 with another array
        optionRow("C", july, "100", "C", "1", 72),    // and the one of line 50 again
    };
    // Changes the rows in place and returns the contracts that still have more than one array,
    // which the caller can warn about.
    const std::vector<riskparam::ConflictingContract> conflicts = riskparam::removeDuplicateContracts(rows);
    QList<qint64> kept;
    for (const riskparam::Row& row : rows) kept << row.line;
    // Of the 23 rows six go: 19, 20, 40, 45, 51 and 72. The others keep their input order, which
    // is why 80 stands before 60.
    EXPECT_EQ(kept, (QList<qint64>{9, 10, 29, 30, 41, 42, 50, 52, 53, 54, 55, 56, 80, 80, 60, 70, 71}));
    ASSERT_EQ(conflicts.size(), 3u);
    EXPECT_EQ(conflicts[0].indexType, QStringLiteral("FUT"));
    EXPECT_EQ(conflicts[0].symbol, QStringLiteral("NIFTY"));
    EXPECT_EQ(conflicts[0].expiry, july);
    // The rows of a future hold strike 0, but the conflict reports no strike, so that it cannot be
    // read as an option with strike 0.
    EXPECT_TRUE(conflicts[0].strike.isNull());
    EXPECT_EQ(conflicts[0].callPut, QString());
    EXPECT_EQ(conflicts[0].lines, (QList<qint64>{10, 30, 70}));
    EXPECT_EQ(conflicts[1].indexType, QStringLiteral("FUT"));
    EXPECT_EQ(conflicts[1].symbol, QStringLiteral("BANKNIFTY"));
    EXPECT_EQ(conflicts[1].expiry, july);
    EXPECT_EQ(conflicts[1].lines, (QList<qint64>{42, 60}));
    EXPECT_EQ(conflicts[2].indexType, QStringLiteral("OPT"));
    EXPECT_EQ(conflicts[2].symbol, QStringLiteral("NIFTY"));
    EXPECT_EQ(conflicts[2].expiry, july);
    EXPECT_TRUE(testsupport::sameFigure(conflicts[2].strike, dec("100")));
    EXPECT_EQ(conflicts[2].callPut, QStringLiteral("C"));
    EXPECT_EQ(conflicts[2].lines, (QList<qint64>{50, 71}));
}

using testsupport::TricklingDevice;

// Everything a row holds, in a line.
QString fullRow(const riskparam::Row& row) {
    // Adds what summary() leaves out, so that two readings can be compared in full. The arg()
    // calls bind to the second text only and leave the finished summary untouched.
    QStringList risk;
    for (const Decimal& value : row.risk) risk << core::decimalText(value);
    return summary(row) + QStringLiteral(" %1 %2 d=%3 line=%4")
                              .arg(row.exchange, risk.join(u','))
                              .arg(row.delta.isNull() ? QStringLiteral("null") : core::decimalText(row.delta))
                              .arg(row.line);
}

TEST(RiskParamFile, FileHandedOverAFewBytesAtATimeGivesTheSameRows) {
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/data/riskparam_small.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The reading from one complete buffer is the yardstick for all the others below.
    const riskparam::ReadResult whole = read(QString::fromUtf8(bytes));
    ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
    QStringList expected;
    QList<qint64> lines;
    for (const riskparam::Row& row : whole.rows) {
        expected << fullRow(row);
        lines << row.line;
    }
    // Each row knows the line where it was completed (the end of its risk array, its
    // settlement date, its tiers or its spread rate).
    EXPECT_EQ(lines, (QList<qint64>{29, 46, 53, 84, 97, 112, 116}));
    // With pieces of 1 to 3 bytes, tags, figures and even line breaks are split between reads. The
    // reader has to wait for more data where a piece ends, not report a truncated file, and its
    // line count must not drift.
    for (const qint64 bytesPerRead : {1, 2, 3, 7, 100}) {
        // Adds the piece size to a failure message, since the loop runs the same checks for each
        // size.
        SCOPED_TRACE(bytesPerRead);
        TricklingDevice device(bytes, {bytesPerRead});
        const riskparam::ReadResult result = riskparam::readRiskParamFile(device, Progress::none());
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        QStringList rows;
        for (const riskparam::Row& row : result.rows) rows << fullRow(row);
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(result.records, whole.records);
    }
    // The same contents in memory, without a device.
    const riskparam::ReadResult inMemory = riskparam::readRiskParamData(bytes);
    ASSERT_TRUE(inMemory.ok()) << inMemory.error.toStdString();
    QStringList rows;
    for (const riskparam::Row& row : inMemory.rows) rows << fullRow(row);
    EXPECT_EQ(rows, expected);
}

// Cancels once the counter has reached `at`.
class CancellingProgress final : public Progress {
public:
    explicit CancellingProgress(qint64 at) : at_(at) {}
    // Remembers only how far the reading has come; the second argument is not needed here.
    void setValue(qint64 done, qint64) override { last = done; }
    // Has no flag of its own: the answer follows from the last reported count, so it turns true as
    // soon as a report reaches the limit.
    bool isCancelled() const override { return last >= at_; }
    qint64 last = 0;

private:
    qint64 at_;
};

TEST(RiskParamFile, CancelStopsTheReadingAndGivesNoRow) {
    // One tier rate and 600 spread rates make 601 records, enough for the reader to report
    // progress and be stopped well before the end.
    QStringList rates;
    for (int i = 0; i < 600; ++i) rates << QStringLiteral("0.01");
    QByteArray bytes = document(kExchange.arg(QString()) + ccDef("NIFTY", "12.5", rates)).toUtf8();
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    CancellingProgress progress(256);
    const riskparam::ReadResult result = riskparam::readRiskParamFile(buffer, progress);
    EXPECT_TRUE(result.cancelled);
    // A cancelled result is not ok() although its error is empty, so a caller has to look at
    // `cancelled` before it shows an error text.
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.isEmpty()) << "a cancel is not an error";
    EXPECT_TRUE(result.rows.empty());
    // Equality, not just a lower bound: the reader must report at exactly 256 and ask about a
    // cancel before it reports any further.
    EXPECT_EQ(progress.last, 256) << "the reading stops at the first report after the cancel";

    // Without the cancel the same file gives its two rows and counts every rate.
    CancellingProgress never(1 << 20);
    // The cancelled run left the buffer part of the way through; without going back to the start,
    // the second run would begin in the middle of the XML.
    ASSERT_TRUE(buffer.seek(0));
    const riskparam::ReadResult all = riskparam::readRiskParamFile(buffer, never);
    EXPECT_TRUE(all.ok());
    // The short option row of 12.5 and the row of the first spread rate; the other 599 rates are
    // only counted.
    EXPECT_EQ(all.rows.size(), 2u);
    EXPECT_EQ(all.records, 601);
}

// `valid` and `date` are separate because a text can be accepted and still give no date.
struct SettlementCase {
    const char* name;
    const char* text;
    QDate date;
    bool valid;
};

class SettlementDate : public ::testing::TestWithParam<SettlementCase> {};

TEST_P(SettlementDate, ReadsTheDatabaseForms) {
    const SettlementCase& c = GetParam();
    const std::optional<QDate> date = riskparam::parseSettlementDate(QString::fromLatin1(c.text));
    // Must be an ASSERT, since the optional is read below whenever the case is valid. An optional
    // without a value means refused text; one that holds a null QDate means no date was given.
    ASSERT_EQ(date.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(*date, c.date);
    }
}

// Year, month and day must come in that order. With hyphens the month and day may have one digit,
// as in 2022-7-8, but without them all eight digits are needed, so 2022072 is refused. Surrounding
// blanks and line breaks are ignored, and a day missing from the calendar, such as 30 February, is
// refused and not moved to the next month.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettlementDate,
    ::testing::Values(SettlementCase{"EightDigits", "20220728", QDate(2022, 7, 28), true},
                      SettlementCase{"Hyphens", "2022-07-28", QDate(2022, 7, 28), true},
                      SettlementCase{"ShortMonthAndDay", "2022-7-8", QDate(2022, 7, 8), true},
                      SettlementCase{"Blanks", " 20220728\n", QDate(2022, 7, 28), true},
                      SettlementCase{"EmptyIsNull", "", QDate(), true},
                      SettlementCase{"SevenDigits", "2022072", QDate(), false},
                      SettlementCase{"DayMonthYear", "28-07-2022", QDate(), false},
                      SettlementCase{"NoSuchDay", "2022-02-30", QDate(), false},
                      SettlementCase{"Letters", "28JUL2022", QDate(), false}),
    testsupport::CaseName());

}  // namespace
