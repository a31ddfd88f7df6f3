/*
 * Checks which rows readDetail returns, in which order and with which Greeks. Each fixture creates
 * its tables and fills in clients, positions or Greeks rows; the tests then call readDetail with a
 * filter and a flag, where false lists positions by client and true sums them by contract over the
 * clients, with "xx" as the code. Rows are turned into short texts for comparison, in the order
 * returned for the ordering and client tests, sorted for the Greeks rows. Net quantities differ
 * within each set of positions, so a quantity tells which position a row came from.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

#include "positions/greeks/greeksdetail.h"
#include "positions/tests/netposfixture.h"
#include "testsupport/databasetest.h"

namespace {

using namespace netposfixture;
using positions::greeks::DetailFilter;
using positions::greeks::DetailRow;

// Each row as "code|symbol|expiry|strike|option type|net qty", NULL as "-".
QStringList texts(const std::vector<DetailRow>& rows) {
    QStringList out;
    for (const DetailRow& r : rows) {
        out << QStringList{r.code,
                           r.symbol,
                           r.expiry.isValid() ? r.expiry.toString(Qt::ISODate) : QStringLiteral("-"),
                           r.strike.isNull() ? QStringLiteral("-")
                                             : QString::fromStdString(r.strike.toShortString()),
                           r.optionType,
                           QString::fromStdString(r.netQty.toShortString())}
                   .join(QLatin1Char('|'));
    }
    return out;
}

// Falls after the fixture's usual expiry, 25 July 2024, so that one contract can appear with two
// expiries.
const QDate kLater(2024, 8, 29);

// Positions entered out of order: clients of two branches, one without a branch (the head
// office's) and two groups; strikes whose text order differs from their value; a contract
// without an expiry.
class GreeksDetailOrderTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        createTables(db());
        // The arguments after the code are branch and group. C2 and C1 share a branch but not a
        // group, so the group decides between them; Z9 has no branch at all.
        client(db(), QStringLiteral("C2"), QStringLiteral("BR1"), QStringLiteral("G2"));
        client(db(), QStringLiteral("Z9"), QString(), QStringLiteral("G1"));
        client(db(), QStringLiteral("A1"), QStringLiteral("BR2"), QStringLiteral("G1"));
        client(db(), QStringLiteral("C1"), QStringLiteral("BR1"), QStringLiteral("G1"));
        // The strike stays a plain character pointer so that a null pointer can stand for a
        // position without a strike.
        const auto add = [this](const char* code, const char* symbol, const char* type, const char* strike,
                                const QDate& expiry, const char* qty) {
            position(db(), {.code = QString::fromLatin1(code),
                            .symbol = QString::fromLatin1(symbol),
                            .optionType = QString::fromLatin1(type),
                            .strike = strike,
                            .netQty = qty,
                            .expiry = expiry});
        };
        // C1 holds this same contract with quantity 5 below; it is the one contract held by two
        // clients, and so the one that combining has to add up.
        add("Z9", "NIFTY", "CE", "100", kNetposExpiry, "1");
        add("C1", "NIFTY", "PE", "100", kNetposExpiry, "2");
        add("C1", "NIFTY", "FX", nullptr, kNetposExpiry, "3");
        add("C1", "NIFTY", "CE", "100", kLater, "4");
        add("C1", "NIFTY", "CE", "100", kNetposExpiry, "5");
        // As text "100" sorts before "90"; by value 90 comes first, which is the order the tests
        // expect.
        add("C1", "NIFTY", "CE", "90", kNetposExpiry, "6");
        // An invalid date gives a position without an expiry, expected after the dated ones of its
        // symbol.
        add("C1", "NIFTY", "CE", "100", QDate(), "7");
        add("C1", "ACC", "CE", "1000", kLater, "8");
        add("A1", "ACC", "PE", "50", kNetposExpiry, "9");
        add("C2", "ACC", "CE", "50", kNetposExpiry, "10");
    }
};

TEST_P(GreeksDetailOrderTest, PositionsComeByBranchGroupClientAndContract) {
    // Branches come as BR1, BR2 and then Z9's missing one, placed as HO. Within BR1, group G1 (C1)
    // precedes G2 (C2). C1's own rows go by symbol, expiry, strike and option type, with a missing
    // expiry or strike last: for NIFTY in July that is 90 CE, 100 CE, 100 PE, then the FX row
    // without a strike.
    const QStringList expected{
        QStringLiteral("C1|ACC|2024-08-29|1000|CE|8"),  QStringLiteral("C1|NIFTY|2024-07-25|90|CE|6"),
        QStringLiteral("C1|NIFTY|2024-07-25|100|CE|5"), QStringLiteral("C1|NIFTY|2024-07-25|100|PE|2"),
        QStringLiteral("C1|NIFTY|2024-07-25|-|FX|3"),   QStringLiteral("C1|NIFTY|2024-08-29|100|CE|4"),
        QStringLiteral("C1|NIFTY|-|100|CE|7"),          QStringLiteral("C2|ACC|2024-07-25|50|CE|10"),
        QStringLiteral("A1|ACC|2024-07-25|50|PE|9"),    QStringLiteral("Z9|NIFTY|2024-07-25|100|CE|1")};
    EXPECT_EQ(texts(positions::greeks::readDetail(db(), {}, false)), expected);

    // Z9 is sorted under HO but has no branch stored, so filtering on HO must not find it in this
    // mode.
    DetailFilter headOffice;
    headOffice.branch = QStringLiteral("HO");
    EXPECT_TRUE(positions::greeks::readDetail(db(), headOffice, false).empty())
        << "apart from combined, the branch filter is exact";
}

TEST_P(GreeksDetailOrderTest, CombinedComesByContract) {
    // Ten positions become nine rows: NIFTY July 100 CE joins C1's 5 and Z9's 1 into 6. The 6 at
    // strike 90 is a single position of C1. Branch and group no longer affect the order, so the
    // ACC calls of C2 now stand beside the puts of A1.
    const QStringList expected{
        QStringLiteral("xx|ACC|2024-07-25|50|CE|10"),   QStringLiteral("xx|ACC|2024-07-25|50|PE|9"),
        QStringLiteral("xx|ACC|2024-08-29|1000|CE|8"),  QStringLiteral("xx|NIFTY|2024-07-25|90|CE|6"),
        QStringLiteral("xx|NIFTY|2024-07-25|100|CE|6"), QStringLiteral("xx|NIFTY|2024-07-25|100|PE|2"),
        QStringLiteral("xx|NIFTY|2024-07-25|-|FX|3"),   QStringLiteral("xx|NIFTY|2024-08-29|100|CE|4"),
        QStringLiteral("xx|NIFTY|-|100|CE|7")};
    EXPECT_EQ(texts(positions::greeks::readDetail(db(), {}, true)), expected);

    // In combined mode HO does take in the client without a branch. Only Z9's quantity of 1 is
    // left of the 6 above, which shows that the filter is applied before the sum.
    DetailFilter headOffice;
    headOffice.branch = QStringLiteral("HO");
    EXPECT_EQ(texts(positions::greeks::readDetail(db(), headOffice, true)),
              (QStringList{QStringLiteral("xx|NIFTY|2024-07-25|100|CE|1")}));
}

// The clients of a position as a join on the code finds them: every member row of the code (a
// code entered twice gives its positions twice, with each row's branch, group and name), no
// client of another member flag and none for a NULL code.
class GreeksDetailClientsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        createTables(db());
        // The last two arguments are the member flag and the name. The BR2 row of D1 is entered
        // before its BR1 row, so a result in order of entry would fail the comparison.
        client(db(), QStringLiteral("D1"), QStringLiteral("BR2"), QString(), QStringLiteral("Y"),
               QStringLiteral("Second D1"));
        client(db(), QStringLiteral("D1"), QStringLiteral("BR1"), QStringLiteral("G1"), QStringLiteral("Y"),
               QStringLiteral("First D1"));
        client(db(), QStringLiteral("E1"), QString(), QStringLiteral("G1"));
        client(db(), QStringLiteral("N1"), QStringLiteral("BR1"), QStringLiteral("G1"), QStringLiteral("N"));
        // A client without a code, to go with the position without one below; the two must not be
        // matched to each other.
        client(db(), QString(), QStringLiteral("BR1"), QStringLiteral("G1"));
        for (const auto& [code, qty] : {std::pair{"D1", "1"}, {"N1", "2"}, {"", "3"}, {"E1", "4"}})
            position(db(), {.code = QString::fromLatin1(code), .strike = "100", .netQty = qty});
    }
};

TEST_P(GreeksDetailClientsTest, EachMemberRowOfTheCodeThatPassesTheFilter) {
    // The three rows that can appear in this test. The name tells D1's two rows apart, as their
    // code and quantity are the same.
    const QString first = QStringLiteral("D1|First D1|1");
    const QString second = QStringLiteral("D1|Second D1|1");
    const QString headOffice = QStringLiteral("E1|Name of E1|4");
    struct Case {
        const char* what;
        DetailFilter filter;
        QStringList expected;
    };
    // Filters narrow together: E1 exists, but not in BR1, so that pair finds nothing. G1 drops the
    // second D1 row, which has no group, and BR2 keeps only that row. HO matches neither a missing
    // branch nor a missing group here, although the unfiltered list sorts E1's missing branch as
    // HO.
    const std::vector<Case> cases{
        {"no filter: by branch, a missing one as HO", {}, {first, second, headOffice}},
        {"client", {.clientCode = QStringLiteral("D1")}, {first, second}},
        {"client of another member flag", {.clientCode = QStringLiteral("N1")}, {}},
        {"group", {.group = QStringLiteral("G1")}, {first, headOffice}},
        {"group HO is not a missing group", {.group = QStringLiteral("HO")}, {}},
        {"branch", {.branch = QStringLiteral("BR2")}, {second}},
        {"branch HO is not a missing branch", {.branch = QStringLiteral("HO")}, {}},
        {"client and branch", {.clientCode = QStringLiteral("E1"), .branch = QStringLiteral("BR1")}, {}},
        {"symbol", {.symbol = QStringLiteral("NIFTY")}, {first, second, headOffice}},
        {"another symbol", {.symbol = QStringLiteral("ACC")}, {}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const DetailRow& r : positions::greeks::readDetail(db(), c.filter, false))
            got << QStringList{r.code, r.name, QString::fromStdString(r.netQty.toShortString())}.join(
                QLatin1Char('|'));
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // Combined, each member row counts: D1's position twice, E1's once.
    const std::vector<DetailRow> combined = positions::greeks::readDetail(db(), {}, true);
    // Guards the read of the first row below; the surviving positions share one contract and so
    // make one row.
    ASSERT_EQ(combined.size(), 1u);
    // D1 counts 1 for each of its two rows and E1 counts 4: 1 + 1 + 4 = 6. The 2 of N1 and the 3
    // without a code stay out.
    EXPECT_EQ(combined[0].netQty.toShortString(), "6");
}

// A contract with Greeks rows that differ only by instrument type: each position is listed once,
// with the row of its own instrument type, else the one whose type comes first in text order.
class GreeksDetailGreeksRowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        createTables(db());
        client(db(), QStringLiteral("C1"), QStringLiteral("BR1"), QStringLiteral("G1"));
        // The three deltas differ, so a delta in the result names the row it was taken from.
        // OPTSTK is entered before OPTIDX at strike 100, so picking the first row entered would
        // not pass for picking the first in text order.
        greeks(db(), {.instrumentType = QStringLiteral("OPTSTK"), .strike = "100", .delta = "0.2"});
        greeks(db(), {.instrumentType = QStringLiteral("OPTIDX"), .strike = "100", .delta = "0.4"});
        greeks(db(), {.instrumentType = QStringLiteral("OPTSTK"), .strike = "200", .delta = "0.6"});
    }
};

TEST_P(GreeksDetailGreeksRowTest, OnePositionOneRowWithTheGreeksOfItsOwnInstrumentType) {
    const auto add = [this](const char* instrumentType, const char* strike, const char* qty) {
        position(db(), {.code = QStringLiteral("C1"),
                        .instrumentType = QString::fromLatin1(instrumentType),
                        .strike = strike,
                        .netQty = qty});
    };
    add("OPTIDX", "100", "1");  // two rows: its own type's
    add("OPTSTK", "100", "2");  // the same contract as a stock option: the other row
    add("OPTCUR", "100", "3");  // neither type: OPTIDX, first in text order
    add("OPTIDX", "200", "4");  // only another type's row: that one
    add("OPTIDX", "400", "5");  // no row at all: no Greeks
    // Gives strike, net quantity and delta, with "-" where the position found no Greeks.
    const auto deltas = [](const std::vector<DetailRow>& rows) {
        QStringList out;
        for (const DetailRow& r : rows)
            out << QStringLiteral("%1|%2|%3")
                       .arg(QString::fromStdString(r.strike.toShortString()),
                            QString::fromStdString(r.netQty.toShortString()),
                            r.delta.isNull() ? QStringLiteral("-")
                                             : QString::fromStdString(r.delta.toShortString()));
        // Sorted so that the comparison concerns only which Greeks each position gets, not the
        // order of the rows. With three-digit strikes the text order is also the order by value.
        std::sort(out.begin(), out.end());
        return out;
    };
    // Five positions give five rows: the two Greeks rows at strike 100 must not double the
    // positions there, and the position at strike 400 must stay in the list without Greeks.
    EXPECT_EQ(deltas(positions::greeks::readDetail(db(), {}, false)),
              (QStringList{"100|1|0.4", "100|2|0.2", "100|3|0.4", "200|4|0.6", "400|5|-"}));
    // Combined, a contract's positions are summed per instrument type: the same rows.
    EXPECT_EQ(deltas(positions::greeks::readDetail(db(), {}, true)),
              (QStringList{"100|1|0.4", "100|2|0.2", "100|3|0.4", "200|4|0.6", "400|5|-"}));
}

// The three fixtures are instantiated separately; a TEST_P test whose fixture is left out here
// would not run.
BRENIT_DATABASE_TEST_SUITE(GreeksDetailGreeksRowTest);
BRENIT_DATABASE_TEST_SUITE(GreeksDetailOrderTest);
BRENIT_DATABASE_TEST_SUITE(GreeksDetailClientsTest);

}  // namespace
