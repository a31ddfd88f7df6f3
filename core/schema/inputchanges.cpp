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

// The triggers a watched table has when it is watched, by name.
QStringList triggerNames(db::Database& db, const WatchedTable& t) {
    const QString base = triggerBase(t);
    QStringList names;
    if (db.backend() == db::Backend::Sqlite) {
        names << base + QStringLiteral("_upd");
        if (countsInsertsAndDeletes(db.backend(), t))
            names << base + QStringLiteral("_ins") << base + QStringLiteral("_del");
    } else {
        names << base;
    }
    if (isRiskTable(t)) names << base + QStringLiteral("_kind");
    return names;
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

// The update events of a table's triggers: `counted` for the main trigger; for the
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
    events.kindWhen = db.backend() == db::Backend::Sqlite
                          ? QStringLiteral("WHEN NOT (OLD.%1 IS 'C' AND NEW.%1 IS NULL)").arg(kKindColumn)
                          : QStringLiteral("WHEN (NOT (OLD.%1 IS NOT DISTINCT FROM 'C' AND NEW.%1 IS NULL))")
                                .arg(kKindColumn);
    return events;
}

void createTriggers(db::Database& db, const WatchedTable& t) {
    const QString base = triggerBase(t);
    const UpdateEvents events = updateEvents(db, t);
    if (db.backend() == db::Backend::Sqlite) {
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
    for (const QString& name : triggerNames(db, t))
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR TRUNCATE OR %2 ON %3 FOR EACH"
                           " STATEMENT EXECUTE FUNCTION sysadm.input_changed()")
                .arg(base, events.counted, table));
    if (!events.kind.isEmpty())
        db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION"
                               " sysadm.input_changed()")
                    .arg(base + QStringLiteral("_kind"), events.kind, table, events.kindWhen));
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
    if (db.backend() == db::Backend::Postgres)
        db.exec(QStringLiteral(
                    "CREATE OR REPLACE FUNCTION sysadm.input_changed() RETURNS trigger LANGUAGE plpgsql AS"
                    " $body$ BEGIN UPDATE sysadm.%1 SET CHANGE_COUNT = CHANGE_COUNT + 1 WHERE SLOT ="
                    " pg_backend_pid() % %2; RETURN NULL; END $body$")
                    .arg(kCounter)
                    .arg(kSlots));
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
