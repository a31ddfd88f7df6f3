/*
 * Checks which symbolmargin rows the condition of a ChangedClientTable selects for a given list of
 * client codes. The fixture inserts one row per code. Each case then opens a transaction, stages
 * its clients, puts the condition into a query and compares the codes read back, before it drops
 * the staged table and commits.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/changedclienttable.h"
#include "testsupport/databasetest.h"

namespace {

class ChangedClientTableTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::symbolmarginTable(), schema::livemarginTable()});
        // The row with the empty code is the one read back as NULL, and the quote in F'Q would end
        // a literal pasted unescaped into SQL.
        for (const char* code : {"", "A", "B", "C", "D", "E", "F'Q"})
            db().exec(
                QStringLiteral("INSERT INTO sysadm.symbolmargin (CLIENTCD, SYMBOL) VALUES (:c, 'NIFTY')"),
                {{QStringLiteral(":c"), QString::fromLatin1(code)}});
    }
};

TEST_P(ChangedClientTableTest, TheConditionKeepsTheStagedClientsRows) {
    struct Case {
        const char* name;
        std::vector<monitor::ClientCode> clients;
        QStringList matched;  // "-" for NULL
    };
    const Case cases[] = {
        {"NullAndCodes", {std::nullopt, "A", "C", "E", "Z"}, {"-", "A", "C", "E"}},
        {"NullAlone", {std::nullopt}, {"-"}},
        {"Nobody", {}, {}},
        {"EmptyCodeIsNull", {"B", "D", "", "F'Q"}, {"-", "B", "D", "F'Q"}},
        // A pseudo-client's code is longer than a client's: the table holds it all the same.
        {"PseudoClient", {"*#TRADINGCODE1234#*", "A"}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Transaction tx(db());
        monitor::ChangedClientTable staged(db(), monitor::ChangedClients::only(c.clients));
        QStringList matched;
        {
            // The block destroys the query before drop() runs, so no cursor is left open over the
            // staged clients.
            db::Query q(db(), QStringLiteral("SELECT CLIENTCD FROM sysadm.symbolmargin WHERE ") +
                                  staged.condition(QStringLiteral("CLIENTCD")));
            q.exec();
            while (q.next()) matched << (q.isNull(0) ? QStringLiteral("-") : q.text(0));
        }
        matched.sort();
        EXPECT_EQ(matched, c.matched);
        staged.drop();
        tx.commit();
    }
}

BRENIT_DATABASE_TEST_SUITE(ChangedClientTableTest);

}  // namespace
