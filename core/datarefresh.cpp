/*
 * Carries out a refresh as one transaction and then tells registered listeners that day tables are
 * gone. run() picks the mode and hands the work to a Refresh object, which checks the catalogue
 * before it truncates, analyzes or drops a table by name. Index rebuilding finds the existing
 * indexes through the catalogue first, since their names may vary. The listener list is shared by
 * the whole process and guarded by a mutex, while the rest of the state lives for one run only.
 */
#include "core/datarefresh.h"

#include <QMutex>
#include <QMutexLocker>
#include <map>

#include "core/db/catalogue.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/schema/daytable.h"

namespace core::datarefresh {

namespace {

struct TableName {
    QString schema;
    QString name;
    QString qualified() const { return schema + QLatin1Char('.') + name; }
};

// Cuts at the first dot, so sysadm.fotrnmast gives the schema sysadm and the name fotrnmast.
TableName split(const QString& qualified) {
    const qsizetype dot = qualified.indexOf(QLatin1Char('.'));
    return {qualified.left(dot), qualified.mid(dot + 1)};
}

// Any schema other than system, in whatever case, is looked up as sysadm.
db::SchemaScope scopeOf(const QString& schema) {
    return schema.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0 ? db::SchemaScope::System
                                                                             : db::SchemaScope::Sysadm;
}

// An identifier as the catalogue gave it, quoted, so whatever name another tool gave an index is
// dropped as that name and never read as SQL.
QString quoted(const QString& identifier) {
    // A quote inside a quoted identifier is written twice: a"b becomes "a""b".
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The indexes of every table of this name, in whatever schema, except those that enforce a key
// (a primary key or a unique constraint): the database keeps those with their table. Rows of
// (schema, index name).
QList<TableName> droppableIndexes(db::Database& db, const QString& table) {
    // Table names are compared in upper case on both backends, so the caller's spelling need not
    // match the stored one. In the PostgreSQL text the backslash makes the underscore literal:
    // schemas beginning with pg_ are left out, but one named pgdata would still be searched.
    const QString statement =
        db.backend() == db::Backend::Sqlite
            // SQLite lists the indexes behind a key with no SQL text.
            ? QStringLiteral(
                  "SELECT sch, name FROM ("
                  " SELECT 'main' AS sch, name, tbl_name, type, sql FROM main.sqlite_master"
                  " UNION ALL SELECT 'sysadm', name, tbl_name, type, sql FROM sysadm.sqlite_master"
                  " UNION ALL SELECT 'system', name, tbl_name, type, sql FROM system.sqlite_master)"
                  " WHERE type = 'index' AND sql IS NOT NULL AND upper(tbl_name) = upper(:table)"
                  " ORDER BY sch, name")
            : QStringLiteral(
                  "SELECT n.nspname, ci.relname FROM pg_index i"
                  " JOIN pg_class ci ON ci.oid = i.indexrelid"
                  " JOIN pg_class ct ON ct.oid = i.indrelid"
                  " JOIN pg_namespace n ON n.oid = ci.relnamespace"
                  " WHERE upper(ct.relname) = upper(:table) AND n.nspname NOT LIKE 'pg\\_%'"
                  " AND n.nspname <> 'information_schema'"
                  " AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conindid = i.indexrelid)"
                  " ORDER BY 1, 2");
    db::Query q(db, statement);
    q.bind(QStringLiteral(":table"), table).exec();
    QList<TableName> indexes;
    while (q.next()) indexes.append({q.text(0), q.text(1)});
    return indexes;
}

// The list is complete before the first DROP runs, so the catalogue is not changed while it is
// still being read. Indexes go whatever they are called, not only those that complete() makes
// again.
void dropIndexesOf(db::Database& db, const QString& table) {
    for (const TableName& index : droppableIndexes(db, table))
        db.exec(QStringLiteral("DROP INDEX ") + quoted(index.schema) + QLatin1Char('.') + quoted(index.name));
}

// Holds the steps of the three modes. It opens no transaction itself and keeps references to the
// connection and the request, so both must outlive it.
class Refresh {
public:
    Refresh(db::Database& db, const Request& request)
        : db_(db), catalogue_(db), editor_(db), request_(request) {}

    bool exists(const TableName& table) { return catalogue_.tableExists(table.name, scopeOf(table.schema)); }

    // A missing table is passed over, because a failing statement would throw and undo the whole
    // refresh.
    void empty(const QString& qualified) {
        if (exists(split(qualified))) db_.exec(db_.dialect().truncateSql(qualified));
    }

    void analyze(const QString& qualified) {
        if (exists(split(qualified))) db_.exec(QStringLiteral("ANALYZE ") + qualified);
    }

    void dropIfExists(const TableName& table) {
        if (exists(table)) editor_.dropTable(table.schema, table.name);
    }

    // The day table of the system date, and of the business date when that is another day.
    void dropDayTables() {
        QList<QDate> days{request_.systemDate};
        // Equal dates give one entry, so the same table is not looked up and dropped twice.
        if (request_.businessDate != request_.systemDate) days << request_.businessDate;
        for (const QDate& day : days)
            if (day.isValid()) dropIfExists({QStringLiteral("sysadm"), daytable::name(day)});
    }

    void complete() {
        // The positions in this list matter: entries 0 and 1 are emptied before the day tables are
        // dropped, the others after. Reordering emptiedTables() changes that sequence.
        const QStringList& tables = emptiedTables();
        empty(tables[0]);  // the trades
        empty(tables[1]);  // the positions
        dropDayTables();
        for (qsizetype i = 2; i < tables.size(); ++i) empty(tables[i]);
        // Both index sets are made again while their tables are empty.
        dropIndexesOf(db_, QStringLiteral("REPCAT$_PARAM_FILE"));
        // The old indexes must be gone by now, or this name could still be taken.
        editor_.createIndex(QStringLiteral("system"), QStringLiteral("repcat$_param_file_idx"),
                            QStringLiteral("repcat$_param_file"), {QStringLiteral("SYMBOL")});
        dropIndexesOf(db_, QStringLiteral("FODAILYPRICE"));
        editor_.createIndex(QStringLiteral("sysadm"), QStringLiteral("FODAILYPRICE_IDX"),
                            QStringLiteral("FODAILYPRICE"), {QStringLiteral("WDATE")});
        editor_.createIndex(QStringLiteral("sysadm"), QStringLiteral("FODAILYPRICE_IDX1"),
                            QStringLiteral("FODAILYPRICE"), {QStringLiteral("CONTNAME")});
    }

    // The opening positions are set aside in SYSADM.FOTRNMAST_NEW (made anew with the trade
    // table's columns), the trade table is emptied at once (a truncation, not a delete of each
    // row) and given them back.
    qint64 todaysTrades() {
        const QString kept = QString::fromLatin1(kKeptPositions);
        // A copy left by an earlier refresh would make the CREATE TABLE below fail.
        dropIfExists(split(kept));
        // The condition is false for every row, so only the columns are taken over. Filling the
        // table separately lets the INSERT report how many rows it kept.
        db_.exec(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM sysadm.fotrnmast WHERE 1 = 0").arg(kept));
        const qint64 positions = db_.exec(
            QStringLiteral("INSERT INTO %1 SELECT * FROM sysadm.fotrnmast WHERE TRADESTATUS = :status")
                .arg(kept),
            {{QStringLiteral(":status"), QStringLiteral("13")}});
        // From here the set-aside table holds the only copy of the opening positions within the
        // transaction, so this must stay after the INSERT above and before the one below.
        db_.exec(db_.dialect().truncateSql(QStringLiteral("sysadm.fotrnmast")));
        // SELECT * pairs columns by position, which works because the copy was created from this
        // very table.
        db_.exec(QStringLiteral("INSERT INTO sysadm.fotrnmast SELECT * FROM %1").arg(kept));
        dropDayTables();
        // Statistics are gathered last so that they describe the reduced table.
        db_.exec(QStringLiteral("ANALYZE sysadm.fotrnmast"));
        // This counts the positions kept, not the trades removed.
        return positions;
    }

    void tuning() {
        for (const QString& table : tunedTables()) analyze(table);
    }

private:
    db::Database& db_;
    db::Catalogue catalogue_;
    db::SchemaEditor editor_;
    const Request& request_;
};

// The mutex guards both the map and the id counter.
struct Hooks {
    QMutex mutex;
    std::map<int, std::function<void()>> hooks;
    int next = 0;
};

// Built at the first call, so a hook can be registered even while other static objects are being
// initialised.
Hooks& hooks() {
    static Hooks all;
    return all;
}

// The hooks run from a copy with the mutex released. A hook that registers or removes one would
// otherwise block on the mutex its own thread holds. Ids rise with each registration and the map
// is sorted by id, so earlier hooks run first.
void runDayTablesHooks() {
    std::map<int, std::function<void()>> copy;
    {
        QMutexLocker lock(&hooks().mutex);
        copy = hooks().hooks;
    }
    for (const auto& entry : copy) entry.second();
}

}  // namespace

const QStringList& emptiedTables() {
    static const QStringList tables = {QStringLiteral("sysadm.fotrnmast"),
                                       QStringLiteral("sysadm.position"),
                                       QStringLiteral("system.repcat$_param_file"),
                                       QStringLiteral("sysadm.fodailyprice"),
                                       QStringLiteral("sysadm.livemargin"),
                                       QStringLiteral("sysadm.symbolmargin"),
                                       QStringLiteral("sysadm.SYMBOLMARGIN_BEN"),
                                       QStringLiteral("sysadm.partytrn"),
                                       QStringLiteral("sysadm.holding")};
    return tables;
}

const QStringList& tunedTables() {
    static const QStringList tables = {
        QStringLiteral("sysadm.fotrnmast"),    QStringLiteral("sysadm.fodailyprice"),
        QStringLiteral("sysadm.FOBRANCHFILE"), QStringLiteral("sysadm.contracts"),
        QStringLiteral("sysadm.PARTYMST"),     QStringLiteral("sysadm.trfo")};
    return tables;
}

core::Outcome run(db::Database& db, const Request& request) {
    core::Outcome outcome;
    QString message;
    {
        // This inner block ends the transaction object before any hook runs. An exception leaves
        // before the commit and skips the hooks too.
        db::Transaction tx(db);
        Refresh refresh(db, request);
        switch (request.mode) {
            case Mode::Complete:
                refresh.complete();
                message = QStringLiteral("All Data Refreshed Successfully");
                break;
            case Mode::TodaysTrades:
                // Only this mode sets the record count.
                outcome.records = refresh.todaysTrades();
                message = QStringLiteral("Only Today's Trades Deleted");
                break;
            case Mode::Tuning:
                refresh.tuning();
                message = QStringLiteral("Data Tuning Done Successfully");
                break;
        }
        tx.commit();
    }
    // Tuning drops no day table, so listeners have nothing to forget.
    if (request.mode != Mode::Tuning) runDayTablesHooks();
    outcome.changed = true;
    outcome.addMessage(message, QStringLiteral("Message"), msg::Icon::Information);
    return outcome;
}

int onDayTablesDropped(std::function<void()> hook) {
    QMutexLocker lock(&hooks().mutex);
    // Counting up before use makes the first id 1.
    const int id = ++hooks().next;
    hooks().hooks.emplace(id, std::move(hook));
    return id;
}

void removeDayTablesHook(int id) {
    QMutexLocker lock(&hooks().mutex);
    // An id that is not in the map is ignored.
    hooks().hooks.erase(id);
}

}  // namespace core::datarefresh
