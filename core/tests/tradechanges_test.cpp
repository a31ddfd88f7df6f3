#include <gtest/gtest.h>

#include <functional>

#include "core/db/catalogue.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "core/schema/tradechanges.h"
#include "testsupport/databasetest.h"

namespace {

// The trade table's change stamp as the start-up leaves it, on a trade table as a back office may
// declare it: prices to four places, which SQLite keeps by rounding triggers that update the row
// just written.
class TradeChangesTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        db::TableDef trades = schema::backOfficeShape(schema::fotrnmastTable());
        for (db::Column& c : trades.columns)
            if (c.name == QLatin1String("TRADEPRICE"))
                c = db::Column::number(QStringLiteral("TRADEPRICE"), 12, 4);
        db::SchemaEditor(db()).createTable(trades);
        insertTrade(100.5);
    }

    void insertTrade(double price) {
        db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (CLIENTCODE, TRN_QTY, TRADEPRICE, TRADESTATUS)"
                                 " VALUES ('C1', 25, :p, '11')"),
                  {{QStringLiteral(":p"), price}});
    }

    qint64 stamp() {
        const std::optional<qint64> s = schema::tradechanges::stamp(db());
        EXPECT_TRUE(s.has_value());
        return s.value_or(-1);
    }

    void dropDeleteTrigger() {
        db().exec(isSqlite() ? QStringLiteral("DROP TRIGGER sysadm.fotrnmast_changed_del")
                             : QStringLiteral("DROP TRIGGER fotrnmast_changed_del ON sysadm.fotrnmast"));
    }
};

// Each statement after a refresh has read the trades (markRead), and whether it moves the stamp.
TEST_P(TradeChangesTest, OnlyChangesToTradesAlreadyReadMoveTheStamp) {
    schema::ensureBackOfficeTables(db());
    struct Case {
        const char* name;
        std::function<void()> change;
        bool moves;
    };
    const Case cases[] = {
        {"a trade inserted", [this] { insertTrade(101.25); }, false},
        // Rounded to four places by the rounding trigger's update of the new row on SQLite.
        {"a trade inserted with more decimals than its price keeps", [this] { insertTrade(101.123456); },
         false},
        {"a column the refresh does not read",
         [this] { db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET BROKFLAG = 'Y'")); }, false},
        {"a trade re-assigned",
         [this] {
             db().exec(
                 QStringLiteral("UPDATE sysadm.fotrnmast SET CLIENTCODE = 'C2' WHERE ROW_ID = (SELECT"
                                " MIN(ROW_ID) FROM sysadm.fotrnmast)"));
         },
         true},
        {"a trade's time rewritten",
         [this] { db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET TRADE_TIME = '15:30:00'")); }, true},
        {"a price rewritten",
         [this] { db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET TRADEPRICE = 99.123456")); }, true},
        {"a trade deleted",
         [this] {
             db().exec(
                 QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE ROW_ID = (SELECT MAX(ROW_ID) FROM"
                                " sysadm.fotrnmast)"));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        schema::tradechanges::markRead(db());
        const qint64 before = stamp();
        c.change();
        EXPECT_EQ(stamp() != before, c.moves);
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.fotrnmast WHERE TRADEPRICE = 99.1235")),
              2)
        << "rounded as written";
}

// A counter made before the mark keeps its count and gets the current shape at start-up; without
// its triggers there is no stamp until the start-up makes them again.
TEST_P(TradeChangesTest, StartUpBringsTheCounterToItsCurrentShape) {
    db().exec(QStringLiteral("CREATE TABLE sysadm.TRADE_CHANGES (CHANGE_COUNT INTEGER)"));
    db().exec(QStringLiteral("INSERT INTO sysadm.TRADE_CHANGES (CHANGE_COUNT) VALUES (7)"));
    EXPECT_FALSE(schema::tradechanges::stamp(db()).has_value());
    schema::ensureBackOfficeTables(db());
    EXPECT_TRUE(db::sysadmColumnExists(db(), QStringLiteral("TRADE_CHANGES"), QStringLiteral("LAST_ROW_ID")));
    EXPECT_EQ(stamp(), 7);
    insertTrade(101.123456);
    EXPECT_EQ(stamp(), 7);
    db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET TRN_QTY = 50 WHERE TRADEPRICE = 100.5"));
    EXPECT_EQ(stamp(), 8);

    dropDeleteTrigger();
    EXPECT_FALSE(schema::tradechanges::stamp(db()).has_value());
    schema::ensureBackOfficeTables(db());
    EXPECT_EQ(stamp(), 8);

    // An update trigger made before the trade time was watched counts as missing.
    db().exec(isSqlite() ? QStringLiteral("DROP TRIGGER sysadm.fotrnmast_changed_upd")
                         : QStringLiteral("DROP TRIGGER fotrnmast_changed_upd ON sysadm.fotrnmast"));
    db().exec(isSqlite() ? QStringLiteral("CREATE TRIGGER sysadm.fotrnmast_changed_upd AFTER UPDATE OF"
                                          " CLIENTCODE, TRADESTATUS ON fotrnmast BEGIN UPDATE TRADE_CHANGES"
                                          " SET CHANGE_COUNT = CHANGE_COUNT + 1; END")
                         : QStringLiteral("CREATE TRIGGER fotrnmast_changed_upd AFTER UPDATE OF CLIENTCODE,"
                                          " TRADESTATUS ON sysadm.fotrnmast FOR EACH STATEMENT EXECUTE"
                                          " FUNCTION sysadm.fotrnmast_changed()"));
    EXPECT_FALSE(schema::tradechanges::stamp(db()).has_value());
    schema::ensureBackOfficeTables(db());
    EXPECT_EQ(stamp(), 8);
    db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET TRADE_TIME = '15:30:00' WHERE TRADEPRICE = 100.5"));
    EXPECT_EQ(stamp(), 9);
    db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast"));
    EXPECT_GT(stamp(), 8);
}

BRENIT_DATABASE_TEST_SUITE(TradeChangesTest);

}  // namespace
