/*
 * Runs the lookup, sequence, combo-filling and rounding functions against a live database and
 * compares what they return with rows the tests have just put there. The fixture makes the
 * foundation tables before a test body starts, so a test only inserts its own rows through db()
 * and calls the functions on that same connection. The rounding test turns this round: there the
 * database's own ROUND is the reference and the C++ function is what gets measured. The macro at
 * the end supplies the databases the suite runs on.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <cmath>

#include "core/base/decimalvariant.h"
#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "core/ui/widgetfunctions.h"
#include "testsupport/databasetest.h"

namespace {

class FunctionsDbTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { schema::ensureFoundationTables(db()); }
    // The code and the name go in as bound values, so a quote in either needs no escaping. A null
    // QString as the name makes a client that exists but has no name.
    void addClient(const QString& code, const QString& name) {
        db().exec(QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME) values (:c, :n)"),
                  {{QStringLiteral(":c"), code}, {QStringLiteral(":n"), name}});
    }
};

TEST_P(FunctionsDbTest, ClientNameAndExistence) {
    addClient(QStringLiteral("C001"), QStringLiteral("Ramesh Traders"));
    addClient(QStringLiteral("C002"), QString());
    // Stored without a quote for the two A'B checks below: PartyExists strips the quote and finds
    // AB, while GetPartyName takes the code as it stands and finds nothing.
    addClient(QStringLiteral("AB"), QStringLiteral("Quoted"));

    EXPECT_EQ(functions::GetPartyName(db(), QStringLiteral("C001")), QStringLiteral("Ramesh Traders"));
    // The result is the same as for an unknown code, so an empty name does not tell whether the
    // client exists; PartyExists answers that.
    EXPECT_EQ(functions::GetPartyName(db(), QStringLiteral("C002")), QString()) << "a null name";
    EXPECT_EQ(functions::GetPartyName(db(), QStringLiteral("NOBODY")), QString());
    EXPECT_EQ(functions::GetPartyName(db(), QString()), QString());
    // A quote is only a character of the code: nothing matches, nothing breaks.
    EXPECT_EQ(functions::GetPartyName(db(), QStringLiteral("A'B")), QString());
    // Pasted into the statement's text, this code would make the condition true for every row; no
    // name comes back because it is compared as one value.
    EXPECT_EQ(functions::GetPartyName(db(), QStringLiteral("x' or '1'='1")), QString());

    EXPECT_TRUE(functions::PartyExists(db(), QStringLiteral("C002")));
    EXPECT_TRUE(functions::PartyExists(db(), QStringLiteral("A'B"))) << "quotes are removed first";
    EXPECT_FALSE(functions::PartyExists(db(), QStringLiteral("c001"))) << "codes compare exactly";
    EXPECT_FALSE(functions::PartyExists(db(), QString()));
}

TEST_P(FunctionsDbTest, SequenceGivesIncreasingNumbers) {
    // Only growth is checked, not steps of one: callers may count on a larger number each time,
    // not on numbers without gaps.
    const qint32 first = functions::NextSequence(db());
    const qint32 second = functions::NextSequence(db());
    const qint32 third = functions::NextSequence(db());
    EXPECT_GT(first, 0);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_P(FunctionsDbTest, FillBranchComboAppendsEveryTime) {
    // Inserted out of alphabetical order, so that AHD, DEL, MUM in the list shows the function's
    // sorting and not the order of insertion.
    for (const QString& code : {QStringLiteral("MUM"), QStringLiteral("AHD"), QStringLiteral("DEL")})
        db().exec(QStringLiteral("insert into sysadm.branchmst (CODE) values (:c)"),
                  {{QStringLiteral(":c"), code}});
    QComboBox list;
    list.addItem(QStringLiteral("ALL"));
    functions::FillBranchCombo(db(), &list);
    // The second call neither clears the list nor skips codes already in it: 1 + 3 + 3 = 7
    // entries. A caller that wants a fresh list has to clear it first.
    functions::FillBranchCombo(db(), &list);
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items << list.itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("ALL"), QStringLiteral("AHD"), QStringLiteral("DEL"),
                                  QStringLiteral("MUM"), QStringLiteral("AHD"), QStringLiteral("DEL"),
                                  QStringLiteral("MUM")}));
}

TEST_P(FunctionsDbTest, FoundationTablesAreCreatedOnceAndKept) {
    addClient(QStringLiteral("KEEP"), QStringLiteral("Kept"));
    // One number is used up first, so `before` is at least the second one. A sequence started
    // afresh would then give a number no larger than `before`, and the check below would fail.
    functions::NextSequence(db());
    const qint32 before = functions::NextSequence(db());
    schema::ensureFoundationTables(db());
    EXPECT_TRUE(functions::PartyExists(db(), QStringLiteral("KEEP")));
    EXPECT_GT(functions::NextSequence(db()), before) << "the sequence is not reset";
    // Compared in upper case, so the test does not depend on the case in which a database reports
    // its column names.
    EXPECT_EQ(db::Catalogue(db())
                  .columnNames(QStringLiteral("sysadm"), QStringLiteral("PARTYMST"))
                  .first()
                  .toUpper(),
              QStringLiteral("PAR_CODE"));
}

TEST_P(FunctionsDbTest, OraRoundMatchesTheDatabaseRound) {
    if (isSqlite())
        GTEST_SKIP() << "SQLite's ROUND is the program's own; PostgreSQL's numeric ROUND is the reference";
    // Halves at every magnitude, and values with digits past the fifteenth.
    QList<double> values = {2.675,   -2.5,         0.5,
                            1.005,   -1.005,       9.995,
                            0.125,   1234567.8945, 0.0049999999999999,
                            1e-9,    5e-7,         987654321012.345,
                            -0.0005, 1.45e15,      2.5e-5};
    // A fixed seed gives the same 300 values in every run, so a failure can be repeated. The
    // multiplication overflows on purpose: unsigned arithmetic wraps.
    quint64 seed = 20220728;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits divided by 2^53, which a double holds exactly.
        const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;  // [0, 1)
        const int scale = static_cast<int>((seed >> 3) % 15) - 7;                  // 1e-7 .. 1e7
        double x = (unit - 0.5) * std::pow(10.0, scale);
        // For example 12.3456 becomes 12.346 and then 12.3465, halfway between two values of three
        // places. Random figures would hardly ever land on such a tie.
        if (i % 3 == 0) x = std::round(x * 1000.0) / 1000.0 + 0.0005;  // a decimal tie at 3 places
        values << x;
    }
    db::Query query(db(), QStringLiteral("select round(cast(:x as numeric), :n)"));
    // The exact decimal of every figure rounds as NUMERIC does, digit for digit.
    db::Query exact(db(), QStringLiteral("select round(cast(:x as numeric), :n)"));
    exact.exactNumbers();
    for (const double x : values) {
        for (int n = -3; n <= 8; ++n) {
            // Fifteen digits give back the decimal a user meant: 2.675 is stored slightly below
            // itself but is sent as 2.675, so the reference rounds it to 2.68 at two places, and
            // OraRound of the double must agree.
            const QString text = QString::number(x, 'g', 15);
            query.bind(QStringLiteral(":x"), text).bind(QStringLiteral(":n"), n).exec();
            ASSERT_TRUE(query.next());
            EXPECT_EQ(functions::OraRound(x, n), query.number(0)) << text.toStdString() << " to " << n;

            // Seventeen digits show what the double really holds: the same 2.675 is now
            // 2.6749999999999998 and rounds to 2.67. The decimal overload has to follow these
            // digits without the fifteen-digit reading.
            const QString full = QString::number(x, 'g', 17);
            exact.bind(QStringLiteral(":x"), full).bind(QStringLiteral(":n"), n).exec();
            ASSERT_TRUE(exact.next());
            EXPECT_EQ(functions::OraRound(*core::parseDecimal(full), n), exact.decimal(0))
                << full.toStdString() << " to " << n;
        }
    }
}

BRENIT_DATABASE_TEST_SUITE(FunctionsDbTest);

}  // namespace
