#include "core/schema/tradechanges.h"

#include <QStringList>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/transaction.h"

namespace schema::tradechanges {

namespace {

const QString kUpdateTrigger = QStringLiteral("fotrnmast_changed_upd");
const QString kDeleteTrigger = QStringLiteral("fotrnmast_changed_del");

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

}  // namespace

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
    tx.commit();
}

void markRead(db::Database& db) {
    if (db.backend() != db::Backend::Sqlite) return;
    db.exec(QStringLiteral(
        "UPDATE sysadm.TRADE_CHANGES SET LAST_ROW_ID = (SELECT MAX(ROW_ID) FROM sysadm.fotrnmast)"
        " WHERE (SELECT MAX(ROW_ID) FROM sysadm.fotrnmast) > COALESCE(LAST_ROW_ID, 0)"));
}

}  // namespace schema::tradechanges
