#include "core/schema/inputchanges.h"

#include <QSet>
#include <QStringList>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/tabledef.h"
#include "core/db/transaction.h"

namespace schema::inputchanges {

namespace {

const QString kCounter = QStringLiteral("INPUT_CHANGES");
const QString kRiskTable = QStringLiteral("repcat$_param_file");
// The risk-parameter column the refresh's own row-kind change writes.
const QString kKindColumn = QStringLiteral("INSTRUMENT_TYPE");

bool isRiskTable(const WatchedTable& t) {
    return t.name.compare(kRiskTable, Qt::CaseInsensitive) == 0;
}

// The schemas that hold a counter: on SQLite each file its own, for the triggers of its tables.
QStringList counterSchemas(db::Database& db) {
    return db.backend() == db::Backend::Sqlite
               ? QStringList{QStringLiteral("sysadm"), QStringLiteral("system")}
               : QStringList{QStringLiteral("sysadm")};
}

int slotsOf(db::Database& db) {
    return db.backend() == db::Backend::Sqlite ? 1 : kSlots;
}

QString triggerBase(const WatchedTable& t) {
    return t.name.toLower().replace(QLatin1Char('$'), QLatin1Char('_')) + QStringLiteral("_inputs");
}

// The triggers a watched table has when it is watched, by name: SQLite's per row, PostgreSQL's
// per statement over the rows it changed, one per event (a trigger over its transition tables
// takes one event and no column list).
QStringList triggerNames(db::Database& db, const WatchedTable& t) {
    const QString base = triggerBase(t);
    if (db.backend() == db::Backend::Postgres)
        return {base + QStringLiteral("_ins"), base + QStringLiteral("_del"), base + QStringLiteral("_upd"),
                base + QStringLiteral("_trunc")};
    QStringList names{base + QStringLiteral("_upd")};
    if (countsInsertsAndDeletes(db.backend(), t))
        names << base + QStringLiteral("_ins") << base + QStringLiteral("_del");
    if (isRiskTable(t)) names << base + QStringLiteral("_kind");
    return names;
}

// The triggers of earlier shapes on PostgreSQL (one per statement of every event, and the risk
// table's row trigger of the kind), dropped when the table's triggers are made again.
QStringList formerTriggerNames(const WatchedTable& t) {
    const QString base = triggerBase(t);
    return {base, base + QStringLiteral("_kind")};
}

QString key(const QString& schema, const QString& name) {
    return schema.toLower() + QLatin1Char('.') + name.toLower();
}

// What is in place: the watched tables and counters that exist, and the (enabled) triggers on
// them, each as "schema.table" and "schema.table.trigger", lower case.
struct Outline {
    QSet<QString> tables;
    QSet<QString> triggers;
};

Outline outline(db::Database& db) {
    Outline o;
    if (db.backend() == db::Backend::Sqlite) {
        for (const QString& schema : counterSchemas(db)) {
            // The schema names a file of the connection: one of the program's own two.
            db::Query q(db, QStringLiteral("SELECT type, lower(name), lower(tbl_name) FROM %1.sqlite_master"
                                           " WHERE type IN ('table', 'trigger')")
                                .arg(schema));
            q.exec();
            while (q.next()) {
                if (q.text(0) == QLatin1String("table"))
                    o.tables.insert(key(schema, q.text(1)));
                else
                    o.triggers.insert(key(schema, q.text(2)) + QLatin1Char('.') + q.text(1));
            }
        }
        return o;
    }
    db::Binds binds;
    QStringList names;
    const auto addName = [&](const QString& name) {
        const QString bind = QStringLiteral(":t%1").arg(binds.size());
        names << bind;
        binds.append({bind, name.toLower()});
    };
    addName(kCounter);
    for (const WatchedTable& t : watchedTables()) addName(t.name);
    db::Query tables(db, QStringLiteral("SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n"
                                        " ON n.oid = c.relnamespace WHERE n.nspname IN ('sysadm', 'system')"
                                        " AND c.relkind IN ('r', 'p') AND c.relname IN (%1)")
                             .arg(names.join(QStringLiteral(", "))));
    tables.bind(binds).exec();
    while (tables.next()) o.tables.insert(key(tables.text(0), tables.text(1)));
    db::Query triggers(
        db, QStringLiteral("SELECT n.nspname, c.relname, t.tgname FROM pg_trigger t JOIN pg_class c"
                           " ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
                           " WHERE n.nspname IN ('sysadm', 'system') AND NOT t.tgisinternal"
                           " AND t.tgenabled <> 'D' AND c.relname IN (%1)")
                .arg(names.join(QStringLiteral(", "))));
    triggers.bind(binds).exec();
    while (triggers.next())
        o.triggers.insert(key(triggers.text(0), triggers.text(1)) + QLatin1Char('.') +
                          triggers.text(2).toLower());
    return o;
}

bool watched(db::Database& db, const Outline& o, const WatchedTable& t) {
    const QString table = key(t.schema, t.name);
    for (const QString& trigger : triggerNames(db, t))
        if (!o.triggers.contains(table + QLatin1Char('.') + trigger.toLower())) return false;
    return true;
}

// SQLite: the update events of a table's triggers: `counted` for the main trigger; for the
// risk-parameter table `kind` and `kindWhen` for the trigger of the row kind, which counts every
// change of the kind but the refresh's own ('C' to NULL). A risk table without the kind column
// (an older shape) counts every update in both.
struct UpdateEvents {
    QString counted = QStringLiteral("UPDATE");
    QString kind;
    QString kindWhen;
};

UpdateEvents updateEvents(db::Database& db, const WatchedTable& t) {
    UpdateEvents events;
    if (!isRiskTable(t)) return events;
    events.kind = events.counted;
    QStringList others = db::Catalogue(db).columnNames(t.schema, t.name);
    if (others.removeIf([](const QString& c) { return c.compare(kKindColumn, Qt::CaseInsensitive) == 0; }) ==
            0 ||
        others.isEmpty())
        return events;
    for (const QString& c : others) db::requireSafeIdentifier(c);
    events.counted = QStringLiteral("UPDATE OF ") + others.join(QStringLiteral(", "));
    events.kind = QStringLiteral("UPDATE OF ") + kKindColumn;
    events.kindWhen = QStringLiteral("WHEN NOT (OLD.%1 IS 'C' AND NEW.%1 IS NULL)").arg(kKindColumn);
    return events;
}

// PostgreSQL: the function every watched table's triggers run but TRUNCATE's, over the rows the
// statement changed. An insert or a delete counts when it touched a row; an update when the rows
// after it are not the rows before it, each compared whole (as jsonb, so that any column type
// compares); a row written back as it was counts nothing. The trigger's argument, where given,
// names the risk table's kind column, whose change from 'C' to NULL (the refresh's own) counts
// nothing either: a row's kind 'C' before is compared as NULL.
QString rowsChangedFunction() {
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION sysadm.input_rows_changed() RETURNS trigger LANGUAGE plpgsql AS"
               " $body$ DECLARE changed boolean; kind_column text := TG_ARGV[0]; BEGIN"
               " IF TG_OP = 'INSERT' THEN changed := EXISTS (SELECT 1 FROM new_rows);"
               " ELSIF TG_OP = 'DELETE' THEN changed := EXISTS (SELECT 1 FROM old_rows);"
               " ELSE changed := EXISTS (SELECT to_jsonb(n) FROM new_rows n EXCEPT ALL"
               " SELECT CASE WHEN to_jsonb(o) ->> kind_column = 'C' THEN jsonb_set(to_jsonb(o), "
               "ARRAY[kind_column],"
               " 'null') ELSE to_jsonb(o) END FROM old_rows o);"
               " END IF;"
               " IF changed THEN UPDATE sysadm.%1 SET CHANGE_COUNT = CHANGE_COUNT + 1"
               " WHERE SLOT = pg_backend_pid() % %2; END IF;"
               " RETURN NULL; END $body$")
        .arg(kCounter)
        .arg(kSlots);
}

void createTriggers(db::Database& db, const WatchedTable& t) {
    const QString base = triggerBase(t);
    if (db.backend() == db::Backend::Sqlite) {
        const UpdateEvents events = updateEvents(db, t);
        // Trigger bodies and conditions name their tables without a schema: they are the
        // trigger's own file's.
        const QString bump =
            QStringLiteral("BEGIN UPDATE %1 SET CHANGE_COUNT = CHANGE_COUNT + 1; END").arg(kCounter);
        for (const QString& name : triggerNames(db, t))
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1.%2").arg(t.schema, name));
        const QString create = QStringLiteral("CREATE TRIGGER %1.%2 AFTER %3 ON %4 %5 %6");
        if (countsInsertsAndDeletes(db.backend(), t)) {
            db.exec(create.arg(t.schema, base + QStringLiteral("_ins"), QStringLiteral("INSERT"), t.name,
                               QString(), bump));
            db.exec(create.arg(t.schema, base + QStringLiteral("_del"), QStringLiteral("DELETE"), t.name,
                               QString(), bump));
        }
        db.exec(create.arg(t.schema, base + QStringLiteral("_upd"), events.counted, t.name, QString(), bump));
        if (!events.kind.isEmpty())
            db.exec(create.arg(t.schema, base + QStringLiteral("_kind"), events.kind, t.name, events.kindWhen,
                               bump));
        return;
    }
    const QString table = t.schema + QLatin1Char('.') + t.name;
    for (const QString& name : triggerNames(db, t) + formerTriggerNames(t))
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table));
    // The kind column as its jsonb key names it (PostgreSQL folds the unquoted name).
    const QString kindArgument =
        isRiskTable(t) && db::Catalogue(db).columnExists(t.schema, t.name, kKindColumn)
            ? QStringLiteral("'%1'").arg(kKindColumn.toLower())
            : QString();
    const QString create = QStringLiteral(
        "CREATE TRIGGER %1 AFTER %2 ON %3 %4 FOR EACH STATEMENT EXECUTE FUNCTION sysadm.%5(%6)");
    db.exec(create.arg(base + QStringLiteral("_ins"), QStringLiteral("INSERT"), table,
                       QStringLiteral("REFERENCING NEW TABLE AS new_rows"),
                       QStringLiteral("input_rows_changed"), QString()));
    db.exec(create.arg(base + QStringLiteral("_del"), QStringLiteral("DELETE"), table,
                       QStringLiteral("REFERENCING OLD TABLE AS old_rows"),
                       QStringLiteral("input_rows_changed"), QString()));
    db.exec(create.arg(base + QStringLiteral("_upd"), QStringLiteral("UPDATE"), table,
                       QStringLiteral("REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows"),
                       QStringLiteral("input_rows_changed"), kindArgument));
    db.exec(create.arg(base + QStringLiteral("_trunc"), QStringLiteral("TRUNCATE"), table, QString(),
                       QStringLiteral("input_changed"), QString()));
}

}  // namespace

const std::vector<WatchedTable>& watchedTables() {
    static const std::vector<WatchedTable> tables = {
        {QStringLiteral("sysadm"), QStringLiteral("PARTYMST"),
         QStringLiteral("the client master: limits, branches and groups")},
        {QStringLiteral("sysadm"), QStringLiteral("partytrn"), QStringLiteral("the ledger balances")},
        {QStringLiteral("sysadm"), QStringLiteral("holding"), QStringLiteral("the holdings' values")},
        {QStringLiteral("system"), kRiskTable, QStringLiteral("the risk parameters (SPAN, the benefit)")},
        {QStringLiteral("sysadm"), QStringLiteral("FOMTMPER"),
         QStringLiteral("the exposure percentages (SPAN, the benefit)")},
        {QStringLiteral("sysadm"), QStringLiteral("OTM_POSITION"),
         QStringLiteral("the out-of-the-money series (exposure)")},
        {QStringLiteral("sysadm"), QStringLiteral("crossmargin"),
         QStringLiteral("the benefit's index baskets")},
        {QStringLiteral("sysadm"), QStringLiteral("CONTRACTS"),
         QStringLiteral("the near NIFTY expiries (SPAN)")},
    };
    return tables;
}

bool countsInsertsAndDeletes(db::Backend backend, const WatchedTable& table) {
    return backend != db::Backend::Sqlite || !isRiskTable(table);
}

std::optional<qint64> stamp(db::Database& db) {
    const Outline o = outline(db);
    for (const WatchedTable& t : watchedTables())
        if (o.tables.contains(key(t.schema, t.name)) && !watched(db, o, t)) return std::nullopt;
    qint64 sum = 0;
    for (const QString& schema : counterSchemas(db)) {
        if (!o.tables.contains(key(schema, kCounter))) return std::nullopt;
        db::Query q(db, QStringLiteral("SELECT COUNT(DISTINCT SLOT), SUM(CHANGE_COUNT) FROM %1.%2"
                                       " WHERE SLOT >= 0 AND SLOT < :slots")
                            .arg(schema, kCounter));
        q.bind(QStringLiteral(":slots"), slotsOf(db)).exec();
        q.next();
        if (q.integer(0) != slotsOf(db)) return std::nullopt;
        sum += q.integer(1);
    }
    return sum;
}

void ensure(db::Database& db) {
    db::Transaction tx(db);
    const Outline o = outline(db);
    const QString bigint =
        db.backend() == db::Backend::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    for (const QString& schema : counterSchemas(db)) {
        if (!o.tables.contains(key(schema, kCounter)))
            db.exec(QStringLiteral("CREATE TABLE %1.%2 (SLOT %3 NOT NULL, CHANGE_COUNT %3 NOT NULL)")
                        .arg(schema, kCounter, bigint));
        for (int slot = 0; slot < slotsOf(db); ++slot)
            db.exec(QStringLiteral("INSERT INTO %1.%2 (SLOT, CHANGE_COUNT) SELECT :slot, 0 WHERE NOT EXISTS"
                                   " (SELECT 1 FROM %1.%2 WHERE SLOT = :same)")
                        .arg(schema, kCounter),
                    {{QStringLiteral(":slot"), slot}, {QStringLiteral(":same"), slot}});
    }
    if (db.backend() == db::Backend::Postgres) {
        // TRUNCATE's trigger has no rows to look at: it always counts.
        db.exec(QStringLiteral(
                    "CREATE OR REPLACE FUNCTION sysadm.input_changed() RETURNS trigger LANGUAGE plpgsql AS"
                    " $body$ BEGIN UPDATE sysadm.%1 SET CHANGE_COUNT = CHANGE_COUNT + 1 WHERE SLOT ="
                    " pg_backend_pid() % %2; RETURN NULL; END $body$")
                    .arg(kCounter)
                    .arg(kSlots));
        db.exec(rowsChangedFunction());
    }
    for (const WatchedTable& t : watchedTables()) {
        if (!o.tables.contains(key(t.schema, t.name))) continue;
        if (!watched(db, o, t)) createTriggers(db, t);
        // Triggers on the inserts and deletes of a table whose rows the stamp leaves out (an
        // earlier start-up's) would only slow its loads.
        if (db.backend() == db::Backend::Sqlite && !countsInsertsAndDeletes(db.backend(), t))
            for (const QString& suffix : {QStringLiteral("_ins"), QStringLiteral("_del")})
                db.exec(
                    QStringLiteral("DROP TRIGGER IF EXISTS %1.%2").arg(t.schema, triggerBase(t) + suffix));
    }
    tx.commit();
}

}  // namespace schema::inputchanges
