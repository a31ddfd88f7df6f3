#include <gtest/gtest.h>

#include <QStringList>

#include "positions/greeks/greeksdetail.h"
#include "positions/greeks/greekstotals.h"
#include "positions/tests/netposfixture.h"
#include "testsupport/databasetest.h"

namespace {

using namespace netposfixture;
using positions::greeks::GreeksTotal;
using positions::greeks::TotalsFilter;
using positions::greeks::TotalsKey;

QString figure(const core::Decimal& d) {
    return d.isNull() ? QStringLiteral("-") : QString::fromStdString(d.toShortString());
}

// Each total as "key|P & L|intrinsic|delta|gamma|theta|vega", NULL as "-".
QStringList texts(const std::vector<GreeksTotal>& totals) {
    QStringList out;
    for (const GreeksTotal& t : totals) {
        out << QStringList{t.key,           figure(t.pnl),   figure(t.intrinsic), figure(t.delta),
                           figure(t.gamma), figure(t.theta), figure(t.vega)}
                   .join(QLatin1Char('|'));
    }
    return out;
}

// Clients A1 (branch BR1, group G1), A2 (BR1, G2), B1 (BR2, G1), Z1 (no branch or group) and
// N1 (BR1, G1, not a member); options on NIFTY and ACC with Greeks rows, one without, futures.
class GreeksTotalsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        createTables(db());
        client(db(), QStringLiteral("A1"), QStringLiteral("BR1"), QStringLiteral("G1"));
        client(db(), QStringLiteral("A2"), QStringLiteral("BR1"), QStringLiteral("G2"));
        client(db(), QStringLiteral("B1"), QStringLiteral("BR2"), QStringLiteral("G1"));
        client(db(), QStringLiteral("Z1"), {}, {});
        client(db(), QStringLiteral("N1"), QStringLiteral("BR1"), QStringLiteral("G1"), QStringLiteral("N"));

        greeks(db(), {.optionType = QStringLiteral("CE"),
                      .strike = "100",
                      .futRate = "120",
                      .sigma = "0.2",
                      .delta = "0.6",
                      .gamma = "0.01",
                      .theta = "-36.5",
                      .vega = "10"});
        greeks(db(), {.optionType = QStringLiteral("PE"),
                      .strike = "100",
                      .futRate = "120",
                      .sigma = "0.25",
                      .delta = "-0.4",
                      .gamma = "0.01",
                      .theta = "-73",
                      .vega = "10"});
        greeks(db(), {.instrumentType = QStringLiteral("OPTSTK"),
                      .symbol = QStringLiteral("ACC"),
                      .optionType = QStringLiteral("PE"),
                      .strike = "50",
                      .futRate = nullptr,
                      .sigma = "0.3",
                      .delta = "-0.5",
                      .gamma = "0.02",
                      .theta = "-3.65",
                      .vega = "5"});

        const QString fut = QStringLiteral("FX");
        // A1: long 10 NIFTY futures, short 10 BANKNIFTY futures, a NIFTY call in the money.
        position(db(), {.code = QStringLiteral("A1"),
                        .instrumentType = QStringLiteral("FUTIDX"),
                        .optionType = fut,
                        .netQty = "10",
                        .avgRate = "100",
                        .mtm = "50",
                        .optMtm = "40"});
        position(db(), {.code = QStringLiteral("A1"),
                        .instrumentType = QStringLiteral("FUTIDX"),
                        .symbol = QStringLiteral("BANKNIFTY"),
                        .optionType = fut,
                        .netQty = "-10",
                        .avgRate = "200",
                        .mtm = "-30",
                        .optMtm = "-20"});
        position(db(), {.code = QStringLiteral("A1"),
                        .strike = "100",
                        .netQty = "2",
                        .avgRate = "5",
                        .mtm = "1",
                        .optMtm = "6"});
        // A2: short 10 NIFTY futures, a short NIFTY put out of the money, and a "CA" left out.
        position(db(), {.code = QStringLiteral("A2"),
                        .instrumentType = QStringLiteral("FUTIDX"),
                        .optionType = fut,
                        .netQty = "-10",
                        .avgRate = "100",
                        .mtm = "-45",
                        .optMtm = "-35"});
        position(db(), {.code = QStringLiteral("A2"),
                        .optionType = QStringLiteral("PE"),
                        .strike = "100",
                        .netQty = "-4",
                        .avgRate = "3",
                        .mtm = "0",
                        .optMtm = "2"});
        position(db(), {.code = QStringLiteral("A2"),
                        .optionType = QStringLiteral("CA"),
                        .strike = "100",
                        .netQty = "5",
                        .avgRate = "1",
                        .mtm = "99",
                        .optMtm = "99"});
        // B1: an ACC put whose Greeks row has no future's rate; a NIFTY call without a Greeks row.
        position(db(), {.code = QStringLiteral("B1"),
                        .instrumentType = QStringLiteral("OPTSTK"),
                        .symbol = QStringLiteral("ACC"),
                        .optionType = QStringLiteral("PE"),
                        .strike = "50",
                        .netQty = "3",
                        .avgRate = "2",
                        .mtm = "0",
                        .optMtm = "1"});
        position(db(), {.code = QStringLiteral("B1"),
                        .strike = "90",
                        .netQty = "1",
                        .avgRate = "4",
                        .mtm = "0",
                        .optMtm = "0"});
        // Z1, without branch or group: an ACC future whose OPT_MTM is NULL.
        position(db(), {.code = QStringLiteral("Z1"),
                        .instrumentType = QStringLiteral("FUTSTK"),
                        .symbol = QStringLiteral("ACC"),
                        .optionType = fut,
                        .netQty = "7",
                        .avgRate = "10",
                        .mtm = "14",
                        .optMtm = nullptr});
        // N1 is no member.
        position(db(), {.code = QStringLiteral("N1"),
                        .instrumentType = QStringLiteral("FUTIDX"),
                        .optionType = fut,
                        .netQty = "100",
                        .avgRate = "1",
                        .mtm = "1000",
                        .optMtm = "1000"});
    }

    QStringList totals(TotalsKey key, const TotalsFilter& filter = {}) {
        return texts(
            positions::greeks::greeksTotals(positions::greeks::readTotalsPositions(db(), filter), key));
    }
};

TEST_P(GreeksTotalsTest, TotalsByEveryKeyAndFilter) {
    struct Case {
        const char* name;
        TotalsKey key;
        TotalsFilter filter;
        QStringList expected;
    };
    const Case cases[] = {
        // NIFTY of BR1 nets the futures +10 -10 with the options (|10 + 1.2 - 10 + 1.6|); BANKNIFTY
        // adds its |-10| apart. The client without branch makes the last row, its P & L NULL.
        {"branches",
         TotalsKey::Branch,
         {},
         {QStringLiteral("BR1|-7|17|12.8|0.02|0.6|-0.2"), QStringLiteral("BR2|1|-10|1.5|0.06|-0.03|0.15"),
          QStringLiteral("|-|14|7|0|0|0")}},
        {"groups",
         TotalsKey::Group,
         {},
         {QStringLiteral("G1|27|40|22.7|0.08|-0.23|0.35"), QStringLiteral("G2|-33|-33|8.4|0.04|0.8|-0.4"),
          QStringLiteral("|-|14|7|0|0|0")}},
        // The client totals take a future's OPT_MTM as its intrinsic value.
        {"clients",
         TotalsKey::Client,
         {},
         {QStringLiteral("A1|26|50|21.2|0.02|-0.2|0.2"), QStringLiteral("A2|-33|-23|8.4|0.04|0.8|-0.4"),
          QStringLiteral("B1|1|-10|1.5|0.06|-0.03|0.15"), QStringLiteral("Z1|-|-|7|0|0|0")}},
        // Per symbol every client's positions net: ACC |-1.5 + 7|.
        {"symbols",
         TotalsKey::Symbol,
         {},
         {QStringLiteral("ACC|1|8|5.5|0.06|-0.03|0.15"), QStringLiteral("BANKNIFTY|-20|-30|10|0|0|0"),
          QStringLiteral("NIFTY|13|43|2.8|0.02|0.6|-0.2")}},
        {"symbols of a branch",
         TotalsKey::Symbol,
         {.branch = QStringLiteral("BR1")},
         {QStringLiteral("BANKNIFTY|-20|-30|10|0|0|0"), QStringLiteral("NIFTY|13|47|2.8|0.02|0.6|-0.2")}},
        {"a group within a branch",
         TotalsKey::Group,
         {.group = QStringLiteral("G1"), .branch = QStringLiteral("BR2")},
         {QStringLiteral("G1|1|-10|1.5|0.06|-0.03|0.15")}},
        {"one client",
         TotalsKey::Client,
         {.clientCode = QStringLiteral("A2")},
         {QStringLiteral("A2|-33|-23|8.4|0.04|0.8|-0.4")}},
        {"letter case counts", TotalsKey::Client, {.clientCode = QStringLiteral("a2")}, {}},
        {"a branch nobody has", TotalsKey::Symbol, {.branch = QStringLiteral("BR")}, {}},
        {"a non-member's code", TotalsKey::Client, {.clientCode = QStringLiteral("N1")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(totals(c.key, c.filter), c.expected);
    }
}

// Before the first rebuild options add no Greeks and -(q avg) to the intrinsic value; futures q
// and their MTM (OPT_MTM per client): +10 -10 of NIFTY give delta 0, -10 of BANKNIFTY 10 more.
TEST_P(GreeksTotalsTest, WithoutGreeksOptionsCountTheirCostOnly) {
    db().exec(QStringLiteral("DELETE FROM SYSADM.GREEKS"));
    EXPECT_EQ(totals(TotalsKey::Branch),
              (QStringList{QStringLiteral("BR1|-7|-23|10|0|0|0"), QStringLiteral("BR2|1|-10|0|0|0|0"),
                           QStringLiteral("|-|14|7|0|0|0")}));
    EXPECT_EQ(totals(TotalsKey::Client, {.clientCode = QStringLiteral("A1")}),
              (QStringList{QStringLiteral("A1|26|10|20|0|0|0")}));
}

// A call and a put in and out of the money against the future's rate, and without one.
TEST_P(GreeksTotalsTest, IntrinsicValueOfCallsAndPuts) {
    struct Case {
        const char* name;
        const char* optionType;
        const char* futRate;
        const char* expected;  // q 2, average 5, strike 100
    };
    const Case cases[] = {
        {"call in the money", "CE", "120", "30"},      // (120 - 100) 2 - 10
        {"call out of the money", "CE", "90", "-10"},  // -(2 x 5)
        {"call at the money", "CE", "100", "-10"},
        {"put in the money", "PE", "90", "10"},  // (100 - 90) 2 - 10
        {"put out of the money", "PE", "120", "-10"},
        {"call without a future's rate", "CE", nullptr, "-10"},
        {"put without a future's rate", "PE", nullptr, "-10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM SYSADM.GREEKS"));
        db().exec(QStringLiteral("DELETE FROM SYSADM.NETPOS"));
        const QString type = QString::fromLatin1(c.optionType);
        greeks(db(), {.optionType = type, .strike = "100", .futRate = c.futRate, .delta = "0.5"});
        position(db(), {.code = QStringLiteral("A1"),
                        .optionType = type,
                        .strike = "100",
                        .netQty = "2",
                        .avgRate = "5"});
        const std::vector<GreeksTotal> t =
            positions::greeks::greeksTotals(positions::greeks::readTotalsPositions(db()), TotalsKey::Client);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(figure(t[0].intrinsic), QString::fromLatin1(c.expected));
        EXPECT_EQ(figure(t[0].delta), QStringLiteral("1")) << "the Greeks row is found";
    }
}

// A position counts once for every member row of its client's code, each with that row's branch
// and group; a position without a code matches no client, not even one without a code.
TEST_P(GreeksTotalsTest, PositionsMeetTheirClientsByCode) {
    client(db(), QStringLiteral("A1"), QStringLiteral("BR3"), QStringLiteral("G3"));
    client(db(), QStringLiteral("B1"), QStringLiteral("BR9"), QStringLiteral("G9"), QStringLiteral("N"));
    client(db(), {}, QStringLiteral("BR4"), QStringLiteral("G4"));
    position(db(), {.code = {},
                    .instrumentType = QStringLiteral("FUTIDX"),
                    .optionType = QStringLiteral("FX"),
                    .netQty = "100",
                    .avgRate = "1",
                    .mtm = "1000",
                    .optMtm = "1000"});
    struct Case {
        const char* name;
        TotalsKey key;
        TotalsFilter filter;
        QStringList expected;
    };
    const Case cases[] = {
        {"branches",
         TotalsKey::Branch,
         {},
         {QStringLiteral("BR1|-7|17|12.8|0.02|0.6|-0.2"), QStringLiteral("BR2|1|-10|1.5|0.06|-0.03|0.15"),
          QStringLiteral("BR3|26|50|21.2|0.02|-0.2|0.2"), QStringLiteral("|-|14|7|0|0|0")}},
        {"groups",
         TotalsKey::Group,
         {},
         {QStringLiteral("G1|27|40|22.7|0.08|-0.23|0.35"), QStringLiteral("G2|-33|-33|8.4|0.04|0.8|-0.4"),
          QStringLiteral("G3|26|50|21.2|0.02|-0.2|0.2"), QStringLiteral("|-|14|7|0|0|0")}},
        // Both rows of A1 net within a symbol: NIFTY |2 x 11.2|, BANKNIFTY |2 x -10|.
        {"clients",
         TotalsKey::Client,
         {},
         {QStringLiteral("A1|52|100|42.4|0.04|-0.4|0.4"), QStringLiteral("A2|-33|-23|8.4|0.04|0.8|-0.4"),
          QStringLiteral("B1|1|-10|1.5|0.06|-0.03|0.15"), QStringLiteral("Z1|-|-|7|0|0|0")}},
        {"the second row's branch",
         TotalsKey::Client,
         {.branch = QStringLiteral("BR3")},
         {QStringLiteral("A1|26|50|21.2|0.02|-0.2|0.2")}},
        {"one code of two rows",
         TotalsKey::Branch,
         {.clientCode = QStringLiteral("A1")},
         {QStringLiteral("BR1|26|50|21.2|0.02|-0.2|0.2"), QStringLiteral("BR3|26|50|21.2|0.02|-0.2|0.2")}},
        {"a non-member row of a member's code", TotalsKey::Branch, {.branch = QStringLiteral("BR9")}, {}},
        {"a client without a code", TotalsKey::Group, {.group = QStringLiteral("G4")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(totals(c.key, c.filter), c.expected);
    }
}

TEST_P(GreeksTotalsTest, NoPositionsGiveNoRows) {
    db().exec(QStringLiteral("DELETE FROM SYSADM.NETPOS"));
    for (TotalsKey key : {TotalsKey::Branch, TotalsKey::Group, TotalsKey::Client, TotalsKey::Symbol})
        EXPECT_TRUE(totals(key).isEmpty());
}

// Each detail row with every figure, "|"-separated, NULL as "-".
QStringList detailTexts(const std::vector<positions::greeks::DetailRow>& rows) {
    QStringList out;
    for (const positions::greeks::DetailRow& r : rows) {
        QStringList cells{r.code, r.name, r.symbol,
                          r.expiry.isValid() ? r.expiry.toString(Qt::ISODate) : QStringLiteral("-"),
                          r.optionType};
        for (const core::Decimal* d :
             {&r.strike, &r.netQty, &r.avgRate, &r.closeRate, &r.mtm, &r.intrinsic, &r.sigma, &r.delta,
              &r.deltaValue, &r.gamma, &r.gammaValue, &r.theta, &r.thetaValue, &r.vega, &r.vegaValue})
            cells << figure(*d);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The read that gives the totals and the detail together gives what the two reads apart give, for
// each filter: positions of other option types, of no option type and of no client code are in
// the detail only, and a table read before lends its memory to the next without showing through.
// A branch of more symbols than a key's slots are scanned for: each symbol's futures still net
// apart, in reads that reuse the memory of the last. M1 holds k long and then 2k short of each of
// 24 symbols, the short ones read after every long one: the delta value is |k - 2k| = k each.
TEST_P(GreeksTotalsTest, AKeyOfManySymbolsNetsEachSymbolApart) {
    client(db(), QStringLiteral("M1"), QStringLiteral("BR7"), QStringLiteral("G7"));
    constexpr int kSymbols = 24;
    int deltaValue = 0;
    for (const int side : {1, -2}) {
        for (int k = 1; k <= kSymbols; ++k) {
            const QByteArray qty = QByteArray::number(side * k);
            position(db(), {.code = QStringLiteral("M1"),
                            .instrumentType = QStringLiteral("FUTSTK"),
                            .symbol = QStringLiteral("S%1").arg(k),
                            .optionType = QStringLiteral("FX"),
                            .netQty = qty.constData(),
                            .optMtm = "1"});
        }
    }
    for (int k = 1; k <= kSymbols; ++k) deltaValue += k;
    // The intrinsic value of a future is its MTM (0 here), in the client totals its OPT_MTM.
    const QString expected = QStringLiteral("|%1|0|%2|0|0|0").arg(2 * kSymbols).arg(deltaValue);
    const QString expectedOfClient = QStringLiteral("|%1|%1|%2|0|0|0").arg(2 * kSymbols).arg(deltaValue);
    const std::vector<TotalsKey> keys{TotalsKey::Branch, TotalsKey::Group, TotalsKey::Client};
    positions::greeks::TotalsWorkspace workspace;
    for (const char* read : {"first read", "a read into the same memory"}) {
        SCOPED_TRACE(read);
        const std::vector<std::vector<GreeksTotal>> totals =
            positions::greeks::readTotals(db(), {.branch = QStringLiteral("BR7")}, keys, &workspace);
        ASSERT_EQ(totals.size(), keys.size());
        EXPECT_EQ(texts(totals[0]), QStringList{QStringLiteral("BR7") + expected});
        EXPECT_EQ(texts(totals[1]), QStringList{QStringLiteral("G7") + expected});
        EXPECT_EQ(texts(totals[2]), QStringList{QStringLiteral("M1") + expectedOfClient});
    }
}

// A contract's Greeks rows of two instrument types, read in turns: a position counts every row of
// its own type, once each, and none of the other's.
TEST_P(GreeksTotalsTest, APositionCountsTheRowsOfItsOwnInstrumentType) {
    client(db(), QStringLiteral("T1"), QStringLiteral("BR8"), QStringLiteral("G8"));
    client(db(), QStringLiteral("T2"), QStringLiteral("BR8"), QStringLiteral("G8"));
    greeks(db(), {.strike = "300", .delta = "0.5", .gamma = "0.1"});
    greeks(db(),
           {.instrumentType = QStringLiteral("OPTSTK"), .strike = "300", .delta = "0.9", .gamma = "0.3"});
    greeks(db(), {.strike = "300", .delta = "0.25", .gamma = "0.2"});
    position(db(), {.code = QStringLiteral("T1"), .strike = "300", .netQty = "4"});
    position(db(), {.code = QStringLiteral("T2"),
                    .instrumentType = QStringLiteral("OPTSTK"),
                    .strike = "300",
                    .netQty = "2"});
    // T1: 4 x (0.5 + 0.25) and 4 x (0.1 + 0.2); T2: 2 x 0.9 and 2 x 0.3.
    EXPECT_EQ(totals(TotalsKey::Client, {.branch = QStringLiteral("BR8")}),
              (QStringList{QStringLiteral("T1|0|0|3|1.2|0|0"), QStringLiteral("T2|0|0|1.8|0.6|0|0")}));
}

TEST_P(GreeksTotalsTest, OneReadGivesTheTotalsAndTheDetailOfTheReadsApart) {
    position(db(), {.code = QStringLiteral("A1"), .optionType = QString(), .strike = "100", .netQty = "8"});
    position(db(), {.code = QString(), .strike = "100", .netQty = "9"});
    position(db(), {.code = QStringLiteral("Z1"),
                    .optionType = QStringLiteral("PA"),
                    .strike = "100",
                    .netQty = "-6",
                    .avgRate = "2"});
    const std::vector<TotalsKey> keys{TotalsKey::Branch, TotalsKey::Group, TotalsKey::Client,
                                      TotalsKey::Symbol};
    const std::vector<std::pair<const char*, TotalsFilter>> cases{
        {"every client", {}},
        {"a client", {.clientCode = QStringLiteral("A2")}},
        {"a group", {.group = QStringLiteral("G1")}},
        {"a branch", {.branch = QStringLiteral("BR1")}},
        {"a client no member", {.clientCode = QStringLiteral("N1")}},
        {"every client again", {}},
    };
    positions::greeks::TotalsWorkspace workspace;
    positions::greeks::DetailTable recycled;
    for (const auto& [name, filter] : cases) {
        SCOPED_TRACE(name);
        positions::greeks::TotalsAndDetail both =
            positions::greeks::readTotalsAndDetail(db(), filter, keys, &workspace, std::move(recycled));
        const std::vector<std::vector<GreeksTotal>> apart = positions::greeks::readTotals(db(), filter, keys);
        ASSERT_EQ(both.totals.size(), keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(texts(both.totals[k]), texts(apart[k]));
        std::vector<positions::greeks::DetailRow> detail;
        for (int r = 0; r < both.detail.size(); ++r) detail.push_back(both.detail.row(r));
        const positions::greeks::DetailFilter detailFilter{filter.clientCode, filter.group, filter.branch};
        const QStringList expected = detailTexts(positions::greeks::readDetail(db(), detailFilter, false));
        EXPECT_EQ(detailTexts(detail), expected);
        if (filter.clientCode.isEmpty() && filter.group.isEmpty() && filter.branch.isEmpty()) {
            // The members' positions: A1 four (one of no option type), A2 three (one "CA"), B1
            // two, Z1 two (one "PA"); none of N1 or of no code.
            EXPECT_EQ(expected.size(), 11);
        }
        recycled = std::move(both.detail);
    }
}

BRENIT_DATABASE_TEST_SUITE(GreeksTotalsTest);

}  // namespace
