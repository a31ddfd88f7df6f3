#include "core/schema/tradechanges.h"

#include <QStringList>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/transaction.h"

namespace schema::tradechanges {

namespace {

const QString kUpdateTrigger = QStringLiteral("fotrnmast_changed_upd");
const QString kDeleteTrigger = QStringLiteral("fotrnmast_changed_del");
const QString kTruncateTrigger = QStringLiteral("fotrnmast_changed_trunc");
const QString kInsertTrigger = QStringLiteral("fotrnmast_inserted");
// The slot rows of the insert count (PostgreSQL).
constexpr int kInsertSlots = 8;

// The trade columns the refresh reads (the trade time for the status boxes' last trade time),
// and the ROW_ID it keeps its place by: an update that changes any of them raises the stamp.
const QStringList& comparedColumns() {
    static const QStringList columns = {
        QStringLiteral("ROW_ID"),       QStringLiteral("TRADE_DATE"),  QStringLiteral("INSTRUMENT_TYPE"),
        QStringLiteral("CLIENTCODE"),   QStringLiteral("SYMBOL"),      QStringLiteral("EXPIRYDATE"),
        QStringLiteral("SECURITYNAME"), QStringLiteral("STRIKEPRICE"), QStringLiteral("OPTIONTYPE"),
        QStringLiteral("TRN_QTY"),      QStringLiteral("TRADEPRICE"),  QStringLiteral("ORGCLIENTID"),
        QStringLiteral("TRADESTATUS"),  QStringLiteral("TRADE_TIME")};
    return columns;
}
// What the update trigger of the current shape holds (lower case), so that one made before it
// compared the values, or before the trade time was watched, counts as missing and the start-up
// makes it again: SQLite's compares each column of the row before and after, PostgreSQL's
// function names the trade time among the columns it compares.
QString currentShapeMark(db::Backend backend) {
    return backend == db::Backend::Sqlite ? QStringLiteral("new.trade_time") : QStringLiteral("trade_time");
}
// The triggers of the stamp: update and delete; on PostgreSQL TRUNCATE too.
int triggerCount(db::Backend backend) {
    return backend == db::Backend::Sqlite ? 2 : 3;
}

// How many of the triggers are in place (enabled, the update trigger of the current shape; on
// PostgreSQL the update and delete triggers over the rows they changed) and whether the
// counter's table is.
struct Outline {
    qint64 triggers = 0;
    bool table = false;
};

Outline outline(db::Database& db) {
    const db::Binds names{{QStringLiteral(":upd"), kUpdateTrigger},
                          {QStringLiteral(":del"), kDeleteTrigger},
                          {QStringLiteral(":counter"), QStringLiteral("trade_changes")},
                          {QStringLiteral(":mark"), currentShapeMark(db.backend())}};
    const bool sqlite = db.backend() == db::Backend::Sqlite;
    db::Query q(
        db, sqlite ? QStringLiteral("SELECT (SELECT COUNT(*) FROM sysadm.sqlite_master WHERE type = 'trigger'"
                                    " AND (name = :del OR name = :upd AND instr(lower(sql), :mark) > 0)),"
                                    " (SELECT COUNT(*) FROM sysadm.sqlite_master"
                                    " WHERE type = 'table' AND lower(name) = :counter)")
                   : QStringLiteral(
                         "SELECT (SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid"
                         " JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_proc p ON p.oid = t.tgfoid"
                         " WHERE n.nspname = 'sysadm' AND c.relname = 'fotrnmast' AND t.tgenabled <> 'D'"
                         " AND (t.tgname = :trunc OR t.tgname = :del AND t.tgoldtable IS NOT NULL"
                         " OR t.tgname = :upd AND t.tgnewtable IS NOT NULL"
                         " AND strpos(lower(p.prosrc), :mark) > 0)),"
                         " (SELECT COUNT(*) FROM pg_class c JOIN"
                         " pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'sysadm'"
                         " AND c.relname = :counter)"));
    q.bind(names);
    if (!sqlite) q.bind(QStringLiteral(":trunc"), kTruncateTrigger);
    q.exec();
    q.next();
    return {q.integer(0), q.integer(1) > 0};
}

std::optional<qint64> counter(db::Database& db) {
    db::Query q(db, QStringLiteral("SELECT CHANGE_COUNT FROM sysadm.TRADE_CHANGES"));
    q.exec();
    if (!q.next()) return std::nullopt;
    return q.integer(0);
}

// SQLite's triggers run once a row and PostgreSQL's once a statement, over the rows it changed
// (its transition tables): on both, a statement that changes no row leaves the stamp alone. An
// update counts where a compared column's value differs after it (a value written again as it
// was, or another column such as the SMS flag, does not); a delete where it deleted a row;
// TRUNCATE always.
void createTriggers(db::Database& db) {
    const QStringList& columns = comparedColumns();
    if (db.backend() == db::Backend::Sqlite) {
        // Trigger bodies and conditions name their tables without a schema: they are the
        // trigger's own.
        const QString raise =
            QStringLiteral("BEGIN UPDATE TRADE_CHANGES SET CHANGE_COUNT = CHANGE_COUNT + 1; END");
        QStringList differs;
        for (const QString& c : columns) differs << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS sysadm.") + kUpdateTrigger);
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS sysadm.") + kDeleteTrigger);
        db.exec(QStringLiteral("CREATE TRIGGER sysadm.%1 AFTER UPDATE OF %2 ON fotrnmast"
                               " WHEN OLD.ROW_ID <= (SELECT LAST_ROW_ID FROM TRADE_CHANGES) AND (%3) %4")
                    .arg(kUpdateTrigger, columns.join(QStringLiteral(", ")),
                         differs.join(QStringLiteral(" OR ")), raise));
        db.exec(QStringLiteral("CREATE TRIGGER sysadm.%1 AFTER DELETE ON fotrnmast %2")
                    .arg(kDeleteTrigger, raise));
        return;
    }
    const QString compared = columns.join(QStringLiteral(", "));
    db.exec(QStringLiteral(
        "CREATE OR REPLACE FUNCTION sysadm.fotrnmast_changed() RETURNS trigger LANGUAGE plpgsql AS"
        " $body$ BEGIN UPDATE sysadm.TRADE_CHANGES SET CHANGE_COUNT = CHANGE_COUNT + 1; RETURN NULL;"
        " END $body$"));
    db.exec(QStringLiteral(
                "CREATE OR REPLACE FUNCTION sysadm.fotrnmast_rows_changed() RETURNS trigger LANGUAGE plpgsql"
                " AS $body$ DECLARE changed boolean; BEGIN"
                " IF TG_OP = 'DELETE' THEN changed := EXISTS (SELECT 1 FROM old_rows);"
                " ELSE changed := EXISTS (SELECT %1 FROM new_rows EXCEPT SELECT %1 FROM old_rows);"
                " END IF;"
                " IF changed THEN UPDATE sysadm.TRADE_CHANGES SET CHANGE_COUNT = CHANGE_COUNT + 1; END IF;"
                " RETURN NULL; END $body$")
                .arg(compared));
    for (const QString& trigger : {kUpdateTrigger, kDeleteTrigger, kTruncateTrigger})
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON sysadm.fotrnmast").arg(trigger));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON sysadm.fotrnmast REFERENCING OLD TABLE AS"
                           " old_rows NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION"
                           " sysadm.fotrnmast_rows_changed()")
                .arg(kUpdateTrigger));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON sysadm.fotrnmast REFERENCING OLD TABLE AS"
                           " old_rows FOR EACH STATEMENT EXECUTE FUNCTION sysadm.fotrnmast_rows_changed()")
                .arg(kDeleteTrigger));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER TRUNCATE ON sysadm.fotrnmast FOR EACH STATEMENT"
                           " EXECUTE FUNCTION sysadm.fotrnmast_changed()")
                .arg(kTruncateTrigger));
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
    if (o.triggers != triggerCount(db.backend()) || !o.table) return std::nullopt;
    return counter(db);
}

void ensure(db::Database& db) {
    db::Transaction tx(db);
    const Outline o = outline(db);
    const QString bigint =
        db.backend() == db::Backend::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    bool triggers = o.triggers != triggerCount(db.backend());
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
