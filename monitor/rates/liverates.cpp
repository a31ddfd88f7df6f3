/*
 * Keeps the live rate tables SECUFNO and SECUIDX up to date, on PostgreSQL through stored
 * functions and on SQLite through plain updates that imitate calls to them.
 * LiveRateObjects::createObjects makes the tables and installs the routines in a 9- or 11-argument
 * form; on SQLite an installed routine is just a row in db_routines with its argument count.
 * LiveRateStore then passes on one rate per call, in a transaction of its own, and the number of
 * arguments it gives must equal the installed form, so the objects have to exist before the first
 * rate arrives. The updates change existing rows and insert none: a rate for an unknown token or
 * name leaves the tables as they were. Apart from this, analyze either empties the log tables or
 * refreshes the statistics of a fixed list of tables.
 */
#include "monitor/rates/liverates.h"

#include "core/base/decimalvariant.h"
#include "core/clock.h"
#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/schema/programtables.h"

namespace monitor {

namespace {

// These names are the keys of db_routines on SQLite and appear in the error texts; the two rate
// names, in lower case, are also the PostgreSQL function names that updateSecurity calls.
const QString kLindex = QStringLiteral("RMSPKG_UPD_LINDEX");
const QString kLrate = QStringLiteral("RMSPKG_UPD_LRATE");
const QString kRate = QStringLiteral("RMSPKG_UPD_RATE");
// Must equal the number of parameters in indexFunction(), since the SQLite check compares against
// it.
constexpr int kIndexArguments = 8;

// The counts mirror the parameter lists of rateFunction() and the 11 or 9 that updateSecurity()
// passes to the check; a change to one form has to be made in all three places.
int rateArguments(RateProcedures form) {
    return form == RateProcedures::Old ? 9 : 11;
}

// --- PostgreSQL: the package as functions. Every form that may be installed is dropped by its
// own signature, so the replacement is plain, fixed SQL.

const char* const kDropFunctions[] = {
    "DROP FUNCTION IF EXISTS sysadm.rmspkg_upd_lindex(text, numeric, text, numeric, numeric, numeric, "
    "numeric, text)",
    "DROP FUNCTION IF EXISTS sysadm.rmspkg_upd_lrate(numeric, numeric, text, numeric, numeric, numeric, "
    "numeric,"
    " numeric, numeric)",
    "DROP FUNCTION IF EXISTS sysadm.rmspkg_upd_rate(numeric, numeric, text, numeric, numeric, numeric, "
    "numeric,"
    " numeric, numeric)",
    "DROP FUNCTION IF EXISTS sysadm.rmspkg_upd_lrate(numeric, numeric, text, numeric, numeric, numeric, "
    "numeric,"
    " numeric, numeric, numeric, numeric)",
    "DROP FUNCTION IF EXISTS sysadm.rmspkg_upd_rate(numeric, numeric, text, numeric, numeric, numeric, "
    "numeric,"
    " numeric, numeric, numeric, numeric)",
};

// A call whose exch is not 'F' succeeds and does nothing. The name is trimmed on both sides, so a
// padded "NIFTY " still matches "NIFTY".
QString indexFunction() {
    return QStringLiteral(
        "CREATE FUNCTION sysadm.rmspkg_upd_lindex(ltoken text, lrate numeric, exch text, lhighrate numeric,"
        " llowrate numeric, lopenrate numeric, lperchg numeric, lindict text) RETURNS void LANGUAGE plpgsql "
        "AS $body$\n"
        "BEGIN\n"
        "  IF exch = 'F' THEN\n"
        "    UPDATE sysadm.secuidx SET rate = lrate, high = lhighrate, low = llowrate, open = lopenrate,\n"
        "      chngper = lperchg, trndate = localtimestamp(0)\n"
        "    WHERE trim(name) = trim(ltoken);\n"
        "  END IF;\n"
        "END\n"
        "$body$");
}

// The two forms differ in their parameter list alone; the body, and so the columns written, is the
// same. lttime counts seconds from the start of 1980, with any fraction cut off: 90061 gives
// 1980-01-02 01:01:01.
QString rateFunction(const QString& name, RateProcedures form) {
    return QStringLiteral(
               "CREATE FUNCTION sysadm.%1(ltoken numeric, lrate numeric, exch text, lhighrate numeric,"
               " llowrate numeric, lavgrate numeric, ltrdqty numeric, lcloserate numeric, lttime numeric%2)"
               " RETURNS void LANGUAGE plpgsql AS $body$\n"
               "BEGIN\n"
               "  IF exch = 'F' THEN\n"
               "    UPDATE sysadm.secufno SET rate = lrate, high = lhighrate, low = llowrate, avgrate = "
               "lavgrate,\n"
               "      trdqty = ltrdqty, closerate = lcloserate, ltime = lttime,\n"
               "      trndate = timestamp '1980-01-01 00:00:00' + make_interval(secs => trunc(lttime))\n"
               "    WHERE token = ltoken;\n"
               "  END IF;\n"
               "END\n"
               "$body$")
        .arg(name, form == RateProcedures::New ? QStringLiteral(", lturnover numeric, lqtytrade numeric")
                                               : QString());
}

// The drops come first because PostgreSQL tells functions apart by their argument types: a plain
// CREATE fails on an existing signature, while a leftover of the other form would stay beside the
// new one as an overload and go on accepting calls.
void installPostgres(db::Database& db, RateProcedures form) {
    for (const char* drop : kDropFunctions) db.exec(QString::fromLatin1(drop));
    db.exec(indexFunction());
    db.exec(rateFunction(QStringLiteral("rmspkg_upd_lrate"), form));
    db.exec(rateFunction(QStringLiteral("rmspkg_upd_rate"), form));
}

// --- SQLite: the routines recorded with their arity.
void installSqlite(db::Database& db, RateProcedures form) {
    db::SchemaEditor(db).createTableIfMissing(schema::dbRoutinesTable());
    const QString insert =
        QStringLiteral("INSERT INTO sysadm.db_routines (NAME, ARGUMENTS) VALUES (:name, :arguments)");
    // Old rows go before the new ones are written, so installing again, or switching form, leaves
    // one row per routine and the lookup of the argument count finds the current form.
    db.exec(QStringLiteral("DELETE FROM sysadm.db_routines WHERE NAME IN (:a, :b, :c)"),
            {{QStringLiteral(":a"), kLindex}, {QStringLiteral(":b"), kLrate}, {QStringLiteral(":c"), kRate}});
    db.exec(insert, {{QStringLiteral(":name"), kLindex}, {QStringLiteral(":arguments"), kIndexArguments}});
    for (const QString& name : {kLrate, kRate})
        db.exec(insert,
                {{QStringLiteral(":name"), name}, {QStringLiteral(":arguments"), rateArguments(form)}});
}

// The arity of an installed routine on SQLite; DbError when it is not installed.
int installedArguments(db::Database& db, const QString& routine) {
    // The table is looked up first so that a database where nothing was installed reports the
    // missing routine by name, just as a missing row does below.
    if (!db::Catalogue(db).tableExists(QStringLiteral("db_routines"), db::SchemaScope::Sysadm))
        throw db::DbError(QStringLiteral("%1 does not exist").arg(routine));
    const QVariant arguments =
        db.scalar(QStringLiteral("SELECT ARGUMENTS FROM sysadm.db_routines WHERE NAME = :name"),
                  {{QStringLiteral(":name"), routine}});
    if (!arguments.isValid()) throw db::DbError(QStringLiteral("%1 does not exist").arg(routine));
    return arguments.toInt();
}

// Gives SQLite the strictness PostgreSQL has when it resolves a call. With the 11-argument form
// installed, a rate without turnover and traded quantity counts as 9 and throws "9 given, it takes
// 11".
void requireArguments(db::Database& db, const QString& routine, int given) {
    const int installed = installedArguments(db, routine);
    if (installed != given)
        throw db::DbError(QStringLiteral("wrong number of arguments in call to %1: %2 given, it takes %3")
                              .arg(routine)
                              .arg(given)
                              .arg(installed));
}

QVariant dec(const core::Decimal& value) {
    return core::decimalVariant(value);
}

}  // namespace

// ------------------------------------------------------------------------- the window's actions

void LiveRateObjects::createObjects(RateProcedures form) {
    // Tables, routines and index form one unit, committed at the end. Existing tables keep their
    // rows, whereas the routines are replaced on each run, which is how the form is switched.
    db::Transaction tx(db_);
    db::SchemaEditor editor(db_);
    if (!db::sysadmTableExists(db_, QStringLiteral("SECUFNO"))) editor.createTable(schema::secufnoTable());
    if (!db::sysadmTableExists(db_, QStringLiteral("SECUIDX"))) editor.createTable(schema::secuidxTable());
    if (db_.backend() == db::Backend::Postgres)
        installPostgres(db_, form);
    else
        installSqlite(db_, form);
    // Any index on SECUFNO, whatever its columns, stops this one from being made. TOKEN is the
    // column by which the rate updates find their row.
    if (db::Catalogue(db_).tableIndexes(QStringLiteral("sysadm"), QStringLiteral("SECUFNO")).isEmpty())
        editor.createIndex(QStringLiteral("sysadm"), QStringLiteral("SECUFNO_idx"), QStringLiteral("SECUFNO"),
                           {QStringLiteral("TOKEN")});
    tx.commit();
}

const QStringList& LiveRateObjects::analysedTables() {
    static const QStringList tables{QStringLiteral("FOTRNMAST"), QStringLiteral("FODAILYPRICE"),
                                    QStringLiteral("FOBRANCHFILE"), QStringLiteral("NETPOS"),
                                    QStringLiteral("REPCAT$_PARAM_FILE")};
    return tables;
}

// The two modes exclude each other: with clearLogs the three log tables are emptied and the method
// returns before any ANALYZE. Only that mode sets outcome.changed, as gathering statistics alters
// no rows. Tables that do not exist are skipped in both modes.
core::Outcome LiveRateObjects::analyze(bool clearLogs, const std::function<void(const QString&)>& status) {
    core::Outcome outcome;
    db::Catalogue catalogue(db_);
    if (clearLogs) {
        db::Transaction tx(db_);
        for (const QString& table :
             {QStringLiteral("MARGIN_MAX"), QStringLiteral("LIVEMARGINLOG"), QStringLiteral("PERFORMANCE")})
            if (catalogue.tableExists(table, db::SchemaScope::Sysadm))
                db_.exec(db_.dialect().truncateSql(QStringLiteral("sysadm.") + table));
        tx.commit();
        outcome.changed = true;
        outcome.addMessage(QStringLiteral("Successfully"), QStringLiteral("Message"), msg::Icon::Information);
        return outcome;
    }
    for (const QString& table : analysedTables()) {
        // The name's prefix picks the schema, for the existence check as well as for the ANALYZE;
        // a further system table without this prefix would be looked for in sysadm.
        const bool system = table.startsWith(QLatin1String("REPCAT"));
        if (!catalogue.tableExists(table, system ? db::SchemaScope::System : db::SchemaScope::Sysadm))
            continue;
        // The callback may be empty, and calling an empty std::function throws.
        if (status) status(QStringLiteral("Analyze Table ") + table);
        // The names are the fixed list above, never outside input.
        db_.exec(QStringLiteral("ANALYZE %1.%2")
                     .arg(system ? QStringLiteral("system") : QStringLiteral("sysadm"),
                          system && db_.backend() == db::Backend::Postgres
                              ? QStringLiteral("\"repcat$_param_file\"")
                              : table.toLower()));
    }
    outcome.addMessage(QStringLiteral("Data Analyzed Successfully"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

// ------------------------------------------------------------------------- the package's calls

void LiveRateStore::UPD_LINDEX(const IndexRate& r) {
    db::Transaction tx(db_);
    // The casts pin each argument to its declared type, so PostgreSQL finds the function whatever
    // type the driver gives a bound value, nulls included.
    if (db_.backend() == db::Backend::Postgres) {
        db_.exec(
            QStringLiteral(
                "SELECT sysadm.rmspkg_upd_lindex(CAST(:t AS text), CAST(:r AS numeric), CAST(:e AS text),"
                " CAST(:h AS numeric), CAST(:l AS numeric), CAST(:o AS numeric), CAST(:c AS numeric),"
                " CAST(:i AS text))"),
            {{QStringLiteral(":t"), r.token},
             {QStringLiteral(":r"), dec(r.rate)},
             {QStringLiteral(":e"), r.exch},
             {QStringLiteral(":h"), dec(r.high)},
             {QStringLiteral(":l"), dec(r.low)},
             {QStringLiteral(":o"), dec(r.open)},
             {QStringLiteral(":c"), dec(r.changePercent)},
             {QStringLiteral(":i"), r.indicator}});
    } else {
        // The check stands before the exchange test, so a missing or mismatched routine throws
        // even for a rate that would change nothing, as the call would on PostgreSQL.
        requireArguments(db_, kLindex, kIndexArguments);
        // The same filter and columns as in indexFunction(). TRNDATE comes from the program's
        // clock here, but from the database server's on PostgreSQL.
        if (r.exch == QLatin1String("F"))
            db_.exec(QStringLiteral(
                         "UPDATE sysadm.SECUIDX SET RATE = :r, HIGH = :h, LOW = :l, OPEN = :o, CHNGPER = :c,"
                         " TRNDATE = :now WHERE trim(NAME) = trim(:t)"),
                     {{QStringLiteral(":r"), dec(r.rate)},
                      {QStringLiteral(":h"), dec(r.high)},
                      {QStringLiteral(":l"), dec(r.low)},
                      {QStringLiteral(":o"), dec(r.open)},
                      {QStringLiteral(":c"), dec(r.changePercent)},
                      {QStringLiteral(":now"), core::Clock::current().now()},
                      {QStringLiteral(":t"), r.token}});
    }
    tx.commit();
}

// UPD_LRATE and UPD_RATE write the same columns in the same way; they differ in the routine name
// that is called or checked.
void LiveRateStore::UPD_LRATE(const SecurityRate& rate) {
    updateSecurity(kLrate, rate);
}

void LiveRateStore::UPD_RATE(const SecurityRate& rate) {
    updateSecurity(kRate, rate);
}

void LiveRateStore::updateSecurity(const QString& routine, const SecurityRate& r) {
    // One of the two optional values is enough to choose the long form, and the other is then
    // passed as NULL: a turnover without a traded quantity gives 11 arguments, the last one NULL.
    // With neither, the call has 9.
    const bool eleven = r.turnover.has_value() || r.quantityTraded.has_value();
    db::Transaction tx(db_);
    db::Binds binds{{QStringLiteral(":t"), r.token},
                    {QStringLiteral(":r"), dec(r.rate)},
                    {QStringLiteral(":e"), r.exch},
                    {QStringLiteral(":h"), dec(r.high)},
                    {QStringLiteral(":l"), dec(r.low)},
                    {QStringLiteral(":a"), dec(r.average)},
                    {QStringLiteral(":q"), dec(r.tradedQuantity)},
                    {QStringLiteral(":c"), dec(r.closeRate)},
                    {QStringLiteral(":s"), r.seconds}};
    if (db_.backend() == db::Backend::Postgres) {
        // The parenthesis stays open here so that the two extra arguments can be appended; it is
        // closed when the statement is executed.
        QString call =
            QStringLiteral(
                "SELECT sysadm.%1(CAST(:t AS numeric), CAST(:r AS numeric), CAST(:e AS text), CAST(:h AS "
                "numeric),"
                " CAST(:l AS numeric), CAST(:a AS numeric), CAST(:q AS numeric), CAST(:c AS numeric),"
                " CAST(:s AS numeric)")
                .arg(routine.toLower());
        if (eleven) {
            call += QStringLiteral(", CAST(:v AS numeric), CAST(:n AS numeric)");
            binds << std::pair{QStringLiteral(":v"), dec(r.turnover.value_or(core::Decimal::null()))}
                  << std::pair{QStringLiteral(":n"), dec(r.quantityTraded.value_or(core::Decimal::null()))};
        }
        db_.exec(call + QLatin1Char(')'), binds);
    } else {
        // On SQLite turnover and traded quantity count towards this check only; the UPDATE below
        // does not write them.
        requireArguments(db_, routine, eleven ? 11 : 9);
        if (r.exch == QLatin1String("F")) {
            const QDateTime when(QDate(1980, 1, 1), QTime(0, 0));
            binds << std::pair{QStringLiteral(":d"), QVariant(when.addSecs(r.seconds))};
            // The exchange has done its work in the test above and the UPDATE has no :e
            // placeholder, so its bind is taken out, while :d is added for TRNDATE.
            binds.removeIf([](const auto& b) { return b.first == QLatin1String(":e"); });
            db_.exec(
                QStringLiteral("UPDATE sysadm.SECUFNO SET RATE = :r, HIGH = :h, LOW = :l, AVGRATE = :a,"
                               " TRDQTY = :q, CLOSERATE = :c, LTIME = :s, TRNDATE = :d WHERE TOKEN = :t"),
                binds);
        }
    }
    tx.commit();
}

}  // namespace monitor
