#include <gtest/gtest.h>

#include <memory>

#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "core/schema/inputchanges.h"
#include "core/schema/programtables.h"
#include "testsupport/databasetest.h"

namespace {

// A watched table and a number column of it an update may write.
struct WatchedColumn {
    const char* table;  // schema.name
    const char* column;
};
const WatchedColumn kWatchedColumns[] = {
    {"sysadm.PARTYMST", "CLLIMIT"},         {"sysadm.partytrn", "CREDIT"},    {"sysadm.holding", "VALUE"},
    {"system.repcat$_param_file", "PRICE"}, {"sysadm.FOMTMPER", "MTMVALPER"}, {"sysadm.OTM_POSITION", "STRK"},
    {"sysadm.crossmargin", "UNITS"},        {"sysadm.CONTRACTS", "LOTSIZE"},
};

// The tables the live refresh reads besides the trades and prices, with their change stamp as the
// start-up leaves it.
class InputChangesTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::partyMasterTable(), schema::partytrnTable(), schema::holdingTable(),
                   schema::repcatParamFileTable(), schema::fomtmperTable(), schema::otmPositionTable(),
                   schema::crossmarginTable(), schema::contractsTable(), schema::symbolmarginTable()});
        schema::inputchanges::ensure(db());
    }

    qint64 stamp() { return stampOf(db()); }
    static qint64 stampOf(db::Database& on) {
        const std::optional<qint64> s = schema::inputchanges::stamp(on);
        EXPECT_TRUE(s.has_value());
        return s.value_or(-1);
    }

    void exec(const QString& statement) { db().exec(statement); }

    // The name of one trigger of the table (its update trigger).
    static QString updateTrigger(const QString& table) {
        return table.section(QLatin1Char('.'), 1).toLower().replace(QLatin1Char('$'), QLatin1Char('_')) +
               QStringLiteral("_inputs_upd");
    }

    // Drops one trigger of the table.
    void dropTrigger(const QString& table) {
        if (isSqlite())
            exec(QStringLiteral("DROP TRIGGER %1.%2")
                     .arg(table.section(QLatin1Char('.'), 0, 0), updateTrigger(table)));
        else
            exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(updateTrigger(table), table));
    }
};

// Every statement that inserts, updates or deletes a row of a watched table moves the stamp (on
// SQLite the risk table's inserts and deletes excepted: its state shows them); one that touches no
// row does not, nor the SPAN stage's own row-kind change of the risk rows, nor a write to another
// table.
TEST_P(InputChangesTest, EveryChangeOfAWatchedTableMovesTheStamp) {
    for (const WatchedColumn& w : kWatchedColumns) {
        const QString table = QString::fromLatin1(w.table);
        const QString column = QString::fromLatin1(w.column);
        SCOPED_TRACE(w.table);
        const bool rows = !isSqlite() || !table.startsWith(QLatin1String("system."));
        struct Step {
            const char* name;
            QString statement;
            bool moves;
        };
        const Step steps[] = {
            {"an insert of no row",
             QStringLiteral("INSERT INTO %1 (%2) SELECT 1 WHERE 1 = 0").arg(table, column), false},
            {"insert", QStringLiteral("INSERT INTO %1 (%2) VALUES (1)").arg(table, column), rows},
            {"an update of no row", QStringLiteral("UPDATE %1 SET %2 = 5 WHERE %2 = 99").arg(table, column),
             false},
            {"a delete of no row", QStringLiteral("DELETE FROM %1 WHERE %2 = 99").arg(table, column), false},
            {"update", QStringLiteral("UPDATE %1 SET %2 = 2").arg(table, column), true},
            // SQLite's triggers count each row an update touches; PostgreSQL's the rows it changed.
            {"an update writing the row back as it was",
             QStringLiteral("UPDATE %1 SET %2 = 2").arg(table, column), isSqlite()},
            {"delete", QStringLiteral("DELETE FROM %1").arg(table), rows},
            {"insert again", QStringLiteral("INSERT INTO %1 (%2) VALUES (3)").arg(table, column), rows},
            {"emptied", db().dialect().truncateSql(table), rows},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            const qint64 before = stamp();
            exec(s.statement);
            EXPECT_EQ(stamp() > before, s.moves);
            EXPECT_GE(stamp(), before);
        }
    }

    exec(QStringLiteral(
        "INSERT INTO system.repcat$_param_file (INSTRUMENT_TYPE, INDEXTYPE, STRIKEPRICE, PRICE)"
        " VALUES ('C', 'OPT', 24000, 12.5)"));
    struct KindCase {
        const char* name;
        const char* statement;
        bool moves;
    };
    const KindCase kindCases[] = {
        {"the row-kind change",
         "UPDATE system.repcat$_param_file SET INSTRUMENT_TYPE = NULL WHERE STRIKEPRICE <> 0 AND"
         " INSTRUMENT_TYPE = 'C' AND PRICE <> 0 AND INDEXTYPE = 'OPT'",
         false},
        {"a kind set", "UPDATE system.repcat$_param_file SET INSTRUMENT_TYPE = 'C'", true},
        {"another kind", "UPDATE system.repcat$_param_file SET INSTRUMENT_TYPE = 'P'", true},
        {"a kind and a price", "UPDATE system.repcat$_param_file SET INSTRUMENT_TYPE = NULL, PRICE = 13",
         true},
        {"the row-kind change finding no row",
         "UPDATE system.repcat$_param_file SET INSTRUMENT_TYPE = NULL WHERE STRIKEPRICE <> 0 AND"
         " INSTRUMENT_TYPE = 'C' AND PRICE <> 0 AND INDEXTYPE = 'OPT'",
         false},
        {"a table the refresh writes", "UPDATE sysadm.symbolmargin SET SPAN = 1", false},
        {"rows of a table the refresh writes", "INSERT INTO sysadm.symbolmargin (SPAN) VALUES (1)", false},
    };
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(c.name);
        const qint64 before = stamp();
        exec(QString::fromLatin1(c.statement));
        EXPECT_EQ(stamp() != before, c.moves);
    }
}

// Without a trigger of a watched table, or a counter row, there is no stamp until the start-up
// makes them again, and the count never goes back. A watched table that does not exist has
// nothing to watch; made again without its triggers, it has no stamp.
TEST_P(InputChangesTest, AMissingTriggerOrCounterLeavesNoStamp) {
    for (const WatchedColumn& w : kWatchedColumns) {
        const QString table = QString::fromLatin1(w.table);
        SCOPED_TRACE(w.table);
        exec(QStringLiteral("DELETE FROM %1").arg(table));
        const qint64 before = stamp();
        dropTrigger(table);
        EXPECT_FALSE(schema::inputchanges::stamp(db()).has_value());
        schema::inputchanges::ensure(db());
        EXPECT_EQ(stamp(), before);
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (1)").arg(table, QString::fromLatin1(w.column)));
        exec(QStringLiteral("UPDATE %1 SET %2 = 2").arg(table, QString::fromLatin1(w.column)));
        EXPECT_GT(stamp(), before);
    }

    exec(QStringLiteral("DELETE FROM sysadm.INPUT_CHANGES WHERE SLOT = 0"));
    EXPECT_FALSE(schema::inputchanges::stamp(db()).has_value());
    schema::inputchanges::ensure(db());
    stamp();

    db::SchemaEditor(db()).dropTable(QStringLiteral("sysadm"), QStringLiteral("holding"));
    stamp();
    testsupport::createTables(db(), {schema::holdingTable()});
    EXPECT_FALSE(schema::inputchanges::stamp(db()).has_value());
    schema::inputchanges::ensure(db());
    const qint64 before = stamp();
    exec(QStringLiteral("INSERT INTO sysadm.holding (VALUE) VALUES (5)"));
    EXPECT_GT(stamp(), before);
}

// A database whose start-up made the triggers of an earlier shape (on PostgreSQL one trigger per
// statement of every event, which counted a statement that touched no row) has no stamp until the
// start-up makes them again; then only changed rows count.
TEST_P(InputChangesTest, TriggersOfAnEarlierShapeAreMadeAgain) {
    if (isSqlite()) GTEST_SKIP() << "SQLite's triggers have always run once a row";
    const QString table = QStringLiteral("sysadm.partytrn");
    for (const char* suffix : {"_ins", "_del", "_upd", "_trunc"})
        exec(QStringLiteral("DROP TRIGGER partytrn_inputs%1 ON %2").arg(QLatin1String(suffix), table));
    exec(QStringLiteral("CREATE TRIGGER partytrn_inputs AFTER INSERT OR DELETE OR TRUNCATE OR UPDATE ON %1"
                        " FOR EACH STATEMENT EXECUTE FUNCTION sysadm.input_changed()")
             .arg(table));
    EXPECT_FALSE(schema::inputchanges::stamp(db()).has_value());
    schema::inputchanges::ensure(db());
    const qint64 before = stamp();
    exec(QStringLiteral("DELETE FROM %1 WHERE PARTY_CD = 'NONE'").arg(table));
    EXPECT_EQ(stamp(), before);
    exec(QStringLiteral("INSERT INTO %1 (PARTY_CD, CREDIT) VALUES ('C1', 100)").arg(table));
    EXPECT_EQ(stamp(), before + 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM pg_trigger WHERE tgname = 'partytrn_inputs'")),
              0);
}

// Another connection's change counts once it commits, not before: a reader that cannot see the
// change yet never keeps a stamp that already counts it.
TEST_P(InputChangesTest, AnotherConnectionsChangeCountsWhenItCommits) {
    const std::unique_ptr<db::Database> other = db::Database::open(connectionSettings());
    const qint64 before = stamp();
    {
        db::Transaction tx(*other);
        other->exec(QStringLiteral("INSERT INTO sysadm.partytrn (PARTY_CD, CREDIT) VALUES ('C1', 100)"));
        EXPECT_EQ(stampOf(*other), before + 1) << "its own change shows to itself";
        EXPECT_EQ(stamp(), before);
        tx.commit();
    }
    EXPECT_EQ(stamp(), before + 1);
}

BRENIT_DATABASE_TEST_SUITE(InputChangesTest);

}  // namespace
