#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "margin/span/livemargin.h"
#include "monitor/refresh/crossmarginbenefit.h"
#include "monitor/refresh/leftoutclients.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"

using core::Decimal;
using core::decimalVariant;
using monitor::Basket;

namespace {

using testsupport::PrintTo;

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- whole basket units

struct UnitsCase {
    const char* name;
    Basket basket;
    Decimal quantity;
    Decimal units;
    Decimal expected;
};

class BasketUnitsTest : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(BasketUnitsTest, CountsWholeUnits) {
    const UnitsCase& c = GetParam();
    const Decimal units = monitor::CrossMarginBenefit::basketUnits(c.basket, c.quantity, c.units);
    EXPECT_TRUE(units.sameAs(c.expected)) << units << ", expected " << c.expected;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BasketUnitsTest,
    ::testing::Values(UnitsCase{"BankLongHalfRoundsUp", Basket::BankNifty, 150, 100, 2},
                      UnitsCase{"BankLongBelowHalf", Basket::BankNifty, 140, 100, 1},
                      UnitsCase{"BankShortHalfTowardsZero", Basket::BankNifty, -150, 100, -1},
                      UnitsCase{"BankShortAlmostTwoTowardsZero", Basket::BankNifty, -199, 100, -1},
                      UnitsCase{"BankShortWhole", Basket::BankNifty, -300, 100, -3},
                      UnitsCase{"NiftyShortHalfRoundsAway", Basket::Nifty, -150, 100, -2},
                      UnitsCase{"NiftyLongHalfRoundsAway", Basket::Nifty, 75, 50, 2},
                      // The quotient is exact: 5 / 3 is 1.67 (2), -4 / 3 is -1.33 (towards zero -1),
                      // 7 / 6 is 1.17 (1); a NIFTY -5 / 3 rounds away to -2.
                      UnitsCase{"BankLongThirdsRound", Basket::BankNifty, 5, 3, 2},
                      UnitsCase{"BankShortThirdsTowardsZero", Basket::BankNifty, -4, 3, -1},
                      UnitsCase{"BankLongSixthsRound", Basket::BankNifty, 7, 6, 1},
                      UnitsCase{"NiftyShortThirdsRound", Basket::Nifty, -5, 3, -2},
                      UnitsCase{"NotHeld", Basket::BankNifty, Decimal::null(), 100, 0},
                      UnitsCase{"NoUnits", Basket::Nifty, 100, 0, 0},
                      UnitsCase{"UnitsEmpty", Basket::Nifty, 100, Decimal::null(), 0}),
    testsupport::CaseName());

// ---------------------------------------------------------------- the stage

const QDate kNear(2024, 7, 25);
const QDate kNext(2024, 8, 29);

// Baskets: BANKNIFTY = 100 HDFCBANK + 200 ICICIBANK; NIFTY = 100 HDFCBANK + 50 INFY.
// Futures (both expiries): price, worst scenario P, exposure %:
//   HDFCBANK 1500, 30, 10; ICICIBANK 900, 12.5, 12; INFY 1400, 40, 15.
class CrossMarginBenefitTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::marginTrnTable(), schema::crossmarginTable(), schema::repcatParamFileTable(),
                   schema::fomtmperTable(), schema::symbolmarginBenTable()});
        parameters();
        params.eligibleClients = {QStringLiteral("A"), QStringLiteral("*#A#*")};
    }

    void parameters() {
        for (const QString& table :
             {QStringLiteral("sysadm.crossmargin"), QStringLiteral("system.repcat$_param_file"),
              QStringLiteral("sysadm.FOMTMPER")})
            db().exec(QStringLiteral("DELETE FROM ") + table);
        basket("BANKNIFTY", "HDFCBANK", 100);
        basket("BANKNIFTY", "ICICIBANK", 200);
        basket("NIFTY", "HDFCBANK", 100);
        basket("NIFTY", "INFY", 50);
        for (const QDate& expiry : {kNear, kNext}) {
            future("HDFCBANK", expiry, 1500, 30);
            future("ICICIBANK", expiry, 900, Decimal::fromParts(125, 1));
            future("INFY", expiry, 1400, 40);
        }
        exposurePercentage("HDFCBANK", 10);
        exposurePercentage("ICICIBANK", 12);
        exposurePercentage("INFY", 15);
    }

    void basket(const char* index, const char* symbol, int units) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.crossmargin (INDEX1, SYMBOL, UNITS) VALUES (:i, :s, :u)"),
            {{":i", QString::fromLatin1(index)}, {":s", QString::fromLatin1(symbol)}, {":u", units}});
    }

    // The future's price row and its risk row, whose greatest value `worst` is neither first nor last.
    void future(const char* symbol, const QDate& expiry, const Decimal& price, const Decimal& worst) {
        const QString s = QString::fromLatin1(symbol);
        db().exec(
            QStringLiteral(
                "INSERT INTO system.repcat$_param_file (INSTRUMENT_TYPE, SYMBOL, INDEXTYPE, EXPDATE, PRICE)"
                " VALUES ('C', :s, 'FUT', :e, :p)"),
            {{":s", s}, {":e", expiry}, {":p", decimalVariant(price)}});
        QStringList columns;
        QStringList values;
        db::Binds binds = {{":s", s}, {":e", expiry}};
        for (int i = 1; i <= 16; ++i) {
            columns << QStringLiteral("PARA%1").arg(i, 2, 10, QLatin1Char('0'));
            values << QStringLiteral(":p%1").arg(i);
            binds.append(
                {values.last(), decimalVariant(i == 7 ? worst : (i == 1 ? -worst : worst - Decimal(i)))});
        }
        db().exec(
            QStringLiteral(
                "INSERT INTO system.repcat$_param_file (SYMBOL, INDEXTYPE, EXPDATE, STRIKEPRICE, DELTA, %1)"
                " VALUES (:s, 'FUT', :e, 0, 1, %2)")
                .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
            binds);
    }

    void exposurePercentage(const char* symbol, const Decimal& percent) {
        db().exec(QStringLiteral("INSERT INTO sysadm.FOMTMPER (INSTRUMENT, MTMVALPER) VALUES (:s, :p)"),
                  {{":s", QString::fromLatin1(symbol)}, {":p", decimalVariant(percent)}});
    }

    void position(const char* client, const char* symbol, const QDate& expiry, double qty,
                  const char* instrument = "FUTSTK") {
        db().exec(
            QStringLiteral(
                "INSERT INTO sysadm.MARGIN_TRN (TRADE_DATE, TRADESTATUS, INSTRUMENT_TYPE, CLIENTCODE, SYMBOL,"
                " EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRN_QTY)"
                " VALUES (:d, '11', :i, :c, :s, :e, 0, :o, :q)"),
            {{":d", kNear},
             {":i", QString::fromLatin1(instrument)},
             {":c", QString::fromLatin1(client)},
             {":s", QString::fromLatin1(symbol)},
             {":e", expiry},
             {":o", QString::fromLatin1(instrument).startsWith(QLatin1String("FUT")) ? "FX" : "CE"},
             {":q", qty}});
    }

    // SYMBOLMARGIN_BEN as "CLIENT INDEX SYMBOL MIN_QTY SPAN_BEN EXPO_BEN ddMM PARA" lines, sorted,
    // each figure as the exact decimal the table holds.
    Lines benefits() {
        Lines lines;
        db::Query q(db(), QStringLiteral(
                              "SELECT CLIENTCD, INDEX1, SYMBOL, MIN_QTY, SPAN_BEN, EXPO_BEN, EXPIRYDATE, PARA"
                              " FROM sysadm.SYMBOLMARGIN_BEN"));
        q.exactNumbers().exec();
        auto figure = [&q](int i) {
            const Decimal d = q.decimal(i);
            return d.isNull() ? QStringLiteral("null") : QString::fromStdString(d.toShortString());
        };
        while (q.next()) {
            QStringList fields{q.text(0), q.text(1), q.text(2)};
            for (int i : {3, 4, 5}) fields << figure(i);
            fields << q.date(6).toString(QStringLiteral("ddMM")) << figure(7);
            lines.push_back(fields.join(QLatin1Char(' ')).toStdString());
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    Lines run() {
        monitor::CrossMarginBenefit(db()).run(params);
        return benefits();
    }

    monitor::CrossMarginBenefitParams params;
};

TEST_P(CrossMarginBenefitTest, NiftyIsCountedOnWhatBankNiftyLeft) {
    // BANKNIFTY: HDFCBANK 3 units, ICICIBANK 2: n = 2. NIFTY: HDFCBANK 300 - 200 = 1 unit,
    // INFY 2: n = 1. An option in another expiry gives that expiry nothing.
    position("A", "HDFCBANK", kNear, 300);
    position("A", "ICICIBANK", kNear, 400);
    position("A", "INFY", kNear, 100);
    position("A", "INFY", kNext, 100, "OPTSTK");
    EXPECT_EQ(run(),
              Lines({"A BANKNIFTY HDFCBANK 200 4500 22500 2507 30",
                     "A BANKNIFTY ICICIBANK 400 3750 32400 2507 12.5",
                     "A NIFTY HDFCBANK 100 2250 11250 2507 null", "A NIFTY INFY 50 1500 7875 2507 null"}));
}

TEST_P(CrossMarginBenefitTest, BasketUnitsTakeTheSmallestHoldingWhateverItsDirection) {
    struct Case {
        const char* name;
        double hdfc;
        double icici;
        double infy;
        Lines expected;
    };
    const Case cases[] = {
        // 1.5 units bought count 2, 1.5 sold count 1: n = 1, each row with its own sign.
        {"MixedSigns",
         150,
         -300,
         0,
         {"A BANKNIFTY HDFCBANK 100 2250 11250 2507 30", "A BANKNIFTY ICICIBANK -200 1875 16200 2507 12.5"}},
        {"NotFullyHeld", 300, 0, 0, {}},
        // NIFTY rounds a sold half away from zero: -1.5 units of INFY count 2.
        {"NiftyShortHalf",
         -200,
         0,
         -75,
         {"A NIFTY HDFCBANK -200 4500 22500 2507 null", "A NIFTY INFY -100 3000 15750 2507 null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.MARGIN_TRN"));
        if (c.hdfc != 0) position("A", "HDFCBANK", kNear, c.hdfc);
        if (c.icici != 0) position("A", "ICICIBANK", kNear, c.icici);
        if (c.infy != 0) position("A", "INFY", kNear, c.infy);
        EXPECT_EQ(run(), c.expected);
    }
}

TEST_P(CrossMarginBenefitTest, EveryRefreshGivesTheSameRowsAndAClosedHedgeLeavesNone) {
    // The near expiry as above; the next expiry holds 3 BANKNIFTY units, whose HDFCBANK rows
    // must not enter the near expiry's NIFTY count on a later refresh.
    position("A", "HDFCBANK", kNear, 300);
    position("A", "ICICIBANK", kNear, 400);
    position("A", "INFY", kNear, 100);
    position("A", "HDFCBANK", kNext, 300);
    position("A", "ICICIBANK", kNext, 600);
    const Lines expected = {
        "A BANKNIFTY HDFCBANK 200 4500 22500 2507 30",    "A BANKNIFTY HDFCBANK 300 6750 33750 2908 30",
        "A BANKNIFTY ICICIBANK 400 3750 32400 2507 12.5", "A BANKNIFTY ICICIBANK 600 5625 48600 2908 12.5",
        "A NIFTY HDFCBANK 100 2250 11250 2507 null",      "A NIFTY INFY 50 1500 7875 2507 null"};
    EXPECT_EQ(run(), expected);
    EXPECT_EQ(run(), expected) << "a second refresh on the same positions";

    // The near ICICIBANK future is closed: no BANKNIFTY benefit there any more, and NIFTY counts
    // the whole HDFCBANK position (3 units; INFY 2: n = 2).
    db().exec(QStringLiteral("DELETE FROM sysadm.MARGIN_TRN WHERE SYMBOL = 'ICICIBANK' AND EXPIRYDATE = :e"),
              {{":e", kNear}});
    EXPECT_EQ(run(),
              Lines({"A BANKNIFTY HDFCBANK 300 6750 33750 2908 30",
                     "A BANKNIFTY ICICIBANK 600 5625 48600 2908 12.5",
                     "A NIFTY HDFCBANK 200 4500 22500 2507 null", "A NIFTY INFY 100 3000 15750 2507 null"}));
}

TEST_P(CrossMarginBenefitTest, NiftySubtractsEachBankNiftyRowOfTheSymbolWhateverItsExpiry) {
    // BANKNIFTY near: n = 2 (HDFCBANK 200 used, nothing left for NIFTY near). BANKNIFTY next:
    // n = 3. NIFTY next: HDFCBANK 500 less each BANKNIFTY row of the symbol, 200 (near) and
    // 300 (next), in two joined rows (3 and 2 units); INFY 2 units: n = 2, and one NIFTY row
    // per BANKNIFTY row of HDFCBANK.
    position("A", "HDFCBANK", kNear, 200);
    position("A", "ICICIBANK", kNear, 400);
    position("A", "HDFCBANK", kNext, 500);
    position("A", "ICICIBANK", kNext, 600);
    position("A", "INFY", kNext, 100);
    EXPECT_EQ(
        run(),
        Lines({"A BANKNIFTY HDFCBANK 200 4500 22500 2507 30", "A BANKNIFTY HDFCBANK 300 6750 33750 2908 30",
               "A BANKNIFTY ICICIBANK 400 3750 32400 2507 12.5",
               "A BANKNIFTY ICICIBANK 600 5625 48600 2908 12.5", "A NIFTY HDFCBANK 200 4500 22500 2908 null",
               "A NIFTY HDFCBANK 200 4500 22500 2908 null", "A NIFTY INFY 100 3000 15750 2908 null"}));
}

TEST_P(CrossMarginBenefitTest, AnEmptyBasketGivesNothingAndNiftyCountsTheWholePosition) {
    db().exec(QStringLiteral("DELETE FROM sysadm.crossmargin WHERE INDEX1 = 'BANKNIFTY'"));
    position("A", "HDFCBANK", kNear, 300);
    position("A", "ICICIBANK", kNear, 400);
    position("A", "INFY", kNear, 100);
    EXPECT_EQ(run(),
              Lines({"A NIFTY HDFCBANK 200 4500 22500 2507 null", "A NIFTY INFY 100 3000 15750 2507 null"}));
    db().exec(QStringLiteral("DELETE FROM sysadm.crossmargin"));
    EXPECT_EQ(run(), Lines());
}

TEST_P(CrossMarginBenefitTest, OnlyEligibleClientsGetABenefit) {
    for (const char* client : {"B", "*#A#*"}) {
        position(client, "HDFCBANK", kNear, 100);
        position(client, "ICICIBANK", kNear, 200);
    }
    db().exec(QStringLiteral(
        "INSERT INTO sysadm.SYMBOLMARGIN_BEN (CLIENTCD, INDEX1, SYMBOL, SPAN_BEN) VALUES ('B', 'NIFTY',"
        " 'INFY', 99)"));
    EXPECT_EQ(run(), Lines());
    params.eligibleClients.clear();
    EXPECT_EQ(run(), Lines());
    params.eligibleClients = {QStringLiteral("B")};
    EXPECT_EQ(run(), Lines({"B BANKNIFTY HDFCBANK 100 2250 11250 2507 30",
                            "B BANKNIFTY ICICIBANK 200 1875 16200 2507 12.5"}));
}

TEST_P(CrossMarginBenefitTest, MissingParametersOfAConstituent) {
    struct Case {
        const char* name;
        const char* change;  // applied to the ICICIBANK parameters
        QString icici;       // ICICIBANK's row; empty: none
    };
    const Case cases[] = {
        {"NoRiskRow",
         "DELETE FROM system.repcat$_param_file WHERE SYMBOL = 'ICICIBANK' AND INSTRUMENT_TYPE IS NULL",
         "A BANKNIFTY ICICIBANK 400 0 32400 2507 0"},
        {"NoPriceRow",
         "DELETE FROM system.repcat$_param_file WHERE SYMBOL = 'ICICIBANK' AND INSTRUMENT_TYPE = 'C'",
         {}},
        {"NoExposurePercentage", "DELETE FROM sysadm.FOMTMPER WHERE INSTRUMENT = 'ICICIBANK'", {}},
        {"EmptyExposurePercentage",
         "UPDATE sysadm.FOMTMPER SET MTMVALPER = NULL WHERE INSTRUMENT = 'ICICIBANK'",
         "A BANKNIFTY ICICIBANK 400 3750 null 2507 12.5"},
    };
    position("A", "HDFCBANK", kNear, 200);
    position("A", "ICICIBANK", kNear, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parameters();
        db().exec(QString::fromLatin1(c.change));
        Lines expected = {"A BANKNIFTY HDFCBANK 200 4500 22500 2507 30"};
        if (!c.icici.isEmpty()) expected.push_back(c.icici.toStdString());
        EXPECT_EQ(run(), expected);
    }
}

TEST_P(CrossMarginBenefitTest, BenefitsAreExactAndTheColumnsRoundHalfAway) {
    // A basket of one constituent of 50 units: every held basket unit counts. The benefits are
    // exact products (P x 50 x n x 0.75, price x 50 x n x 0.75 x percentage / 100) and the
    // table's two decimals round them half away from zero: 17.15 x 37.5 is exactly 643.125,
    // which binary doubles make 643.1249999999999.
    struct Case {
        const char* name;
        const char* worst;    // P of the future
        const char* price;    // the future's price
        const char* percent;  // its exposure percentage
        double quantity;
        std::string expected;
    };
    const Case cases[] = {
        {"SpanBenefitOnAHalfCent", "17.15", "1000", "10", 50,
         "A BANKNIFTY HDFCBANK 50 643.13 3750 2507 17.15"},
        {"SpanBenefitOfThreeUnitsOnAHalfCent", "17.15", "1000", "10", 150,
         "A BANKNIFTY HDFCBANK 150 1929.38 11250 2507 17.15"},
        {"SoldPositionKeepsItsSign", "18.06", "1000", "10", -50,
         "A BANKNIFTY HDFCBANK -50 677.25 3750 2507 18.06"},
        {"ExposureBenefitOnAHalfCent", "10", "1500.3", "10", 50,
         "A BANKNIFTY HDFCBANK 50 375 5626.13 2507 10"},
        {"ExposureBenefitOfAFractionalPercentage", "10", "1234.57", "3.5", 100,
         "A BANKNIFTY HDFCBANK 100 750 3240.75 2507 10"},
    };
    position("A", "HDFCBANK", kNear, 0);  // replaced per case
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& table :
             {QStringLiteral("sysadm.crossmargin"), QStringLiteral("system.repcat$_param_file"),
              QStringLiteral("sysadm.FOMTMPER")})
            db().exec(QStringLiteral("DELETE FROM ") + table);
        basket("BANKNIFTY", "HDFCBANK", 50);
        future("HDFCBANK", kNear, *Decimal::parse(c.price), *Decimal::parse(c.worst));
        exposurePercentage("HDFCBANK", *Decimal::parse(c.percent));
        db().exec(QStringLiteral("UPDATE sysadm.MARGIN_TRN SET TRN_QTY = :q"), {{":q", c.quantity}});
        EXPECT_EQ(run(), Lines({c.expected}));
    }
}

// A run that names some clients computes the eligible ones among them again and leaves every
// other client's rows as they stood: after a change to the named clients' positions the table
// is the one a whole run gives, and a client not named keeps its rows whatever its positions
// say now.
// The same, with the positions handed over in memory (as the refresh does when it holds them)
// or read from SYSADM.MARGIN_TRN.
TEST_P(CrossMarginBenefitTest, ChangedClientsAloneGiveTheRowsOfAWholeRun) {
    params.eligibleClients = {QStringLiteral("A"), QStringLiteral(" B "), QStringLiteral("C"),
                              QStringLiteral("E"), QStringLiteral("F"),   QStringLiteral("*#A#*")};
    const auto hedge = [this](const char* client, const QDate& expiry, double hdfc, double icici) {
        position(client, "HDFCBANK", expiry, hdfc);
        position(client, "ICICIBANK", expiry, icici);
    };
    // SYSADM.MARGIN_TRN's rows as positions.
    const auto held = [this] {
        std::vector<span::Position> positions;
        db::Query q(db(), QStringLiteral("SELECT CLIENTCODE, SYMBOL, INSTRUMENT_TYPE, EXPIRYDATE, TRN_QTY"
                                         " FROM sysadm.MARGIN_TRN"));
        q.exactNumbers().exec();
        while (q.next()) {
            span::Position& p = positions.emplace_back();
            p.client = q.text(0).toStdString();
            p.symbol = q.text(1).toStdString();
            p.instrumentType = q.text(2).toStdString();
            p.expiry = static_cast<span::Day>(q.date(3).toJulianDay());
            p.quantity = q.decimal(4);
        }
        return positions;
    };
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over" : "read");
        db::Transaction tx(db());  // rolled back
        hedge("A", kNear, 300, 400);
        position("A", "INFY", kNear, 100);
        hedge("B", kNext, 200, 400);
        hedge("E", kNear, 100, 200);
        hedge("F", kNear, 100, 200);
        hedge("D", kNear, 100, 200);  // not eligible
        hedge("*#A#*", kNear, 100, 200);
        const Lines before = run();
        ASSERT_EQ(before.size(), 10u);

        // A sells its INFY (NIFTY then counts on more HDFCBANK), B closes everything, C opens a
        // hedge, D and the pseudo-client trade; F's positions go too, but F is not named.
        db().exec(
            QStringLiteral("DELETE FROM sysadm.MARGIN_TRN WHERE CLIENTCODE IN ('B', 'F')"
                           " OR (CLIENTCODE = 'A' AND SYMBOL = 'INFY')"));
        hedge("C", kNext, -200, -400);
        hedge("D", kNext, 100, 200);
        hedge("*#A#*", kNext, 100, 200);
        const monitor::ChangedClients changed =
            monitor::ChangedClients::only({"A", "B", "C", "D", "*#A#*", std::nullopt});
        const std::vector<span::Position> positions = held();
        monitor::CrossMarginBenefit(db()).run(params, nullptr, &changed, handedOver ? &positions : nullptr);
        const Lines partial = benefits();

        Lines expected = run();  // a whole run
        for (const std::string& row : before)
            if (row.starts_with("F ")) expected.push_back(row);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(partial, expected);
        EXPECT_EQ(std::count_if(partial.begin(), partial.end(),
                                [](const std::string& row) { return row[0] == 'C'; }),
                  2);
        EXPECT_EQ(std::count_if(partial.begin(), partial.end(),
                                [](const std::string& row) { return row[0] == 'B'; }),
                  0);
    }
}

// A run naming some clients takes the basket inputs the last committed run read, without reading
// them; a run never committed keeps nothing, and one that computed nobody leaves nothing kept.
TEST_P(CrossMarginBenefitTest, ARunNamingSomeClientsTakesTheBasketsTheLastCommittedRunRead) {
    enum class Takes { First, Second, Current };  // the prices of the first or second whole run, or now
    struct KeptBasketsCase {
        const char* name;
        bool secondLeavesOutA;  // the second whole run computes nobody
        bool secondCommits;
        bool clearedAfter;
        Takes takes;
    };
    const KeptBasketsCase cases[] = {
        {"SecondRunCommitted", false, true, false, Takes::Second},
        {"SecondRunNeverCommitted", false, false, false, Takes::First},
        {"SecondRunComputedNobody", true, true, false, Takes::Current},
        {"Cleared", false, true, true, Takes::Current},
    };
    const auto priceHdfcBank = [this](int price) {
        db().exec(QStringLiteral("UPDATE system.repcat$_param_file SET PRICE = :p"
                                 " WHERE SYMBOL = 'HDFCBANK' AND INSTRUMENT_TYPE = 'C'"),
                  {{":p", price}});
    };
    const monitor::ChangedClients onlyA = monitor::ChangedClients::only({"A"});
    for (const KeptBasketsCase& c : cases) {
        SCOPED_TRACE(c.name);
        db::Transaction tx(db());  // rolled back
        position("A", "HDFCBANK", kNear, 300);
        position("A", "ICICIBANK", kNear, 400);
        monitor::KeptBasketInputs kept;
        monitor::CrossMarginBenefit(db()).run(params, nullptr, nullptr, nullptr, &kept);
        kept.commit();
        std::map<Takes, Lines> expected;
        expected[Takes::First] = run();

        priceHdfcBank(1600);
        monitor::LeftOutClients leftOut;
        if (c.secondLeavesOutA) leftOut.add("A", QStringLiteral("left out"));
        monitor::CrossMarginBenefit(db()).run(params, &leftOut, nullptr, nullptr, &kept);
        if (c.secondCommits) kept.commit();
        if (c.clearedAfter) kept.clear();
        expected[Takes::Second] = run();

        priceHdfcBank(1700);
        expected[Takes::Current] = run();
        ASSERT_NE(expected[Takes::First], expected[Takes::Second]);
        ASSERT_NE(expected[Takes::Second], expected[Takes::Current]);

        const int loads = kept.loads();
        monitor::CrossMarginBenefit(db()).run(params, nullptr, &onlyA, nullptr, &kept);
        EXPECT_EQ(benefits(), expected[c.takes]);
        EXPECT_EQ(kept.reuses(), c.takes == Takes::Current ? 0 : 1);
        EXPECT_EQ(kept.loads() - loads, c.takes == Takes::Current ? 1 : 0);
    }
}

BRENIT_DATABASE_TEST_SUITE(CrossMarginBenefitTest);

}  // namespace
