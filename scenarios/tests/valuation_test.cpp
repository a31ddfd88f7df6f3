/*
 * Checks the valuation of position lines at a ladder of prices, and the captions over those
 * columns, against figures worked by hand. Small helpers turn short texts into settings and lines,
 * and several tests run a table of cases whose name SCOPED_TRACE adds to a failure. One test
 * compares the valuer's narrower calls with its whole valuation instead. The last ones check how
 * typed boxes are read or refused and how the header rows are filled. Each test builds its own
 * data, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <array>

#include "scenarios/expiryheader.h"
#include "scenarios/valuation.h"
#include "testsupport/decimals.h"

namespace {

using core::Decimal;
using scenarios::PositionLine;
using scenarios::ValuationSettings;
using testsupport::dec;
using testsupport::sameFigure;

// Settings with the price boxes 5200, 5250, ... (percent ladder off) and the second ladder
// 60, 60.25, ...
ValuationSettings boxPrices() {
    // The multiplier keeps its default, which the expected figures below take as 1.
    ValuationSettings s;
    s.percentLadder = false;
    for (int k = 0; k < scenarios::kLadderSize; ++k) {
        s.prices[k] = Decimal(5200 + 50 * k);
        s.eurPrices[k] = dec("60") + dec("0.25") * Decimal(k);
    }
    return s;
}

// Box prices all equal to one price.
ValuationSettings at(const char* price) {
    ValuationSettings s = boxPrices();
    // The second ladder stays as it was, so a line whose scrip starts with EUR would not be valued
    // at this price.
    s.prices.fill(dec(price));
    return s;
}

// Builds a line from texts, a nullptr standing for a missing figure. The closing and future rates
// are not set here; tests that need them fill them in afterwards.
PositionLine line(const char* exch, const char* strike, const char* netQty, const char* netValue,
                  const char* scrip = "NIFTY") {
    PositionLine l;
    l.scrip = QString::fromLatin1(scrip);
    l.exch = QString::fromLatin1(exch);
    l.strike = dec(strike);
    l.netQty = dec(netQty);
    l.netValue = dec(netValue);
    return l;
}

// A scenario figure is the line's worth at the price times the net quantity, plus the net value. A
// call is worth the price less the strike and a put the strike less the price, neither below 0;
// another type is worth the price itself. So 50 calls of strike 5200 at 5400 give 200 * 50 - 5000
// = 5000, and the sold future gives 5300 * -2 + 10600 = 0.
TEST(Valuation, ScenarioProfitOfCallsPutsAndFutures) {
    struct Case {
        const char* name;
        PositionLine line;
        const char* price;
        const char* expected;  // RATE at every box price; nullptr: NULL
    };
    // A missing strike differs by type: the call counts as worth 0, which leaves its net value of
    // -50, while the put has no figure. The last case needs decimal arithmetic, as 3 * 0.1 - 0.3
    // in binary doubles leaves a small remainder.
    const Case cases[] = {
        {"bought call in the money", line("CE", "5200", "50", "-5000"), "5400", "5000"},
        {"bought call at break-even", line("CE", "5200", "50", "-5000"), "5300", "0"},
        {"bought call at the strike", line("CE", "5200", "50", "-5000"), "5200", "-5000"},
        {"bought call below the strike", line("CE", "5200", "50", "-5000"), "5100", "-5000"},
        {"put in the money", line("PE", "5200", "1", "0"), "5100", "100"},
        {"put at the strike", line("PE", "5200", "1", "0"), "5200", "0"},
        {"put above the strike", line("PE", "5200", "1", "0"), "5300", "0"},
        {"future", line("FX", "0", "1", "-5200"), "5300", "100"},
        {"sold future", line("FX", "0", "-2", "10600"), "5300", "0"},
        {"other type is the underlying", line("XX", "100", "1", "-5200"), "5300", "100"},
        {"call without strike is worth 0", line("CE", nullptr, "10", "-50"), "5300", "-50"},
        {"put without strike: no figure", line("PE", nullptr, "10", "-50"), "5300", nullptr},
        {"no net value: no figure", line("FX", "0", "1", nullptr), "5300", nullptr},
        {"no net quantity: no figure", line("FX", "0", nullptr, "-5200"), "5300", nullptr},
        {"fractions stay exact", line("FX", "0", "3", "-0.3"), "0.1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const scenarios::ValuedLine v = scenarios::valueLine(at(c.price), c.line);
        for (const Decimal& rate : v.rates) EXPECT_TRUE(sameFigure(rate, dec(c.expected)));
    }
}

// A scrip starting with capital EUR takes the second ladder whatever the percent switch says.
// Otherwise the boxes give their own price, or the percent ladder moves the future rate by k - 8
// steps. With rate 200, step 0.5 and k = 0 that is 200 less 4 %, or 192; with rate 100, step 1 and
// k = 17 it is 109.
TEST(Valuation, PriceLadderChosenPerLine) {
    struct Case {
        const char* name;
        bool percent;
        const char* step;
        const char* scrip;
        const char* futRate;
        int k;
        const char* price;
    };
    const Case cases[] = {
        {"box 1", false, "1", "NIFTY", "100", 0, "5200"},
        {"box 18", false, "1", "NIFTY", "100", 17, "6050"},
        {"percent: 8 steps down", true, "1.00", "NIFTY", "100", 0, "92"},
        {"percent: the future's price", true, "1.00", "NIFTY", "100", 8, "100"},
        {"percent: 9 steps up", true, "1.00", "NIFTY", "100", 17, "109"},
        {"half per cent", true, "0.5", "NIFTY", "200", 0, "192"},
        {"whatever the step, column 9 is the future", true, "7.3", "NIFTY", "123.45", 8, "123.45"},
        {"no future price: 0", true, "1", "NIFTY", nullptr, 17, "0"},
        {"future price 0: 0", true, "1", "NIFTY", "0", 3, "0"},
        {"EUR takes the second ladder with percent", true, "1", "EURINR", "0", 17, "64.25"},
        {"EUR takes the second ladder with boxes", false, "1", "EURINR", "80", 2, "60.5"},
        {"lower-case eur does not", true, "1", "eurinr", "100", 17, "109"},
        {"EUR must lead", false, "1", "XEUR", "100", 1, "5250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValuationSettings s = boxPrices();
        s.percentLadder = c.percent;
        s.percentStep = dec(c.step);
        PositionLine l = line("FX", "0", "1", "0", c.scrip);
        // The box cases carry a future rate too and must ignore it.
        l.futRate = dec(c.futRate);
        EXPECT_TRUE(sameFigure(scenarios::settlementPrice(s, l, c.k), dec(c.price)));
        // The future's scenario is the price itself (NET_QTY 1, NET_VALUE 0).
        EXPECT_TRUE(sameFigure(scenarios::valueLine(s, l).rates[c.k], dec(c.price)));
    }
}

// The mark to market is close * net quantity * multiplier + net value: 5100 * 2 - 10000 = 200. A
// segment ending in SX has the multiplier 1000, so 5.5 * 2 * 1000 - 10000 = 1000, and the first
// rate is 5200 * 2 * 1000 - 10000 = 10390000.
TEST(Valuation, FixedFieldsMarkToMarketAndMultiplier) {
    struct Case {
        const char* name;
        const char* segment;
        const char* netQty;
        const char* netValue;
        const char* clos;
        const char* mtm;
        const char* rate1;  // at 5200
    };
    // Missing figures count as 0 in the mark to market: without a close the net value of -10000
    // remains, and without anything the result is 0. The scenario rate of that empty line stays
    // null instead.
    const Case cases[] = {
        {"at the close", "FO", "2", "-10000", "5100", "200", "400"},
        {"no close: the net value", "FO", "2", "-10000", nullptr, "-10000", "400"},
        {"nothing: 0", "FO", nullptr, nullptr, nullptr, "0", nullptr},
        {"segment ending SX multiplies by 1000", "USESX", "2", "-10000", "5.5", "1000", "10390000"},
        {"currency: 1", "CUR", "2", "-10000", "5100", "200", "400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValuationSettings s = boxPrices();
        s.multiplier = scenarios::segmentMultiplier(QString::fromLatin1(c.segment));
        PositionLine l = line("FX", nullptr, c.netQty, c.netValue);
        l.clos = dec(c.clos);
        const scenarios::ValuedLine v = scenarios::valueLine(s, l);
        EXPECT_TRUE(sameFigure(v.mtm, dec(c.mtm)));
        EXPECT_TRUE(sameFigure(v.rates[0], dec(c.rate1)));
        EXPECT_TRUE(sameFigure(v.finalValue, Decimal(0)));
        // NULLs of the fixed fields show as 0.
        for (const Decimal* field : {&v.line.strike, &v.line.buyQty, &v.line.buyAvg, &v.line.brok,
                                     &v.line.futRate, &v.line.netQty, &v.line.netValue, &v.line.clos})
            EXPECT_FALSE(field->isNull());
    }
}

// The valuer can fill a whole line, fill just the mark to market and the rates, or work out a
// single figure. These ways must agree, so that a caller may take whichever it needs.
TEST(Valuation, OneRateOrTheMarkToMarketAloneAsTheWholeValuationGivesThem) {
    ValuationSettings ladder;  // the percent ladder at 1.5 % a step around FUT_RATE
    ladder.percentStep = dec("1.5");
    // The box settings work with 1, so a narrower call that leaves the multiplier out is caught
    // here.
    ladder.multiplier = 1000;
    for (int k = 0; k < scenarios::kLadderSize; ++k)
        ladder.eurPrices[k] = dec("60") + dec("0.25") * Decimal(k);
    auto priced = [](PositionLine l, const char* clos, const char* futRate) {
        l.clos = clos ? dec(clos) : Decimal::null();
        l.futRate = futRate ? dec(futRate) : Decimal::null();
        return l;
    };
    PositionLine noQty = line("FX", "0", "1", "10");
    noQty.netQty = Decimal::null();
    PositionLine noValue = line("CE", "5200", "2", "0");
    noValue.netValue = Decimal::null();
    // The lines mix types, signs, fractions and missing figures. For the first one the 1.5 %
    // ladder runs across the strike: 5210.35 less 12 % is 4585.108, below 5200, while the ninth
    // column is 5210.35, above it.
    const PositionLine lines[] = {
        priced(line("CE", "5200", "50", "-5000"), "45.5", "5210.35"),
        priced(line("PE", "5300", "-25", "1250.75"), "80", "5210.35"),
        priced(line("PE", nullptr, "3", "-30"), "2", "5000"),  // a put without a strike
        priced(line("CE", nullptr, "3", "-30"), "2", "5000"),  // a call without one
        priced(line("FX", "0", "-75", "390000.5"), "5201.1", "5200.05"),
        priced(line("FX", "0", "10", "-600", "EURINR"), "60.1", nullptr),
        priced(line("CE", "61", "4", "-8", "EURINR"), nullptr, "60.5"),
        priced(line("FX", "0", "5", "-50"), nullptr, nullptr),  // no prices at all
        priced(noQty, "1", "1"),
        priced(noValue, "1", "5200"),
    };
    for (const ValuationSettings& settings : {ladder, boxPrices()}) {
        const scenarios::LineValuer valuer(settings);
        for (const PositionLine& l : lines) {
            SCOPED_TRACE((l.exch + QLatin1Char(' ') + l.scrip + QLatin1Char(' ') +
                          QString::fromStdString(l.strike.toShortString()) +
                          (settings.percentLadder ? QStringLiteral(" ladder") : QStringLiteral(" boxes")))
                             .toStdString());
            scenarios::ValuedLine whole;
            valuer.value(l, whole);
            // Filled by position: the last five values are all Decimals, so two of them swapped
            // would still compile.
            const scenarios::LineFigures figures{l.scrip,    l.exch, l.strike, l.netQty,
                                                 l.netValue, l.clos, l.futRate};
            Decimal mtm;
            std::array<Decimal, scenarios::kLadderSize> rates{};
            valuer.value(figures, mtm, rates);
            EXPECT_TRUE(mtm.sameAs(whole.mtm)) << mtm << " " << whole.mtm;
            EXPECT_TRUE(valuer.mtm(figures).sameAs(whole.mtm));
            for (int k = 0; k < scenarios::kLadderSize; ++k) {
                EXPECT_TRUE(rates[k].sameAs(whole.rates[k]))
                    << k << ": " << rates[k] << " " << whole.rates[k];
                const Decimal one = valuer.rate(figures, k);
                // The same value, held alike: a cell shows it as the same double.
                EXPECT_TRUE(one.sameAs(whole.rates[k]) && one.scale() == whole.rates[k].scale())
                    << k << ": " << one << " " << whole.rates[k];
            }
        }
    }
}

// The outcome's changed flag tells whether the settings were accepted. Of the step and the boxes,
// just the one in use is checked: a step of x passes with boxes, and abc in a box passes with
// percent.
TEST(Valuation, BoxesAreReadAsPlainNumbersOrRefused) {
    scenarios::ValuationInputs inputs;
    inputs.segment = QStringLiteral("FO");
    for (int k = 0; k < scenarios::kLadderSize; ++k) {
        inputs.prices << QString::number(5200 + 50 * k);
        inputs.eurPrices << QString::number(60 + k);
    }
    struct Case {
        const char* name;
        bool percent;
        const char* percentStep;
        int badBox;  // -1: none
        const char* badText;
        const char* error;  // nullptr: accepted
    };
    // The messages count boxes from 1 while badBox counts from 0, so index 2 is reported as
    // RATE3Text.
    const Case cases[] = {
        {"boxes", false, "x", -1, "", nullptr},
        {"box 3 not a number", false, "1", 2, "53a3", "Price 3 (RATE3Text) must be a number"},
        {"empty box", false, "1", 17, "", "Price 18 (RATE18Text) must be a number"},
        {"a quote in a box", false, "1", 0, "5200'", "Price 1 (RATE1Text) must be a number"},
        {"percent ignores the boxes", true, "1.00", 2, "abc", nullptr},
        {"percent step with a comma", true, "1,5", -1, "", "Rate Variations % (+/-) must be a number"},
        {"percent step empty", true, "", -1, "", "Rate Variations % (+/-) must be a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenarios::ValuationInputs in = inputs;
        in.percentLadder = c.percent;
        in.percentStep = QString::fromLatin1(c.percentStep);
        if (c.badBox >= 0) in.prices[c.badBox] = QString::fromLatin1(c.badText);
        scenarios::ValuationSettings settings;
        const core::Outcome read = scenarios::readValuationSettings(in, settings);
        EXPECT_EQ(read.changed, c.error == nullptr);
        if (c.error) {
            // Ends the test on a wrong count, since messages[0] below must not be read from an
            // empty list.
            ASSERT_EQ(read.messages.size(), 1);
            EXPECT_EQ(read.messages[0].text, QString::fromLatin1(c.error));
            EXPECT_EQ(read.messages[0].title, QStringLiteral("Validate"));
            EXPECT_EQ(read.messages[0].icon, msg::Icon::Information);
        } else {
            EXPECT_TRUE(read.messages.isEmpty());
        }
        if (read.changed && !c.percent) {
            EXPECT_TRUE(sameFigure(settings.prices[17], Decimal(6050)));
        }
        if (read.changed) {
            // The second ladder is read in both modes, because EUR lines use it in both; its last
            // box is 60 + 17 = 77.
            EXPECT_TRUE(sameFigure(settings.eurPrices[17], Decimal(77)));
        }
    }
}

QStringList percentRow(const scenarios::HeaderRows& rows) {
    return rows[0].mid(scenarios::kFirstScenarioColumn, scenarios::kLadderSize);
}

// Caption k is (k - 8) * step with trailing zeros dropped: step 0.5 gives -4% at k = 0 and +4.5%
// at k = 17. The column without a change reads -0%.
TEST(ExpiryHeader, PercentCaptionsFollowTheStep) {
    QStringList boxes;
    for (int k = 0; k < scenarios::kLadderSize; ++k) boxes << QString::number(5200 + 50 * k);
    const scenarios::HeaderRows ones = scenarios::netPositionHeader(true, dec("1.00"), boxes);
    EXPECT_EQ(percentRow(ones), (QStringList{"-8%", "-7%", "-6%", "-5%", "-4%", "-3%", "-2%", "-1%", "-0%",
                                             "+1%", "+2%", "+3%", "+4%", "+5%", "+6%", "+7%", "+8%", "+9%"}));
    const scenarios::HeaderRows halves = scenarios::netPositionHeader(true, dec("0.5"), boxes);
    EXPECT_EQ(percentRow(halves),
              (QStringList{"-4%", "-3.5%", "-3%", "-2.5%", "-2%", "-1.5%", "-1%", "-0.5%", "-0%", "+0.5%",
                           "+1%", "+1.5%", "+2%", "+2.5%", "+3%", "+3.5%", "+4%", "+4.5%"}));
    // Columns 25 to 42 are the 18 scenario columns. Column 33, which is 25 + 8, stands for the
    // unchanged future rate and is the one in capitals.
    for (int c = 25; c <= 42; ++c) {
        EXPECT_EQ(ones[1][c], c == 33 ? QStringLiteral("RATE") : QStringLiteral("Rate")) << c;
        EXPECT_TRUE(ones[2][c].isEmpty()) << c;
    }
}

TEST(ExpiryHeader, PriceCaptionsAreTheBoxesAsTyped) {
    QStringList boxes;
    for (int k = 0; k < scenarios::kLadderSize; ++k) boxes << QString::number(5200 + 50 * k);
    // Breaks the even steps of 50, so captions worked out from the first price and a step would
    // fail.
    boxes[2] = QStringLiteral("5333");
    const scenarios::HeaderRows rows = scenarios::netPositionHeader(false, dec("1"), boxes);
    for (int k = 0; k < scenarios::kLadderSize; ++k) {
        EXPECT_TRUE(rows[0][25 + k].isEmpty());
        EXPECT_EQ(rows[2][25 + k], boxes[k]);
    }
    EXPECT_EQ(rows[2][27], QStringLiteral("5333"));
    // The fixed columns: captions in rows 0 and 1; brokerage columns blank; MTM in row 1 only.
    const std::tuple<int, const char*, const char*> fixed[] = {
        {1, "Group", ""},    {4, "Date", ""},       {8, "Expdt", ""},     {9, "Buy", "Qty"},
        {14, "Sale", "Val"}, {16, "Avg", "Rate"},   {17, "Net", "Value"}, {18, "", ""},
        {21, "", ""},        {22, "Close", "Rate"}, {23, "", "Mtm"},      {24, "Future", "Rate"}};
    for (const auto& [c, row0, row1] : fixed) {
        SCOPED_TRACE(c);
        EXPECT_EQ(rows[0][c], QString::fromLatin1(row0));
        EXPECT_EQ(rows[1][c], QString::fromLatin1(row1));
        EXPECT_TRUE(rows[2][c].isEmpty());
    }
    // One more than the report's columns, as index 0 stands for the grid's side column.
    EXPECT_EQ(rows[0].size(), scenarios::kReportColumns + 1);
}

}  // namespace
