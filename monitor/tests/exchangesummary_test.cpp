/*
 * Checks how the firm's margin sums and the figures typed into the window become a caption and
 * percentage boxes. The plain tests call Compute with a request, the firm's figures and a
 * previous-day shortfall, so they need no database. The ExchangeSummaryDbTest fixture fills
 * margin, profit and shortfall tables, checks what ReadFirmMargins and ReadPreviousShortfall sum
 * from them, and runs Show for the whole path from tables to text. Limits are in lakhs (100000)
 * and deposits in plain amounts, so the expected values mix both scales. The last test compares
 * KeptFirmMargins, which holds sums between reads, with a fresh read after each change to the
 * tables.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/exchangesummary.h"
#include "monitor/refresh/spanmargin.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

using core::Decimal;
using core::decimalVariant;
namespace exchangesummary = monitor::exchangesummary;

namespace {

using testsupport::PrintTo;

using exchangesummary::Boxes;
using exchangesummary::FirmMargins;
using exchangesummary::Request;

using testsupport::dec;

using testsupport::sameFigure;

// Compared character for character, so the runs of spaces and the trailing space count. The
// figures are workedFirm() in lakhs: 500000 is 5, and the total 8 is 5 + 1 + 2. Nothing typed by
// the user enters it, which is why the box cases below can share it.
const QString kWorkedCaption = QStringLiteral(
    "Talwen Live Margin     [Span Mgn]:  5    [Prem Mgn]:  1    [Expo Mgn]:  2    [Total Mgn]:  8"
    "    [Opt Obli]:  -0.7    [PL]:  -2.5  (All Figures in Lacs) ");

// SPAN 500000, premium margin 100000 (a premium of -100000 on one code, +30000 on another),
// exposure 200000, firm P/L -250000.
FirmMargins workedFirm() {
    FirmMargins firm;
    firm.span = 500000;
    firm.expoMargin = 200000;
    firm.premiumMargin = 100000;
    // Signed and netted over the codes, -100000 + 30000, unlike the premium margin above, where
    // the code that received premium does not reduce the other's 100000.
    firm.todayPremium = -70000;
    firm.profitLoss = -250000;
    return firm;
}

// Takes the boxes as text because reading that text is part of what is tested. The limit and the
// expo BOD are in lakhs, the deposit is an amount. Totals, previous close date and trading code
// basis keep their defaults, so a test that depends on them sets them afterwards.
Request request(const char* limit, const char* deposit, const char* expoBod = "0") {
    Request r;
    r.limitText = QString::fromLatin1(limit);
    r.depositText = QString::fromLatin1(deposit);
    r.expoBodText = QString::fromLatin1(expoBod);
    // "A" means the totals row holds amounts; PreviousDayShortfall sets "L" for a row already in
    // lakhs.
    r.figureIn = QStringLiteral("A");
    r.companyName = QStringLiteral("TALWEN BROKING");
    return r;
}

// Initial margin is SPAN plus premium margin, 500000 + 100000 = 6 lakhs, and exposure is 2 lakhs.
// Most of the boxes below are one of these over the limit of 50 lakhs or over the deposit of
// 1000000.
TEST(ExchangeSummary, WorkedExample) {
    const exchangesummary::Result result =
        exchangesummary::Compute(request("50", "1000000"), workedFirm(), Decimal::null());
    ASSERT_TRUE(result.boxes.has_value());
    const Boxes& b = *result.boxes;
    EXPECT_EQ(b.text9, QStringLiteral("12.5"));  // 6 / (50 - 2)
    EXPECT_EQ(b.text13, QStringLiteral("12"));   // 6 / (50 - 0)
    // Plain shares of the limit: SPAN 5 / 50 is 10, initial 6 / 50 is 12 and exposure 2 / 50 is 4
    // per cent. These drop trailing zeros, while the deposit figures below keep two decimals.
    EXPECT_EQ(b.text16, QStringLiteral("10"));
    EXPECT_EQ(b.text10, QStringLiteral("12"));
    EXPECT_EQ(b.text12, QStringLiteral("4"));
    EXPECT_EQ(b.text19, QStringLiteral("600000.00"));
    // What the deposit leaves after the initial margin: 1000000 - 600000. Exposure is not taken
    // off here, only in the divisor of text22.
    EXPECT_EQ(b.text20, QStringLiteral("400000.00"));
    EXPECT_EQ(b.text21, QStringLiteral("200000.00"));
    EXPECT_EQ(b.text22, QStringLiteral("75.00"));  // 600000 / (1000000 - 200000)
    EXPECT_EQ(b.text23, QStringLiteral("50.00"));  // 200000 / (1000000 - 600000)
    EXPECT_EQ(result.caption, kWorkedCaption);
    // text7 carries a replacement for the limit box, so no value here means that Compute leaves
    // the typed limit alone.
    EXPECT_FALSE(result.text7.has_value());
    EXPECT_FALSE(result.hideUsedNew);
    EXPECT_TRUE(result.invalidBoxes.isEmpty());
    EXPECT_EQ(result.text11, QString()) << "no previous day";
}

// "50.00" has to read as the same limit as "50", hence the unchanged 12.5. A typed expo BOD moves
// text13 alone of the two, as text9 subtracts the firm's actual exposure of 2 lakhs instead.
TEST(ExchangeSummary, LimitTypedWithDecimalsAndExpoBod) {
    const exchangesummary::Result result =
        exchangesummary::Compute(request("50.00", "1000000", "10"), workedFirm(), Decimal::null());
    ASSERT_TRUE(result.boxes.has_value());
    EXPECT_EQ(result.boxes->text9, QStringLiteral("12.5"));
    EXPECT_EQ(result.boxes->text13, QStringLiteral("15"));  // 6 / (50 - 10)
}

// The replacement limit of 1 is handed back in text7 and is also the divisor in the same call: 6 /
// 1 is 600 and 5 / 1 is 500 per cent. With 2 lakhs of exposure the divisor of text9 is negative,
// and the sign is kept rather than blanked.
TEST(ExchangeSummary, ZeroLimitBecomesOneLakh) {
    const exchangesummary::Result result =
        exchangesummary::Compute(request("0", "1000000"), workedFirm(), Decimal::null());
    EXPECT_EQ(result.text7, QStringLiteral("1"));
    ASSERT_TRUE(result.boxes.has_value());
    EXPECT_EQ(result.boxes->text10, QStringLiteral("600"));
    EXPECT_EQ(result.boxes->text16, QStringLiteral("500"));
    EXPECT_EQ(result.boxes->text9, QStringLiteral("-600"));  // 6 / (1 - 2)
}

struct BoxCase {
    const char* name;
    const char* limit;
    const char* deposit;
    const char* expoBod;
    // The messages expected in invalidBoxes, in order. An empty list also asserts that a blank
    // figure was produced without a complaint.
    QStringList messages;
    // An empty string means the box is expected blank, which is how a zero divisor or an
    // unreadable input shows.
    QString text9, text13, text10, text20, text22, text23;
};

class ExchangeSummaryBoxTest : public ::testing::TestWithParam<BoxCase> {};

// One bad or awkward input must blank only the figures that depend on it. The initial margin, the
// exposure and the caption come from the firm alone, so they are compared with the same constants
// in every case.
TEST_P(ExchangeSummaryBoxTest, DivisorsAndTypedBoxes) {
    const BoxCase& c = GetParam();
    const exchangesummary::Result result =
        exchangesummary::Compute(request(c.limit, c.deposit, c.expoBod), workedFirm(), Decimal(50000));
    EXPECT_EQ(result.invalidBoxes, c.messages);
    ASSERT_TRUE(result.boxes.has_value()) << "the rest of the summary is still shown";
    const Boxes& b = *result.boxes;
    EXPECT_EQ(b.text9, c.text9);
    EXPECT_EQ(b.text13, c.text13);
    EXPECT_EQ(b.text10, c.text10);
    EXPECT_EQ(b.text19, QStringLiteral("600000.00"));
    EXPECT_EQ(b.text21, QStringLiteral("200000.00"));
    EXPECT_EQ(b.text20, c.text20);
    EXPECT_EQ(b.text22, c.text22);
    EXPECT_EQ(b.text23, c.text23);
    EXPECT_EQ(result.caption, kWorkedCaption);
}

// Each case upsets one divisor or one typed box, apart from the last, which spoils two. With a
// deposit of 200000, text22 divides by 200000 - 200000 and stays blank, while text23 is 200000 /
// (200000 - 600000) = -50.00. With 600000 it is text23 that has no divisor, and text22 is 600000 /
// 400000 = 150.00. "5O" ends in the letter O, so the limit is no number and its three percentages
// go blank while the deposit figures stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeSummaryBoxTest,
    ::testing::Values(
        // The limit equals the exposure (2 lakhs): "Used %" has no divisor.
        BoxCase{
            "LimitEqualsExposure", "2", "1000000", "0", {}, "", "300", "300", "400000.00", "75.00", "50.00"},
        // "Expo BOD" equals the limit: "Used-new %" has no divisor.
        BoxCase{
            "ExpoBodEqualsLimit", "50", "1000000", "50", {}, "12.5", "", "12", "400000.00", "75.00", "50.00"},
        // The deposit equals the exposure, then the initial margin.
        BoxCase{
            "DepositEqualsExposure", "50", "200000", "0", {}, "12.5", "12", "12", "-400000.00", "", "-50.00"},
        BoxCase{"DepositEqualsInitial", "50", "600000.00", "0", {}, "12.5", "12", "12", "0.00", "150.00", ""},
        BoxCase{"LimitNotANumber",
                "5O",
                "1000000",
                "0",
                {"Enter the total margin as a number."},
                "",
                "",
                "",
                "400000.00",
                "75.00",
                "50.00"},
        BoxCase{"ExpoBodEmpty",
                "50",
                "1000000",
                "",
                {"Enter the expo BOD as a number."},
                "12.5",
                "",
                "12",
                "400000.00",
                "75.00",
                "50.00"},
        // The deposit is read as Save reads it, digit groups included; one that is no number
        // (being typed) is no deposit: no message, and the figures made from it stay empty as for
        // an empty box.
        BoxCase{"DepositIndianGrouping",
                "50",
                "10,00,000",
                "0",
                {},
                "12.5",
                "12",
                "12",
                "400000.00",
                "75.00",
                "50.00"},
        BoxCase{"DepositWesternGrouping",
                "50",
                "1,000,000",
                "0",
                {},
                "12.5",
                "12",
                "12",
                "400000.00",
                "75.00",
                "50.00"},
        BoxCase{"DepositBeingTyped", "50", "1,00,", "0", {}, "12.5", "12", "12", "", "", ""},
        BoxCase{"DepositLetters", "50", "abc", "0", {}, "12.5", "12", "12", "", "", ""},
        BoxCase{"DepositEmpty", "50", "", "0", {}, "12.5", "12", "12", "", "", ""},
        // The limit keeps its message beside a deposit that is no number.
        BoxCase{"LimitAndDepositNotNumbers",
                "5O",
                "1,00,",
                "0",
                {"Enter the total margin as a number."},
                "",
                "",
                "",
                "",
                "",
                ""}),
    testsupport::CaseName());

// text11 is the totals row's SPAN and premium margin plus the previous day's shortfall, as a
// percentage of the limit. The shortfall is an amount whichever unit the totals use: 500000 +
// 100000 + 150000, or 5 + 1 lakhs plus 150000, both come to 7.5 lakhs.
TEST(ExchangeSummary, PreviousDayShortfall) {
    // Totals row: SPAN 500000 and premium margin 100000 (amounts), or 5 and 1 (lakhs).
    Request amounts = request("50", "1000000");
    amounts.totals = {500000, 100000, 0, 0};
    EXPECT_EQ(exchangesummary::Compute(amounts, workedFirm(), Decimal(150000)).text11,
              QStringLiteral("15.00"));  // 7.5 / 50
    Request lakhs = request("50", "1000000");
    lakhs.figureIn = QStringLiteral("L");
    lakhs.totals = {5, 1, 0, 0};
    EXPECT_EQ(exchangesummary::Compute(lakhs, workedFirm(), Decimal(150000)).text11, QStringLiteral("15.00"));
    // A limit typed as "0.00" leaves the percentage blank, whereas "0" is replaced by 1 lakh and
    // gives one, as ShowReadsAndComputes checks.
    EXPECT_EQ(exchangesummary::Compute(request("0.00", "1"), workedFirm(), Decimal(150000)).text11,
              QString());
    // A null shortfall means that no previous day is known and blanks the box. A shortfall of
    // zero, used below, still gives a percentage.
    EXPECT_EQ(exchangesummary::Compute(amounts, workedFirm(), Decimal::null()).text11, QString());
    // 12345 of a 1 lakh limit is 12.345 per cent, formatted by the window: a half to the even
    // digit, 12.34.
    Request half = request("1", "1000000");
    half.totals = {12345, 0, 0, 0};
    EXPECT_EQ(exchangesummary::Compute(half, workedFirm(), Decimal(0)).text11, QStringLiteral("12.34"));
    // The companion half: 12.355 goes up to the even digit, 12.36. Together the two cases tell
    // half-to-even from always rounding up and from cutting off.
    half.totals = {12355, 0, 0, 0};
    EXPECT_EQ(exchangesummary::Compute(half, workedFirm(), Decimal(0)).text11, QStringLiteral("12.36"));
}

// The result's optional members separate "leave this on the window as it is" from "show this", so
// the checks look at has_value() and not at empty text.
TEST(ExchangeSummary, MtmAndWhatStaysUnchanged) {
    Request r = request("50", "1000000");
    // The last two totals are the ones text24 adds: -1234.5 + 234.25 = -1000.25. It is filled even
    // when there are no firm figures at all.
    r.totals = {0, 0, dec("-1234.5"), dec("234.25")};
    // No rows of the chosen kind: only the MTM box.
    exchangesummary::Result none = exchangesummary::Compute(r, std::nullopt, Decimal::null());
    EXPECT_EQ(none.text24, QStringLiteral("-1000.25"));
    EXPECT_FALSE(none.caption.has_value());
    EXPECT_FALSE(none.boxes.has_value());
    // Rows without any SPAN figure: the bare caption.
    FirmMargins noSpan = workedFirm();
    // Null, not zero: rows exist, but none of them has a SPAN figure. ReadFirmMargins yields this
    // state when the column is empty in each row it reads.
    noSpan.span = Decimal::null();
    exchangesummary::Result bare = exchangesummary::Compute(r, noSpan, Decimal::null());
    EXPECT_EQ(bare.caption, QStringLiteral("Talwen Live Margin"));
    EXPECT_FALSE(bare.boxes.has_value());
}

// The company name in the request selects this variant. Its shares are taken of the whole deposit,
// with nothing subtracted: 600000 / 1000000 is 60.00 and 200000 / 1000000 is 20.00, where the
// usual rules give 75.00 and 50.00.
TEST(ExchangeSummary, MarseloSetsMarginsAgainstTheDeposit) {
    Request r = request("50", "1000000");
    r.companyName = QStringLiteral("MARSELO SECURITIES");
    exchangesummary::Result result = exchangesummary::Compute(r, workedFirm(), Decimal::null());
    ASSERT_TRUE(result.boxes.has_value());
    const Boxes& b = *result.boxes;
    EXPECT_EQ(b.text22, QStringLiteral("60.00"));
    EXPECT_EQ(b.text23, QStringLiteral("20.00"));
    EXPECT_EQ(b.text16, QStringLiteral("50"));
    EXPECT_EQ(b.text10, QStringLiteral("60.00"));
    EXPECT_EQ(b.text12, QStringLiteral("20.00"));
    EXPECT_EQ(b.text9, QStringLiteral("70.00"));
    // This box still follows the limit, 6 / (50 - 0), which is why it keeps the plain format
    // without two decimals.
    EXPECT_EQ(b.text13, QStringLiteral("12"));
    // Here the limit box is overwritten with the total margin in lakhs, 5 + 1 + 2, although the
    // typed limit of 50 was valid.
    EXPECT_EQ(result.text7, QStringLiteral("8"));
    EXPECT_TRUE(result.hideUsedNew);

    // Against a deposit that is no number the variant's deposit figures stay empty, without a
    // message; the limit box still shows the total margin.
    r.depositText = QStringLiteral("1,00,0");
    const exchangesummary::Result noDeposit = exchangesummary::Compute(r, workedFirm(), Decimal::null());
    ASSERT_TRUE(noDeposit.boxes.has_value());
    EXPECT_TRUE(noDeposit.invalidBoxes.isEmpty());
    for (const QString& text :
         {noDeposit.boxes->text9, noDeposit.boxes->text10, noDeposit.boxes->text12, noDeposit.boxes->text16,
          noDeposit.boxes->text20, noDeposit.boxes->text22, noDeposit.boxes->text23})
        EXPECT_EQ(text, QString());
    EXPECT_EQ(noDeposit.boxes->text19, QStringLiteral("600000.00"));
    EXPECT_EQ(noDeposit.text7, QStringLiteral("8"));
    // Restored before the next check, which would otherwise find text22 blank because of the
    // unreadable deposit and say nothing about the basis.
    r.depositText = QStringLiteral("1000000");

    // On the trading codes' basis the variant does not apply.
    r.tradingCodeBasis = true;
    result = exchangesummary::Compute(r, workedFirm(), Decimal::null());
    EXPECT_EQ(result.boxes->text22, QStringLiteral("75.00"));
    EXPECT_FALSE(result.text7.has_value());
    EXPECT_FALSE(result.hideUsedNew);
}

// Percentages and amounts exactly on a half at their rounding. The percentages of the limit
// are the statement's ROUND: half away from zero; the deposit figures are the window's own
// formatting: a half to the even digit.
struct HalfCase {
    const char* name;
    const char* span;
    const char* expo;
    const char* premiumMargin;
    const char* limit;
    const char* expoBod;
    const char* deposit;
    // A pointer to the one box the case is about, so that a case can aim at a single rounding
    // without spelling out the other boxes.
    QString Boxes::*box;
    const char* expected;
};

class ExchangeSummaryHalfTest : public ::testing::TestWithParam<HalfCase> {};

// Only the three margins are set, from text through dec() so that a value such as 1000.125 or
// 1234.5 is held exactly. A half that is off by a tiny fraction would no longer test the rounding
// rule.
TEST_P(ExchangeSummaryHalfTest, RoundedAsEachBoxRounds) {
    const HalfCase& c = GetParam();
    FirmMargins firm;
    firm.span = dec(c.span);
    firm.expoMargin = dec(c.expo);
    firm.premiumMargin = dec(c.premiumMargin);
    const exchangesummary::Result result =
        exchangesummary::Compute(request(c.limit, c.deposit, c.expoBod), firm, Decimal::null());
    ASSERT_TRUE(result.boxes.has_value());
    EXPECT_EQ((*result.boxes).*(c.box), QString::fromLatin1(c.expected));
}

// The same 12.345 is expected as 12.35 in a limit box and as 12.34 in a deposit box, so the two
// roundings cannot be merged. UsedExpoPercentHalfToEven, for example, is 12345 / (150000 - 50000),
// and InitPercentOnAHalfCent reaches 12345 as 12000 of SPAN plus 345 of premium margin.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeSummaryHalfTest,
    ::testing::Values(
        // 12345 of a 1 lakh limit: 12.345 per cent, 12.35 (half to even would give 12.34).
        HalfCase{"SpanPercentOnAHalfCent", "12345", "0", "0", "1", "0", "1000000", &Boxes::text16, "12.35"},
        HalfCase{"InitPercentOnAHalfCent", "12000", "0", "345", "1", "0", "1000000", &Boxes::text10, "12.35"},
        HalfCase{"ExpoPercentOnAHalfCent", "0", "12345", "0", "1", "0", "1000000", &Boxes::text12, "12.35"},
        // 12375 of a 3 lakh limit: 4.125 per cent, 4.13.
        HalfCase{"PercentOfAnOddLimitOnAHalfCent", "12375", "0", "0", "3", "0", "1000000", &Boxes::text16,
                 "4.13"},
        // The limit less the exposure, 50 - 49.9, is exactly 0.1 lakhs: 0.012345 / 0.1 is
        // 12.345 per cent, 12.35 (binary doubles make the divisor 0.10000000000000142 and give
        // 12.34).
        HalfCase{"UsedPercentOverANarrowDivisor", "1234.5", "4990000", "0", "50", "0", "1000000",
                 &Boxes::text9, "12.35"},
        HalfCase{"UsedNewPercentOverANarrowDivisor", "1234.5", "0", "0", "50", "49.9", "1000000",
                 &Boxes::text13, "12.35"},
        // Above the limit: -12.345 per cent rounds away from zero to -12.35.
        HalfCase{"NegativePercentAwayFromZero", "12345", "200000", "0", "1", "0", "1000000", &Boxes::text9,
                 "-12.35"},
        // Against the deposit: 12345 of 100000 is 12.345 per cent, shown 12.34; 1000.125 is
        // shown 1000.12 and leaves 999.88 of 2000.
        HalfCase{"UsedInitPercentHalfToEven", "12345", "0", "0", "50", "0", "100000", &Boxes::text22,
                 "12.34"},
        HalfCase{"UsedExpoPercentHalfToEven", "50000", "12345", "0", "50", "0", "150000", &Boxes::text23,
                 "12.34"},
        HalfCase{"UsedInitMarginHalfToEven", "1000.125", "0", "0", "50", "0", "2000", &Boxes::text19,
                 "1000.12"},
        HalfCase{"AvailableFromTheShownInitialMargin", "1000.125", "0", "0", "50", "0", "2000",
                 &Boxes::text20, "999.88"}),
    testsupport::CaseName());

// The negative figures follow the same rule: -1500 is -0.015 and -2500 is -0.025 lakhs, both shown
// as -0.02. The total, 7500.01, is 0.0750001 lakhs and shows 0.08.
TEST(ExchangeSummary, CaptionLakhsHalfToEven) {
    // 1500 and 2500 are 0.015 and 0.025 lakhs: a half to the even digit, 0.02 both.
    FirmMargins firm;
    firm.span = 1500;
    firm.premiumMargin = 2500;
    firm.expoMargin = dec("3500.01");
    firm.todayPremium = -1500;
    firm.profitLoss = dec("-2500");
    EXPECT_EQ(exchangesummary::caption(firm),
              QStringLiteral(
                  "Talwen Live Margin     [Span Mgn]:  0.02    [Prem Mgn]:  0.02    [Expo Mgn]:  0.04"
                  "    [Total Mgn]:  0.08    [Opt Obli]:  -0.02    [PL]:  -0.02  (All Figures in Lacs) "));
}

// --- reading the figures on both backends ------------------------------------------------------

class ExchangeSummaryDbTest : public testsupport::DatabaseTest {
protected:
    // FOMARG1 is left out on purpose, because the first test below reads before that table exists.
    // A test that calls fomarg1() or fomarg1Exact() has to call createFomarg1() first.
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::livemarginTable(), schema::fomarginTable()});
    }
    void createFomarg1() {
        // Takes the table definition from the SPAN margin stage instead of repeating it, so the
        // columns read here are the ones that stage defines.
        db::SchemaEditor(db()).createTable(monitor::SpanMarginStage::fomargTable(QStringLiteral("FOMARG1")));
    }
    // SPAN is a QVariant so that a test can store NULL in it; the other figures are plain numbers.
    void fomarg1(const char* code, const QVariant& span, double expo, double premium) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.FOMARG1 (CLIENTCODE, SYMBOL, SPAN_NEW, EXPO_MGN, TODAY_PREM_VALUE)"
                      " VALUES (:c, 'NIFTY', :s, :e, :p)"),
                  {{":c", QString::fromLatin1(code)}, {":s", span}, {":e", expo}, {":p", premium}});
    }
    // Binds decimals parsed from text. An amount such as 100000000.10 has no exact binary double,
    // so the version above could not be relied on for tests of exact sums.
    void fomarg1Exact(const char* code, const char* span, const char* expo, const char* premium) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.FOMARG1 (CLIENTCODE, SYMBOL, SPAN_NEW, EXPO_MGN, TODAY_PREM_VALUE)"
                      " VALUES (:c, 'NIFTY', :s, :e, :p)"),
                  {{":c", QString::fromLatin1(code)},
                   {":s", decimalVariant(dec(span))},
                   {":e", decimalVariant(dec(expo))},
                   {":p", decimalVariant(dec(premium))}});
    }
    void profitLoss(const char* code, const QVariant& pl) {
        db().exec(QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, PL) VALUES (:c, :p)"),
                  {{":c", QString::fromLatin1(code)}, {":p", pl}});
    }
    // The shortfall of a row is INITMARGIN less MARGIN. MARGIN is a QVariant because a NULL there
    // has to be covered as well.
    void fomargin(const QDate& day, double init, const QVariant& margin) {
        db().exec(
            QStringLiteral(
                "INSERT INTO sysadm.FOMARGIN (WDATE, CLIENTCD, INITMARGIN, MARGIN) VALUES (:d, 'A', :i, :m)"),
            {{":d", day}, {":i", init}, {":m", margin}});
    }
};

// SPAN and premium are netted per client first and only then limited to what counts as margin.
// Client A has 300000 + 250000 = 550000, and B's -50000 must not reduce it.
TEST_P(ExchangeSummaryDbTest, FirmFiguresFromTheMarginTable) {
    EXPECT_FALSE(exchangesummary::ReadFirmMargins(db(), false).has_value())
        << "no table before the first refresh";
    createFomarg1();
    // An empty table is treated like a missing one: no firm figures rather than figures of zero.
    EXPECT_FALSE(exchangesummary::ReadFirmMargins(db(), false).has_value());

    // A: SPAN 300000 + 250000, premium -100000 (all margin); B: SPAN -50000 counts 0, premium
    // +30000 calls for no margin; exposure 200000 in all. A trading code's row stands apart.
    fomarg1("A", 300000, 120000, -60000);
    fomarg1("A", 250000, 50000, -40000);
    fomarg1("B", -50000, 30000, 30000);
    fomarg1("*#M1#*", 900000, 1, 1);
    profitLoss("A", -300000);
    profitLoss("B", 50000);
    // A client without a profit figure must not turn the firm's sum into NULL: -300000 + 50000
    // stays -250000.
    profitLoss("C", QVariant(QMetaType::fromType<double>()));

    std::optional<FirmMargins> firm = exchangesummary::ReadFirmMargins(db(), false);
    ASSERT_TRUE(firm.has_value());
    EXPECT_TRUE(sameFigure(firm->span, 550000));
    EXPECT_TRUE(sameFigure(firm->expoMargin, 200000));
    EXPECT_TRUE(sameFigure(firm->premiumMargin, 100000));
    EXPECT_TRUE(sameFigure(firm->todayPremium, -70000));
    EXPECT_TRUE(sameFigure(firm->profitLoss, -250000));

    // The other basis reads only the codes written as *#...#*. The row's premium of +1 is a
    // receipt, so it calls for no margin.
    firm = exchangesummary::ReadFirmMargins(db(), true);
    ASSERT_TRUE(firm.has_value());
    EXPECT_TRUE(sameFigure(firm->span, 900000));
    EXPECT_TRUE(sameFigure(firm->premiumMargin, 0));

    // Codes whose SPAN figures are all empty give no SPAN.
    db().exec(QStringLiteral("DELETE FROM sysadm.FOMARG1 WHERE CLIENTCODE LIKE '*#%'"));
    fomarg1("*#M2#*", QVariant(QMetaType::fromType<double>()), 5, 0);
    firm = exchangesummary::ReadFirmMargins(db(), true);
    ASSERT_TRUE(firm.has_value());
    EXPECT_TRUE(firm->span.isNull());
}

// Two rows of the day add up to 60000 + 20000 = 80000, with the NULL margin counted as nothing
// paid. The row of the following day would add 999999 if the date were ignored.
TEST_P(ExchangeSummaryDbTest, PreviousDayShortfallOfThatDayOnly) {
    const QDate previous(2022, 7, 27);
    // No rows gives null and not zero, and so does an invalid date below. Compute depends on that
    // difference to leave text11 blank.
    EXPECT_TRUE(exchangesummary::ReadPreviousShortfall(db(), previous).isNull());
    fomargin(previous, 100000, 40000);
    fomargin(previous, 20000, QVariant(QMetaType::fromType<double>()));
    fomargin(QDate(2022, 7, 28), 999999, 0);
    EXPECT_TRUE(sameFigure(exchangesummary::ReadPreviousShortfall(db(), previous), 80000));
    EXPECT_TRUE(exchangesummary::ReadPreviousShortfall(db(), QDate()).isNull());
}

// Runs the figures of the worked example through the tables: A's premium of -100000 and B's +30000
// give a premium margin of 100000 and a net of -70000, so the caption and boxes match those
// Compute gives for workedFirm().
TEST_P(ExchangeSummaryDbTest, ShowReadsAndComputes) {
    createFomarg1();
    fomarg1("A", 500000, 200000, -100000);
    fomarg1("B", 0, 0, 30000);
    profitLoss("A", -250000);
    fomargin(QDate(2022, 7, 27), 150000, 0);
    Request r = request("50", "1000000");
    // Day, month, year as text; it has to name the same day as the FOMARGIN row above, or the
    // shortfall is not found.
    r.previousCloseDate = QStringLiteral("27-07-2022");
    r.totals = {500000, 100000, 0, 0};
    const exchangesummary::Result result = exchangesummary::Show(db(), r);
    EXPECT_EQ(
        result.caption,
        QStringLiteral("Talwen Live Margin     [Span Mgn]:  5    [Prem Mgn]:  1    [Expo Mgn]:  2"
                       "    [Total Mgn]:  8    [Opt Obli]:  -0.7    [PL]:  -2.5  (All Figures in Lacs) "));
    ASSERT_TRUE(result.boxes.has_value());
    const Boxes& b = *result.boxes;
    EXPECT_EQ(b.text9, QStringLiteral("12.5"));
    EXPECT_EQ(b.text13, QStringLiteral("12"));
    EXPECT_EQ(b.text16, QStringLiteral("10"));
    EXPECT_EQ(b.text10, QStringLiteral("12"));
    EXPECT_EQ(b.text12, QStringLiteral("4"));
    EXPECT_EQ(b.text19, QStringLiteral("600000.00"));
    EXPECT_EQ(b.text20, QStringLiteral("400000.00"));
    EXPECT_EQ(b.text21, QStringLiteral("200000.00"));
    EXPECT_EQ(b.text22, QStringLiteral("75.00"));
    EXPECT_EQ(b.text23, QStringLiteral("50.00"));
    EXPECT_EQ(result.text11, QStringLiteral("15.00"));
    EXPECT_FALSE(result.text7.has_value());

    // A limit of "0" becomes "1" and the percentages are taken of 1 lakh.
    r.limitText = QStringLiteral("0");
    const exchangesummary::Result zero = exchangesummary::Show(db(), r);
    EXPECT_EQ(zero.text7, QStringLiteral("1"));
    ASSERT_TRUE(zero.boxes.has_value());
    EXPECT_EQ(zero.boxes->text16, QStringLiteral("500"));
    // The shortfall percentage uses the replaced limit too: 5 + 1 + 1.5 lakhs over 1 lakh is
    // 750.00.
    EXPECT_EQ(zero.text11, QStringLiteral("750.00"));
}

// The exact sum matters at a rounding edge: 1500 is 0.015 lakhs and shows 0.02, while a sum a hair
// below it would show 0.01.
TEST_P(ExchangeSummaryDbTest, FirmFiguresAreSummedExactly) {
    // A's rows net to exactly 1500 (in binary doubles 1499.9999999403954): 0.015 lakhs, shown
    // 0.02; its premium nets to 0. B's SPAN nets to -0.1 and counts 0. The firm's P/L nets to
    // 1500 as well.
    createFomarg1();
    fomarg1Exact("A", "100000000.10", "0.1", "-100000000.10");
    fomarg1Exact("A", "200000000.20", "0.2", "-200000000.20");
    // Only the net over all three rows is right for the premium as well. Judged row by row, the
    // two negative premiums would call for 300000000.30 of margin.
    fomarg1Exact("A", "-299998500.30", "0.2", "300000000.30");
    fomarg1Exact("B", "100000000.10", "0", "0");
    fomarg1Exact("B", "-100000000.20", "0", "0");
    for (const char* pl : {"100000000.10", "200000000.20", "-299998500.30"})
        db().exec(QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, PL) VALUES ('A', :p)"),
                  {{":p", decimalVariant(dec(pl))}});

    const std::optional<FirmMargins> firm = exchangesummary::ReadFirmMargins(db(), false);
    ASSERT_TRUE(firm.has_value());
    EXPECT_TRUE(sameFigure(firm->span, 1500));
    EXPECT_TRUE(sameFigure(firm->expoMargin, dec("0.5")));
    EXPECT_TRUE(sameFigure(firm->premiumMargin, 0)) << "A's premium nets to 0";
    EXPECT_TRUE(sameFigure(firm->todayPremium, 0));
    EXPECT_TRUE(sameFigure(firm->profitLoss, 1500));

    const exchangesummary::Result result = exchangesummary::Show(db(), request("1", "1000000"));
    EXPECT_EQ(
        result.caption,
        QStringLiteral("Talwen Live Margin     [Span Mgn]:  0.02    [Prem Mgn]:  0    [Expo Mgn]:  0"
                       "    [Total Mgn]:  0.02    [Opt Obli]:  0    [PL]:  0.02  (All Figures in Lacs) "));
    ASSERT_TRUE(result.boxes.has_value());
    // 0.015 lakhs of a 1 lakh limit is 1.5 per cent.
    EXPECT_EQ(result.boxes->text16, QStringLiteral("1.5"));
    EXPECT_EQ(result.boxes->text19, QStringLiteral("1500.00"));
}

TEST_P(ExchangeSummaryDbTest, PreviousDayShortfallSummedExactly) {
    // 300000000.30 - 100000000.10 - 199998500.20 is exactly 1500 (binary doubles:
    // 1500.0000000298023).
    const QDate previous(2022, 7, 27);
    fomargin(previous, 300000000.30, 100000000.10);
    // This row alone is negative, -199998500.20, and it is netted against the first row's
    // 200000000.20. A floor of zero on each row would lose it.
    fomargin(previous, 0, 199998500.20);
    EXPECT_TRUE(sameFigure(exchangesummary::ReadPreviousShortfall(db(), previous), 1500));
}

// Every figure of the firm as text, NULL included, for a comparison of two reads.
std::string firmText(const std::optional<FirmMargins>& firm) {
    // No figures at all must differ from figures that are all null, as the two lead to different
    // captions.
    if (!firm) return "none";
    std::ostringstream out;
    out << firm->span << ' ' << firm->expoMargin << ' ' << firm->premiumMargin << ' ' << firm->todayPremium
        << ' ' << firm->profitLoss;
    return out.str();
}

// The kept figures re-read the clients a refresh names and keep every other code's sums: each
// step changes the tables, names who changed, and the kept read equals a read of every row on
// either basis. A step that names everyone, or the empty code, reads every row again.
TEST_P(ExchangeSummaryDbTest, KeptFiguresReadTheNamedClientsAgain) {
    using monitor::ChangedClients;
    struct Step {
        const char* name;
        std::vector<const char*> sql;                             // the step's changes
        // An empty list is not the same as none: it says that nobody changed, and the read after
        // it still counts as partial.
        std::optional<std::vector<monitor::ClientCode>> changed;  // none: everyone
        // Whether the first read of the step may reuse the kept sums instead of reading all rows.
        bool partial;
    };
    const std::string empty;
    // The steps build on each other, since the tables and the kept object carry over from one to
    // the next; reordering them changes what each one tests. "Z" is named without having a row
    // anywhere, which must do no harm. After the last step both reads must report no firm figures,
    // although livemargin still has rows.
    const Step steps[] = {
        {"the first read", {}, std::nullopt, false},
        {"nothing changed", {}, std::vector<monitor::ClientCode>{}, true},
        {"a client's rows rewritten",
         {"DELETE FROM sysadm.FOMARG1 WHERE CLIENTCODE = 'A'",
          "INSERT INTO sysadm.FOMARG1 (CLIENTCODE, SYMBOL, SPAN_NEW, EXPO_MGN, TODAY_PREM_VALUE)"
          " VALUES ('A', 'NIFTY', 1000.25, 10.5, -7.75)",
          "UPDATE sysadm.livemargin SET PL = -0.01 WHERE CLIENTCD = 'A'"},
         std::vector<monitor::ClientCode>{"A"},
         true},
        {"a client gone, a new one and a trading code",
         {"DELETE FROM sysadm.FOMARG1 WHERE CLIENTCODE = 'B'",
          "DELETE FROM sysadm.livemargin WHERE CLIENTCD = 'B'",
          "INSERT INTO sysadm.FOMARG1 (CLIENTCODE, SYMBOL, SPAN_NEW, EXPO_MGN, TODAY_PREM_VALUE)"
          " VALUES ('D', 'NIFTY', -5, 1, 2)",
          "INSERT INTO sysadm.livemargin (CLIENTCD, PL) VALUES ('D', 12.5)",
          "UPDATE sysadm.FOMARG1 SET SPAN_NEW = -1 WHERE CLIENTCODE = '*#M1#*'"},
         std::vector<monitor::ClientCode>{"B", "D", "*#M1#*", "Z"},
         true},
        {"every row of the empty code's client",
         {"INSERT INTO sysadm.FOMARG1 (CLIENTCODE, SYMBOL, SPAN_NEW, EXPO_MGN, TODAY_PREM_VALUE)"
          " VALUES (NULL, 'NIFTY', 3, 3, 3)",
          "INSERT INTO sysadm.livemargin (CLIENTCD, PL) VALUES (NULL, 4)"},
         std::vector<monitor::ClientCode>{empty, "A"},
         false},
        {"everyone",
         {"UPDATE sysadm.FOMARG1 SET EXPO_MGN = EXPO_MGN + 1", "UPDATE sysadm.livemargin SET PL = 2"},
         std::nullopt,
         false},
        {"every margin row gone",
         {"DELETE FROM sysadm.FOMARG1"},
         std::vector<monitor::ClientCode>{"A", "C", "D", "*#M1#*"},
         true},
    };
    createFomarg1();
    fomarg1("A", 300000, 120000, -60000);
    fomarg1("A", 250000, 50000, -40000);
    fomarg1("B", -50000, 30000, 30000);
    fomarg1("C", 70000, 1, 1);
    fomarg1("*#M1#*", 900000, 1, 1);
    profitLoss("A", -300000);
    profitLoss("B", 50000);
    profitLoss("C", QVariant(QMetaType::fromType<double>()));
    exchangesummary::KeptFirmMargins kept;
    int partial = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A default ChangedClients stands for everyone, so a step without a list forces a full
        // read.
        const ChangedClients changed = step.changed ? ChangedClients::only(*step.changed) : ChangedClients();
        // Announced before the step's statements run, with the reads following after them.
        kept.expect(&changed);
        for (const char* sql : step.sql) db().exec(QString::fromLatin1(sql));
        for (const bool tradingCodeBasis : {false, true}) {
            EXPECT_EQ(firmText(kept.read(db(), tradingCodeBasis)),
                      firmText(exchangesummary::ReadFirmMargins(db(), tradingCodeBasis)));
            // The second read follows the first with nothing told between.
            if (step.partial || tradingCodeBasis) ++partial;
        }
        EXPECT_EQ(kept.partialReads(), partial);
    }
    // A refresh that computed everyone, told by no clients at all.
    db().exec(QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, PL) VALUES ('E', 1)"));
    // A null pointer means everyone, like the default object, so this read is a full one and the
    // counter stays where it was.
    kept.expect(nullptr);
    EXPECT_EQ(firmText(kept.read(db(), false)), firmText(exchangesummary::ReadFirmMargins(db(), false)));
    EXPECT_EQ(kept.partialReads(), partial);
}

// GoogleTest runs TEST_P bodies only for an instantiated suite, so another database fixture added
// here needs a line of its own.
BRENIT_DATABASE_TEST_SUITE(ExchangeSummaryDbTest);

}  // namespace
