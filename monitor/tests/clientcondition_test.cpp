/*
 * Checks how clientConditions splits a list of changed clients into SQL conditions, and that
 * together they select the right symbolmargin rows. Each case runs one query per condition with
 * that condition's own binds and gathers the codes of all the queries in one list, which is
 * compared after sorting.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "core/db/query.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/clientcondition.h"
#include "testsupport/databasetest.h"

namespace {

class ClientConditionTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::symbolmarginTable()});
        for (const char* code : {"", "A", "B", "C", "D", "E", "F'Q"})
            db().exec(
                QStringLiteral("INSERT INTO sysadm.symbolmargin (CLIENTCD, SYMBOL) VALUES (:c, 'NIFTY')"),
                {{QStringLiteral(":c"), QString::fromLatin1(code)}});
    }
};

TEST_P(ClientConditionTest, EachClientIsMatchedByOneConditionOfAFewCodes) {
    struct Case {
        const char* name;
        std::vector<monitor::ClientCode> changed;
        int perStatement;
        QStringList matched;  // "-" for NULL, each once
        std::size_t conditions;
    };
    // The limit counts codes only, and NULL rides along with the first batch: with 2 per
    // statement, NULL, A, C, E, Z gives two conditions, not three. NULL alone still needs one, and
    // an empty list gives none, so no query runs.
    const Case cases[] = {
        {"NullWithTheFirstCodes", {std::nullopt, "A", "C", "E", "Z"}, 2, {"-", "A", "C", "E"}, 2},
        {"NullAlone", {std::nullopt}, 2, {"-"}, 1},
        {"Nobody", {}, 2, {}, 0},
        {"EmptyCodeIsNull", {"B", "D", "", "F'Q"}, 1, {"-", "B", "D", "F'Q"}, 3},
        {"AllInOne", {"A", "B", "C"}, 500, {"A", "B", "C"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<monitor::ClientCondition> conditions = monitor::clientConditions(
            monitor::ChangedClients::only(c.changed), QStringLiteral("CLIENTCD"), c.perStatement);
        EXPECT_EQ(conditions.size(), c.conditions);
        QStringList matched;
        // Nothing removes duplicates here, so a row selected by two conditions would appear twice
        // and fail the comparison.
        for (const monitor::ClientCondition& condition : conditions) {
            db::Query q(db(),
                        QStringLiteral("SELECT CLIENTCD FROM sysadm.symbolmargin WHERE ") + condition.sql);
            q.bind(condition.binds).exec();
            while (q.next()) matched << (q.isNull(0) ? QStringLiteral("-") : q.text(0));
        }
        matched.sort();
        EXPECT_EQ(matched, c.matched);
    }
}

BRENIT_DATABASE_TEST_SUITE(ClientConditionTest);

}  // namespace
