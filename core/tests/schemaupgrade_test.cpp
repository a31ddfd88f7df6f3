/*
 * Exercises the database preparation at start-up, the schema upgrade and the upkeep against a live
 * database, and checks what the catalogue then declares against the program's own table
 * definitions. A test first builds a starting state (empty, older, incomplete, or with same-named
 * tables in another schema), then calls PrepareDatabase, UpdateSchema, RunStartupUpkeep or
 * StartUpdate, and finally reads back columns, indexes and rows. Two helpers carry the
 * comparisons: describe turns columns into text that can be compared, and snapshot records the
 * shape of both schemas so that two moments can be set side by side. The tests share nothing but
 * the connection from db(), so a snapshot has to be taken after the set-up statements and before
 * the call it judges.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/schema/schematools.h"
#include "core/schema/schemaupgrade.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"

namespace {

using db::Column;
using db::TableDef;

// A column as the database declares it, in the terms of the table definitions.
std::string describe(const Column& c) {
    // The name is upper-cased because a table may be declared in one case and reported in another.
    // Defaults are not part of the text, so two columns that differ only in their default compare
    // equal here; the tests of defaults read rows instead.
    return QStringLiteral("%1 kind=%2 len=%3 p=%4 s=%5")
        .arg(c.name.toUpper())
        .arg(static_cast<int>(c.kind))
        .arg(c.length)
        .arg(c.precision)
        .arg(c.scale)
        .toStdString();
}

// The result keeps the order of the columns, so comparing two of these lists fails on a missing,
// an extra or a moved column as well as on a changed type.
std::vector<std::string> describe(const TableDef& table) {
    std::vector<std::string> result;
    for (const Column& c : table.columns) result.push_back(describe(c));
    return result;
}

// Works on its own copy of the definition, so the caller's table stays whole. A column name that
// is not in the table leaves the copy unchanged.
TableDef without(TableDef table, const QString& column) {
    table.columns.removeIf([&](const Column& c) { return c.name.compare(column, Qt::CaseInsensitive) == 0; });
    return table;
}

// The shape every table has on a new database once the start-up has prepared it.
QList<TableDef> expectedShapes() {
    // These entries take precedence over the back office's definitions of the same tables, which
    // the loop below skips.
    QList<TableDef> tables = {
        schema::livemarginTable(), schema::livemargin1Table(), schema::symbolmarginTable(),
        schema::symbolmarginBenTable(), schema::marginTrnTable(), schema::livemarginlogTable(),
        schema::marginMaxTable(), schema::performanceTable(), schema::repcatParamFileTable(),
        schema::otmPositionTable(), schema::crossmarginTable(), schema::symbolBanTable(),
        schema::foTokensTable(), schema::closImpTable(), schema::holdingTable(), schema::greeksTable(),
        schema::margincalTable(), schema::parameterTable(), schema::trfoTable(), schema::loaderForateTable(),
        schema::cnLoaderTable(),
        // the SMS gateway window adds MSGSENDERCDMA when it opens
        without(schema::msgsettingTable(), QStringLiteral("MSGSENDERCDMA")), schema::fotrnmastTable(),
        schema::fodailypriceTable(), schema::partyMasterTable(), schema::fobranchfileTable(),
        schema::fomtmperTable()};
    for (const TableDef& table : schema::backOfficeTables()) {
        // Matches by table name alone, ignoring case and schema. Tables added by earlier rounds of
        // the loop are compared too, so a name enters the result once at most.
        bool listed = false;
        for (const TableDef& t : tables)
            listed = listed || t.name.compare(table.name, Qt::CaseInsensitive) == 0;
        if (!listed) tables << table;
    }
    return tables;
}

// The trade editor's order indexes.
const QStringList kTradeOrderIndexes = {QStringLiteral("FOTRNMAST_IDX_SYMTIME"),
                                        QStringLiteral("FOTRNMAST_IDX_TIME")};

// Fixture for the shape tests. Its helpers read the catalogue afresh at each call, so an answer
// reflects the statements run up to that point.
class SchemaUpgradeTest : public testsupport::DatabaseTest {
protected:
    // Reads the table as the database now declares it, in the same TableDef form as the program's
    // definitions, which lets describe compare the two directly.
    TableDef shape(const QString& schemaName, const QString& table) {
        return schema::currentShape(db(), schemaName, table);
    }
    TableDef shape(const TableDef& table) { return shape(table.schema, table.name); }

    // Looks in SYSADM unless told otherwise, so a table of the same name in SYSTEM does not count.
    // The tests with same-named tables rely on this.
    bool hasTable(const QString& table, db::SchemaScope scope = db::SchemaScope::Sysadm) {
        return db::Catalogue(db()).tableExists(table, scope);
    }
    // The name is pasted into the statement as it stands, so pass a literal with its schema, such
    // as sysadm.parameter.
    int count(const QString& table) {
        return db().scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    // Every table of the program's schemas with its columns and declared types, and every
    // index: what a run of the upgrade may change.
    QStringList snapshot() {
        // Holds one line per column and one per index, for example "sysadm.FOMTMPER index
        // FOMTMPER_INSTR". Row contents and defaults are left out, so inserting or updating rows
        // between two snapshots does not make them differ.
        QStringList result;
        // In SQLite the two schemas are attached databases, each with its own sqlite_master; the
        // other database lists both in information_schema. Sorting by schema and table gives two
        // snapshots the same order, which the list comparison needs.
        const QString tables =
            isSqlite() ? QStringLiteral(
                             "select 'sysadm', name from sysadm.sqlite_master where type = 'table'"
                             " union all select 'system', name from system.sqlite_master where type = 'table'"
                             " order by 1, 2")
                       : QStringLiteral(
                             "select table_schema, table_name from information_schema.tables"
                             " where table_schema in ('sysadm', 'system') order by 1, 2");
        db::Query q(db(), tables);
        q.exec();
        // The table names are read to the end before the catalogue starts its own queries, so no
        // other statement runs on the connection halfway through this result.
        QList<std::pair<QString, QString>> names;
        while (q.next()) names.append({q.text(0), q.text(1)});
        db::Catalogue catalogue(db());
        for (const auto& [schemaName, table] : names) {
            for (const db::ColumnInfo& c : catalogue.columns(schemaName, table))
                result << QStringLiteral("%1.%2.%3 %4")
                              .arg(schemaName, table.toUpper(), c.name.toUpper(), c.type);
            for (const QString& index : catalogue.tableIndexes(schemaName, table))
                result << QStringLiteral("%1.%2 index %3").arg(schemaName, table.toUpper(), index.toUpper());
        }
        return result;
    }
};

// Starts from a database without the program's tables, so whatever is checked here comes from the
// single call to PrepareDatabase.
TEST_P(SchemaUpgradeTest, NewDatabaseReachesTheFullShape) {
    schema::PrepareDatabase(db());

    for (const TableDef& table : expectedShapes()) {
        // Names the table in a failure message, since the lists compared below hold column texts
        // without their table.
        SCOPED_TRACE(table.qualifiedName().toStdString());
        EXPECT_EQ(describe(shape(table)), describe(table));
    }
    db::Catalogue catalogue(db());
    EXPECT_TRUE(catalogue.indexExists(QStringLiteral("system"), QStringLiteral("repcat_idx")));
    EXPECT_TRUE(catalogue.indexExists(QStringLiteral("sysadm"), QStringLiteral("LOADER_FORATE_IDX")));
    EXPECT_TRUE(catalogue.indexExists(QStringLiteral("sysadm"), QStringLiteral("FODAILYPRICE_IDX_CODE")));
    EXPECT_TRUE(catalogue.indexExists(QStringLiteral("sysadm"), QStringLiteral("FODAILYPRICE_IDX_DATE")))
        << "the live margin reads the closing prices of two dates";
    for (const QString& index : kTradeOrderIndexes)
        EXPECT_TRUE(catalogue.indexExists(QStringLiteral("sysadm"), index)) << index.toStdString();
    EXPECT_TRUE(catalogue.sequenceExists(QStringLiteral("sysadm"), QStringLiteral("sysdbsequence")));
    // The settings are one row that the preparation itself inserts; a second row would make the
    // unfiltered reads of sysadm.parameter ambiguous.
    EXPECT_EQ(count(QStringLiteral("sysadm.parameter")), 1);
    // The copies keep their sources' columns in order: the refresh copies whole rows.
    EXPECT_EQ(catalogue.columnNames(QStringLiteral("sysadm"), QStringLiteral("LIVEMARGIN1")),
              catalogue.columnNames(QStringLiteral("sysadm"), QStringLiteral("livemargin")));
}

// Separates the two kinds of repeated run: a further start leaves rows alone, while a repeated
// upgrade empties margincal and sets FO_DEPOSIT to 1 again.
TEST_P(SchemaUpgradeTest, SecondRunsChangeNothingButTheAlwaysRunStatements) {
    schema::PrepareDatabase(db());
    const QStringList before = snapshot();
    db().exec(QStringLiteral("insert into sysadm.margincal (CODE, NETPOS) values ('C1', 5)"));
    db().exec(QStringLiteral("insert into sysadm.livemargin (CLIENTCD, SPAN) values ('C1', 10)"));
    // Both values differ from those of a new row, where FO_DEPOSIT is 1 and MEMBERID is null.
    // After the upgrade a 1 beside a kept 'M1' shows that the row was updated in place and not
    // replaced.
    db().exec(QStringLiteral("update sysadm.parameter set FO_DEPOSIT = 0, MEMBERID = 'M1'"));

    // Another start: the upkeep alone, which keeps the calculator's positions.
    schema::PrepareDatabase(db());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(count(QStringLiteral("sysadm.margincal")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select FO_DEPOSIT from sysadm.parameter")).toDouble(), 0.0)
        << "the upkeep does not repair the deposit factor";

    // The upgrade again: margincal empty, the deposit factor 1, all else as it was.
    functions::UpdateSchema(db());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(count(QStringLiteral("sysadm.margincal")), 0);
    // The live margin row survives the same run that empties margincal, so the clearing is
    // confined to the calculator's table.
    EXPECT_EQ(count(QStringLiteral("sysadm.livemargin")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select FO_DEPOSIT from sysadm.parameter")).toDouble(), 1.0);
    EXPECT_EQ(db().scalar(QStringLiteral("select MEMBERID from sysadm.parameter")).toString(),
              QStringLiteral("M1"));
    EXPECT_EQ(count(QStringLiteral("sysadm.parameter")), 1);
}

class SettingsRowTest : public testsupport::DatabaseTest {};

TEST_P(SettingsRowTest, NewSettingsRowCarriesTheDefaults) {
    schema::PrepareDatabase(db());
    // The three lists together must name the whole settings table: 11 texts, 5 numbers and 8 nulls
    // make 24 columns. The count check further down fails when a column is added to the table
    // without being entered in one of them.
    const QString text[][2] = {{"PROCODE", "PRO"},   {"USERIDIMP", "N"},      {"RATELOADERIMP", "N"},
                               {"OPT_PREM", "N"},    {"TRADELOADERIMP", "N"}, {"FIGUREIN", "A"},
                               {"DETFIGUREIN", "A"}, {"OPT_PL", "SAMEDAY"},   {"OPT_PL_CLIENT", "N"},
                               {"CTCLID_PARA", "1"}, {"BR_RATE", "N"}};
    const std::pair<const char*, double> numbers[] = {
        {"TRADETIME", 1}, {"RATETIME", 1}, {"REFTIME", 2}, {"LIMIT", 0}, {"FO_DEPOSIT", 1}};
    // The imports' files stay unset until the user names them.
    const char* nulls[] = {"TRADEFILE",       "RATEFILE", "MEMBERID", "PCLOSDATE",
                           "DEFAULT_GATEWAY", "NSE_LINK", "PREFIX",   "SUFFIX"};

    db::Query row(db(), QStringLiteral("select * from sysadm.parameter"));
    row.exec();
    // An assertion that stops the test, because the reads below need a current row.
    ASSERT_TRUE(row.next());
    for (const auto& [column, value] : text) EXPECT_EQ(row.text(column), value) << column.toStdString();
    for (const auto& [column, value] : numbers) {
        // Null is tested apart from the value because LIMIT is expected to be 0, and a comparison
        // with 0 alone need not tell a stored zero from a missing one.
        EXPECT_FALSE(row.isNull(row.record().indexOf(QString::fromLatin1(column)))) << column;
        EXPECT_EQ(row.number(QString::fromLatin1(column)), value) << column;
    }
    for (const char* column : nulls)
        EXPECT_TRUE(row.isNull(row.record().indexOf(QString::fromLatin1(column)))) << column;
    EXPECT_EQ(row.record().count(),
              static_cast<int>(std::size(text) + std::size(numbers) + std::size(nulls)));
    EXPECT_FALSE(row.next()) << "one settings row";

    // REFTIME takes tenths of a minute after step 57; RATETIME also the window's 1000 minutes.
    db().exec(QStringLiteral("update sysadm.parameter set REFTIME = :t, RATETIME = :r"),
              {{QStringLiteral(":t"), 0.5}, {QStringLiteral(":r"), 1000}});
    // A column without decimals could not hold 0.5 and would give back a whole number.
    EXPECT_EQ(db().scalar(QStringLiteral("select REFTIME from sysadm.parameter")).toDouble(), 0.5);
    // 1000 needs four digits before the point. A column of three digits with one decimal ends at
    // 99.9, while five digits with one decimal reach 9999.9.
    EXPECT_EQ(db().scalar(QStringLiteral("select RATETIME from sysadm.parameter")).toDouble(), 1000.0);
}

TEST_P(SchemaUpgradeTest, SameNamedObjectsOfAnotherSchemaKeepTheStepsOff) {
    // Tables of the same names in SYSTEM, which the "of any owner" catalogue tests count.
    db().exec(QStringLiteral("create table system.HOLDING (PARTY_CD varchar(10))"));
    db().exec(QStringLiteral("create table system.CLOS_IMP (IMP_DATE date)"));
    db().exec(QStringLiteral("create table system.LIVEMARGIN1 (CLIENTCD varchar(10))"));
    db().exec(QStringLiteral("create table system.FODAILYPRICE (FLAG varchar(1))"));
    db().exec(QStringLiteral("create table system.repcat$_param_file (SYMBOL varchar(10))"));
    // The index also gets a name other than repcat_idx, so the later check that repcat_idx is
    // absent cannot be met or broken by this set-up.
    db::SchemaEditor(db()).createIndex(QStringLiteral("system"), QStringLiteral("repcat$_param_file_idx"),
                                       QStringLiteral("repcat$_param_file"), {QStringLiteral("SYMBOL")});

    schema::PrepareDatabase(db());

    // The lookups are confined to SYSADM, so the tables just made in SYSTEM are not found. A true
    // result would mean that the step ran in spite of its namesake.
    EXPECT_FALSE(hasTable(QStringLiteral("HOLDING")));
    EXPECT_FALSE(hasTable(QStringLiteral("CLOS_IMP")));
    EXPECT_FALSE(hasTable(QStringLiteral("LIVEMARGIN1")));
    EXPECT_FALSE(db::sysadmColumnExists(db(), QStringLiteral("FODAILYPRICE"), QStringLiteral("FLAG")));
    EXPECT_FALSE(db::Catalogue(db()).indexExists(QStringLiteral("system"), QStringLiteral("repcat_idx")));
    // Steps whose test is in SYSADM only still run, and the rest of the shape is there.
    EXPECT_TRUE(hasTable(QStringLiteral("LIVEMARGIN")));
    EXPECT_TRUE(hasTable(QStringLiteral("GREEKS")));
    // FODAILYPRICE itself exists in SYSADM and has CODE; what the namesake in SYSTEM holds back is
    // the FLAG column that it also has.
    EXPECT_TRUE(db::sysadmColumnExists(db(), QStringLiteral("FODAILYPRICE"), QStringLiteral("CODE")));
}

TEST_P(SchemaUpgradeTest, GreeksOfAnotherSchemaKeepsTheGreeksStepsOffWithoutFailing) {
    // Step 63 tests any schema; step 64 then has no SYSADM.GREEKS to alter.
    db().exec(QStringLiteral("create table system.GREEKS (SYMBOL varchar(15))"));

    // Must come through without an exception: the missing SYSADM.GREEKS has to be passed over, not
    // altered, or the steps that follow would be lost with it.
    schema::PrepareDatabase(db());
    EXPECT_FALSE(hasTable(QStringLiteral("GREEKS")));
    EXPECT_FALSE(db::sysadmColumnExists(db(), QStringLiteral("GREEKS"), QStringLiteral("FUT_RATE")));
    EXPECT_TRUE(hasTable(QStringLiteral("LIVEMARGIN1"))) << "the steps after 64 ran";
    EXPECT_TRUE(hasTable(QStringLiteral("SYMBOL_BAN")));

    EXPECT_NO_THROW(functions::UpdateSchema(db()));
    // The table in SYSTEM still has its single SYMBOL column, so the steps did not alter the
    // namesake in place of the missing table.
    EXPECT_EQ(shape(QStringLiteral("system"), QStringLiteral("GREEKS")).columns.size(), 1);
}

TEST_P(SchemaUpgradeTest, FailingUpkeepLeavesTheDatabaseAsItWas) {
    // Back office tables first, then the upgrade, but no upkeep. This leaves PREFIX and MARGIN_MAX
    // still to be made, so either would show up if the failed run left part of its work behind.
    schema::ensureBackOfficeTables(db());
    functions::UpdateSchema(db());
    // U12 alters SYSADM.FOMTMPER, which this database lacks; U1 to U11 ran before it.
    db::SchemaEditor(db()).dropTable(QStringLiteral("sysadm"), QStringLiteral("FOMTMPER"));
    const QStringList before = snapshot();

    // The upkeep has to act as one unit: the failure of a late statement also takes back the
    // changes of the earlier ones, tables and columns included.
    EXPECT_THROW(schema::RunStartupUpkeep(db()), db::DbError);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(db::sysadmColumnExists(db(), QStringLiteral("PARAMETER"), QStringLiteral("PREFIX")));
    EXPECT_FALSE(hasTable(QStringLiteral("MARGIN_MAX")));
    // A transaction left open would take in the statements that follow, and their work could be
    // lost with it.
    EXPECT_FALSE(db().inTransaction());

    // The start-up runs the same upkeep inside its own preparation, which puts the table back.
    schema::PrepareDatabase(db());
    // The same database recovers without any manual step: one ordinary start restores the table
    // and then completes the upkeep that had failed.
    EXPECT_TRUE(db::sysadmColumnExists(db(), QStringLiteral("FOMTMPER"), QStringLiteral("OTM")));
    EXPECT_TRUE(db::sysadmColumnExists(db(), QStringLiteral("PARAMETER"), QStringLiteral("PREFIX")));
    EXPECT_TRUE(hasTable(QStringLiteral("OTM_POSITION")));
}

TEST_P(SchemaUpgradeTest, OlderRiskParameterTableGainsItsRowIdentity) {
    // Made without ROW_ID and filled before the start, so the identity column has to be added to a
    // table that already holds rows.
    db().exec(
        QStringLiteral("create table system.repcat$_param_file (SYMBOL varchar(10), PRICE numeric(14,6))"));
    db().exec(QStringLiteral("insert into system.repcat$_param_file (SYMBOL, PRICE) values ('NIFTY', 1)"));
    db().exec(QStringLiteral("insert into system.repcat$_param_file (SYMBOL, PRICE) values ('ACC', 2)"));

    schema::PrepareDatabase(db());
    // The repeat must neither fail on the existing ROW_ID nor add a second one.
    schema::PrepareDatabase(db());  // a second start finds it there

    db::Query rows(db(),
                   QStringLiteral("select ROW_ID, SYMBOL from system.repcat$_param_file order by ROW_ID"));
    rows.exec();
    ASSERT_TRUE(rows.next());
    const qint64 first = rows.integer(0);
    EXPECT_EQ(rows.text(1), QStringLiteral("NIFTY"));
    ASSERT_TRUE(rows.next());
    // Only the order of the numbers is fixed, not their values: NIFTY was inserted first and must
    // have the lower one.
    EXPECT_GT(rows.integer(0), first);
    EXPECT_EQ(rows.text(1), QStringLiteral("ACC"));
    db().exec(QStringLiteral("insert into system.repcat$_param_file (SYMBOL) values ('SBIN')"));
    // The numbering must go on after the existing rows. If NIFTY has 1 and ACC has 2, then first +
    // 1 is 2 and SBIN needs 3 or more; a counter that started again at 1 would fail here.
    EXPECT_GT(
        db().scalar(QStringLiteral("select ROW_ID from system.repcat$_param_file where SYMBOL = 'SBIN'"))
            .toLongLong(),
        first + 1);
}

TEST_P(SchemaUpgradeTest, ClientCodeColumnsTakeFifteenCharacters) {
    // An older database whose client columns are ten characters wide.
    db::SchemaEditor editor(db());
    // These four tables exist before the start, so their code columns have to be widened. The
    // others in the list below are created by the start itself.
    editor.createTable(
        {QStringLiteral("sysadm"),
         QStringLiteral("holding"),
         {Column::varchar(QStringLiteral("PARTY_CD"), 10), Column::number(QStringLiteral("VALUE"), 14, 2)}});
    editor.createTable(
        {QStringLiteral("sysadm"),
         QStringLiteral("PARTYMST"),
         {Column::varchar(QStringLiteral("PAR_CODE"), 10), Column::varchar(QStringLiteral("PAR_NAME"), 50)}});
    editor.createTable(
        {QStringLiteral("sysadm"),
         QStringLiteral("FOBRANCHFILE"),
         {Column::varchar(QStringLiteral("BRANCHCODE"), 10), Column::varchar(QStringLiteral("CLIENTID"), 10),
          Column::varchar(QStringLiteral("PROCLIENT"), 10),
          Column::varchar(QStringLiteral("RECORDTYPE"), 1)}});
    editor.createTable(
        {QStringLiteral("sysadm"),
         QStringLiteral("MARGIN_MAX"),
         {Column::varchar(QStringLiteral("CODE"), 10), Column::timestamp(QStringLiteral("MAX_TIME")),
          Column::number(QStringLiteral("MAX_MARGIN"), 14, 4)}});

    schema::PrepareDatabase(db());

    // Exactly 15 characters, the widest code that must fit; a column still ten wide would refuse
    // or shorten it.
    const QString code = QStringLiteral("ABCDEFGHIJKLMNO");
    const char* columns[][2] = {
        {"sysadm.holding", "PARTY_CD"},          {"sysadm.PARTYMST", "PAR_CODE"},
        {"sysadm.FOBRANCHFILE", "CLIENTID"},     {"sysadm.FOBRANCHFILE", "PROCLIENT"},
        {"sysadm.FOBRANCHFILE", "BRANCHCODE"},   {"sysadm.MARGIN_MAX", "CODE"},
        {"sysadm.fotrnmast", "CLIENTCODE"},      {"sysadm.MARGIN_TRN", "CLIENTCODE"},
        {"sysadm.MARGIN_TRN", "CLIENTCODE_OLD"}, {"sysadm.margincal", "CODE"},
        {"sysadm.livemargin", "CLIENTCD"},       {"sysadm.LIVEMARGIN1", "CLIENTCD"},
        {"sysadm.symbolmargin", "CLIENTCD"},     {"sysadm.SYMBOLMARGIN_BEN", "CLIENTCD"},
        {"sysadm.LIVEMARGINLOG", "CLIENTCD"},    {"sysadm.trfo", "CLIENTCODE"},
        {"sysadm.partytrn", "PARTY_CD"},         {"sysadm.parameter", "PROCODE"}};
    for (const auto& [table, column] : columns) {
        SCOPED_TRACE(std::string(table) + "." + column);
        const QString name = QString::fromLatin1(table);
        const QString col = QString::fromLatin1(column);
        // Table and column names cannot be bound as parameters, so they go into the text, while
        // the code itself is bound.
        EXPECT_NO_THROW(db().exec(QStringLiteral("insert into %1 (%2) values (:code)").arg(name, col),
                                  {{QStringLiteral(":code"), code}}));
        // Searching for the full code also catches a value that was stored shortened. Tables
        // listed more than once gain a row per listed column, yet the count stays 1 because the
        // other rows do not hold the code in that column. In sysadm.parameter the row from the
        // start has PROCODE 'PRO' and is not counted either.
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from %1 where %2 = :code").arg(name, col),
                              {{QStringLiteral(":code"), code}})
                      .toInt(),
                  1);
    }
}

TEST_P(SchemaUpgradeTest, ColumnsAddedToTheLiveMarginReachItsWorkCopy) {
    // A database whose work copy was made before CL_LIMIT existed.
    schema::PrepareDatabase(db());
    db::SchemaEditor editor(db());
    // The tables are rebuilt without CL_LIMIT, the copy being derived from the shortened source,
    // so both lack the column in the same way.
    editor.dropTable(QStringLiteral("sysadm"), QStringLiteral("LIVEMARGIN1"));
    editor.dropTable(QStringLiteral("sysadm"), QStringLiteral("livemargin"));
    editor.createTable(without(schema::livemarginTable(), QStringLiteral("CL_LIMIT")));
    schema::createEmptyCopy(db(), QStringLiteral("sysadm"), QStringLiteral("livemargin"),
                            QStringLiteral("sysadm"), QStringLiteral("LIVEMARGIN1"));

    // Runs the upkeep alone, which shows that a database already upgraded gets the column in both
    // tables without a new upgrade.
    schema::RunStartupUpkeep(db());

    const TableDef work = shape(QStringLiteral("sysadm"), QStringLiteral("LIVEMARGIN1"));
    // Equal lists mean equal order too. The copy with SELECT * below assigns values by position,
    // so a column in a different place would put figures under the wrong heading.
    EXPECT_EQ(describe(work), describe(shape(QStringLiteral("sysadm"), QStringLiteral("livemargin"))));
    EXPECT_EQ(work.columns.last().name.toUpper(), QStringLiteral("CL_LIMIT"));
    // The refresh's whole-row copy works.
    db().exec(
        QStringLiteral("insert into SYSADM.LIVEMARGIN1 (CLIENTCD, SPAN, CL_LIMIT) values ('C1', 12.345, 5)"));
    db().exec(QStringLiteral("INSERT INTO SYSADM.LIVEMARGIN SELECT * FROM SYSADM.LIVEMARGIN1"));
    // SPAN keeps two decimals, so 12.345 goes in and 12.35 comes out. The distinct value 5 in
    // CL_LIMIT shows that the last column arrived in its own place.
    EXPECT_EQ(db().scalar(QStringLiteral("select SPAN from sysadm.livemargin")).toDouble(), 12.35);
    EXPECT_EQ(db().scalar(QStringLiteral("select CL_LIMIT from sysadm.livemargin")).toDouble(), 5.0);
}

TEST_P(SchemaUpgradeTest, FailingStepLeavesTheDatabaseAsItWas) {
    // Lays down the tables the steps alter, so that the run gets as far as the one removed next
    // and fails there.
    schema::ensureBackOfficeTables(db());
    // Step 45 alters SYSADM.FOBRANCHFILE, which this database lacks.
    db::SchemaEditor(db()).dropTable(QStringLiteral("sysadm"), QStringLiteral("FOBRANCHFILE"));
    const QStringList before = snapshot();

    // The upgrade passes the database's error on to its caller. The menu command further down
    // turns the same failure into a message instead.
    EXPECT_THROW(functions::UpdateSchema(db()), db::DbError);
    EXPECT_EQ(snapshot(), before);
    // These tables would exist if the steps completed before the failure had been kept; their
    // absence, with the equal snapshot, shows that the whole run was undone.
    EXPECT_FALSE(hasTable(QStringLiteral("LIVEMARGIN")));
    EXPECT_FALSE(hasTable(QStringLiteral("PARAMETER")));
    EXPECT_FALSE(db().inTransaction());

    // The menu command reports the database's message and no completion; it opens no box.
    testsupport::MessageRecorder boxes;
    // Runs while the recorder is in place, so a box opened by the command would be noted. The
    // outcome carries the texts back to the caller, who decides how to show them.
    const core::Outcome failed = schema::StartUpdate(db());
    EXPECT_FALSE(failed.changed);
    ASSERT_EQ(failed.messages.size(), 1);
    EXPECT_EQ(failed.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(failed.messages[0].icon, msg::Icon::Information);
    // Checks for the table name alone, in either case, because the wording of the message differs
    // between databases.
    EXPECT_TRUE(failed.messages[0].text.contains(QStringLiteral("FOBRANCHFILE"), Qt::CaseInsensitive))
        << failed.messages[0].text.toStdString();
    EXPECT_EQ(snapshot(), before);

    // Once the cause is removed, the command completes the work.
    db::SchemaEditor(db()).createTable(schema::backOfficeShape(schema::fobranchfileTable()));
    // The failed attempts left nothing behind, so the same command can run from the beginning and
    // needs no clean-up first.
    const core::Outcome done = schema::StartUpdate(db());
    EXPECT_TRUE(done.changed);
    ASSERT_EQ(done.messages.size(), 1);
    EXPECT_EQ(done.messages[0].text, QStringLiteral("Updation Completed..."));
    EXPECT_EQ(done.messages[0].title, QStringLiteral("Message"));
    EXPECT_EQ(done.messages[0].icon, msg::Icon::Information);
    EXPECT_TRUE(hasTable(QStringLiteral("LIVEMARGIN")));
    // The recorder has been in place for both the failed and the successful command, so this
    // covers the two together.
    EXPECT_TRUE(boxes.messages.empty());
}

// A trade table made before the trade editor's order indexes (as the back office makes it, with
// none of the program's indexes) gets them, and only them, rows kept.
TEST_P(SchemaUpgradeTest, ExistingTradeTableGainsTheOrderIndexes) {
    // Created before the start so that the preparation finds the trade table in place and has to
    // add to it, not make it.
    db::SchemaEditor(db()).createTable(schema::backOfficeShape(schema::fotrnmastTable()));
    db().exec(
        QStringLiteral("insert into sysadm.fotrnmast (TRADENO, INSTRUMENT_TYPE) values ('1', 'FUTIDX')"));
    schema::PrepareDatabase(db());
    db::Catalogue catalogue(db());
    for (const QString& index : kTradeOrderIndexes)
        EXPECT_TRUE(catalogue.indexExists(QStringLiteral("sysadm"), index)) << index.toStdString();
    // FOTRNMAST_IDX_TRADE stands for the indexes that an existing trade table is not given.
    EXPECT_FALSE(catalogue.indexExists(QStringLiteral("sysadm"), QStringLiteral("FOTRNMAST_IDX_TRADE")));
    EXPECT_EQ(count(QStringLiteral("sysadm.fotrnmast")), 1);
}

TEST_P(SchemaUpgradeTest, ExistingDatabaseGainsOnlyWhatItLacks) {
    // Tables as an older database holds them: no ROW_ID, narrower columns, older types.
    db::SchemaEditor editor(db());
    // Has neither ROW_ID nor OTM, and its columns stay as they are, so the start must extend the
    // table around its data.
    editor.createTable(
        {QStringLiteral("sysadm"),
         QStringLiteral("FOMTMPER"),
         {Column::varchar(QStringLiteral("INSTRUMENT"), 20), Column::number(QStringLiteral("LOTSIZE")),
          Column::number(QStringLiteral("MTMVALPER"))}});
    editor.createIndex(QStringLiteral("sysadm"), QStringLiteral("fomtmper_instr"), QStringLiteral("FOMTMPER"),
                       {QStringLiteral("INSTRUMENT")});
    // The order of these two inserts matters: the row numbers are later expected to follow it.
    db().exec(QStringLiteral("insert into sysadm.FOMTMPER (INSTRUMENT, MTMVALPER) values ('NIFTY', 3)"));
    db().exec(QStringLiteral("insert into sysadm.FOMTMPER (INSTRUMENT, MTMVALPER) values ('ACC', 5)"));
    editor.createTable(
        {QStringLiteral("sysadm"),
         QStringLiteral("MARGIN_MAX"),
         {Column::varchar(QStringLiteral("CODE"), 10), Column::timestamp(QStringLiteral("MAX_TIME")),
          Column::number(QStringLiteral("MAX_MARGIN"), 14, 4)}});
    // The column has four decimals at this point, so 1.23456 is stored as 1.2346. That rounded
    // figure is what the change of type must preserve.
    db().exec(QStringLiteral("insert into sysadm.MARGIN_MAX (CODE, MAX_MARGIN) values ('C1', 1.23456)"));
    // The settings table as step 10 once made it: REFTIME NUMBER(1).
    editor.createTable(
        {QStringLiteral("sysadm"),
         QStringLiteral("parameter"),
         {Column::varchar(QStringLiteral("TRADEFILE"), 100), Column::number(QStringLiteral("RATETIME"), 3, 1),
          Column::number(QStringLiteral("REFTIME"), 1),
          Column::varchar(QStringLiteral("USERIDIMP"), 1).withDefault(QStringLiteral("'Y'"))}});
    // USERIDIMP is not named, so this row takes the old table's default 'Y'. A new table would
    // give 'N', which lets the checks tell a kept value from a replaced one.
    db().exec(QStringLiteral("insert into sysadm.parameter (TRADEFILE, REFTIME) values ('t.txt', 2)"));

    schema::PrepareDatabase(db());

    // FOMTMPER: rows kept and numbered in their order, OTM added, the index kept.
    const TableDef exposure = shape(QStringLiteral("sysadm"), QStringLiteral("FOMTMPER"));
    // Stops the test if the column is missing, because the next line dereferences the result of
    // the lookup.
    ASSERT_TRUE(exposure.column(QStringLiteral("ROW_ID")));
    EXPECT_EQ(describe(*exposure.column(QStringLiteral("ROW_ID"))), describe(Column::identity()));
    EXPECT_EQ(exposure.columns.last().name.toUpper(), QStringLiteral("OTM"));
    db::Query rows(
        db(),
        QStringLiteral("select ROW_ID, INSTRUMENT, MTMVALPER, OTM from sysadm.FOMTMPER order by ROW_ID"));
    rows.exec();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text(1), QStringLiteral("NIFTY"));
    EXPECT_EQ(rows.number(2), 3.0);
    // OTM was added after these rows were written, and nothing fills it in for them.
    EXPECT_TRUE(rows.isNull(3));
    const qint64 first = rows.integer(0);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text(1), QStringLiteral("ACC"));
    EXPECT_GT(rows.integer(0), first);
    EXPECT_TRUE(db::Catalogue(db()).indexExists(QStringLiteral("sysadm"), QStringLiteral("fomtmper_instr")));
    db().exec(QStringLiteral("insert into sysadm.FOMTMPER (INSTRUMENT) values ('SBIN')"));
    // Numbering continues after the two converted rows: with NIFTY at 1 and ACC at 2, the new row
    // must get at least 3.
    EXPECT_GT(db().scalar(QStringLiteral("select ROW_ID from sysadm.FOMTMPER where INSTRUMENT = 'SBIN'"))
                  .toLongLong(),
              first + 1);

    // MARGIN_MAX: the peak keeps every decimal, a client code of 15 characters fits.
    const TableDef peak = shape(QStringLiteral("sysadm"), QStringLiteral("MARGIN_MAX"));
    EXPECT_EQ(describe(*peak.column(QStringLiteral("MAX_MARGIN"))),
              describe(Column::number(QStringLiteral("MAX_MARGIN"))));
    if (!isSqlite()) {  // SQLite's text columns have no width to widen
        EXPECT_EQ(describe(*peak.column(QStringLiteral("CODE"))),
                  describe(Column::varchar(QStringLiteral("CODE"), 15)));
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select MAX_MARGIN from sysadm.MARGIN_MAX")).toDouble(), 1.2346)
        << "the stored peak is kept";
    db().exec(QStringLiteral("update sysadm.MARGIN_MAX set CODE = 'ABCDEFGHIJKLMNO', MAX_MARGIN = 1.234567"));
    // All six decimals come back, where the old type would have cut the value to 1.2346.
    EXPECT_EQ(db().scalar(QStringLiteral("select MAX_MARGIN from sysadm.MARGIN_MAX")).toDouble(), 1.234567);
    EXPECT_EQ(db().scalar(QStringLiteral("select CODE from sysadm.MARGIN_MAX")).toString(),
              QStringLiteral("ABCDEFGHIJKLMNO"));

    // The old settings row: its values and defaults kept, REFTIME now takes tenths.
    const TableDef settingsTable = shape(QStringLiteral("sysadm"), QStringLiteral("parameter"));
    // Going from one whole digit to three digits with one decimal makes room for tenths and raises
    // the largest value from 9 to 99.9.
    EXPECT_EQ(describe(*settingsTable.column(QStringLiteral("REFTIME"))),
              describe(Column::number(QStringLiteral("REFTIME"), 3, 1)));
    EXPECT_EQ(describe(*settingsTable.column(QStringLiteral("RATETIME"))),
              describe(Column::number(QStringLiteral("RATETIME"), 5, 1)));
    db::Query settings(
        db(), QStringLiteral("select TRADEFILE, REFTIME, USERIDIMP, FIGUREIN from sysadm.parameter"));
    settings.exec();
    ASSERT_TRUE(settings.next());
    EXPECT_EQ(settings.text(0), QStringLiteral("t.txt"));
    EXPECT_EQ(settings.number(1), 2.0);
    EXPECT_EQ(settings.text(2), QStringLiteral("Y")) << "a column the table had keeps its values";
    // FIGUREIN was not in the old table. The existing row receives its default as the column is
    // added, so no setting is left empty for it.
    EXPECT_EQ(settings.text(3), QStringLiteral("A"));
    // A second settings row, used only to see which default the database applies to a column that
    // the insert does not name.
    db().exec(QStringLiteral("insert into sysadm.parameter (TRADEFILE) values ('x')"));
    EXPECT_EQ(db().scalar(QStringLiteral("select USERIDIMP from sysadm.parameter where TRADEFILE = 'x'"))
                  .toString(),
              QStringLiteral("Y"))
        << "the default survives the change of REFTIME's type";
}

// googletest runs a TEST_P only for a suite that has been instantiated, so a further fixture class
// in this place needs its own line as well.
BRENIT_DATABASE_TEST_SUITE(SchemaUpgradeTest);
BRENIT_DATABASE_TEST_SUITE(SettingsRowTest);

}  // namespace
