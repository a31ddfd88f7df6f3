/*
 * Runs core::datarefresh::run() in its three modes (Complete, TodaysTrades and Tuning) on a
 * prepared database and checks what is left behind in rows, tables, indexes, statistics and
 * messages. The fixture first puts one row in each table a complete refresh empties, so an empty
 * table afterwards is the work of the refresh. The tests add day tables, trades or indexes, call
 * run() through the fixture's helper and read the result back by SQL or through db::Catalogue. The
 * bodies work on both SQLite and PostgreSQL and branch on isSqlite() where the system tables
 * differ. The last test makes the refresh fail midway and checks that tables, indexes and
 * day-table hooks are as if it had never started.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QSet>
#include <QStringList>

#include "core/datarefresh.h"
#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/schema/daytable.h"
#include "core/schema/schemaupgrade.h"
#include "testsupport/databasetest.h"

namespace datarefresh = core::datarefresh;
using datarefresh::Mode;

namespace {

// Fixed dates keep the results independent of the clock. 5 December 2022 is a Monday and
// kYesterday the Friday before it, so the two days are not adjacent in the calendar.
const QDate kToday(2022, 12, 5);
const QDate kYesterday(2022, 12, 2);

// Index and column names are compared as upper-case sets, because PostgreSQL folds unquoted names
// to lower case and the catalogue's order does not matter here. Names that differ only in case
// fall together into one entry.
QSet<QString> upper(const QStringList& names) {
    QSet<QString> set;
    for (const QString& n : names) set.insert(n.toUpper());
    return set;
}

class DataRefreshTest : public testsupport::DatabaseTest {
protected:
    // PrepareDatabase has to come first, since the inserts need its tables. The tests count on
    // exactly one row per table: tuning, for instance, must still find one row in fotrnmast.
    void SetUpDatabase() override {
        schema::PrepareDatabase(db());
        // One row in each table the complete refresh empties.
        for (const char* insert :
             {"INSERT INTO sysadm.fotrnmast (TRADENO, TRADESTATUS) VALUES ('1', '11')",
              "INSERT INTO sysadm.position (CLIENTCD) VALUES ('C1')",
              "INSERT INTO system.repcat$_param_file (SYMBOL) VALUES ('NIFTY')",
              "INSERT INTO sysadm.fodailyprice (CONTNAME) VALUES ('FUTIDXNIFTY29DEC2022')",
              "INSERT INTO sysadm.livemargin (CLIENTCD) VALUES ('C1')",
              "INSERT INTO sysadm.symbolmargin (CLIENTCD) VALUES ('C1')",
              "INSERT INTO sysadm.SYMBOLMARGIN_BEN (CLIENTCD) VALUES ('C1')",
              "INSERT INTO sysadm.partytrn (PARTY_CD) VALUES ('C1')",
              "INSERT INTO sysadm.holding (PARTY_CD) VALUES ('C1')"})
            db().exec(QString::fromLatin1(insert));
        // Tables the refresh leaves alone.
        db().exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE) VALUES ('C1')"));
    }

    // The table name is pasted into the SQL, as a name cannot be bound as a parameter, so it must
    // come with its schema, for example sysadm.PARTYMST.
    qint64 rows(const QString& table) {
        return db().scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }

    // Takes the bare name, as daytable::name() gives it, and looks in the sysadm schema, unlike
    // rows(), which needs the schema in front.
    bool tableExists(const QString& table) {
        return db::Catalogue(db()).tableExists(table, db::SchemaScope::Sysadm);
    }

    // The row makes sure that the refresh has to drop a table holding data, with its key index in
    // place, and not just an empty one.
    void makeDayTable(const QDate& day) {
        daytable::createIfMissing(db(), day);
        daytable::createKeyIndexIfMissing(db(), day);
        db().exec(QStringLiteral("INSERT INTO %1 (TRADENO) VALUES ('7')").arg(daytable::qualifiedName(day)));
    }

    void addTrades(const QList<QVariant>& statuses) {
        // The number is raised before it is used, and the braces below are evaluated left to
        // right, so the first row gets trade number 101 and quantity 101, the second 102 and 102.
        // The equal quantity later shows that a kept row kept its own values.
        int n = 100;
        for (const QVariant& status : statuses)
            db().exec(
                QStringLiteral(
                    "INSERT INTO sysadm.fotrnmast (TRADENO, TRADESTATUS, TRN_QTY) VALUES (:no, :st, :q)"),
                {{QStringLiteral(":no"), QString::number(++n)},
                 {QStringLiteral(":st"), status},
                 {QStringLiteral(":q"), n}});
    }

    // The order is by TRADENO; the numbers from addTrades() all have three digits, so they sort
    // the same way as text and as numbers.
    QStringList tradeNumbers(const QString& table) {
        db::Query q(db(), QStringLiteral("SELECT TRADENO FROM %1 ORDER BY TRADENO").arg(table));
        q.exec();
        QStringList numbers;
        while (q.next()) numbers << q.text(0);
        return numbers;
    }

    // The system date is always kToday; a test passes another business date to stand for a session
    // begun on an earlier day.
    core::Outcome run(Mode mode, const QDate& businessDate = kToday) {
        return datarefresh::run(db(), {mode, kToday, businessDate});
    }
};

TEST_P(DataRefreshTest, CompleteRefreshEmptiesTheNineTablesAndKeepsOnlyTheNewAndKeyIndexes) {
    makeDayTable(kToday);
    // An index of another tool on the price table, and a table of the same name in the other
    // schema with a key and an index of its own: its key's index stays, the other goes.
    db::SchemaEditor editor(db());
    editor.createIndex(QStringLiteral("sysadm"), QStringLiteral("fodailyprice_other"),
                       QStringLiteral("fodailyprice"), {QStringLiteral("CODE")});
    db().exec(QStringLiteral("CREATE TABLE system.FODAILYPRICE (K VARCHAR(5) PRIMARY KEY, WDATE DATE)"));
    editor.createIndex(QStringLiteral("system"), QStringLiteral("fodp_wdate"), QStringLiteral("FODAILYPRICE"),
                       {QStringLiteral("WDATE")});
    db::Catalogue catalogue(db());
    // Read before the refresh, because the key's index is named by the database and can only be
    // found by leaving out the one index created here by name.
    QStringList systemKeys = catalogue.tableIndexes(QStringLiteral("system"), QStringLiteral("FODAILYPRICE"));
    systemKeys.removeIf(
        [](const QString& n) { return n.compare(QLatin1String("fodp_wdate"), Qt::CaseInsensitive) == 0; });
    // Without exactly one key index the comparison after the run could pass on two empty sets.
    ASSERT_EQ(systemKeys.size(), 1) << "the key's own index";
    // The price and risk-parameter tables' own key indexes (PostgreSQL's ROW_ID key).
    const auto keysOf = [&](const QString& schema, const QString& table, const QStringList& dropped) {
        QStringList keys = catalogue.tableIndexes(schema, table);
        keys.removeIf([&](const QString& n) { return dropped.contains(n, Qt::CaseInsensitive); });
        return keys;
    };
    // These three are the indexes the refresh is to remove. One missing from this list would be
    // taken for a key index and expected to survive.
    const QStringList priceKeys =
        keysOf(QStringLiteral("sysadm"), QStringLiteral("fodailyprice"),
               {QStringLiteral("FODAILYPRICE_IDX_DATE"), QStringLiteral("FODAILYPRICE_IDX_CODE"),
                QStringLiteral("fodailyprice_other")});
    // Both indexes must be there beforehand, or their absence after the refresh would prove
    // nothing.
    ASSERT_TRUE(catalogue.indexExists(QStringLiteral("sysadm"), QStringLiteral("FODAILYPRICE_IDX_CODE")))
        << "the upgrade's index on CODE";
    ASSERT_TRUE(catalogue.indexExists(QStringLiteral("system"), QStringLiteral("repcat_idx")));

    const core::Outcome outcome = run(Mode::Complete);

    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("All Data Refreshed Successfully"));
    EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
    EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Information);
    for (const QString& table : datarefresh::emptiedTables())
        EXPECT_EQ(rows(table), 0) << table.toStdString();
    EXPECT_EQ(rows(QStringLiteral("sysadm.PARTYMST")), 1);
    EXPECT_FALSE(tableExists(daytable::name(kToday)));

    // Whole sets are compared, so an index left over fails the test just as a missing one does.
    EXPECT_EQ(upper(catalogue.tableIndexes(QStringLiteral("sysadm"), QStringLiteral("fodailyprice"))),
              upper(priceKeys +
                    QStringList{QStringLiteral("FODAILYPRICE_IDX"), QStringLiteral("FODAILYPRICE_IDX1")}));
    EXPECT_EQ(upper(catalogue.tableIndexes(QStringLiteral("system"), QStringLiteral("FODAILYPRICE"))),
              upper(systemKeys));
    EXPECT_TRUE(catalogue.indexExists(QStringLiteral("system"), QStringLiteral("repcat$_param_file_idx")));
    EXPECT_FALSE(catalogue.indexExists(QStringLiteral("system"), QStringLiteral("repcat_idx")));
    // The new indexes are on the columns named.
    const QString indexColumns =
        isSqlite() ? QStringLiteral("SELECT name FROM pragma_index_info(:index, 'sysadm')")
                   : QStringLiteral(
                         "SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid"
                         " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey)"
                         " WHERE c.relname = lower(:index)");
    // Each new index covers one column, so a single value answers the query: FODAILYPRICE_IDX must
    // give WDATE and FODAILYPRICE_IDX1 must give CONTNAME. The upper-casing evens out PostgreSQL's
    // lower-case names.
    for (const auto& [index, column] :
         {std::pair{"FODAILYPRICE_IDX", "WDATE"}, std::pair{"FODAILYPRICE_IDX1", "CONTNAME"}})
        EXPECT_EQ(db().scalar(indexColumns, {{QStringLiteral(":index"), QString::fromLatin1(index)}})
                      .toString()
                      .toUpper(),
                  QString::fromLatin1(column));
}

TEST_P(DataRefreshTest, DayTablesOfTheSystemDateAndOfAnEarlierBusinessDateGo) {
    struct Case {
        const char* name;
        // Days whose tables are made before the refresh runs.
        QList<QDate> existing;
        QDate businessDate;
    };
    const Case cases[] = {
        {"NoDayTable", {}, kToday},
        {"TodaysOnly", {kToday}, kToday},
        {"StartedYesterdayBothExist", {kToday, kYesterday}, kYesterday},
        {"StartedYesterdayOnlyItsTable", {kYesterday}, kYesterday},
        {"AnotherDaysTableStays", {kToday, QDate(2022, 11, 30)}, kToday},
    };
    // All ten runs share one database, so each case relies on the one before it having left no day
    // table. Complete goes first and empties the trade table, so the TodaysTrades runs find no
    // trades at all.
    for (const Mode mode : {Mode::Complete, Mode::TodaysTrades}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == Mode::Complete ? " complete" : " today's trades"));
            for (const QDate& day : c.existing) makeDayTable(day);
            const core::Outcome outcome = run(mode, c.businessDate);
            // A refresh reports a change even when there was no day table to drop, as in
            // NoDayTable.
            EXPECT_TRUE(outcome.changed);
            EXPECT_FALSE(tableExists(daytable::name(kToday)));
            EXPECT_FALSE(tableExists(daytable::name(kYesterday)));
            const bool other = c.existing.contains(QDate(2022, 11, 30));
            EXPECT_EQ(tableExists(daytable::name(QDate(2022, 11, 30))), other)
                << "only the two days' tables go";
            // The refresh rightly leaves this table, so it is dropped by hand; otherwise
            // NoDayTable in the next mode would find it and fail.
            if (other)
                db::SchemaEditor(db()).dropTable(QStringLiteral("sysadm"),
                                                 daytable::name(QDate(2022, 11, 30)));
        }
    }
}

TEST_P(DataRefreshTest, TodaysTradesKeepOnlyTheOpeningPositionsHoweverOftenRun) {
    struct Case {
        const char* name;
        QList<QVariant> statuses;
        QStringList kept;  // trade numbers
    };
    // The rows are numbered from 101 in the order listed, and status 13 is the one that stays: in
    // MixedStatuses it stands first and fifth, hence 101 and 105. An empty status, 11, 12 and BF
    // all go.
    const Case cases[] = {
        {"MixedStatuses",
         {QStringLiteral("13"), QStringLiteral("11"), QStringLiteral("12"), QVariant(QString()),
          QStringLiteral("13"), QStringLiteral("BF")},
         {QStringLiteral("101"), QStringLiteral("105")}},
        {"NoOpeningPositions", {QStringLiteral("11"), QVariant(QString())}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the fixture's trade and the rows kept by the previous case, so that the
        // numbering can start again at 101.
        db().exec(QStringLiteral("DELETE FROM sysadm.fotrnmast"));
        addTrades(c.statuses);
        // The second run meets the FOTRNMAST_NEW left by the first. It must neither fail on it nor
        // add the kept rows to it a second time.
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(time);
            const core::Outcome outcome = run(Mode::TodaysTrades);
            ASSERT_EQ(outcome.messages.size(), 1);
            EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Only Today's Trades Deleted"));
            EXPECT_EQ(tradeNumbers(QStringLiteral("sysadm.fotrnmast")), c.kept);
            EXPECT_EQ(tradeNumbers(QStringLiteral("sysadm.FOTRNMAST_NEW")), c.kept);
        }
        // The copy has the trade table's columns; the kept rows keep their values.
        EXPECT_EQ(
            upper(db::Catalogue(db()).columnNames(QStringLiteral("sysadm"), QStringLiteral("FOTRNMAST_NEW"))),
            upper(db::Catalogue(db()).columnNames(QStringLiteral("sysadm"), QStringLiteral("fotrnmast"))));
        // With nothing kept there is no trade 105 to read; where it exists, addTrades() gave it
        // quantity 105.
        if (!c.kept.isEmpty()) {
            EXPECT_EQ(
                db().scalar(QStringLiteral("SELECT TRN_QTY FROM sysadm.fotrnmast WHERE TRADENO = '105'"))
                    .toInt(),
                105);
        }
    }
    EXPECT_EQ(rows(QStringLiteral("sysadm.fodailyprice")), 1) << "only the trade table is touched";
}

TEST_P(DataRefreshTest, TuningGathersStatisticsOfTheSixTables) {
    // The three tables skipped already have a row from the fixture. The others get one because
    // SQLite's ANALYZE writes no statistics for an empty table.
    for (const QString& table : datarefresh::tunedTables())
        if (table.compare(QLatin1String("sysadm.fotrnmast"), Qt::CaseInsensitive) != 0 &&
            table.compare(QLatin1String("sysadm.PARTYMST"), Qt::CaseInsensitive) != 0 &&
            table.compare(QLatin1String("sysadm.fodailyprice"), Qt::CaseInsensitive) != 0)
            db().exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
    const core::Outcome outcome = run(Mode::Tuning);
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Data Tuning Done Successfully"));
    for (const QString& table : datarefresh::tunedTables()) {
        SCOPED_TRACE(table.toStdString());
        // Takes what follows the first dot, so sysadm.PARTYMST becomes PARTYMST; the queries below
        // fix the schema themselves.
        const QString name = table.section(QLatin1Char('.'), 1);
        // SQLite keeps a row of statistics per analysed table; PostgreSQL's row estimate is set
        // (it is -1 for a table never analysed).
        const QVariant stats =
            isSqlite()
                ? db().scalar(
                      QStringLiteral("SELECT count(*) FROM sysadm.sqlite_stat1 WHERE upper(tbl) = upper(:t)"),
                      {{QStringLiteral(":t"), name}})
                : db().scalar(
                      QStringLiteral("SELECT CASE WHEN c.reltuples >= 0 THEN 1 ELSE 0 END FROM pg_class c"
                                     " JOIN pg_namespace n ON n.oid = c.relnamespace"
                                     " WHERE n.nspname = 'sysadm' AND upper(c.relname) = upper(:t)"),
                      {{QStringLiteral(":t"), name}});
        // SQLite may hold several rows for one table, one per index, so the count can exceed 1;
        // the PostgreSQL query gives just 1 or 0.
        EXPECT_GE(stats.toInt(), 1);
    }
    EXPECT_EQ(rows(QStringLiteral("sysadm.fotrnmast")), 1) << "tuning changes no row";
}

TEST_P(DataRefreshTest, AFailedRefreshChangesNothingAndKeepsTheKeptKeys) {
    makeDayTable(kToday);
    addTrades({QStringLiteral("13"), QStringLiteral("11")});
    int hookRuns = 0;
    // The hook writes to a local variable through a reference, so it must be removed by its number
    // before the test ends, or a later refresh would write to a variable that is gone.
    const int hook = datarefresh::onDayTablesDropped([&hookRuns] { ++hookRuns; });
    // A table in the name of an index the complete refresh makes: its last step fails.
    db().exec(QStringLiteral("CREATE TABLE sysadm.FODAILYPRICE_IDX1 (X VARCHAR(1))"));
    // Tables and indexes share one set of names within a schema, so creating the index fails after
    // the earlier steps have already run. The checks below therefore see the rollback, not a
    // refresh that never began.
    EXPECT_THROW(run(Mode::Complete), db::DbError);
    for (const QString& table : datarefresh::emptiedTables())
        EXPECT_GT(rows(table), 0) << table.toStdString();
    // Dropping a table or an index is part of the transaction on both databases, so the day table
    // and the old index come back with the rows.
    EXPECT_TRUE(tableExists(daytable::name(kToday)));
    EXPECT_TRUE(
        db::Catalogue(db()).indexExists(QStringLiteral("sysadm"), QStringLiteral("FODAILYPRICE_IDX_DATE")));
    EXPECT_EQ(hookRuns, 0);

    // The hooks run once a refresh that drops day tables has committed.
    struct Case {
        Mode mode;
        // The total since the hook was added, not the runs of this mode alone.
        int runs;
    };
    db().exec(QStringLiteral("DROP TABLE sysadm.FODAILYPRICE_IDX1"));
    // TodaysTrades already drops the day table, yet Complete raises the count to 2: the hooks
    // depend on the mode, not on whether a table was there to drop.
    for (const Case& c : {Case{Mode::Tuning, 0}, Case{Mode::TodaysTrades, 1}, Case{Mode::Complete, 2}}) {
        run(c.mode);
        EXPECT_EQ(hookRuns, c.runs);
    }
    datarefresh::removeDayTablesHook(hook);
    run(Mode::Complete);
    EXPECT_EQ(hookRuns, 2) << "a removed hook runs no more";
}

BRENIT_DATABASE_TEST_SUITE(DataRefreshTest);

}  // namespace
