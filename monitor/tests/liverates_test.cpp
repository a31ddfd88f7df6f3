/*
 * Checks the live-rate layer against a test database: the tables, index and package it creates,
 * the rate procedures called through that package, and its clearing and analysing of tables.
 * LiveRateObjects sets the objects up, and its createObjects takes the procedure form;
 * LiveRateStore then makes the calls, so a test creates the objects first and inserts rows before
 * it expects a change. The fixture supplies the shared row insert, a ready-made rate call and a
 * text view of SECUFNO that the tests compare before and after.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/schemaeditor.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/rates/liverates.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"

using monitor::LiveRateObjects;
using monitor::LiveRateStore;
using monitor::RateProcedures;

namespace {

class LiveRatesTest : public testsupport::DatabaseTest {
protected:
    bool hasTable(const char* name) { return db::sysadmTableExists(db(), QString::fromLatin1(name)); }
    // The names are folded to upper case so that one expected list holds whatever case the
    // catalogue reports them in.
    QStringList indexes() {
        QStringList names =
            db::Catalogue(db()).tableIndexes(QStringLiteral("sysadm"), QStringLiteral("SECUFNO"));
        for (QString& n : names) n = n.toUpper();
        return names;
    }

    // Fills just TOKEN and RATE. The other columns stay NULL, so a later value in them must come
    // from a rate call. The row has to exist first, because a call for an unknown token inserts
    // nothing.
    void security(qint64 token, double rate) {
        db().exec(QStringLiteral("INSERT INTO sysadm.SECUFNO (TOKEN, RATE) VALUES (:t, :r)"),
                  {{QStringLiteral(":t"), token}, {QStringLiteral(":r"), rate}});
    }

    // Gives one text per row, its columns joined by '|' with '-' for NULL: a fresh row of token 1
    // and rate 5 reads "1|5|-|-|-|-|-|-|-".
    QStringList securities() {
        return testsupport::sortedRows(
            db(), QStringLiteral("SELECT TOKEN, RATE, HIGH, LOW, AVGRATE, TRDQTY, CLOSERATE, LTIME, TRNDATE"
                                 " FROM sysadm.SECUFNO"));
    }

    // Without eleven, the nine fields from token to seconds are set. With it, turnover and
    // quantityTraded are filled as well, which makes the call take the eleven-argument form.
    static LiveRateStore::SecurityRate call(qint64 token, const char* exch, qint64 seconds, bool eleven) {
        LiveRateStore::SecurityRate r;
        r.token = token;
        r.rate = *core::Decimal::parse("101.25");
        r.exch = QString::fromLatin1(exch);
        r.high = 102;
        r.low = 99;
        r.average = *core::Decimal::parse("100.5");
        r.tradedQuantity = 1500;
        r.closeRate = 98;
        r.seconds = seconds;
        if (eleven) {
            r.turnover = 150000;
            r.quantityTraded = 1500;
        }
        return r;
    }
};

TEST_P(LiveRatesTest, EmptySchemaGetsTablesPackageAndIndex) {
    ASSERT_FALSE(db::sysadmPackageExists(db(), QStringLiteral("RMSPKG")));
    LiveRateObjects(db()).createObjects(RateProcedures::Old);
    EXPECT_TRUE(hasTable("SECUFNO"));
    EXPECT_TRUE(hasTable("SECUIDX"));
    // The column counts pin the full table definitions, so a column dropped from either one fails
    // here.
    EXPECT_EQ(db::Catalogue(db()).columns(QStringLiteral("sysadm"), QStringLiteral("SECUFNO")).size(), 82);
    EXPECT_EQ(db::Catalogue(db()).columns(QStringLiteral("sysadm"), QStringLiteral("SECUIDX")).size(), 12);
    EXPECT_TRUE(db::sysadmPackageExists(db(), QStringLiteral("RMSPKG")));
    EXPECT_EQ(indexes(), QStringList{QStringLiteral("SECUFNO_IDX")});
}

// SECUFNO starts with an index under another name. That is enough for createObjects to leave out
// SECUFNO_IDX, on both runs.
TEST_P(LiveRatesTest, AgainReplacesOnlyThePackageAndAnyIndexStopsTheNewOne) {
    db::SchemaEditor editor(db());
    editor.createTable(schema::secufnoTable());
    editor.createTable(schema::secuidxTable());
    editor.createIndex(QStringLiteral("sysadm"), QStringLiteral("SECUFNO_BYNAME"), QStringLiteral("SECUFNO"),
                       {QStringLiteral("SYMBF")});
    security(7, 10);
    LiveRateObjects(db()).createObjects(RateProcedures::New);
    LiveRateObjects(db()).createObjects(RateProcedures::Old);
    EXPECT_EQ(indexes(), QStringList{QStringLiteral("SECUFNO_BYNAME")});
    EXPECT_EQ(securities().size(), 1) << "the table and its rows stay";
    // Old was created last, so the nine-field call has to be accepted; had the package of the New
    // run stayed, it would throw.
    EXPECT_NO_THROW(LiveRateStore(db()).UPD_LRATE(call(7, "F", 0, false))) << "the last form chosen stands";
}

// Each form takes its own arity and refuses the other; both rate procedures alike.
TEST_P(LiveRatesTest, EachFormTakesItsOwnArity) {
    struct Case {
        RateProcedures form;
        bool eleven;
        bool works;
    };
    // This first run is needed for the table that security() inserts into. The loop then replaces
    // the package for each case.
    LiveRateObjects(db()).createObjects(RateProcedures::Old);
    security(1, 0);
    for (const Case& c : {Case{RateProcedures::Old, false, true}, Case{RateProcedures::Old, true, false},
                          Case{RateProcedures::New, true, true}, Case{RateProcedures::New, false, false}}) {
        LiveRateObjects(db()).createObjects(c.form);
        LiveRateStore store(db());
        for (auto procedure : {&LiveRateStore::UPD_LRATE, &LiveRateStore::UPD_RATE}) {
            // Back to 0 before each call, so that a refused call shows "0" and an accepted one
            // "101.25", with nothing left from the call before.
            db().exec(QStringLiteral("UPDATE sysadm.SECUFNO SET RATE = 0"));
            bool failed = false;
            try {
                (store.*procedure)(call(1, "F", 60, c.eleven));
            } catch (const db::DbError&) {
                failed = true;
            }
            EXPECT_EQ(failed, !c.works) << int(c.form) << c.eleven;
            // Field 1 of the joined row, counted from 0, is RATE.
            EXPECT_EQ(securities().value(0).section(QLatin1Char('|'), 1, 1),
                      c.works ? QStringLiteral("101.25") : QStringLiteral("0"));
        }
    }
}

TEST_P(LiveRatesTest, RateCallSetsTheRowOfItsTokenOnlyForExchangeF) {
    LiveRateObjects(db()).createObjects(RateProcedures::Old);
    security(1, 5);
    LiveRateStore store(db());
    // Token 1 exists but the exchange is not F; the next call has exchange F but no row. Each
    // fails one of the two conditions for a change.
    store.UPD_LRATE(call(1, "N", 60, false));
    store.UPD_RATE(call(2, "F", 60, false));  // no such token
    EXPECT_EQ(securities(), QStringList{QStringLiteral("1|5|-|-|-|-|-|-|-")}) << "no change, no insert";

    // Seconds count from the start of 1980, so 86400, one full day, gives LTIME 86400 and TRNDATE
    // 1980-01-02 00:00:00.
    store.UPD_LRATE(call(1, "F", 86400, false));
    EXPECT_EQ(securities(),
              QStringList{QStringLiteral("1|101.25|102|99|100.5|1500|98|86400|1980-01-02 00:00:00")});
    // 3661 seconds past the day are one hour, one minute and one second, hence 01:01:01.
    store.UPD_RATE(call(1, "F", 86400 + 3661, false));
    EXPECT_TRUE(securities().value(0).endsWith(QLatin1String("|1980-01-02 01:01:01")));
}

TEST_P(LiveRatesTest, IndexCallFindsTheNameWithoutBlanks) {
    LiveRateObjects(db()).createObjects(RateProcedures::New);
    // Both rows carry TOKEN 1, so the name alone can tell them apart. One name also ends with the
    // other, so a match on part of the name would change both rows.
    for (const char* name : {"NIFTY", "BANKNIFTY"})
        db().exec(QStringLiteral("INSERT INTO sysadm.SECUIDX (TOKEN, NAME, RATE) VALUES (1, :n, 0)"),
                  {{QStringLiteral(":n"), QString::fromLatin1(name)}});
    LiveRateStore::IndexRate r{QStringLiteral(" NIFTY "),
                               17250,
                               QStringLiteral("F"),
                               17300,
                               17100,
                               17150,
                               *core::Decimal::parse("0.58"),
                               QStringLiteral("U")};
    LiveRateStore(db()).UPD_LINDEX(r);
    // The second call names an existing row but has exchange N, so that row must keep its 0 and
    // its NULL columns.
    r.exch = QStringLiteral("N");
    r.token = QStringLiteral("BANKNIFTY");
    LiveRateStore(db()).UPD_LINDEX(r);
    EXPECT_EQ(testsupport::sortedRows(
                  db(), QStringLiteral(
                            "SELECT trim(NAME), RATE, HIGH, LOW, OPEN, CHNGPER, CASE WHEN TRNDATE IS NULL"
                            " THEN 'no time' ELSE 'timed' END FROM sysadm.SECUIDX")),
              (QStringList{QStringLiteral("BANKNIFTY|0|-|-|-|-|no time"),
                           QStringLiteral("NIFTY|17250|17300|17100|17150|0.58|timed")}));
}

TEST_P(LiveRatesTest, CallWithoutThePackageFails) {
    // The table is created without the package, so the missing procedure is what makes the call
    // fail.
    db::SchemaEditor(db()).createTable(schema::secufnoTable());
    EXPECT_THROW(LiveRateStore(db()).UPD_LRATE(call(1, "F", 0, false)), db::DbError);
}

TEST_P(LiveRatesTest, ProceedEmptiesTheLogsOrAnalysesTheTables) {
    testsupport::createTables(
        db(), {schema::marginMaxTable(), schema::livemarginlogTable(), schema::performanceTable(),
               schema::fotrnmastTable(), schema::fodailypriceTable(), schema::fobranchfileTable(),
               schema::netposTable(), schema::repcatParamFileTable()});
    db().exec(QStringLiteral("INSERT INTO sysadm.MARGIN_MAX (CODE) VALUES ('A1')"));
    db().exec(QStringLiteral("INSERT INTO sysadm.LIVEMARGINLOG (CLIENTCD) VALUES ('A1')"));
    db().exec(QStringLiteral("INSERT INTO sysadm.performance (SOFT_OPTION) VALUES ('X')"));
    db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (CONTNAME) VALUES ('X')"));

    QStringList status;
    // With false the tables are analysed and their names reported through the callback, in this
    // order; the rows stay.
    core::Outcome analysed = LiveRateObjects(db()).analyze(false, [&](const QString& s) { status << s; });
    EXPECT_EQ(
        status,
        (QStringList{QStringLiteral("Analyze Table FOTRNMAST"), QStringLiteral("Analyze Table FODAILYPRICE"),
                     QStringLiteral("Analyze Table FOBRANCHFILE"), QStringLiteral("Analyze Table NETPOS"),
                     QStringLiteral("Analyze Table REPCAT$_PARAM_FILE")}));
    ASSERT_EQ(analysed.messages.size(), 1);
    EXPECT_EQ(analysed.messages[0].text, QStringLiteral("Data Analyzed Successfully"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.MARGIN_MAX")).toInt(), 1)
        << "statistics only";

    status.clear();
    // With true the three log tables are emptied and no status is reported.
    const core::Outcome cleared = LiveRateObjects(db()).analyze(true, [&](const QString& s) { status << s; });
    ASSERT_EQ(cleared.messages.size(), 1);
    EXPECT_EQ(cleared.messages[0].text, QStringLiteral("Successfully"));
    EXPECT_EQ(cleared.messages[0].title, QStringLiteral("Message"));
    EXPECT_TRUE(status.isEmpty());
    for (const char* table : {"MARGIN_MAX", "LIVEMARGINLOG", "performance"})
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.") + QLatin1String(table)).toInt(),
                  0)
            << table;
    // The price row survives the clearing, which shows that it does not reach beyond the logs.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.fodailyprice")).toInt(), 1);
}

// TEST_P bodies run once the suite is instantiated, with the database backend as the parameter.
BRENIT_DATABASE_TEST_SUITE(LiveRatesTest);

}  // namespace
