#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/bulkinserter.h"
#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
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
        {"an update of no trade",
         [this] { db().exec(QStringLiteral("UPDATE sysadm.fotrnmast SET CLIENTCODE = 'C2' WHERE 1 = 0")); },
         false},
        {"a delete of no trade",
         [this] { db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE TRADESTATUS = '12'")); },
         false},
        {"a trade's client and price written back as they were",
         [this] {
             db().exec(
                 QStringLiteral("UPDATE sysadm.fotrnmast SET CLIENTCODE = CLIENTCODE, TRADEPRICE ="
                                " TRADEPRICE, TRADE_TIME = TRADE_TIME"));
         },
         false},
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

// A reader of the trade table as the refresh and the status boxes read it: every row up to the
// highest ROW_ID, then at each later read the rows above it, with the check that none came in
// unseen.
struct TradeTableReader {
    schema::tradechanges::ReadPoint point;
    qint64 upTo = 0;

    void readWhole(db::Database& db) {
        point.inserted = schema::tradechanges::insertedCount(db);
        db::Query q(db, QStringLiteral("SELECT COUNT(*), COALESCE(MAX(ROW_ID), 0) FROM sysadm.fotrnmast"));
        q.exec();
        q.next();
        point.rows = q.integer(0);
        upTo = q.integer(1);
    }

    // Whether the added read was trusted; `missed` tells whether a row came in unseen.
    bool readAdded(db::Database& db, bool& missed) {
        db::Transaction tx(db);
        db::Query q(
            db, QStringLiteral("SELECT COUNT(*), MAX(ROW_ID) FROM sysadm.fotrnmast WHERE ROW_ID > :after"));
        q.bind({{QStringLiteral(":after"), upTo}}).exec();
        q.next();
        const qint64 added = q.integer(0);
        const qint64 newUpTo = added > 0 ? q.integer(1) : upTo;
        missed = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.fotrnmast WHERE ROW_ID <= :upto"),
                           {{QStringLiteral(":upto"), newUpTo}})
                     .toLongLong() != point.rows + added;
        const bool trusted = schema::tradechanges::noneUnseen(db, point, added, newUpTo);
        tx.commit();
        if (trusted) upTo = newUpTo;
        return trusted;
    }
};

// After each step of each case, whether the reader's added read is trusted: never when a row came
// in below the highest ROW_ID it had read, by whatever path, and always when none did.
TEST_P(TradeChangesTest, NoTradeComesInUnseenBelowTheRowsRead) {
    schema::ensureBackOfficeTables(db());
    EXPECT_EQ(schema::tradechanges::insertedCount(db()).has_value(), !isSqlite());
    const auto lastRowId = [this] {
        return db().scalar(QStringLiteral("SELECT MAX(ROW_ID) FROM sysadm.fotrnmast")).toLongLong();
    };
    qint64 freeRowId = 0;  // a ROW_ID left free below the highest, made before each case
    const auto insertAt = [this](db::Database& on, qint64 rowId) {
        on.exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (ROW_ID, CLIENTCODE, TRN_QTY, TRADEPRICE,"
                               " TRADESTATUS) VALUES (:id, 'C3', 5, 100, '11')"),
                {{QStringLiteral(":id"), rowId}});
    };
    const auto bulkLoad = [this](const std::vector<qint64>& rowIds, int plainRows) {
        db::Transaction tx(db());
        if (!rowIds.empty()) {
            db::BulkInserter load(
                db(), QStringLiteral("sysadm.fotrnmast"),
                {QStringLiteral("ROW_ID"), QStringLiteral("CLIENTCODE"), QStringLiteral("TRN_QTY")});
            for (qint64 id : rowIds) load.integer(id).text(u"C4").integer(10).endRow();
            EXPECT_EQ(load.finish(), qint64(rowIds.size()));
        }
        if (plainRows > 0) {
            db::BulkInserter load(db(), QStringLiteral("sysadm.fotrnmast"),
                                  {QStringLiteral("CLIENTCODE"), QStringLiteral("TRN_QTY")});
            for (int i = 0; i < plainRows; ++i) load.text(u"C4").integer(10 + i).endRow();
            EXPECT_EQ(load.finish(), plainRows);
        }
        tx.commit();
    };
    // Another connection's insert held open while this one inserts and commits (PostgreSQL:
    // SQLite has one writer at a time).
    std::unique_ptr<db::Database> other;
    std::unique_ptr<db::Transaction> otherTx;
    // Its insert holds its slot of the insert count until it commits, so it must count in another
    // slot than this connection: an insert here into the same slot would wait on it for ever, on
    // the one thread that is to commit it. Connections are opened until one falls elsewhere.
    const auto openOnAnotherSlot = [this] {
        const qint64 slotCount =
            db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.TRADE_INSERTS")).toLongLong();
        const QString pid = QStringLiteral("SELECT pg_backend_pid()");
        const qint64 mine = db().scalar(pid).toLongLong() % slotCount;
        std::vector<std::unique_ptr<db::Database>> sameSlot;
        for (;;) {
            std::unique_ptr<db::Database> opened = db::Database::open(connectionSettings());
            if (opened->scalar(pid).toLongLong() % slotCount != mine || sameSlot.size() > 64) return opened;
            sameSlot.push_back(std::move(opened));
        }
    };
    struct Step {
        std::function<void()> change;
        bool trusted;
    };
    struct Case {
        const char* name;
        bool postgresOnly;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"nothing", false, {{[] {}, true}}},
        {"trades inserted",
         false,
         {{[this] {
               insertTrade(1);
               insertTrade(2);
           },
           true},
          {[this] { insertTrade(3); }, true}}},
        {"a trade given a lower ROW_ID by hand", false, {{[&] { insertAt(db(), freeRowId); }, false}}},
        {"new trades and one given a lower ROW_ID",
         false,
         {{[&] {
               insertTrade(4);
               insertAt(db(), freeRowId);
           },
           false}}},
        {"a bulk load", false, {{[&] { bulkLoad({}, 3); }, true}}},
        {"a bulk load with a lower ROW_ID among its rows",
         false,
         {{[&] { bulkLoad({freeRowId}, 2); }, false}}},
        {"another connection's insert committed late under a lower ROW_ID",
         true,
         {{[&] {
               other = openOnAnotherSlot();
               otherTx = std::make_unique<db::Transaction>(*other);
               other->exec(
                   QStringLiteral("INSERT INTO sysadm.fotrnmast (CLIENTCODE, TRN_QTY, TRADESTATUS)"
                                  " VALUES ('C5', 1, '11')"));
               insertTrade(5);
           },
           true},
          {[&] {
               otherTx->commit();
               otherTx.reset();
               other.reset();
           },
           false}}},
        // Without the insert count the rows are counted: still exact.
        {"the insert trigger dropped",
         false,
         {{[this] {
               if (!isSqlite())
                   db().exec(QStringLiteral("DROP TRIGGER fotrnmast_inserted ON sysadm.fotrnmast"));
               EXPECT_FALSE(schema::tradechanges::insertedCount(db()).has_value());
               insertTrade(6);
           },
           true},
          {[&] { insertAt(db(), freeRowId); }, false}}},
        {"a slot of the insert count missing",
         true,
         {{[this] {
               db().exec(QStringLiteral("DELETE FROM sysadm.TRADE_INSERTS WHERE SLOT = 0"));
               EXPECT_FALSE(schema::tradechanges::insertedCount(db()).has_value());
           },
           true},
          {[&] { insertAt(db(), freeRowId); }, false}}},
        {"the insert trigger disabled",
         true,
         {{[this] {
               db().exec(QStringLiteral("ALTER TABLE sysadm.fotrnmast DISABLE TRIGGER fotrnmast_inserted"));
               EXPECT_FALSE(schema::tradechanges::insertedCount(db()).has_value());
           },
           true},
          {[&] {
               insertTrade(7);
               insertAt(db(), freeRowId);
           },
           false}}},
    };
    for (const Case& c : cases) {
        if (c.postgresOnly && isSqlite()) continue;
        SCOPED_TRACE(c.name);
        // The start-up mends what a case broke.
        schema::ensureBackOfficeTables(db());
        EXPECT_EQ(schema::tradechanges::insertedCount(db()).has_value(), !isSqlite());
        insertTrade(10);
        freeRowId = lastRowId();
        insertTrade(11);
        db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE ROW_ID = :id"),
                  {{QStringLiteral(":id"), freeRowId}});
        TradeTableReader reader;
        reader.readWhole(db());
        int step = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(step++);
            s.change();
            bool missed = false;
            EXPECT_EQ(reader.readAdded(db(), missed), s.trusted);
            EXPECT_EQ(missed, !s.trusted);
            if (!s.trusted) reader.readWhole(db());
        }
    }
}

BRENIT_DATABASE_TEST_SUITE(TradeChangesTest);

}  // namespace
