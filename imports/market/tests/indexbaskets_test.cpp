/*
 * Checks saving and reading an index's basket of symbols and units directly on the database,
 * without a window. The fixture holds two baskets: NIFTY, which the tests save over, and
 * BANKNIFTY, which shows whether a save reached beyond the index it was given. One test saves good
 * rows and compares the whole table, the other passes bad rows and expects a single message and an
 * unchanged table.
 */
#include <gtest/gtest.h>

#include "core/schema/programtables.h"
#include "imports/market/indexbaskets.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using market::baskets::BasketRow;
using market::baskets::saveBasket;

class IndexBasketsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::crossmarginTable()});
        db().exec(
            QStringLiteral("INSERT INTO sysadm.crossmargin (INDEX1, SYMBOL, UNITS) VALUES"
                           " ('NIFTY', 'RELIANCE', 12), ('NIFTY', 'TCS', 3), ('BANKNIFTY', 'SBIN', 40)"));
    }
    // Returns both baskets in a fixed order, so one comparison covers the basket saved and the one
    // that must stay.
    QStringList table() {
        return testsupport::rows(db(), QStringLiteral("SELECT INDEX1, SYMBOL, UNITS FROM sysadm.crossmargin"
                                                      " ORDER BY INDEX1, SYMBOL"));
    }
};

// The basket chosen is replaced by the rows with both cells (trimmed, the symbols in capitals);
// the others stay.
TEST_P(IndexBasketsTest, ReplacesTheBasketChosen) {
    // In the first case TCS has no units and the row with 7 has no symbol; both are left out
    // without a message, so NIFTY ends with INFY and ITC only.
    const struct Case {
        const char* name;
        QList<BasketRow> rows;
        QStringList table;
    } cases[] = {
        {"rows with both cells",
         {{0, " INFY ", "5"}, {1, "TCS", ""}, {2, "", "7"}, {3, "ITC", " 100 "}},
         {"BANKNIFTY|SBIN|40", "NIFTY|INFY|5", "NIFTY|ITC|100"}},
        {"empty grid empties the basket", {{0, "", ""}}, {"BANKNIFTY|SBIN|40"}},
        {"symbols in capitals without blanks",
         {{0, " infy", "5"}, {1, "Itc ", "100"}},
         {"BANKNIFTY|SBIN|40", "NIFTY|INFY|5", "NIFTY|ITC|100"}},
    };
    // The cases share one table and run in order: the third saves into the basket the second has
    // just emptied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Outcome outcome = saveBasket(db(), QStringLiteral("NIFTY"), c.rows);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Index List Saved Successfully"));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
        EXPECT_EQ(table(), c.table);
    }
    // Reading returns symbol and units as text, without the index name.
    EXPECT_EQ(market::baskets::readBasket(db(), QStringLiteral("BANKNIFTY")),
              (QList<QVariantList>{{QStringLiteral("SBIN"), QStringLiteral("40")}}));
}

TEST_P(IndexBasketsTest, RefusesBadRowsAndWritesNothing) {
    // The first number in each row is its grid position counted from 0, while messages count from
    // 1: INFY at positions 0 and 2 is reported in rows 1 and 3. Duplicates are compared after
    // trimming and capitalising, so "sbin" and " SBIN " collide.
    const struct Case {
        const char* name;
        QString index;
        QList<BasketRow> rows;
        const char* message;
    } cases[] = {
        {"units 0", "NIFTY", {{0, "INFY", "0"}}, "Row 1: Units \"0\" is out of range (1 to 99999)"},
        {"units 2.5", "NIFTY", {{0, "INFY", "1"}, {1, "ITC", "2.5"}}, "Row 2: Units \"2.5\""},
        {"units of six digits", "NIFTY", {{0, "INFY", "100000"}}, "Row 1: Units \"100000\" is out of range"},
        {"symbol too long", "NIFTY", {{0, "ABCDEFGHIJK", "1"}}, "Row 1: Symbol \"ABCDEFGHIJK\""},
        {"nul in the symbol",
         "NIFTY",
         {{0, QStringLiteral("IN") + QChar(0) + QStringLiteral("FY"), "1"}},
         "Row 1: Symbol \"IN?FY\" holds a control character (0x00)."},
        {"symbol twice", "NIFTY", {{0, "INFY", "1"}, {2, "INFY", "2"}}, "INFY is in rows 1 and 3"},
        {"symbol twice in either case",
         "NIFTY",
         {{0, "sbin", "1"}, {1, " SBIN ", "2"}},
         "SBIN is in rows 1 and 2"},
        {"no index", "", {{0, "INFY", "1"}}, "Choose the index"},
    };
    // Taken once for the whole loop, since no case may write. The case with units 2.5 has a good
    // first row, so a save that wrote row by row before checking would show here.
    const QStringList before = table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Outcome outcome = saveBasket(db(), c.index, c.rows);
        EXPECT_FALSE(outcome.changed);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
        // The expected text is only a part of the message, so a case may give just its beginning.
        EXPECT_TRUE(outcome.messages[0].text.contains(QString::fromUtf8(c.message)))
            << outcome.messages[0].text.toStdString();
        EXPECT_EQ(table(), before);
    }
}

BRENIT_DATABASE_TEST_SUITE(IndexBasketsTest);

}  // namespace
