#include "core/schema/tradechanges.h"

#include <QStringList>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/transaction.h"

namespace schema::tradechanges {

namespace {

const QString kUpdateTrigger = QStringLiteral("fotrnmast_changed_upd");
const QString kDeleteTrigger = QStringLiteral("fotrnmast_changed_del");
const QString kInsertTrigger = QStringLiteral("fotrnmast_inserted");
// The slot rows of the insert count (PostgreSQL).
constexpr int kInsertSlots = 8;

// The trade columns the refresh reads (the trade time for the status boxes' last trade time): an
// update of any of them raises the stamp.
const QString kReadColumns = QStringLiteral(
    "TRADE_DATE, INSTRUMENT_TYPE, CLIENTCODE, SYMBOL, EXPIRYDATE, SECURITYNAME, STRIKEPRICE,"
    " OPTIONTYPE, TRN_QTY, TRADEPRICE, ORGCLIENTID, TRADESTATUS, TRADE_TIME");
// The column the update trigger watches last: an update trigger made before it was watched is
// counted as missing, so that the start-up makes it again.
const QString kLastReadColumn = QStringLiteral("trade_time");

// How many of the two triggers are in place (enabled, the update trigger watching every column
// above) and whether the counter's table is.
struct Outline {
    qint64 triggers = 0;
    bool table = false;
};

Outline outline(db::Database& db) {
    const db::Binds names{{QStringLiteral(":upd"), kUpdateTrigger},
                          {QStringLiteral(":del"), kDeleteTrigger},
                          {QStringLiteral(":counter"), QStringLiteral("trade_changes")},
                          {QStringLiteral(":column"), kLastReadColumn}};
    db::Query q(
        db,
        db.backend() == db::Backend::Sqlite
            ? QStringLiteral("SELECT (SELECT COUNT(*) FROM sysadm.sqlite_master WHERE type = 'trigger'"
                             " AND (name = :del OR name = :upd AND instr(lower(sql), :column) > 0)),"
                             " (SELECT COUNT(*) FROM sysadm.sqlite_master"
                             " WHERE type = 'table' AND lower(name) = :counter)")
            : QStringLiteral("SELECT (SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid"
                             " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'sysadm'"
                             " AND c.relname = 'fotrnmast' AND t.tgenabled <> 'D' AND (t.tgname = :del"
                             " OR t.tgname = :upd AND EXISTS (SELECT 1 FROM pg_attribute a WHERE"
                             " a.attrelid = c.oid AND a.attname = :column"
                             " AND a.attnum = ANY (CAST(t.tgattr AS int2[]))))),"
                             " (SELECT COUNT(*) FROM pg_class c JOIN"
                             " pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'sysadm'"
                             " AND c.relname = :counter)"));
    q.bind(names).exec();
    q.next();
    return {q.integer(0), q.integer(1) > 0};
}

std::optional<qint64> counter(db::Database& db) {
    db::Query q(db, QStringLiteral("SELECT CHANGE_COUNT FROM sysadm.TRADE_CHANGES"));
    q.exec();
    if (!q.next()) return std::nullopt;
    return q.integer(0);
}

void createTriggers(db::Database& db) {
    if (db.backend() == db::Backend::Sqlite) {
        // Trigger bodies and conditions name their tables without a schema: they are the
        // trigger's own.
        const QString raise =
            QStringLiteral("BEGIN UPDATE TRADE_CHANGES SET CHANGE_COUNT = CHANGE_COUNT + 1; END");
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS sysadm.") + kUpdateTrigger);
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS sysadm.") + kDeleteTrigger);
        db.exec(QStringLiteral("CREATE TRIGGER sysadm.%1 AFTER UPDATE OF %2 ON fotrnmast"
                               " WHEN OLD.ROW_ID <= (SELECT LAST_ROW_ID FROM TRADE_CHANGES) %3")
                    .arg(kUpdateTrigger, kReadColumns, raise));
        db.exec(QStringLiteral("CREATE TRIGGER sysadm.%1 AFTER DELETE ON fotrnmast %2")
                    .arg(kDeleteTrigger, raise));
        return;
    }
    db.exec(QStringLiteral(
        "CREATE OR REPLACE FUNCTION sysadm.fotrnmast_changed() RETURNS trigger LANGUAGE plpgsql AS"
        " $body$ BEGIN UPDATE sysadm.TRADE_CHANGES SET CHANGE_COUNT = CHANGE_COUNT + 1; RETURN NULL;"
        " END $body$"));
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON sysadm.fotrnmast").arg(kUpdateTrigger));
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON sysadm.fotrnmast").arg(kDeleteTrigger));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON sysadm.fotrnmast FOR EACH STATEMENT"
                           " EXECUTE FUNCTION sysadm.fotrnmast_changed()")
                .arg(kUpdateTrigger, kReadColumns));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE OR TRUNCATE ON sysadm.fotrnmast FOR EACH"
                           " STATEMENT EXECUTE FUNCTION sysadm.fotrnmast_changed()")
                .arg(kDeleteTrigger));
}

// PostgreSQL: whether the insert trigger is in place and enabled, and whether its table is.
struct InsertOutline {
    bool trigger = false;
    bool table = false;
};

InsertOutline insertOutline(db::Database& db) {
    db::Query q(
        db, QStringLiteral("SELECT (SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid"
                           " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'sysadm'"
                           " AND c.relname = 'fotrnmast' AND t.tgenabled <> 'D' AND t.tgname = :ins),"
                           " (SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                           " WHERE n.nspname = 'sysadm' AND c.relname = :counter)"));
    q.bind({{QStringLiteral(":ins"), kInsertTrigger},
            {QStringLiteral(":counter"), QStringLiteral("trade_inserts")}})
        .exec();
    q.next();
    return {q.integer(0) == 1, q.integer(1) > 0};
}

// PostgreSQL: the insert count's table, its slot rows and its trigger, where missing.
void ensureInsertCount(db::Database& db) {
    const InsertOutline o = insertOutline(db);
    if (!o.table)
        db.exec(QStringLiteral(
            "CREATE TABLE sysadm.TRADE_INSERTS (SLOT INTEGER PRIMARY KEY, INSERTED BIGINT NOT NULL)"));
    db.exec(QStringLiteral("INSERT INTO sysadm.TRADE_INSERTS (SLOT, INSERTED) SELECT s, 0 FROM"
                           " generate_series(0, :last) AS s WHERE NOT EXISTS (SELECT 1 FROM"
                           " sysadm.TRADE_INSERTS i WHERE i.SLOT = s)"),
            {{QStringLiteral(":last"), kInsertSlots - 1}});
    if (o.trigger) return;
    db.exec(QStringLiteral(
                "CREATE OR REPLACE FUNCTION sysadm.fotrnmast_inserted() RETURNS trigger LANGUAGE plpgsql"
                " AS $body$ BEGIN UPDATE sysadm.TRADE_INSERTS SET INSERTED = INSERTED + (SELECT COUNT(*)"
                " FROM inserted_rows) WHERE SLOT = pg_backend_pid() % %1; RETURN NULL; END $body$")
                .arg(kInsertSlots));
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON sysadm.fotrnmast").arg(kInsertTrigger));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON sysadm.fotrnmast REFERENCING NEW TABLE AS"
                           " inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION sysadm.fotrnmast_inserted()")
                .arg(kInsertTrigger));
}

}  // namespace

std::optional<qint64> insertedCount(db::Database& db) {
    if (db.backend() == db::Backend::Sqlite) return std::nullopt;
    const InsertOutline o = insertOutline(db);
    if (!o.trigger || !o.table) return std::nullopt;
    db::Query q(db, QStringLiteral("SELECT COUNT(*), SUM(INSERTED) FROM sysadm.TRADE_INSERTS WHERE SLOT >= 0"
                                   " AND SLOT < :slots"));
    q.bind({{QStringLiteral(":slots"), kInsertSlots}}).exec();
    // Every slot: an insert into a missing one is counted nowhere.
    if (!q.next() || q.integer(0) != kInsertSlots) return std::nullopt;
    return q.integer(1);
}

bool noneUnseen(db::Database& db, ReadPoint& point, qint64 added, qint64 upTo) {
    const std::optional<qint64> now = point.inserted ? insertedCount(db) : std::nullopt;
    if (now) {
        if (*now - *point.inserted != added) return false;
        point.rows += added;
        point.inserted = now;
        return true;
    }
    // SQLite answers a whole COUNT(*) from the table's smallest index, but counts a range of
    // ROW_IDs over the table's own pages, every trade's row: the rows up to `upTo` are every row
    // less the few above it. On a day of 1,000,000 trades that is about 16 ms. An insert trigger
    // raising the stamp for a ROW_ID at or below LAST_ROW_ID would make the count needless (one
    // writer at a time leaves only a ROW_ID given by hand to catch), but any trigger that fires
    // on INSERT keeps the triggers on through a bulk load of the trades (db::BulkInserter), so
    // that every row loaded runs the rounding triggers' checks too.
    const QString count = db.backend() == db::Backend::Sqlite
                              ? QStringLiteral(
                                    "SELECT (SELECT COUNT(*) FROM sysadm.fotrnmast) -"
                                    " (SELECT COUNT(*) FROM sysadm.fotrnmast WHERE ROW_ID > :upto)")
                              : QStringLiteral("SELECT COUNT(*) FROM sysadm.fotrnmast WHERE ROW_ID <= :upto");
    const qint64 counted = db.scalar(count, {{QStringLiteral(":upto"), upTo}}).toLongLong();
    if (counted != point.rows + added) return false;
    // The count stays unknown at this point: the next check counts again, until a whole read.
    point.rows = counted;
    point.inserted.reset();
    return true;
}

std::optional<qint64> stamp(db::Database& db) {
    const Outline o = outline(db);
    if (o.triggers != 2 || !o.table) return std::nullopt;
    return counter(db);
}

void ensure(db::Database& db) {
    db::Transaction tx(db);
    const Outline o = outline(db);
    const QString bigint =
        db.backend() == db::Backend::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    bool triggers = o.triggers != 2;
    if (!o.table) {
        db.exec(QStringLiteral("CREATE TABLE sysadm.TRADE_CHANGES (CHANGE_COUNT %1, LAST_ROW_ID %1)")
                    .arg(bigint));
    } else if (!db::sysadmColumnExists(db, QStringLiteral("TRADE_CHANGES"), QStringLiteral("LAST_ROW_ID"))) {
        // A counter made before the mark: its update trigger counted every row.
        db.exec(QStringLiteral("ALTER TABLE sysadm.TRADE_CHANGES ADD LAST_ROW_ID %1").arg(bigint));
        triggers = true;
    }
    if (!(o.table ? counter(db) : std::nullopt))
        db.exec(QStringLiteral("INSERT INTO sysadm.TRADE_CHANGES (CHANGE_COUNT) VALUES (:start)"),
                {{QStringLiteral(":start"), qint64(0)}});
    // Up to the highest trade now: rows already there may be in a refresh's sums.
    db.exec(
        QStringLiteral("UPDATE sysadm.TRADE_CHANGES SET LAST_ROW_ID = (SELECT MAX(ROW_ID) FROM"
                       " sysadm.fotrnmast) WHERE LAST_ROW_ID IS NULL"));
    if (triggers) createTriggers(db);
    if (db.backend() != db::Backend::Sqlite) ensureInsertCount(db);
    tx.commit();
}

void markRead(db::Database& db) {
    if (db.backend() != db::Backend::Sqlite) return;
    db.exec(QStringLiteral(
        "UPDATE sysadm.TRADE_CHANGES SET LAST_ROW_ID = (SELECT MAX(ROW_ID) FROM sysadm.fotrnmast)"
        " WHERE (SELECT MAX(ROW_ID) FROM sysadm.fotrnmast) > COALESCE(LAST_ROW_ID, 0)"));
}

}  // namespace schema::tradechanges
