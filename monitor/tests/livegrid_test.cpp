/*
 * Checks what the live margin grid and its status boxes show: first on rows built in memory, then
 * on rows read from a database, then on what is kept between refreshes. A livegrid::Source goes
 * through makeRow to become a row of figures and colours, ShowGridTotal adds such rows up, and
 * Fill does the reading and the row building for a whole request. The later tests run KeptGrid,
 * KeptTradeStatus and readTrades beside a plain whole read and require the same answer from both.
 * Several of these tables of cases are cumulative: a case changes the database and the next starts
 * from what it left, so their order is part of the test.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/schema/tradechanges.h"
#include "monitor/refresh/livegrid.h"
#include "monitor/refresh/tradepass.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

using core::Decimal;
using core::decimalVariant;
namespace livegrid = monitor::livegrid;

namespace {

using testsupport::PrintTo;

using livegrid::TextColour;

// --- one client's row ------------------------------------------------------------------------

using testsupport::dec;

using testsupport::sameFigure;

// One call of makeRow and what must come out of it. The two lists are checked differently: a
// column missing from figures is not looked at, while a column missing from colours must be black.
struct RowCase {
    const char* name;
    livegrid::Source source;
    // "A" keeps amounts as stored; "L" shows them in lakhs, divided by 100000 and rounded to two
    // decimals, a half to the even digit.
    const char* detFigureIn;
    std::vector<std::pair<int, const char*>> figures;  // expected exact figures by column; nullptr: empty
    // The exceptions to black. Were a column listed twice, the later entry would count, because
    // the test's search does not stop at the first match.
    std::vector<std::pair<int, TextColour>> colours;
};

// Builds a source from decimal texts, so that a value such as 0.1 enters exactly and not as a
// binary double. The premium margin, the holding and the other figures keep their default state;
// withPremium sets the first two where a case needs them. FIN comes before P/L in the parameters.
livegrid::Source client(const char* span, const char* expo, const char* fin, const char* profitLoss,
                        const char* limit) {
    livegrid::Source s;
    s.clientCode = QStringLiteral("C1");
    s.span = dec(span);
    s.expoMargin = dec(expo);
    s.fin = dec(fin);
    s.profitLoss = dec(profitLoss);
    // The initial margin gets the same text as SPAN, which is why the SpanAsStored case expects
    // 250000.5 in both columns.
    s.initMargin = dec(span);
    s.clientLimit = dec(limit);
    return s;
}

// Takes the source by value and hands back the changed copy, so it can be wrapped round client()
// inside a case. The premium margin raises the total margin and lowers the margin short; the
// holding raises the margin short and leaves the total margin alone.
livegrid::Source withPremium(livegrid::Source s, const char* premiumMargin, const char* holding) {
    s.premiumMargin = dec(premiumMargin);
    s.holding = dec(holding);
    return s;
}

// A source with a code and nothing else. Its stored columns must show as empty cells, while the
// calculated ones (margin short, total margin, P/L %) and the limit must show 0. The code is
// needed because the test body expects "C1" of each case.
livegrid::Source withoutFigures() {
    livegrid::Source s;
    s.clientCode = QStringLiteral("C1");
    return s;
}

class LiveGridRowTest : public ::testing::TestWithParam<RowCase> {};

// Compares the listed figures one by one, then the colour of the whole row. An expected nullptr
// goes through dec() like a number, so empty cells need no branch of their own.
TEST_P(LiveGridRowTest, FiguresAndColours) {
    const RowCase& c = GetParam();
    const livegrid::Row row = livegrid::makeRow(c.source, QString::fromLatin1(c.detFigureIn));
    EXPECT_EQ(row.clientCode, QStringLiteral("C1"));
    for (const auto& [column, expected] : c.figures) {
        // Puts the column's caption into a failure message; the bare column number would not tell
        // which figure was wrong.
        SCOPED_TRACE(livegrid::captions()[column].toStdString());
        EXPECT_TRUE(sameFigure(row.figures[column], dec(expected)));
    }
    // Goes over all columns and not just the listed ones, so that a colour turning up in an
    // unexpected place fails too.
    for (int column = 0; column < livegrid::kColumns; ++column) {
        TextColour expected = TextColour::Black;
        for (const auto& [at, colour] : c.colours) {
            if (at == column) expected = colour;
        }
        EXPECT_EQ(row.colours[column], expected) << livegrid::captions()[column].toStdString();
    }
}

using namespace livegrid;

// The code turns blue when the total margin is strictly above 70 % of the limit: 50000 + 30000 =
// 80000 against 70000 is blue, 40000 + 30000 = 70000 is not. A limit of 0 counts as no limit, so
// 900000 of margin stays black, but a negative limit is compared as it stands: 0 is above -70000,
// so blue. Negative amounts are red. The limit and its 70 % stay in rupees under "L", where SPAN
// 250000.5 becomes 2.500005 and shows 2.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveGridRowTest,
    ::testing::Values(
        RowCase{"SpanAsStored",
                client("250000.5", "0", "1000000", "0", "0"),
                "A",
                {{Span, "250000.5"}, {InitMargin, "250000.5"}},
                {}},
        RowCase{"SpanInLakhs",
                client("250000.5", "0", "1000000", "0", "0"),
                "L",
                {{Span, "2.5"}, {TotalMargin, "2.5"}},
                {}},
        // The P/L % to two decimals, a half to the even digit. 12500 on 100000 is 12.5 per cent;
        // in lakhs the percentage is divided by 100000 as well: 0.000125, shown 0.
        RowCase{"ProfitPercent",
                client("0", "0", "100000", "12500", "0"),
                "A",
                {{ProfitLossPercent, "12.5"}, {ProfitLoss, "12500"}},
                {}},
        RowCase{"ProfitPercentInLakhs",
                client("0", "0", "100000", "12500", "0"),
                "L",
                {{ProfitLossPercent, "12.5"}, {ProfitLoss, "0.12"}, {Fin, "1"}},
                {}},
        // 160998.949 on 100000 is 160.998949 per cent: 161.
        RowCase{"ProfitPercentToTwoDecimals",
                client("0", "0", "100000", "160998.949", "0"),
                "A",
                {{ProfitLossPercent, "161"}},
                {}},
        // 12345 and 12355 on 100000 are 12.345 and 12.355 per cent: 12.34 and 12.36.
        RowCase{"ProfitPercentHalfToEvenDown",
                client("0", "0", "100000", "12345", "0"),
                "A",
                {{ProfitLossPercent, "12.34"}},
                {}},
        RowCase{"ProfitPercentHalfToEvenUp",
                client("0", "0", "100000", "12355", "0"),
                "A",
                {{ProfitLossPercent, "12.36"}},
                {}},
        RowCase{"ProfitPercentOfThirds",
                client("0", "0", "3", "-1", "0"),
                "A",
                {{ProfitLossPercent, "-33.33"}},
                {{ProfitLoss, TextColour::Red}}},
        // A percentage is no amount: in lakhs it stays the percentage. 1.25 on 1000 is 0.125 per
        // cent: 0.12.
        RowCase{"ProfitPercentInLakhsHalfToEven",
                client("0", "0", "1000", "1.25", "0"),
                "L",
                {{ProfitLossPercent, "0.12"}},
                {}},
        // 2500004 on 100000 is 2500.004 per cent, from the exact amounts, not the lakhs the row
        // shows (25 of 1): 2500.
        RowCase{"NoBalanceNoPercent",
                client("0", "0", "0", "-500", "0"),
                "A",
                {{ProfitLossPercent, "0"}},
                {{ProfitLoss, TextColour::Red}}},
        // The limit and 70 % of it in rupees with two decimals, also when the grid shows lakhs.
        RowCase{"AboveSeventyPercent",
                client("50000", "30000", "1000000", "0", "100000"),
                "A",
                {{ClientLimit, "100000"}, {Limit70, "70000"}, {TotalMargin, "80000"}},
                {{Code, TextColour::Blue}}},
        RowCase{"AtSeventyPercent",
                client("40000", "30000", "1000000", "0", "100000"),
                "A",
                {{TotalMargin, "70000"}},
                {}},
        // 0.1 + 69999.9 is exactly 70000, not above 70 % of the limit.
        RowCase{"ExactlyAtSeventyPercentFromTenths",
                client("0.1", "69999.9", "1000000", "0", "100000"),
                "A",
                {{TotalMargin, "70000"}, {Limit70, "70000"}},
                {}},
        RowCase{"AboveSeventyPercentInLakhs",
                client("50000", "30000", "1000000", "0", "100000"),
                "L",
                {{ClientLimit, "100000"}, {Limit70, "70000"}, {TotalMargin, "0.8"}},
                {{Code, TextColour::Blue}}},
        RowCase{"AtSeventyPercentInLakhs",
                client("40000", "30000", "1000000", "0", "100000"),
                "L",
                {{TotalMargin, "0.7"}},
                {}},
        // 70 % of 100000.05 is 70000.035: a half to the even digit, 70000.04.
        RowCase{"SeventyPercentOnAHalfCent",
                client("0", "0", "0", "0", "100000.05"),
                "A",
                {{ClientLimit, "100000.05"}, {Limit70, "70000.04"}},
                {}},
        RowCase{"SeventyPercentOnAnotherHalfCent",
                client("0", "0", "0", "0", "100000.15"),
                "A",
                {{Limit70, "70000.1"}},
                {}},
        RowCase{"NoLimitNeverBlue",
                client("900000", "0", "0", "0", "0"),
                "A",
                {{ClientLimit, "0"}, {Limit70, "0"}},
                {{MarginShort, TextColour::Red}}},
        RowCase{"NegativeLimit",
                client("0", "0", "0", "0", "-100000"),
                "A",
                {{ClientLimit, "-100000"}, {Limit70, "-70000"}},
                {{ClientLimit, TextColour::Red}, {Code, TextColour::Blue}}},
        // Margin short: 1000 + 500 holding - 2000 SPAN - 300 exposure - 250 premium = -1050.
        RowCase{"MarginShortfall",
                withPremium(client("2000", "300", "1000", "0", "0"), "250", "500"),
                "A",
                {{MarginShort, "-1050"}, {TotalMargin, "2550"}, {PremiumMargin, "250"}, {Holding, "500"}},
                {{MarginShort, TextColour::Red}}},
        // In lakhs the shortfall rounds to nothing, and is still a shortfall.
        RowCase{"MarginShortfallInLakhs",
                withPremium(client("2000", "300", "1000", "0", "0"), "250", "500"),
                "L",
                {{MarginShort, "-0.01"}, {TotalMargin, "0.03"}},
                {{MarginShort, TextColour::Red}}},
        // 300000000.30 - 100000000.10 - 199997500.20 is exactly 2500, 0.025 lakhs: a half to
        // the even digit, 0.02 (binary doubles make it 2500.0000000298023 and 0.03).
        RowCase{"MarginShortOnAHalfInLakhs",
                client("100000000.10", "199997500.20", "300000000.30", "0", "0"),
                "L",
                {{MarginShort, "0.02"}, {Span, "1000"}, {ExpoMargin, "1999.98"}, {Fin, "3000"}},
                {}},
        RowCase{"MarginShortExactAsAnAmount",
                client("100000000.10", "199997500.20", "300000000.30", "0", "0"),
                "A",
                {{MarginShort, "2500"}, {TotalMargin, "299997500.3"}},
                {{Code, TextColour::Black}}},
        RowCase{"HalfGoesToEven",
                client("112500", "337500", "1000000", "0", "0"),
                "L",
                {{Span, "1.12"}, {ExpoMargin, "3.38"}},
                {}},
        RowCase{"EmptyFiguresStayEmpty",
                withoutFigures(),
                "A",
                {{Span, nullptr},
                 {Fin, nullptr},
                 {ProfitLoss, nullptr},
                 {CrossMarginBenefit, nullptr},
                 {MarginShort, "0"},
                 {TotalMargin, "0"},
                 {ProfitLossPercent, "0"},
                 {ClientLimit, "0"}},
                {}}),
    testsupport::CaseName());

// --- row count and totals ----------------------------------------------------------------------

TEST(LiveGridRowCount, FifteenRowsThenTwoMoreThanTheClients) {
    // The grid has two rows more than there are clients, but at least 15. With 13 clients both
    // rules give 15; 14 is the first count at which the clients decide, with 16.
    EXPECT_EQ(livegrid::gridRowCount(0), 15);
    EXPECT_EQ(livegrid::gridRowCount(13), 15);
    EXPECT_EQ(livegrid::gridRowCount(14), 16);
    EXPECT_EQ(livegrid::gridRowCount(30), 32);
}

// One pair of units and the SPAN total it must give for the same two clients. The unit of the rows
// and the unit of the totals are chosen separately, so four combinations exist.
struct TotalCase {
    const char* name;
    // The unit the rows are made in, and so the unit of the figures that get added up.
    const char* detFigureIn;
    // The unit asked for in the totals row.
    const char* figureIn;
    const char* span;  // total of the SPAN column
};

class LiveGridTotalTest : public ::testing::TestWithParam<TotalCase> {};

// Makes the rows in one unit and totals them in the other, to show at which point a figure is
// rounded.
TEST_P(LiveGridTotalTest, TotalsInTheChosenUnit) {
    const TotalCase& c = GetParam();
    const QString det = QString::fromLatin1(c.detFigureIn);
    // 150000.4 + 100000.3: the grid shows 250000.7 in amounts or 1.5 + 1 = 2.5 in lakhs.
    std::vector<livegrid::Row> rows = {livegrid::makeRow(client("150000.4", "0", "0", "0", "0"), det),
                                       livegrid::makeRow(client("100000.3", "0", "0", "0", "0"), det)};
    const livegrid::Figures totals = livegrid::ShowGridTotal(rows, det, QString::fromLatin1(c.figureIn));
    // The click column and the code hold no amounts, so their totals stay null and are not 0.
    EXPECT_TRUE(totals[livegrid::ClickColumn].isNull());
    EXPECT_TRUE(totals[livegrid::Code].isNull());
    EXPECT_TRUE(sameFigure(totals[livegrid::Span], dec(c.span)));
    // A column whose rows are all 0 does get a total, and that is 0, not an empty cell.
    EXPECT_TRUE(sameFigure(totals[livegrid::ExpoMargin], 0));
}

// Amounts turned into lakhs are left unrounded: 250000.7 / 100000 = 2.500007. In the other three
// cases the total is a whole number. In lakhs it is the sum of the rounded figures the rows show,
// 1.5 + 1 = 2.5, which goes to the even 2; the exact amounts would give 2.500007 and round to 3.
// With rows in lakhs, asking for amounts does not convert the total back.
INSTANTIATE_TEST_SUITE_P(Units, LiveGridTotalTest,
                         ::testing::Values(TotalCase{"AmountsInLakhs", "A", "L", "2.500007"},
                                           TotalCase{"AmountsWhole", "A", "A", "250001"},
                                           TotalCase{"LakhsWholeHalfToEven", "L", "L", "2"},
                                           TotalCase{"LakhsWithAmountTotals", "L", "A", "2"}),
                         testsupport::CaseName());

// The P/L % of the totals row: the total P/L over the total FIN, never the sum of the rows'
// percentages, in the unit of a row's P/L %.
struct PercentTotalCase {
    const char* name;
    const char* detFigureIn;
    const char* figureIn;
    // P/L comes first in each pair, the reverse of the order in which client() takes the two.
    std::vector<std::pair<const char*, const char*>> rows;  // (P/L, FIN) of each row as stored
    const char* percent;                                    // the P/L % total
};

class LiveGridPercentTotalTest : public ::testing::TestWithParam<PercentTotalCase> {};

// Builds a row for each pair and looks at the P/L % total alone. The case without pairs leaves the
// vector empty, and ShowGridTotal must still return a percentage, 0.
TEST_P(LiveGridPercentTotalTest, TotalProfitOverTotalBalance) {
    const PercentTotalCase& c = GetParam();
    const QString det = QString::fromLatin1(c.detFigureIn);
    std::vector<livegrid::Row> rows;
    // The two names are swapped on their way into client(), because the pair holds (P/L, FIN) and
    // the function wants FIN first.
    for (const auto& [profitLoss, fin] : c.rows)
        rows.push_back(livegrid::makeRow(client("0", "0", fin, profitLoss, "0"), det));
    const livegrid::Figures totals = livegrid::ShowGridTotal(rows, det, QString::fromLatin1(c.figureIn));
    EXPECT_TRUE(sameFigure(totals[livegrid::ProfitLossPercent], dec(c.percent)));
}

// In NoBalanceTotal the FIN total is 1000 - 1000 = 0 while the P/L total is -20. There is nothing
// to divide by, so the percentage is 0, as it is for a single row with a FIN of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveGridPercentTotalTest,
    ::testing::Values(
        // 100 of 1000 and -50 of 3000 (10 and -1.67 per cent): 50 of 4000, 1.25.
        PercentTotalCase{"TotalsNotSumOfPercents", "A", "A", {{"100", "1000"}, {"-50", "3000"}}, "1.25"},
        // 12345 of 100000 over two rows: 12.345 per cent, 12.34.
        PercentTotalCase{"HalfToEven", "A", "A", {{"12000", "40000"}, {"345", "60000"}}, "12.34"},
        PercentTotalCase{"NoBalanceTotal", "A", "A", {{"10", "1000"}, {"-30", "-1000"}}, "0"},
        PercentTotalCase{"NoRows", "A", "A", {}, "0"},
        // The other totals go into lakhs; the P/L % stays a percentage as in the rows.
        PercentTotalCase{"AmountsWithLakhTotals", "A", "L", {{"100", "1000"}, {"-50", "3000"}}, "1.25"},
        // Lakhs: 25 of 0.02 lakhs is 125000 per cent, a percentage in either unit (the rows show
        // 2.5 and 0). The FIN total is taken exactly, not as its whole number 0.
        PercentTotalCase{"LakhsFromExactTotals", "L", "L", {{"2500000", "1000"}, {"0", "1000"}}, "125000"},
        PercentTotalCase{"LakhsWithAmountTotals", "L", "A", {{"2500000", "1000"}, {"0", "1000"}}, "125000"},
        // 1.25 lakhs of 1000 lakhs is 0.125 per cent: 0.12.
        PercentTotalCase{"LakhsHalfToEven", "L", "L", {{"125000", "100000000"}}, "0.12"}),
    testsupport::CaseName());

// Totals whose exact sum is a half: the whole number is the even one, however the rows net.
// Binary doubles land a hair off the half and round by the noise instead.
struct HalfTotalCase {
    const char* name;
    const char* detFigureIn;
    const char* figureIn;
    // A count with each P/L lets a case ask for a thousand equal rows without listing them. Adding
    // many small fractions is where sums in doubles drift.
    std::vector<std::pair<int, const char*>> profitLoss;  // (rows, P/L of each) as stored
    const char* total;                                    // the P/L total
};

class LiveGridHalfTotalTest : public ::testing::TestWithParam<HalfTotalCase> {};

// All other figures of the rows are 0, so the P/L total is the one figure under test. The rows go
// through makeRow and ShowGridTotal as in the grid, so a double anywhere on that path would show
// up as a total off by one.
TEST_P(LiveGridHalfTotalTest, ExactSumOnAHalfGoesToEven) {
    const HalfTotalCase& c = GetParam();
    const QString det = QString::fromLatin1(c.detFigureIn);
    std::vector<livegrid::Row> rows;
    // Unfolds each (count, P/L) pair into that many separate rows, in the order listed.
    for (const auto& [count, profitLoss] : c.profitLoss)
        for (int i = 0; i < count; ++i)
            rows.push_back(livegrid::makeRow(client("0", "0", "0", profitLoss, "0"), det));
    const livegrid::Figures totals = livegrid::ShowGridTotal(rows, det, QString::fromLatin1(c.figureIn));
    EXPECT_TRUE(sameFigure(totals[livegrid::ProfitLoss], dec(c.total)));
}

// The pair of netted cases tells half to even from the other rules. 1.5 goes up to 2, and
// 300000000.30 - 299999997.80 = 2.5 goes down to 2; rounding halves up would give 3 for the
// second, and cutting off would give 1 for the first. In ThousandRowsInLakhs, 1000 times 0.1 is
// 100, less 102.5 is -2.5, which goes to -2 by the same rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveGridHalfTotalTest,
    ::testing::Values(
        // 100000000.10 + 200000000.20 - 299999998.80 = 1.5: 2 (doubles: 1.4999999403953552, 1).
        HalfTotalCase{"NettedAmountsOneAndAHalf",
                      "A",
                      "A",
                      {{1, "100000000.10"}, {1, "200000000.20"}, {1, "-299999998.80"}},
                      "2"},
        HalfTotalCase{"NettedAmountsTwoAndAHalf",
                      "A",
                      "A",
                      {{1, "100000000.10"}, {1, "200000000.20"}, {1, "-299999997.80"}},
                      "2"},
        // 100 rows of 0.15 lakhs and one of -14.5 lakhs: 0.5, so 0 (doubles: 1).
        HalfTotalCase{"ManyRowsInLakhs", "L", "L", {{100, "15000"}, {1, "-1450000"}}, "0"},
        // 1000 rows of 0.1 lakhs and one of -102.5 lakhs: -2.5, so -2.
        HalfTotalCase{"ThousandRowsInLakhs", "L", "L", {{1000, "10000"}, {1, "-10250000"}}, "-2"},
        // Amounts converted to lakhs are not rounded: 1.5 / 100000.
        HalfTotalCase{"NettedAmountsInLakhs",
                      "A",
                      "L",
                      {{1, "100000000.10"}, {1, "200000000.20"}, {1, "-299999998.80"}},
                      "0.000015"}),
    testsupport::CaseName());

// Three ways out of a Decimal: plainNumber keeps up to 15 significant digits and drops trailing
// zeros, twoDecimals has exactly two decimals, and displayValue gives a double.
TEST(LiveGridText, PlainAndTwoDecimalForms) {
    EXPECT_EQ(livegrid::plainNumber(dec("12.5")), QStringLiteral("12.5"));
    // Added as decimals, the sum is exactly 0.3; as doubles it would be slightly more.
    EXPECT_EQ(livegrid::plainNumber(dec("0.1") + dec("0.2")), QStringLiteral("0.3"));
    // A zero loses its minus sign and its decimals, so that no cell reads "-0" or "0.00" in the
    // plain form.
    EXPECT_EQ(livegrid::plainNumber(dec("-0.00")), QStringLiteral("0"));
    EXPECT_EQ(livegrid::plainNumber(dec("-2.50")), QStringLiteral("-2.5"));
    EXPECT_EQ(livegrid::plainNumber(dec("12.345")), QStringLiteral("12.345"));
    // 100 / 3 has no end, so it is cut to 15 significant digits: two before the point and thirteen
    // after. The next line shows that the last digit is rounded, giving a 7 for 200 / 3.
    EXPECT_EQ(livegrid::plainNumber(Decimal(100) / Decimal(3)), QStringLiteral("33.3333333333333"));
    EXPECT_EQ(livegrid::plainNumber(Decimal(200) / Decimal(3)), QStringLiteral("66.6666666666667"));
    // A null figure becomes an empty text, which sets an empty cell apart from one that shows 0.
    EXPECT_EQ(livegrid::plainNumber(Decimal::null()), QString());
    EXPECT_EQ(livegrid::twoDecimals(70000), QStringLiteral("70000.00"));
    // Both values lie on a half: 0.125 goes down to the even 2 and 0.135 goes up to the even 4.
    // The value has to stay a Decimal until it is rounded, since neither is exact as a double.
    EXPECT_EQ(livegrid::twoDecimals(dec("0.125")), QStringLiteral("0.12"));
    EXPECT_EQ(livegrid::twoDecimals(dec("0.135")), QStringLiteral("0.14"));
    EXPECT_EQ(livegrid::twoDecimals(dec("12.345")), QStringLiteral("12.34"));
    EXPECT_EQ(livegrid::twoDecimals(dec("-12.355")), QStringLiteral("-12.36"));
    // The sign is decided after rounding: -0.001 becomes zero and is shown without a minus.
    EXPECT_EQ(livegrid::twoDecimals(dec("-0.001")), QStringLiteral("0.00"));
    EXPECT_EQ(livegrid::twoDecimals(dec("1.5")), QStringLiteral("1.50"));
    EXPECT_EQ(livegrid::twoDecimals(Decimal::null()), QString());
    // What the grid widget shows: 15 significant digits.
    EXPECT_EQ(livegrid::displayValue(dec("12.345")), 12.345);
    // The double is the one nearest to the 15-digit text and not to 100 / 3 itself, so the grid
    // and plainNumber show the same digits.
    EXPECT_EQ(livegrid::displayValue(Decimal(100) / Decimal(3)), 33.3333333333333);
    // A null figure becomes NaN. NaN is not equal even to itself, so this cannot be written as
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(livegrid::displayValue(Decimal::null())));
}

// --- the statement on both backends ------------------------------------------------------------

class LiveGridDbTest : public testsupport::DatabaseTest {
protected:
    // Creates the tables that a fill and the trade count read. The live-rate table is not among
    // them: StatusBoxes first checks what happens without it and then creates it itself.
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::livemarginTable(), schema::holdingTable(),
                                         schema::fotrnmastTable(), schema::partyMasterTable()});
    }

    // Writes one live margin row with fixed figures the tests count on: exposure 100, FIN 5000,
    // P/L -20 and limit 1000. So the P/L % is -20 / 5000 = -0.4, and the code turns blue when the
    // total margin is above 700. SPAN is a QVariant so that a test can write NULL.
    void margin(const QString& code, const QVariant& span, double buyOpt = 0, double sellOpt = 0,
                double premiumMargin = 0) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.livemargin (CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, BUYOPT,"
                      " SELLOPT, OPT_PREM_MGN, CL_LIMIT) VALUES (:c, :s, 100, 5000, -20, :b, :o, :p, 1000)"),
                  {{":c", code}, {":s", span}, {":b", buyOpt}, {":o", sellOpt}, {":p", premiumMargin}});
    }
    // One trade makes its client a working client for requests that ask for those only. The
    // default status counts as a trade in the status boxes, unlike '13', which marks an opening
    // position.
    void trade(const QString& code, const QString& status = QStringLiteral("11"), const QString& time = {}) {
        db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (CLIENTCODE, TRADESTATUS, TRADE_TIME)"
                                 " VALUES (:c, :s, :t)"),
                  {{":c", code}, {":s", status}, {":t", time}});
    }
    // Gives a client the branch and the group that the request's filters compare.
    void party(const QString& code, const QString& branch, const QString& group) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.PARTYMST (PAR_CODE, BRANCHIND, GROUPCLIENT) VALUES (:c, :b, :g)"),
                  {{":c", code}, {":b", branch}, {":g", group}});
    }

    // Returns the codes sorted, so a test using this checks which clients come and not in what
    // order; RowsComeByTheCodesBytes checks the order. A client returned twice would still be
    // noticed, as the list would be longer than expected.
    QStringList codes(const livegrid::Request& request) {
        QStringList out;
        for (const livegrid::Row& row : livegrid::Fill(db(), request).rows) out << row.clientCode;
        out.sort();
        return out;
    }

    // A request for figures in amounts, from which the tests start and set what they need.
    static livegrid::Request absolute() {
        livegrid::Request r;
        r.detFigureIn = QStringLiteral("A");
        return r;
    }
};

TEST_P(LiveGridDbTest, FiltersNarrowTheClients) {
    // A code with an apostrophe: pasted unescaped into the statement it would end the text early,
    // so it must come through both the inserts and the client filter whole.
    const QString quoted = QStringLiteral("O'NEIL");
    // The loop gives A1 NORTH and G2, B2 NORTH and G1, C3 X and G1, and O'NEIL NORTH and G1. No
    // two filters below can therefore be mistaken for each other.
    for (const QString& code : {QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3"), quoted}) {
        margin(code, 1000);
        party(code, code == QLatin1String("C3") ? QStringLiteral("X") : QStringLiteral("NORTH"),
              code == QLatin1String("A1") ? QStringLiteral("G2") : QStringLiteral("G1"));
    }
    // B2 is left without a trade, so it is the client that the working-clients filter has to drop.
    for (const QString& code : {QStringLiteral("A1"), QStringLiteral("C3"), quoted}) trade(code);
    trade(QStringLiteral("A1"));  // a second trade does not repeat the client

    // One request and the clients it must return. An empty text in client, branch or group sets no
    // condition on that field.
    struct Filter {
        const char* what;
        bool working;
        QString client, branch, group;
        QStringList expected;
    };
    // The filters must all hold at once. B2 fits the client, branch and group of "all three
    // together" but has no trade, so nothing is left. For "branch and group", A1 falls out by its
    // group, B2 for want of a trade and C3 by its branch, which leaves O'NEIL.
    const Filter filters[] = {
        {"working clients", true, {}, {}, {}, {"A1", "C3", quoted}},
        {"every client", false, {}, {}, {}, {"A1", "B2", "C3", quoted}},
        {"client with a quote", true, quoted, {}, {}, {quoted}},
        {"branch", false, {}, QStringLiteral("NORTH"), {}, {"A1", "B2", quoted}},
        {"group", false, {}, {}, QStringLiteral("G1"), {"B2", "C3", quoted}},
        {"all three together", true, QStringLiteral("B2"), QStringLiteral("NORTH"), QStringLiteral("G1"), {}},
        {"branch and group", true, {}, QStringLiteral("NORTH"), QStringLiteral("G1"), {quoted}},
    };
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.what);
        livegrid::Request r = absolute();
        r.workingClientsOnly = f.working;
        r.clientCode = f.client;
        r.branch = f.branch;
        r.group = f.group;
        // Sorted by the same QStringList rule as codes() uses, so the two lists can be compared
        // directly.
        QStringList expected = f.expected;
        expected.sort();
        EXPECT_EQ(codes(r), expected);
    }
}

// Follows one full row and one sparse row from the tables into the grid, once with SPAN alone and
// once with the option values in it.
TEST_P(LiveGridDbTest, RowsReadTheTableAndTheHolding) {
    // SPAN 2000, bought options 700, sold options 200, premium margin 300.
    margin(QStringLiteral("A1"), 2000, 700, 200, 300);
    // A QVariant of type double without a value is bound as NULL, so B2 has a row but no SPAN.
    margin(QStringLiteral("B2"), QVariant(QMetaType::fromType<double>()));
    db().exec(QStringLiteral("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('A1', 400)"));

    livegrid::Request r = absolute();
    r.workingClientsOnly = false;
    for (bool withOptions : {false, true}) {
        SCOPED_TRACE(withOptions ? "with the options in SPAN" : "SPAN alone");
        r.optionPlInSpan = withOptions;
        const livegrid::Result result = livegrid::Fill(db(), r);
        // An ASSERT and not an EXPECT, because the lines below index both rows.
        ASSERT_EQ(result.rows.size(), 2u);
        EXPECT_EQ(result.rowCount, 15);
        // Finds the two rows by code, so this test does not depend on the order of the fill.
        const livegrid::Row& a =
            result.rows[0].clientCode == QLatin1String("A1") ? result.rows[0] : result.rows[1];
        const livegrid::Row& b =
            result.rows[0].clientCode == QLatin1String("A1") ? result.rows[1] : result.rows[0];
        // With the options the SPAN is 2000 + 700 - 200 = 2500. The initial margin below is 2000 +
        // 300 = 2300 in both rounds, as it takes the SPAN stored in the table.
        const Decimal span = withOptions ? 2000 + 700 - 200 : 2000;
        EXPECT_TRUE(sameFigure(a.figures[livegrid::Span], span));
        EXPECT_TRUE(sameFigure(a.figures[livegrid::InitMargin], 2300)) << "never with the options";
        EXPECT_TRUE(sameFigure(a.figures[livegrid::Holding], 400));
        // FIN less SPAN, exposure and premium margin, plus the holding: 5000 - 2000 - 100 - 300 +
        // 400 = 3000, or 2500 with the options. The total margin is 2400 or 2900, above 700 either
        // way, so the code is blue in both rounds.
        EXPECT_TRUE(sameFigure(a.figures[livegrid::MarginShort], Decimal(5000) - span - 100 - 300 + 400));
        EXPECT_TRUE(sameFigure(a.figures[livegrid::TotalMargin], span + 100 + 300));
        EXPECT_TRUE(sameFigure(a.figures[livegrid::ProfitLossPercent], dec("-0.4")));
        EXPECT_EQ(a.colours[livegrid::ProfitLoss], TextColour::Red);
        EXPECT_EQ(a.colours[livegrid::Code], TextColour::Blue) << "total margin above 700";
        // No holding row: 0; no SPAN: an empty cell.
        EXPECT_TRUE(sameFigure(b.figures[livegrid::Holding], 0));
        EXPECT_TRUE(b.figures[livegrid::Span].isNull());
        EXPECT_TRUE(b.figures[livegrid::InitMargin].isNull());
    }
}

// The clients pile up in one table and the grid is filled at three sizes on the way, round the
// point where the row count leaves its minimum of 15.
TEST_P(LiveGridDbTest, RowCountFollowsTheClients) {
    for (int n = 1; n <= 30; ++n) {
        // The number is padded to two digits, giving C01 to C30, so each client has a code of its
        // own and of equal length.
        margin(QStringLiteral("C%1").arg(n, 2, 10, QLatin1Char('0')), n * 1000);
        if (n == 13 || n == 14 || n == 30) {
            // The lambda builds the request in place and is called at once. All clients are asked
            // for, because none of them has a trade here.
            const livegrid::Result result = livegrid::Fill(db(), [] {
                livegrid::Request r = absolute();
                r.workingClientsOnly = false;
                return r;
            }());
            EXPECT_EQ(int(result.rows.size()), n);
            EXPECT_EQ(result.rowCount, n == 13 ? 15 : n + 2);
        }
    }
}

// Takes the boundary cases of the row tests through the database, so that storing and reading the
// figures is shown to keep them exact.
TEST_P(LiveGridDbTest, WorkedFiguresAsTheTableHoldsThem) {
    // Code, SPAN, exposure, FIN, P/L, limit (exact texts); no premium, no holding.
    struct Client {
        const char* code;
        const char* span;
        const char* expo;
        const char* fin;
        const char* profitLoss;
        const char* limit;
    };
    const Client clients[] = {
        {"SPAN", "250000.5", "0", "100000", "12500", "0"},
        {"ABOVE", "50000", "20000.01", "0", "0", "100000"},  // total margin 70000.01 > 70 % of the limit
        {"AT", "50000", "20000", "0", "0", "100000"},        // exactly 70000
        {"TENTHS", "0.1", "69999.9", "0", "0", "100000"},    // exactly 70000 too
        {"NOLIMIT", "900000", "0", "0", "0", "0"},
        {"PERCENT", "0", "0", "100000", "12345", "0"},  // exactly 12.345 per cent
        // 300000000.30 - 100000000.10 - 199997500.20: exactly 2500, 0.025 lakhs.
        {"SHORT", "100000000.10", "199997500.20", "300000000.30", "0", "0"},
    };
    // The values are bound with decimalVariant and not as doubles, because cases such as 0.1 +
    // 69999.9 depend on nothing being lost on the way in. The premium and option columns are not
    // written at all.
    for (const Client& c : clients)
        db().exec(
            QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, CL_LIMIT)"
                           " VALUES (:c, :s, :m, :f, :p, :l)"),
            {{":c", QString::fromLatin1(c.code)},
             {":s", decimalVariant(dec(c.span))},
             {":m", decimalVariant(dec(c.expo))},
             {":f", decimalVariant(dec(c.fin))},
             {":p", decimalVariant(dec(c.profitLoss))},
             {":l", decimalVariant(dec(c.limit))}});

    // What the same stored figures must look like in one unit. The two percentages are the same
    // for "A" and "L", as a percentage is not converted to lakhs.
    struct Unit {
        const char* detFigureIn;
        const char* span;            // 250000.5 as shown
        const char* marginShort;     // 2500 as shown: 0.025 lakhs a half to the even digit
        const char* spanPercent;     // 12.5 per cent as shown
        const char* percentPercent;  // 12.345 per cent as shown: a half to the even digit
    };
    for (const Unit& unit :
         {Unit{"A", "250000.5", "2500", "12.5", "12.34"}, Unit{"L", "2.5", "0.02", "12.5", "12.34"}}) {
        SCOPED_TRACE(unit.detFigureIn);
        livegrid::Request r = absolute();
        r.workingClientsOnly = false;
        r.detFigureIn = QString::fromLatin1(unit.detFigureIn);
        // Keyed by code, since the checks below pick clients by name.
        std::map<QString, livegrid::Row> rows;
        for (livegrid::Row& row : livegrid::Fill(db(), r).rows) rows[row.clientCode] = row;
        // operator[] on the map would quietly add an empty row for a missing code. Counting the
        // rows first stops the test at the real cause.
        ASSERT_EQ(rows.size(), 7u);

        const livegrid::Row& span = rows[QStringLiteral("SPAN")];
        EXPECT_TRUE(sameFigure(span.figures[livegrid::Span], dec(unit.span)));
        EXPECT_TRUE(sameFigure(span.figures[livegrid::ProfitLossPercent], dec(unit.spanPercent)));
        EXPECT_TRUE(sameFigure(rows[QStringLiteral("PERCENT")].figures[livegrid::ProfitLossPercent],
                               dec(unit.percentPercent)));
        EXPECT_TRUE(
            sameFigure(rows[QStringLiteral("SHORT")].figures[livegrid::MarginShort], dec(unit.marginShort)));

        // The limit and its 70 % are checked in both units and must read the same in each, since
        // they stay in rupees.
        for (const char* code : {"ABOVE", "AT", "TENTHS"}) {
            const livegrid::Row& row = rows[QString::fromLatin1(code)];
            EXPECT_EQ(livegrid::twoDecimals(row.figures[livegrid::ClientLimit]), QStringLiteral("100000.00"));
            EXPECT_EQ(livegrid::twoDecimals(row.figures[livegrid::Limit70]), QStringLiteral("70000.00"));
        }
        // ABOVE has 70000.01 and AT has 70000. In lakhs both total margins show as 0.7, so the
        // colour has to be decided on the exact amounts before they are rounded for display.
        EXPECT_EQ(rows[QStringLiteral("ABOVE")].colours[livegrid::Code], TextColour::Blue);
        EXPECT_EQ(rows[QStringLiteral("AT")].colours[livegrid::Code], TextColour::Black);
        EXPECT_EQ(rows[QStringLiteral("TENTHS")].colours[livegrid::Code], TextColour::Black);
        EXPECT_EQ(rows[QStringLiteral("NOLIMIT")].colours[livegrid::Code], TextColour::Black);
        EXPECT_EQ(livegrid::twoDecimals(rows[QStringLiteral("NOLIMIT")].figures[livegrid::Limit70]),
                  QStringLiteral("0.00"));
    }
}

// Adds the option values to SPAN with large amounts that nearly cancel, where a sum in doubles
// inside the statement or after it would leave a visible error.
TEST_P(LiveGridDbTest, OptionsInSpanAreAddedExactly) {
    // 100000000.10 + 200000000.20 - 299999998.80 is exactly 1.5 (binary doubles:
    // 1.4999999403953552); the initial margin is the table's SPAN and the premium margin.
    margin(QStringLiteral("N1"), 100000000.10, 200000000.20, 299999998.80, 0.3);
    // With optionPlInSpan the SPAN column is the stored SPAN plus bought less sold options. It
    // feeds the total margin and the margin short, but not the initial margin, which is
    // 100000000.10 + 0.3.
    livegrid::Request r = absolute();
    r.workingClientsOnly = false;
    r.optionPlInSpan = true;
    const livegrid::Result result = livegrid::Fill(db(), r);
    ASSERT_EQ(result.rows.size(), 1u);
    const livegrid::Row& row = result.rows[0];
    EXPECT_TRUE(sameFigure(row.figures[livegrid::Span], dec("1.5")));
    EXPECT_TRUE(sameFigure(row.figures[livegrid::InitMargin], dec("100000000.4")));
    EXPECT_TRUE(sameFigure(row.figures[livegrid::TotalMargin], dec("101.8")));   // 1.5 + 100 + 0.3
    EXPECT_TRUE(sameFigure(row.figures[livegrid::MarginShort], dec("4898.2")));  // 5000 - 1.5 - 100 - 0.3
    EXPECT_EQ(livegrid::plainNumber(row.figures[livegrid::Span]), QStringLiteral("1.5"));
}

// Reads each figure of the status boxes first from empty tables, then with trades, then with
// rates.
TEST_P(LiveGridDbTest, StatusBoxes) {
    EXPECT_EQ(livegrid::readStatus(db(), QDate(2022, 7, 28)).trades, 0);
    EXPECT_EQ(livegrid::readStatus(db(), QDate(2022, 7, 28)).lastTradeTime, QString());
    EXPECT_EQ(livegrid::GetLastTrdTime(db()), QString());
    // With no SECUFNO table in the database, the last close time is an empty text and not an
    // error.
    EXPECT_EQ(livegrid::GetLastclosTime(db(), QDate(2022, 7, 28)), QString()) << "no live-rate table yet";

    trade(QStringLiteral("A1"), QStringLiteral("11"), QStringLiteral("09:15:02"));
    trade(QStringLiteral("A1"), QStringLiteral("12"), QStringLiteral("15:29:59"));
    trade(QStringLiteral("A1"), QStringLiteral("13"), QStringLiteral("23:59:59"));  // an opening position
    // The opening position counts neither as a trade nor for the last time: its 23:59:59 is the
    // latest in the table, yet 15:29:59 is shown.
    EXPECT_EQ(livegrid::GetNoOfTrades(db()), 2);
    EXPECT_EQ(livegrid::GetLastTrdTime(db()), QStringLiteral("15:29:59"));
    const livegrid::Status status = livegrid::readStatus(db(), QDate(2022, 7, 28));
    EXPECT_EQ(status.trades, 2) << "the status boxes read both figures in one statement";
    EXPECT_EQ(status.lastTradeTime, QStringLiteral("15:29:59"));

    // Created here and not in the set-up, so that the check above could run without the table.
    db::SchemaEditor(db()).createTable(
        {QStringLiteral("sysadm"),
         QStringLiteral("SECUFNO"),
         {db::Column::number(QStringLiteral("TOKEN"), 10), db::Column::number(QStringLiteral("RATE"), 10, 2),
          db::Column::timestamp(QStringLiteral("TRNDATE")),
          db::Column::number(QStringLiteral("LTIME"), 15)}});
    EXPECT_EQ(livegrid::GetLastclosTime(db(), QDate(2022, 7, 28)), QString()) << "no rate yet";
    // LTIME is a count of seconds from the start of 1 January 1980.
    const QDateTime epoch(QDate(1980, 1, 1), QTime(0, 0));
    // Writes one rate, with TRNDATE and LTIME taken from the same moment so that the two columns
    // cannot disagree.
    auto rate = [&](int token, double price, const QDateTime& at) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.SECUFNO (TOKEN, RATE, TRNDATE, LTIME) VALUES (:t, :r, :d, :l)"),
                  {{":t", token}, {":r", price}, {":d", at}, {":l", epoch.secsTo(at)}});
    };
    // The latest usable rate of the day is inserted first and an earlier one last, so taking the
    // last row written would give 10:00:00 and fail.
    rate(1, 101.5, QDateTime(QDate(2022, 7, 28), QTime(15, 29, 58)));
    rate(2, 0, QDateTime(QDate(2022, 7, 28), QTime(15, 30, 5)));  // no rate: not counted
    rate(3, 99, QDateTime(QDate(2022, 7, 29), QTime(9, 15, 0)));  // another day
    rate(4, 12, QDateTime(QDate(2022, 7, 28), QTime(10, 0, 0)));
    EXPECT_EQ(livegrid::GetLastclosTime(db(), QDate(2022, 7, 28)), QStringLiteral("28-07-2022 15:29:58"));
    EXPECT_EQ(livegrid::GetLastclosTime(db(), QDate(2022, 7, 27)), QString());
}

// The rows come in the order of their codes' bytes on both backends, whatever the database's
// own collation or the order the rows were written in.
TEST_P(LiveGridDbTest, RowsComeByTheCodesBytes) {
    // Written in neither order, so the expected order can only come from the fill. By bytes A1
    // comes before A10, being its beginning, and capitals come before small letters, so B2 is
    // before a1; many language collations would put a1 next to A1.
    for (const char* code : {"b2", "B2", "A1", "a1", "A10"}) margin(QString::fromLatin1(code), 1000);
    // A row without a code has to come first on both backends. Left to themselves they differ:
    // ascending, SQLite puts NULL first and PostgreSQL puts it last.
    db().exec(QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, SPAN) VALUES (NULL, 5)"));
    livegrid::Request r = absolute();
    r.workingClientsOnly = false;
    // Collected without sorting, unlike codes(), because the order is what is checked here.
    QStringList order;
    for (const livegrid::Row& row : livegrid::Fill(db(), r).rows) order << row.clientCode;
    EXPECT_EQ(order, QStringList({QString(), "A1", "A10", "B2", "a1", "b2"}));
}

// A grid equal to another: the rows in the same order with the same figures (value and scale)
// and colours, and the same row count.
::testing::AssertionResult sameGrid(const livegrid::Result& actual, const livegrid::Result& expected) {
    if (actual.rowCount != expected.rowCount)
        return ::testing::AssertionFailure()
               << actual.rowCount << " grid rows, expected " << expected.rowCount;
    // Compared before the loop, which indexes both vectors with the same i.
    if (actual.rows.size() != expected.rows.size())
        return ::testing::AssertionFailure()
               << actual.rows.size() << " clients, expected " << expected.rows.size();
    for (std::size_t i = 0; i < actual.rows.size(); ++i) {
        const livegrid::Row& a = actual.rows[i];
        const livegrid::Row& e = expected.rows[i];
        if (a.clientCode != e.clientCode)
            return ::testing::AssertionFailure() << "row " << i << ": " << a.clientCode.toStdString()
                                                 << ", expected " << e.clientCode.toStdString();
        // Figures and colours share the column index. sameAs takes the scale into account too, so
        // a kept 5.0 would not pass for a freshly read 5.
        for (std::size_t c = 0; c < a.figures.size(); ++c)
            if (!a.figures[c].sameAs(e.figures[c]) || a.colours[c] != e.colours[c])
                return ::testing::AssertionFailure() << "row " << i << " column " << c << ": " << a.figures[c]
                                                     << ", expected " << e.figures[c];
    }
    return ::testing::AssertionSuccess();
}

// Names the clients a refresh computed. An empty list says that no client changed; that is not the
// same as handing no ChangedClients to a fill, which stands for a whole run. A std::nullopt in the
// list is the row without a code.
monitor::ChangedClients changedOnly(std::vector<monitor::ClientCode> codes) {
    return monitor::ChangedClients::only(std::move(codes));
}

// After each change to the live margin rows (as a refresh that computed the changed clients
// leaves them), the kept grid of each request shows exactly what a whole fill shows, and reads
// only the changed clients' rows when it may.
TEST_P(LiveGridDbTest, KeptGridShowsWhatAWholeFillShows) {
    // C3 is put in SOUTH, so the grid that asks for branch NORTH has a client it must leave out
    // even when that client is among the changed ones.
    for (const char* code : {"A1", "B2", "C3", "N1", "Z9"}) {
        margin(QString::fromLatin1(code), 1000);
        party(QString::fromLatin1(code), code[0] == 'C' ? QStringLiteral("SOUTH") : QStringLiteral("NORTH"),
              {});
    }
    // N1 has a margin row but no trade yet. One of the cases below makes it a working client.
    for (const char* code : {"A1", "B2", "C3", "Z9"}) trade(QString::fromLatin1(code));

    // One change and what the refresh would report about it. The changes build on each other, so
    // moving or removing a case alters the later ones. The changed list has to name each client
    // whose live margin row was touched, as a kept grid reads no other row again.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::optional<monitor::ChangedClients> changed;  // none: a whole run
        bool partial;                                    // when the request stays
    };
    const auto exec = [this](const char* statement) { db().exec(QString::fromLatin1(statement)); };
    // Trades are not reported as changes. When N1 trades, the list is empty, yet the grids of
    // working clients must show N1 from then on, so who is working has to be found out anew in
    // each fill. A holding, by contrast, is written here together with a change to its client's
    // margin row, and that client is in the list.
    const Case cases[] = {
        {"the first fill", [] {}, std::nullopt, false},
        {"nothing changed", [] {}, changedOnly({}), true},
        {"a client's margin rose",
         [&] { exec("UPDATE sysadm.livemargin SET SPAN = 99000 WHERE CLIENTCD = 'B2'"); },
         changedOnly({"B2"}), true},
        {"a new client first in the order",
         [&] {
             // A0 sorts before A1, so the partial fill has to put the new row at the front and not
             // at the end. B2 is listed too although this step leaves it alone: a listed client
             // need not differ.
             margin(QStringLiteral("A0"), 700);
             trade(QStringLiteral("A0"));
         },
         changedOnly({"A0", "B2"}), true},
        {"a client without trades traded, its row unchanged", [&] { trade(QStringLiteral("N1")); },
         changedOnly({}), true},
        {"a client's row went", [&] { exec("DELETE FROM sysadm.livemargin WHERE CLIENTCD = 'Z9'"); },
         changedOnly({"Z9"}), true},
        {"a new client without trades and a code without a row", [&] { margin(QStringLiteral("M5"), 300); },
         changedOnly({"M5", "Q7", std::nullopt}), true},
        {"a row without a code",
         [&] { exec("INSERT INTO sysadm.livemargin (CLIENTCD, SPAN) VALUES (NULL, 5)"); },
         changedOnly({std::nullopt}), true},
        {"the client without trades now trades, and another's holding came with its change",
         [&] {
             // M5 got its margin row in an earlier case but was no working client. It is not in
             // this case's list, and the grids of working clients must still pick it up.
             trade(QStringLiteral("M5"));
             exec("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('C3', 400)");
             exec("UPDATE sysadm.livemargin SET PL = 75 WHERE CLIENTCD = 'C3'");
         },
         changedOnly({"C3"}), true},
        {"most clients changed, read with every other row passed over",
         [&] { exec("UPDATE sysadm.livemargin SET MTMVALUE = 7 WHERE CLIENTCD <> 'B2'"); },
         changedOnly({"A0", "A1", "C3", "M5", "N1", std::nullopt}), true},
        {"most clients changed, one of them newly working",
         [&] {
             // K4 is a new row and a new working client in one step, while the kept rows of nearly
             // all the others are replaced too.
             margin(QStringLiteral("K4"), 40);
             trade(QStringLiteral("K4"));
             exec("UPDATE sysadm.livemargin SET SPAN = 11 WHERE CLIENTCD <> 'C3'");
         },
         changedOnly({"A0", "A1", "B2", "K4", "M5", "N1", std::nullopt}), true},
        {"most clients changed, two rows written anew after the others, one with three holdings",
         [&] {
             // A1 is written back before A0, so the order in the table is the reverse of the order
             // by code that the grid must keep.
             exec("DELETE FROM sysadm.livemargin WHERE CLIENTCD IN ('A0', 'A1')");
             margin(QStringLiteral("A1"), 900);
             margin(QStringLiteral("A0"), 800);
             // Three holding rows for one client, one of them without a value. They must not turn
             // A1 into three grid rows, and the partial fill has to treat the missing value as the
             // whole fill does.
             exec("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('A1', 300)");
             exec("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('A1', NULL)");
             exec("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('A1', 100)");
         },
         changedOnly({"A0", "A1", "B2", "C3", "K4", "M5", "N1", std::nullopt}), true},
        {"a few clients changed, one with a fourth holding",
         [&] {
             // A fourth holding, now read with a short list of clients instead of a long one, so
             // both ways of reading meet several holdings for one client.
             exec("INSERT INTO sysadm.holding (PARTY_CD, VALUE) VALUES ('A1', 200)");
             exec("UPDATE sysadm.livemargin SET PL = -5 WHERE CLIENTCD = 'A1'");
         },
         changedOnly({"A1"}), true},
        {"a whole run", [&] { exec("UPDATE sysadm.livemargin SET FINBAL = 1"); }, std::nullopt, false},
        {"after it", [&] { exec("UPDATE sysadm.livemargin SET FINBAL = 2 WHERE CLIENTCD = 'A1'"); },
         changedOnly({"A1"}), true},
    };

    // A request with the kept grid that belongs to it. Each has its own, since what is kept is
    // good for one request only.
    struct Grid {
        livegrid::Request request;
        livegrid::KeptGrid kept;
    };
    // Held by pointer, so the vector can grow without moving a Grid and the KeptGrid inside it.
    std::vector<std::unique_ptr<Grid>> grids;
    // Kind 0 asks for the working clients, kind 1 for all clients, kind 2 for the working clients
    // of branch NORTH.
    for (int kind = 0; kind < 3; ++kind) {
        auto grid = std::make_unique<Grid>();
        grid->request = absolute();
        grid->request.workingClientsOnly = kind != 1;
        if (kind == 2) grid->request.branch = QStringLiteral("NORTH");
        grids.push_back(std::move(grid));
    }
    // The change is made once and then shown to all three grids, each of which must agree with a
    // whole fill of its own request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        for (const auto& grid : grids) {
            SCOPED_TRACE(grid->request.workingClientsOnly ? "working clients" : "every client");
            const int partial = grid->kept.partialFills();
            // Passes no list, a null pointer, for a whole run. Otherwise the kept grid gets the
            // changed clients and may read just those.
            const livegrid::Result shown =
                grid->kept.fill(db(), grid->request, c.changed ? &*c.changed : nullptr);
            grid->kept.commit();
            EXPECT_TRUE(sameGrid(shown, livegrid::Fill(db(), grid->request)));
            // The shown rows alone would not reveal a grid that quietly read everything, so the
            // counter must rise exactly when the case allows a partial fill.
            EXPECT_EQ(grid->kept.partialFills() > partial, c.partial);
        }
    }
    // Another request reads every row.
    Grid& grid = *grids.front();
    // The option setting alters the SPAN of all rows, so none of the kept ones can be used again.
    grid.request.optionPlInSpan = true;
    const int whole = grid.kept.wholeFills();
    // The list passed here is the empty one of "nothing changed". A kept grid that looked at the
    // list and not at the request would show the old rows.
    EXPECT_TRUE(sameGrid(grid.kept.fill(db(), grid.request, &cases[1].changed.value()),
                         livegrid::Fill(db(), grid.request)));
    EXPECT_EQ(grid.kept.wholeFills(), whole + 1);
}

// A fill whose refresh rolled back is never kept: the next fill shows the rows as they stand.
TEST_P(LiveGridDbTest, KeptGridKeepsOnlyACommittedFill) {
    // A1 and B2 both trade, so both are in the grid, with B2 second by code. The checks below rely
    // on that with rows.at(1).
    for (const char* code : {"A1", "B2"}) {
        margin(QString::fromLatin1(code), 1000);
        trade(QString::fromLatin1(code));
    }
    const livegrid::Request r = absolute();
    livegrid::KeptGrid kept;
    // fill alone does not keep its rows; commit does, and it is called once the refresh has
    // succeeded. This pair leaves the grid with SPAN 1000 for both clients.
    kept.fill(db(), r, nullptr);
    kept.commit();
    const monitor::ChangedClients b2 = changedOnly({"B2"});
    {
        // Leaving the block without a commit rolls the update back when tx is destroyed.
        db::Transaction tx(db());
        db().exec(QStringLiteral("UPDATE sysadm.livemargin SET SPAN = 5 WHERE CLIENTCD = 'B2'"));
        // Inside the transaction the fill has to show the uncommitted 5, since the screen shows
        // what the refresh has just read.
        const livegrid::Result during = kept.fill(db(), r, &b2);
        EXPECT_TRUE(sameFigure(during.rows.at(1).figures[livegrid::Span], 5));
    }  // rolled back, never committed
    // B2 not among the changed clients: a kept row of it would still show 5.
    const monitor::ChangedClients none = changedOnly({});
    // The list says nothing changed, so the rows come from what was last committed. The abandoned
    // fill must leave no trace there, and B2 is back at 1000.
    const livegrid::Result after = kept.fill(db(), r, &none);
    EXPECT_TRUE(sameGrid(after, livegrid::Fill(db(), r)));
    EXPECT_TRUE(sameFigure(after.rows.at(1).figures[livegrid::Span], 1000));
    // Cleared: a whole fill.
    kept.clear();
    // After clear() there is nothing to build on, so even a fill with a short list of changed
    // clients reads all the rows.
    const int whole = kept.wholeFills();
    kept.fill(db(), r, &b2);
    EXPECT_EQ(kept.wholeFills(), whole + 1);
}

// A TEST_P body runs only for a suite that has been instantiated, so without this line the tests
// above would not run.
BRENIT_DATABASE_TEST_SUITE(LiveGridDbTest);

// --- the status boxes kept between refreshes ---------------------------------------------------

// Trades given their ROW_IDs, so that one can be committed under a lower ROW_ID than the last.
class KeptTradeStatusTest : public testsupport::DatabaseTest {
protected:
    // Starts with two trades that count and one opening position. The ROW_IDs go up by ten, which
    // leaves room for a trade to appear later under 15. tradechanges::ensure comes after the
    // inserts, so these rows are in the table before it runs.
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fotrnmastTable()});
        trade(db(), 10, QStringLiteral("11"), QStringLiteral("09:15:02"));
        trade(db(), 20, QStringLiteral("13"), QStringLiteral("23:59:59"));  // an opening position
        trade(db(), 30, QStringLiteral("12"), QStringLiteral("15:29:59"));
        schema::tradechanges::ensure(db());
    }

    // Takes the database as a parameter so that a case can write through a second connection; the
    // overload below uses the fixture's own.
    static void trade(db::Database& on, qint64 rowId, const QString& status, const QString& time) {
        on.exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (ROW_ID, CLIENTCODE, TRADESTATUS, TRADE_TIME)"
                               " VALUES (:id, 'A1', :s, :t)"),
                {{":id", rowId}, {":s", status}, {":t", time}});
    }
    void trade(qint64 rowId, const QString& status, const QString& time) { trade(db(), rowId, status, time); }
    void exec(const char* statement) { db().exec(QString::fromLatin1(statement)); }
};

// After each change (a refresh's read of the trades raising the read mark first, unless the case
// says not), the kept read shows what a whole read of the trade table shows, and reads every trade
// exactly when what it kept may be stale.
TEST_P(KeptTradeStatusTest, ShowsWhatTheWholeTableShows) {
    // Passed to both reads. No rate table exists here, so the close time cannot differ by day.
    const QDate day(2022, 7, 28);
    // One change, what the boxes must show after it, and whether the kept read may do without
    // reading all the trades. The cases build on each other, so the expected count is a running
    // one.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool marked;  // a refresh read the trades after the change
        qint32 trades;
        const char* lastTradeTime;
        // Kept apart for each backend, because one case differs: a rewritten row above the read
        // mark costs a whole read on PostgreSQL but not on SQLite.
        bool wholeOnSqlite;
        bool wholeOnPostgres;
    };
    // The count runs 2 at first (ROW_IDs 10 and 30), 3 with 40, 4 with 60, 3 when 10 becomes an
    // opening position, 2 when 40 is deleted, then 3, 4 and 5 with 15, 70 and 80. A trade only
    // added above the read mark can be put on top of the kept figures. A row changed or removed,
    // or one that appears below the mark, cannot, so those need a whole read.
    const Case cases[] = {
        {"the first read", [] {}, true, 2, "15:29:59", true, true},
        {"nothing changed", [] {}, true, 2, "15:29:59", false, false},
        {"new trades, an opening position among them",
         [this] {
             // ROW_ID 40 raises the count and the last time. ROW_ID 50 is an opening position and
             // must do neither, although its time is later.
             trade(40, QStringLiteral("11"), QStringLiteral("15:30:01"));
             trade(50, QStringLiteral("13"), QStringLiteral("23:59:59"));
         },
         true, 3, "15:30:01", false, false},
        {"a new trade no refresh has read yet",
         [this] { trade(60, QStringLiteral("11"), QStringLiteral("15:31:00")); }, false, 4, "15:31:00", false,
         false},
        // On SQLite no trigger watches a row above the read mark: such rows are read each time.
        {"that trade's time rewritten before a refresh read it",
         [this] { exec("UPDATE sysadm.fotrnmast SET TRADE_TIME = '15:32:00' WHERE ROW_ID = 60"); }, false, 4,
         "15:32:00", false, true},
        {"a trade made an opening position",
         [this] { exec("UPDATE sysadm.fotrnmast SET TRADESTATUS = '13' WHERE ROW_ID = 10"); }, true, 3,
         "15:32:00", true, true},
        {"a trade's time rewritten",
         [this] { exec("UPDATE sysadm.fotrnmast SET TRADE_TIME = '15:35:00' WHERE ROW_ID = 30"); }, true, 3,
         "15:35:00", true, true},
        {"a trade deleted", [this] { exec("DELETE FROM sysadm.fotrnmast WHERE ROW_ID = 40"); }, true, 2,
         "15:35:00", true, true},
        {"a column the boxes do not read", [this] { exec("UPDATE sysadm.fotrnmast SET SMS_SEND = 'Y'"); },
         true, 2, "15:35:00", false, false},
        {"a trade committed under a lower ROW_ID",
         [this] { trade(15, QStringLiteral("11"), QStringLiteral("16:00:00")); }, true, 3, "16:00:00", true,
         true},
        {"another connection's trade",
         [this] {
             // Written through a connection of its own, which closes at the end of the lambda. The
             // kept read has to notice it although the fixture's connection wrote nothing.
             const std::unique_ptr<db::Database> other = db::Database::open(connectionSettings());
             trade(*other, 70, QStringLiteral("12"), QStringLiteral("16:05:00"));
         },
         true, 4, "16:05:00", false, false},
        {"the change triggers dropped",
         [this] {
             // SQLite finds a trigger by its schema and name; PostgreSQL also needs the table it
             // belongs to.
             exec(isSqlite() ? "DROP TRIGGER sysadm.fotrnmast_changed_del"
                             : "DROP TRIGGER fotrnmast_changed_del ON sysadm.fotrnmast");
             // On its own this trade could just be added to the kept figures. Without the delete
             // trigger a removed trade would go unnoticed, so nothing kept may be used, and the
             // next case shows that this holds for as long as the trigger is absent.
             trade(80, QStringLiteral("11"), QStringLiteral("16:10:00"));
         },
         true, 5, "16:10:00", true, true},
        {"still without them", [] {}, true, 5, "16:10:00", true, true},
    };
    livegrid::KeptTradeStatus kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // Does what a refresh does when it reads the trades: raises the read mark. Cases that skip
        // it leave their new rows above the mark, where the next read must find them again.
        if (c.marked) schema::tradechanges::markRead(db());
        const int wholeReads = kept.wholeReads();
        const livegrid::Status shown = kept.read(db(), day);
        // The yardstick is read after the kept figures, from the same unchanged table. The literal
        // values further down are checked as well, so both reads going wrong in the same way would
        // still fail.
        const livegrid::Status whole = livegrid::readStatus(db(), day);
        EXPECT_EQ(shown.trades, whole.trades);
        EXPECT_EQ(shown.lastTradeTime, whole.lastTradeTime);
        EXPECT_EQ(shown.lastCloseTime, whole.lastCloseTime);
        EXPECT_EQ(shown.trades, c.trades);
        EXPECT_EQ(shown.lastTradeTime, QString::fromLatin1(c.lastTradeTime));
        // The counter rises on a whole read. A kept read that always started over would show the
        // right figures, so this check is what holds it to reading less.
        EXPECT_EQ(kept.wholeReads() > wholeReads, isSqlite() ? c.wholeOnSqlite : c.wholeOnPostgres);
    }
    // Makes sure that at least one case went through the path that adds new trades to the kept
    // figures.
    EXPECT_GT(kept.addedReads(), 0);
}

// A refresh that is not incremental takes the status boxes' trade figures from its read of the
// trades where that read saw every row (SQLite): the same as the whole table shows, whatever the
// rows' dates (closed and later contracts, none), statuses (none: not counted) and times (none, an
// order by bytes where "9:59:59" comes after "10:00:00", bytes past ASCII).
TEST_P(KeptTradeStatusTest, ARefreshReadOfTheTradesCountsWhatTheWholeTableShows) {
    const QDate day(2022, 7, 28);
    // Writes a trade with its contract and dates. A null pointer for the status or the time
    // becomes an empty QVariant and so a NULL in the table.
    const auto dated = [this](qint64 rowId, const char* status, const char* time, const char* traded,
                              const char* expiry) {
        db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (ROW_ID, CLIENTCODE, TRADESTATUS, TRADE_TIME,"
                                 " TRADE_DATE, EXPIRYDATE, SECURITYNAME, TRN_QTY, SYMBOL, INSTRUMENT_TYPE)"
                                 " VALUES (:id, 'A1', :s, :t, :d, :e, 'FUTIDXNIFTY', 50, 'NIFTY', 'FUTIDX')"),
                  {{":id", rowId},
                   {":s", status ? QVariant(QString::fromUtf8(status)) : QVariant()},
                   {":t", time ? QVariant(QString::fromUtf8(time)) : QVariant()},
                   {":d", QString::fromLatin1(traded)},
                   {":e", QString::fromLatin1(expiry)}});
    };
    // Contracts are open on the business date when traded on or before it and expiring on or after
    // it. That decides the positions, but not the trade count: the closed contract and the one
    // traded a day later still count there.
    dated(40, "11", "9:59:59", "2022-07-28", "2022-08-25");      // open, of the day
    dated(50, "11", "10:00:00", "2022-07-20", "2022-07-28");     // open, expiring that day
    dated(60, "11", "09:40:00", "2022-06-20", "2022-06-30");     // a closed contract
    dated(70, "11", "09:41:00", "2022-07-29", "2022-08-25");     // traded after the day
    dated(80, nullptr, "23:59:59", "2022-07-28", "2022-08-25");  // no status: not counted
    dated(90, "11", nullptr, "2022-07-28", "2022-08-25");        // no time
    dated(100, "13", "23:00:00", "2022-07-28", "2022-08-25");    // an opening position
    monitor::PositionOptions options;
    options.businessDate = day;
    // Runs the refresh's read of the trades in a transaction of its own, asking for a tally with
    // the last argument, and returns that tally if there is one.
    const auto tallied = [&] {
        db::Transaction tx(db());
        const monitor::TradePassResult pass =
            monitor::readTrades(db(), &options, nullptr, nullptr, monitor::HandOn::Everyone, nullptr, true);
        tx.commit();
        // The rows are by contract and not by trade: ROW_IDs 40 and 90 share the August contract,
        // and 50 has the July one.
        EXPECT_EQ(pass.positions.rows.size(), 2u) << "the two open contracts only";
        return pass.tally;
    };
    const livegrid::Status whole = livegrid::readStatus(db(), day);
    // Seven are ROW_IDs 10, 30, 40, 50, 60, 70 and 90. Left out are 80 for its missing status and
    // the opening positions 20 and 100.
    ASSERT_EQ(whole.trades, 7);
    // Times are compared as text, so "9:59:59" beats "10:00:00" by its first character. The
    // 23:59:59 rows are later still but do not count.
    ASSERT_EQ(whole.lastTradeTime, QStringLiteral("9:59:59"));
    const std::optional<monitor::TradeTally> tally = tallied();
    // A tally is given only where the read passes over all the rows, since closed contracts count
    // as trades too.
    ASSERT_EQ(tally.has_value(), isSqlite()) << "PostgreSQL reads the open trades only";
    livegrid::KeptTradeStatus kept;
    if (tally) {
        EXPECT_EQ(tally->trades, whole.trades);
        EXPECT_EQ(tally->lastTradeTime, whole.lastTradeTime);
        // Bytes past ASCII come after every ASCII byte, as the database orders them.
        dated(110, "12", "\xc3\xa9t\xc3\xa9", "2022-01-03", "2022-01-27");
        // ROW_ID 110 belongs to a closed contract and still sets the last time. Its first byte,
        // 0xC3, is above the 0x39 of the "9" that led until now.
        const livegrid::Status withAccent = livegrid::readStatus(db(), day);
        EXPECT_EQ(tallied()->lastTradeTime, withAccent.lastTradeTime);
        EXPECT_EQ(withAccent.lastTradeTime, QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
        // A non-incremental refresh's status boxes take the tally and drop what was kept.
        kept.read(db(), day);
        // The false marks a refresh that is not incremental. The tally passed in is the one taken
        // before ROW_ID 110 was written, so the table now holds 8 trades. Getting 7 back shows
        // that the figures come from the tally and not from another read.
        const livegrid::Status shown = livegrid::refreshStatus(db(), day, false, &kept, &*tally);
        EXPECT_EQ(shown.trades, tally->trades);
        EXPECT_EQ(shown.lastTradeTime, tally->lastTradeTime);
        // Still the one whole read made just before, so the tally spared the boxes a read through
        // kept.
        EXPECT_EQ(kept.wholeReads(), 1);
        kept.read(db(), day);
        EXPECT_EQ(kept.wholeReads(), 2) << "what was kept was dropped";
        // A time that is no text is left to the database to order: no tally.
        db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET TRADE_TIME = X'3939' WHERE ROW_ID = 60"));
        // A single row whose time is not text is enough to withhold the tally for the whole read,
        // even though the other rows could be compared.
        EXPECT_FALSE(tallied().has_value());
    }
    // Without a tally the boxes must read the table, on either backend. The result is compared
    // with a fresh readStatus because on SQLite the table has changed since whole was read.
    const livegrid::Status read = livegrid::refreshStatus(db(), day, false, &kept, nullptr);
    const livegrid::Status again = livegrid::readStatus(db(), day);
    EXPECT_EQ(read.trades, again.trades);
    EXPECT_EQ(read.lastTradeTime, again.lastTradeTime);
}

// A read of the trades that tallies them (SQLite) compares each row's trade date and expiry with
// the business date itself; it finds the open trades and the day's trades exactly as the read
// that leaves the comparisons to the database, whatever the dates hold: none, days before, on
// and after, and on SQLite a whole number, a fraction, a blob and a text with a time after the
// day (a number sorts before every text, a blob after).
TEST_P(KeptTradeStatusTest, ATallyingReadFindsTheOpenAndTheDaysTradesAsTheDatabaseDoes) {
    // Removes the fixture's three trades, so that just the combinations below are in the table.
    exec("DELETE FROM sysadm.fotrnmast");
    // Written as SQL literals because they go into the statement's text. That is what allows
    // values of different types in the same column.
    std::vector<const char*> dates = {"NULL", "'2022-07-27'", "'2022-07-28'", "'2022-07-29'"};
    // SQLite stores a value of another type in such a column, so its comparison rules between
    // types matter there. These values are not tried on PostgreSQL.
    if (isSqlite())
        dates.insert(dates.end(), {"20220728", "2022.5", "X'323032322D30372D3238'", "'2022-07-28 09:00:00'"});
    int row = 0;
    // Pairs each trade date with each expiry, once as a future and once as an option: 4 x 4 x 2 =
    // 32 trades, or 8 x 8 x 2 = 128 on SQLite.
    for (const char* traded : dates) {
        for (const char* expiry : dates) {
            for (const bool option : {false, true}) {
                // Futures get the odd numbers and options the even ones. As the quantity below is
                // negative for even numbers, futures are all bought and options all sold. No two
                // quantities of a contract cancel, so one trade wrongly taken or left out changes
                // the sum.
                ++row;
                db().exec(QStringLiteral(
                              "INSERT INTO sysadm.fotrnmast (ROW_ID, CLIENTCODE, ORGCLIENTID, TRADESTATUS,"
                              " TRADE_TIME, TRADE_DATE, EXPIRYDATE, INSTRUMENT_TYPE, SYMBOL, SECURITYNAME,"
                              " STRIKEPRICE, OPTIONTYPE, TRN_QTY, TRADEPRICE) VALUES (:id, :client,"
                              " :client, '11', '10:00:00', %1, %2, :instrument, 'NIFTY', :name, :strike,"
                              " :type, :quantity, :price)")
                              .arg(QString::fromLatin1(traded), QString::fromLatin1(expiry)),
                          {{":id", row},
                           {":client", option ? QStringLiteral("B1") : QStringLiteral("A1")},
                           {":instrument", option ? QStringLiteral("OPTIDX") : QStringLiteral("FUTIDX")},
                           {":name", option ? QStringLiteral("OPTIDXNIFTY") : QStringLiteral("FUTIDXNIFTY")},
                           {":strike", option ? QVariant(17000) : QVariant()},
                           {":type", option ? QStringLiteral("CE") : QStringLiteral("FX")},
                           {":quantity", row * (row % 2 == 0 ? -1 : 1)},
                           {":price", 100 + row}});
            }
        }
    }
    monitor::PositionOptions options;
    options.businessDate = QDate(2022, 7, 28);
    // Parameters that make the same read work out the clients' option figures as well, so that the
    // day's trades are compared and not just the open positions.
    monitor::ClientLiveMarginParams live;
    live.businessDate = options.businessDate;
    live.scope = monitor::LiveMarginScope::MarginOnly;  // the day's option trades count, no price is read
    live.calcOptionValue = true;
    // Reads the trades with or without a tally and turns the result into lines of text, which
    // compare as a whole and can be read in a failure message.
    const auto read = [&](bool tally) {
        db::Transaction tx(db());
        monitor::TradePassResult pass =
            monitor::readTrades(db(), &options, &live, nullptr, monitor::HandOn::Everyone, nullptr, tally);
        tx.commit();
        // Confirms which way was taken: asking for a tally gives one on SQLite and none on
        // PostgreSQL.
        EXPECT_EQ(pass.tally.has_value(), tally && isSqlite());
        std::vector<std::string> shown;
        // Shows a missing text as a word of its own, so NULL and an empty text do not look alike
        // in the lines compared.
        const auto text = [](const std::optional<std::string>& t) { return t ? *t : std::string("(null)"); };
        // Each row points by index into the contract list and the code list of the same result.
        // The texts are compared and not the indices, as the numbering may differ between the two
        // reads.
        for (const monitor::OpenPositionRows::Row& r : pass.positions.rows) {
            const monitor::OpenPositionRows::Contract& c = pass.positions.contracts[r.contract];
            shown.push_back(text(pass.positions.codes[r.code]) + " " + text(c.securityName) + " " +
                            text(c.expiryDate) + " " + r.quantity.toString());
        }
        // The figures are optional, so this may add nothing; the count checked below relies on
        // them being there.
        if (pass.figures)
            for (const monitor::ClientTradeFigures& f : pass.figures->clients)
                shown.push_back(text(f.client) + " sold " + f.sellOpt.toString() + " bought " +
                                f.buyOpt.toString() + " premium " + f.optPrem.toString() + " margin " +
                                f.optPremMgn.toString());
        // The two reads may find the trades in different orders. What they find is compared here,
        // not the order.
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    // The read that leaves the date comparisons to the database comes first and serves as the
    // yardstick.
    const std::vector<std::string> compared = read(false);
    // Two empty results would be equal as well. Asking for at least three lines makes sure there
    // is something to compare.
    EXPECT_GE(compared.size(), 3u) << "open positions of both clients and a client's figures";
    EXPECT_EQ(read(true), compared);
}

BRENIT_DATABASE_TEST_SUITE(KeptTradeStatusTest);

}  // namespace
