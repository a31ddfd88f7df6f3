/*
 * Runs the database layer against a real SQLite or PostgreSQL database: binding and reading
 * values, rounding, transactions, bulk inserts, catalogue lookups, schema changes and the opening
 * of connections. The tests of the first fixture share the layout of one table, made in the
 * set-up, and count on finding it empty. Those of the second open further connections from the
 * fixture's settings, after removing the schemas or taking a lock through the fixture's own
 * connection. Where the two databases differ, a test branches on the backend, but the expected
 * results are mostly the same for both.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <algorithm>
#include <latch>
#include <string_view>
#include <thread>
#include <vector>

#include "core/db/bulkinserter.h"
#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/indexuse.h"
#include "core/db/query.h"
#include "core/db/schemaeditor.h"
#include "core/db/transaction.h"
#include "testsupport/databasetest.h"

namespace {

using db::Column;

// Gives the tests sysadm.sample, with an identity, a text, three kinds of number, a date and a
// timestamp. The catalogue test depends on the order and sizes of these columns, so a change here
// must be carried over there.
class DatabaseLayerTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        // The three number columns differ on purpose: AMOUNT keeps two decimals, QTY is whole, and
        // RATE has no scale and keeps the figure as sent.
        db::SchemaEditor(db()).createTable(
            {QStringLiteral("sysadm"),
             QStringLiteral("sample"),
             {Column::identity(), Column::varchar(QStringLiteral("CODE"), 15),
              Column::number(QStringLiteral("AMOUNT"), 12, 2), Column::number(QStringLiteral("QTY"), 10),
              Column::number(QStringLiteral("RATE")), Column::date(QStringLiteral("WDATE")),
              Column::timestamp(QStringLiteral("STAMP"))}});
    }

    // The condition is pasted into the statement as it stands, so it must be fixed SQL text and
    // not a value; the default counts all rows.
    int count(const QString& where = QStringLiteral("1 = 1")) {
        return db().scalar(QStringLiteral("select count(*) from sysadm.sample where ") + where).toInt();
    }
};

// Null and empty QString are both tried, because Qt tells them apart while the database layer must
// store NULL for either.
TEST_P(DatabaseLayerTest, EmptyTextIsBoundAsNullAndNullReadsAsEmptyText) {
    db().exec(QStringLiteral("insert into sysadm.sample (CODE) values (:code)"),
              {{QStringLiteral(":code"), QString()}});
    db().exec(QStringLiteral("insert into sysadm.sample (CODE) values (:code)"),
              {{QStringLiteral(":code"), QStringLiteral("")}});
    EXPECT_EQ(count(QStringLiteral("CODE is null")), 2);
    // An empty value selects nothing, as NULL equals nothing.
    EXPECT_FALSE(db().scalar(QStringLiteral("select ROW_ID from sysadm.sample where CODE = :code"),
                             {{QStringLiteral(":code"), QString()}})
                     .isValid());
    db::Query q(db(), QStringLiteral("select CODE from sysadm.sample"));
    q.exec();
    ASSERT_TRUE(q.next());
    // isNull() is the way to recognise NULL, since text() gives an empty QString for it. The
    // lookup by name further down uses lower case for a column created in upper case.
    EXPECT_TRUE(q.isNull(0));
    EXPECT_EQ(q.text(0), QString());
    EXPECT_EQ(q.text(QStringLiteral("code")), QString());
}

TEST_P(DatabaseLayerTest, DatesAndNumbersRoundTrip) {
    // The quote in the code would end a literal if the value were pasted into the SQL; as a bound
    // value it must come back unchanged.
    db().exec(QStringLiteral("insert into sysadm.sample (CODE, AMOUNT, QTY, RATE, WDATE, STAMP)"
                             " values (:code, :amount, :qty, :rate, :wdate, :stamp)"),
              {{QStringLiteral(":code"), QStringLiteral("A'B")},
               {QStringLiteral(":amount"), 1234.5},
               {QStringLiteral(":qty"), 75},
               {QStringLiteral(":rate"), 0.1 + 0.2},
               {QStringLiteral(":wdate"), QDate(2022, 7, 27)},
               {QStringLiteral(":stamp"), QDateTime(QDate(2022, 7, 27), QTime(15, 29, 59))}});
    // The date and the timestamp are bound in the condition as well, so they must compare
    // correctly in the database and not merely be read back: 15:29:59 lies after 9:00.
    db::Query q(db(), QStringLiteral("select CODE, AMOUNT, QTY, RATE, WDATE, STAMP from sysadm.sample"
                                     " where WDATE = :d and STAMP > :t"));
    q.bind(QStringLiteral(":d"), QDate(2022, 7, 27))
        .bind(QStringLiteral(":t"), QDateTime(QDate(2022, 7, 27), QTime(9, 0)))
        .exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("A'B"));
    EXPECT_EQ(q.number(1), 1234.5);
    EXPECT_EQ(q.integer(2), 75);
    // 0.1 + 0.2 is 0.30000000000000004 as a double. Cut to 15 significant digits it is 0.3, so the
    // exact comparison holds.
    EXPECT_EQ(q.number(3), 0.3) << "figures are sent as their 15-significant-digit value";
    EXPECT_EQ(q.date(4), QDate(2022, 7, 27));
    EXPECT_EQ(q.dateTime(5), QDateTime(QDate(2022, 7, 27), QTime(15, 29, 59)));
}

// The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
// 2.67. The expected 2.68 needs the rounding to work on the decimal figure.
TEST_P(DatabaseLayerTest, ScaledNumbersAreStoredRoundedHalfAwayFromZero) {
    db().exec(QStringLiteral("insert into sysadm.sample (AMOUNT, QTY, RATE) values (:a, :q, :r)"),
              {{QStringLiteral(":a"), 2.675}, {QStringLiteral(":q"), 2.5}, {QStringLiteral(":r"), 2.675}});
    EXPECT_EQ(db().scalar(QStringLiteral("select AMOUNT from sysadm.sample")).toDouble(), 2.68);
    EXPECT_EQ(db().scalar(QStringLiteral("select QTY from sysadm.sample")).toDouble(), 3.0);
    EXPECT_EQ(db().scalar(QStringLiteral("select RATE from sysadm.sample")).toDouble(), 2.675)
        << "NUMBER keeps all";
    // The rule must hold for a result computed inside the database too, and for negatives: -2.5
    // becomes -3, away from zero, where rounding up would give -2.
    db().exec(QStringLiteral("update sysadm.sample set AMOUNT = AMOUNT / 8, QTY = -2.5"));
    // 2.68 / 8 = 0.335 -> 0.34
    EXPECT_EQ(db().scalar(QStringLiteral("select AMOUNT from sysadm.sample")).toDouble(), 0.34);
    EXPECT_EQ(db().scalar(QStringLiteral("select QTY from sysadm.sample")).toDouble(), -3.0);
}

// The dialect's rounding expression must give what a scaled column stores, so that a figure
// rounded in a query equals the stored one.
TEST_P(DatabaseLayerTest, RoundInSqlMatchesTheDatabaseRounding) {
    const QString sql =
        QStringLiteral("select ") + db().dialect().round(QStringLiteral(":x"), QStringLiteral("2"));
    EXPECT_EQ(db().scalar(sql, {{QStringLiteral(":x"), 2.675}}).toDouble(), 2.68);
    EXPECT_EQ(db().scalar(sql, {{QStringLiteral(":x"), -1.005}}).toDouble(), -1.01);
    // A null that still carries the type double: rounding NULL has to yield NULL, not zero.
    EXPECT_TRUE(db().scalar(sql, {{QStringLiteral(":x"), QVariant(QMetaType::fromType<double>())}}).isNull());
}

TEST_P(DatabaseLayerTest, TransactionRollsBackRowsAndTablesUnlessCommitted) {
    try {
        // Declared inside the try block so that its destructor rolls back while the exception
        // unwinds, before the catch block and the checks after it run.
        db::Transaction tx(db());
        db().exec(QStringLiteral("insert into sysadm.sample (CODE) values ('X')"));
        db::SchemaEditor(db()).createTable(
            {QStringLiteral("sysadm"), QStringLiteral("scratch"), {Column::varchar(QStringLiteral("A"), 1)}});
        // Fails on purpose after a row and a table have been made; the commit below is not
        // reached.
        db().exec(QStringLiteral("insert into sysadm.no_such_table values (1)"));
        tx.commit();
        FAIL() << "the failing statement did not throw";
    } catch (const db::DbError& e) {
        // The error keeps the failing statement and the driver's own text apart, so a caller can
        // report either.
        EXPECT_TRUE(e.statement().contains(QStringLiteral("no_such_table")));
        EXPECT_FALSE(e.driverText().isEmpty());
    }
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(count(), 0);
    // Creating a table is part of the transaction as well, so it must vanish with the row.
    EXPECT_FALSE(db::Catalogue(db()).tableExists(QStringLiteral("scratch")));

    // The same connection must be usable for a new transaction after the rollback, and a committed
    // row must stay.
    db::Transaction tx(db());
    db().exec(QStringLiteral("insert into sysadm.sample (CODE) values ('Y')"));
    tx.commit();
    EXPECT_EQ(count(), 1);
}

// The outer transaction has to survive a failed statement in the inner one. PostgreSQL refuses
// further statements after an error until a rollback, so 'AFTER' can be inserted only because the
// inner part went back to its savepoint.
TEST_P(DatabaseLayerTest, NestedTransactionRollsBackOnlyItsOwnPart) {
    db::Transaction outer(db());
    db().exec(QStringLiteral("insert into sysadm.sample (CODE) values ('OUTER')"));
    {
        db::Transaction inner(db());
        db().exec(QStringLiteral("insert into sysadm.sample (CODE) values ('INNER')"));
        EXPECT_THROW(db().exec(QStringLiteral("insert into sysadm.sample (NOPE) values (1)")), db::DbError);
    }  // not committed: back to the savepoint
    db().exec(QStringLiteral("insert into sysadm.sample (CODE) values ('AFTER')"));
    outer.commit();
    // ROW_ID is the identity column, so this order is the order of insertion.
    db::Query q(db(), QStringLiteral("select CODE from sysadm.sample order by ROW_ID"));
    q.exec();
    QStringList codes;
    while (q.next()) codes << q.text(0);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("OUTER"), QStringLiteral("AFTER")}));
}

TEST_P(DatabaseLayerTest, BulkInsertWritesAwkwardValuesAndRollsBackWithTheTransaction) {
    const QStringList columns = {QStringLiteral("CODE"), QStringLiteral("AMOUNT"), QStringLiteral("QTY"),
                                 QStringLiteral("WDATE"), QStringLiteral("STAMP")};
    {
        db::Transaction tx(db());
        // ROW_ID and RATE are left out of the list; values are matched to the listed columns by
        // position, so each row below has five.
        db::BulkInserter bulk(db(), QStringLiteral("sysadm.sample"), columns);
        // Tab, backslash and line break have a meaning in the text format of PostgreSQL's COPY, so
        // they must be escaped to arrive as characters. 2.675 shows that bulk rows are rounded to
        // the column's scale like other inserts.
        bulk.add({QStringLiteral("tab\there"), 2.675, 10, QDate(2022, 7, 27),
                  QDateTime(QDate(2022, 7, 27), QTime(10, 1, 2))});
        // An invalid QVariant, a null QDate and a null QDateTime are the ways a missing value can
        // arrive.
        bulk.add({QStringLiteral("back\\slash\nline"), QVariant(), QVariant(), QDate(), QDateTime()});
        bulk.add({QString(), -1.5, -7, QDate(2024, 2, 29), QVariant()});
        for (int i = 0; i < 1000; ++i)
            bulk.add({QStringLiteral("N%1").arg(i), i * 0.01, i, QDate(2022, 1, 1), QVariant()});
        // finish() returns the number of rows written: the three awkward ones and the thousand
        // from the loop. It comes before the commit, so that the rows are part of the transaction.
        EXPECT_EQ(bulk.finish(), 1003);
        tx.commit();
    }
    EXPECT_EQ(count(), 1003);
    EXPECT_EQ(count(QStringLiteral("CODE is null")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select AMOUNT from sysadm.sample where CODE = :c"),
                          {{QStringLiteral(":c"), QStringLiteral("tab\there")}})
                  .toDouble(),
              2.68);
    // Finding the row by its exact text proves that backslash and line break came through, and the
    // second condition that the invalid QVariant became NULL.
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from sysadm.sample where CODE = :c and AMOUNT is null"),
                    {{QStringLiteral(":c"), QStringLiteral("back\\slash\nline")}})
            .toInt(),
        1);
    EXPECT_EQ(count(QStringLiteral("WDATE = '2024-02-29'")), 1);
    // The loop's quantities 0 to 999 add up to 499500; the first row adds 10, the third takes away
    // 7, and the NULL of the second is skipped by sum().
    EXPECT_EQ(db().scalar(QStringLiteral("select sum(QTY) from sysadm.sample")).toDouble(), 499500 + 10 - 7);

    {
        // finish() alone makes nothing permanent: the transaction ends here without a commit and
        // takes the row with it.
        db::Transaction tx(db());
        db::BulkInserter bulk(db(), QStringLiteral("sysadm.sample"), columns);
        bulk.add({QStringLiteral("GONE"), 1.0, 1, QDate(2022, 1, 1), QVariant()});
        bulk.finish();
    }
    EXPECT_EQ(count(QStringLiteral("CODE = 'GONE'")), 0);
}

// A text given as UTF-8 bytes is stored as the same text given as a QString, COPY's escapes and
// characters past ASCII included; empty bytes are NULL.
TEST_P(DatabaseLayerTest, BulkInsertTakesATextAsItsUtf8Bytes) {
    // Real control characters stand beside look-alikes: a tab next to a backslash and the letter
    // t, and a backslash with N, which COPY uses as its mark for NULL. The look-alikes must stay
    // plain text.
    const QString texts[] = {QStringLiteral("plain"), QStringLiteral("tab\there\\t"),
                             QStringLiteral("back\\sl\nline\r"), QStringLiteral("caf\u00e9 \u20ac\\N"),
                             QString()};
    {
        db::Transaction tx(db());
        db::BulkInserter bulk(db(), QStringLiteral("sysadm.sample"),
                              {QStringLiteral("CODE"), QStringLiteral("QTY")});
        int row = 0;
        for (const QString& text : texts) {
            const QByteArray bytes = text.toUtf8();
            // Each text is written twice, first as a QString and then as bytes, with the counter
            // going up both times. The text at position 2 thus has the quantities 4 and 5, and
            // sorting by QTY returns the pairs in order.
            bulk.text(text).integer(row++).endRow();
            bulk.utf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
                .integer(row++)
                .endRow();
        }
        bulk.finish();
        tx.commit();
    }
    // The CASE column is needed because text() reads NULL as empty and could not tell a stored
    // empty text from NULL.
    db::Query q(db(),
                QStringLiteral(
                    "select CODE, CASE WHEN CODE IS NULL THEN 1 ELSE 0 END from sysadm.sample order by QTY"));
    q.exec();
    for (const QString& text : texts)
        for (const char* given : {"QString", "UTF-8"}) {
            SCOPED_TRACE(given);
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.text(0), text);
            EXPECT_EQ(q.integer(1) != 0, text.isEmpty());
        }
    EXPECT_FALSE(q.next());
}

TEST_P(DatabaseLayerTest, BulkInsertReportsABadRowAndRefusesUnsafeNames) {
    // Made before the transaction starts, so the table itself is not part of what is rolled back.
    db::SchemaEditor(db()).createTable({QStringLiteral("sysadm"),
                                        QStringLiteral("strict"),
                                        {db::Column::varchar(QStringLiteral("CODE"), 15).required()}});
    db::Transaction tx(db());
    // Table and column names cannot be bound as values and end up in the statement itself, so a
    // name carrying further SQL is refused by the constructor, before a row is added.
    EXPECT_THROW(
        db::BulkInserter(db(), QStringLiteral("sysadm.sample; drop table x"), {QStringLiteral("CODE")}),
        db::DbError);
    EXPECT_THROW(
        db::BulkInserter(db(), QStringLiteral("sysadm.sample"), {QStringLiteral("CODE) select 1 --")}),
        db::DbError);
    // The whole sequence stands inside the check, so it holds whether the NULL is reported when
    // the row is added or when the rows are finished.
    EXPECT_THROW(
        {
            db::BulkInserter bulk(db(), QStringLiteral("sysadm.strict"), {QStringLiteral("CODE")});
            bulk.add({QStringLiteral("FIRST")});
            bulk.add({QString()});  // NULL into a required column
            bulk.finish();
        },
        db::DbError);
}

TEST_P(DatabaseLayerTest, CatalogueFindsObjectsWhateverTheCase) {
    db::SchemaEditor editor(db());
    editor.createIndex(QStringLiteral("sysadm"), QStringLiteral("sample_idx"), QStringLiteral("sample"),
                       {QStringLiteral("CODE")});
    // A table in the other schema, so that the checks can tell a lookup limited to one schema from
    // one over both.
    editor.createTable(
        {QStringLiteral("system"), QStringLiteral("only_here"), {Column::varchar(QStringLiteral("A"), 1)}});
    db::Catalogue cat(db());
    // The names were created in lower case and are asked for in either case. The scope decides
    // where to look: sample is found under Sysadm and Any, but not under System.
    EXPECT_TRUE(cat.tableExists(QStringLiteral("SAMPLE"), db::SchemaScope::Sysadm));
    EXPECT_TRUE(cat.tableExists(QStringLiteral("sample"), db::SchemaScope::Any));
    EXPECT_FALSE(cat.tableExists(QStringLiteral("SAMPLE"), db::SchemaScope::System));
    EXPECT_TRUE(cat.tableExists(QStringLiteral("ONLY_HERE"), db::SchemaScope::Any));
    EXPECT_FALSE(cat.tableExists(QStringLiteral("ONLY_HERE"), db::SchemaScope::Sysadm));
    EXPECT_TRUE(
        cat.columnExists(QStringLiteral("SYSADM"), QStringLiteral("Sample"), QStringLiteral("amount")));
    EXPECT_FALSE(
        cat.columnExists(QStringLiteral("sysadm"), QStringLiteral("sample"), QStringLiteral("MISSING")));
    EXPECT_TRUE(cat.indexExists(QStringLiteral("sysadm"), QStringLiteral("SAMPLE_IDX")));
    EXPECT_FALSE(cat.indexExists(QStringLiteral("system"), QStringLiteral("SAMPLE_IDX")));
    // Names come in the order of the table's definition; turning them to upper case keeps the
    // comparison independent of the case in which the database stores them.
    EXPECT_EQ(
        cat.columnNames(QStringLiteral("sysadm"), QStringLiteral("sample")).join(QLatin1Char(',')).toUpper(),
        QStringLiteral("ROW_ID,CODE,AMOUNT,QTY,RATE,WDATE,STAMP"));
    // The list starts with ROW_ID at 0, so CODE is at 1 and AMOUNT at 2.
    const QList<db::ColumnInfo> columns = cat.columns(QStringLiteral("sysadm"), QStringLiteral("sample"));
    EXPECT_EQ(columns[1].length(), 15);
    EXPECT_EQ(columns[2].scale(), 2);
    EXPECT_EQ(columns[2].precision(), 12);
    EXPECT_EQ(columns[3].scale(), 0);
    // RATE was defined without a scale and reports -1, which must stay distinct from the 0 of the
    // whole-number column QTY.
    EXPECT_EQ(columns[4].scale(), -1);
}

// Unlike the Catalogue class, these free functions compare names exactly, so a caller has to pass
// them in upper case.
TEST_P(DatabaseLayerTest, ExistenceChecksTakeUpperCaseNamesAndTheirSchemas) {
    db::SchemaEditor editor(db());
    editor.createTable({QStringLiteral("system"),
                        QStringLiteral("SYS_ONLY"),
                        {db::Column::varchar(QStringLiteral("A"), 1)}});

    EXPECT_TRUE(db::tableExists(db(), QStringLiteral("SAMPLE")));
    EXPECT_TRUE(db::sysadmTableExists(db(), QStringLiteral("SAMPLE")));
    EXPECT_TRUE(db::tableExists(db(), QStringLiteral("SYS_ONLY"))) << "any schema";
    EXPECT_FALSE(db::sysadmTableExists(db(), QStringLiteral("SYS_ONLY"))) << "SYSADM only";
    EXPECT_FALSE(db::tableExists(db(), QStringLiteral("NO_SUCH_TABLE")));
    EXPECT_FALSE(db::tableExists(db(), QStringLiteral("sample"))) << "the catalogue names are upper case";

    EXPECT_TRUE(db::sysadmColumnExists(db(), QStringLiteral("SAMPLE"), QStringLiteral("CODE")));
    EXPECT_FALSE(db::sysadmColumnExists(db(), QStringLiteral("SAMPLE"), QStringLiteral("code")));
    // Table and column name are each tried in lower case on their own, so a loose comparison of
    // either one would show.
    EXPECT_FALSE(db::sysadmColumnExists(db(), QStringLiteral("sample"), QStringLiteral("CODE")));
    EXPECT_FALSE(db::sysadmColumnExists(db(), QStringLiteral("SAMPLE"), QStringLiteral("NO_COLUMN")));
    EXPECT_FALSE(db::sysadmColumnExists(db(), QStringLiteral("SYS_ONLY"), QStringLiteral("A")))
        << "SYSADM only";
}

TEST_P(DatabaseLayerTest, PackageExistsOnlyOnceItsRoutinesAreThere) {
    EXPECT_FALSE(db::sysadmPackageExists(db(), QStringLiteral("RMSPKG")));
    // The existence of a package is read from its routines. On SQLite these are names listed in
    // the table sysadm.db_routines; on PostgreSQL a real function is created, in lower case, and
    // must still be found by the upper-case package name.
    if (isSqlite()) {
        db().exec(QStringLiteral("create table sysadm.db_routines (NAME varchar(60))"));
        db().exec(QStringLiteral("insert into sysadm.db_routines values ('RMSPKG_UPD_LRATE')"));
    } else {
        db().exec(QStringLiteral(
            "create function sysadm.rmspkg_upd_lrate() returns void language sql as 'select 1'"));
    }
    EXPECT_TRUE(db::sysadmPackageExists(db(), QStringLiteral("RMSPKG")));
    EXPECT_FALSE(db::sysadmPackageExists(db(), QStringLiteral("rmspkg")));
    // "RMS" also begins the routine's name, but the package part is RMSPKG; a bare match on the
    // first letters would wrongly succeed.
    EXPECT_FALSE(db::sysadmPackageExists(db(), QStringLiteral("RMS")));
}

TEST_P(DatabaseLayerTest, AddedAndWidenedColumnsKeepTheirRules) {
    db::SchemaEditor editor(db());
    // The result tells whether the column was added. The second call asks for the same name in
    // lower case and must see it as already there.
    EXPECT_TRUE(editor.addColumnIfMissing(
        QStringLiteral("sysadm"), QStringLiteral("sample"),
        Column::number(QStringLiteral("PRICE"), 10, 1).withDefault(QStringLiteral("0"))));
    EXPECT_FALSE(editor.addColumnIfMissing(QStringLiteral("sysadm"), QStringLiteral("sample"),
                                           Column::number(QStringLiteral("price"), 10, 1)));
    // The insert does not mention PRICE, so the 0 read back comes from the column's default.
    db().exec(QStringLiteral("insert into sysadm.sample (CODE) values ('D')"));
    EXPECT_EQ(db().scalar(QStringLiteral("select PRICE from sysadm.sample")).toDouble(), 0.0);
    // An added column must round like one made with its table: 1.25 at one decimal becomes 1.3.
    db().exec(QStringLiteral("update sysadm.sample set PRICE = 1.25"));
    EXPECT_EQ(db().scalar(QStringLiteral("select PRICE from sysadm.sample")).toDouble(), 1.3);

    editor.widenVarchar(QStringLiteral("sysadm"), QStringLiteral("sample"), QStringLiteral("CODE"), 25);
    // Twenty-five characters, which fills the new width exactly and exceeds the former 15.
    const QString longCode = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
    db().exec(QStringLiteral("update sysadm.sample set CODE = :c"), {{QStringLiteral(":c"), longCode}});
    EXPECT_EQ(db().scalar(QStringLiteral("select CODE from sysadm.sample")).toString(), longCode);
    // Never narrowed.
    editor.widenVarchar(QStringLiteral("sysadm"), QStringLiteral("sample"), QStringLiteral("CODE"), 10);
    // The request for 10 must leave the 25-character text whole.
    EXPECT_EQ(db().scalar(QStringLiteral("select CODE from sysadm.sample")).toString(), longCode);
}

TEST_P(DatabaseLayerTest, DialectExpressionsAgree) {
    const db::Dialect& d = db().dialect();
    // 2024 is a leap year, so three days after 27 February is 1 March; without the 29th it would
    // be 2 March.
    EXPECT_EQ(db().scalar(QStringLiteral("select ") + d.addDays(QStringLiteral(":d"), QStringLiteral("3")),
                          {{QStringLiteral(":d"), QDate(2024, 2, 27)}})
                  .toDate(),
              QDate(2024, 3, 1));
    // Counts back over the same leap day, with the result read through the layer's own conversion
    // to a date and time.
    EXPECT_EQ(db::Query::toDateTime(db().scalar(QStringLiteral("select ") +
                                                    d.addDays(QStringLiteral(":d"), QStringLiteral("-1")),
                                                {{QStringLiteral(":d"), QDate(2024, 3, 1)}}))
                  .date(),
              QDate(2024, 2, 29));
    db().exec(QStringLiteral("insert into sysadm.sample (CODE) values (NULL)"));
    // The empty text is bound as NULL. A plain "=" would select nothing, whereas notDistinct()
    // treats two NULLs as equal and finds the row.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sysadm.sample where ") +
                              d.notDistinct(QStringLiteral("CODE"), QStringLiteral(":c")),
                          {{QStringLiteral(":c"), QString()}})
                  .toInt(),
              1);
    db().exec(d.truncateSql(QStringLiteral("sysadm.sample")));
    EXPECT_EQ(count(), 0);
}

// A column kept from its index still selects the same rows; on SQLite the plan then reads the
// table instead of the index.
TEST_P(DatabaseLayerTest, ColumnWithoutIndexSelectsTheSameRows) {
    db::SchemaEditor(db()).createIndex(QStringLiteral("sysadm"), QStringLiteral("sample_code"),
                                       QStringLiteral("sample"), {QStringLiteral("CODE")});
    // The empty code is stored as NULL, which makes the last of the three counts below 0 and not
    // 1: NULL does not equal NULL.
    for (const char* code : {"A", "B", "B", ""})
        db().exec(QStringLiteral("insert into sysadm.sample (CODE) values (:c)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(code)}});
    // withoutIndex() gives SQL text that takes the column's place in the condition.
    const QString condition = db::withoutIndex(db(), QStringLiteral("CODE")) + QStringLiteral(" = :c");
    const QString counted = QStringLiteral("select count(*) from sysadm.sample where ") + condition;
    EXPECT_EQ(db().scalar(counted, {{QStringLiteral(":c"), QStringLiteral("B")}}).toInt(), 2);
    EXPECT_EQ(db().scalar(counted, {{QStringLiteral(":c"), QStringLiteral("C")}}).toInt(), 0);
    EXPECT_EQ(db().scalar(counted, {{QStringLiteral(":c"), QString()}}).toInt(), 0);
    // The plan is read in SQLite's own form, so the rest applies to that backend alone; on
    // PostgreSQL the counts are the whole test.
    if (db().backend() != db::Backend::Sqlite) return;
    // Column 3 of SQLite's "explain query plan" is the readable detail, which names the index a
    // step uses.
    const auto plan = [&](const QString& where) {
        db::Query query(db(),
                        QStringLiteral("explain query plan select * from sysadm.sample where ") + where);
        query.bind({{QStringLiteral(":c"), QStringLiteral("B")}}).exec();
        QString details;
        while (query.next()) details += query.text(3);
        return details;
    };
    // First shows that the plain condition does use the index; otherwise its absence from the
    // second plan would prove nothing.
    EXPECT_TRUE(plan(QStringLiteral("CODE = :c")).contains(QLatin1String("sample_code")));
    EXPECT_FALSE(plan(condition).contains(QLatin1String("sample_code")));
}

// The database orders texts by code point exactly when the catalogue says so: the texts below
// come out in another order under any collation of a language (case, accents, punctuation) and
// in UTF-16 order (U+FFFD before a surrogate pair).
TEST_P(DatabaseLayerTest, TextOrderByCodePointIsTheDatabasesOrder) {
    const QStringList texts = {QStringLiteral("b"),    QStringLiteral("B"),    QStringLiteral("-z"),
                               QStringLiteral("a"),    QString::fromUtf8("é"), QString::fromUtf8("中"),
                               QString::fromUtf8("😀"), QString(QChar(0xFFFD)), QStringLiteral("z")};
    for (const QString& code : texts)
        db().exec(QStringLiteral("insert into sysadm.sample (CODE) values (:c)"),
                  {{QStringLiteral(":c"), code}});
    // Sorted by UTF-32 values, since comparing QStrings goes by UTF-16 units: the emoji's first
    // unit, 0xD83D, would put it before U+FFFD although its code point is higher.
    QStringList byCodePoint = texts;
    std::sort(byCodePoint.begin(), byCodePoint.end(),
              [](const QString& x, const QString& y) { return x.toUcs4() < y.toUcs4(); });
    // Guards the test's own sorting: "-" is the lowest code point among these first characters.
    ASSERT_EQ(byCodePoint.first(), QStringLiteral("-z"));
    db::Query query(db(), QStringLiteral("select CODE from sysadm.sample order by CODE"));
    query.exec();
    QStringList ordered;
    while (query.next()) ordered << query.text(0);
    // Either order is acceptable; what must hold is that the catalogue's answer agrees with the
    // order the database really produces.
    EXPECT_EQ(db::Catalogue(db()).ordersTextByCodePoint(), ordered == byCodePoint)
        << ordered.join(u' ').toStdString();
    // Under code point order, max() has to follow the same rule and return the emoji, the highest
    // of the texts.
    if (ordered == byCodePoint) {
        EXPECT_EQ(db().scalar(QStringLiteral("select max(CODE) from sysadm.sample")).toString(),
                  byCodePoint.last());
    }
}

BRENIT_DATABASE_TEST_SUITE(DatabaseLayerTest);

// Adds no table of its own; its tests need the connection settings and one open connection to
// prepare the database with.
class DatabaseOpenTest : public testsupport::DatabaseTest {};

// Programs started together on a new database all create its schemas at once; none may fail.
// Each round opens connections from several threads released at the same moment on a
// database without the schemas: PostgreSQL has them dropped, SQLite gets a new data folder.
TEST_P(DatabaseOpenTest, ConnectionsOpenedTogetherOnANewDatabaseAllSucceed) {
    // A clash between threads depends on timing, so the attempt is repeated on a database that is
    // new again each round.
    constexpr int rounds = 10;
    constexpr int connections = 8;
    for (int round = 0; round < rounds; ++round) {
        db::ConnectionSettings settings = connectionSettings();
        if (isSqlite()) {
            settings.dataDir = QDir(settings.dataDir).filePath(QStringLiteral("fresh%1").arg(round));
        } else {
            // CASCADE is needed because from the second round on the schemas hold the tables that
            // the threads created in the round before.
            db().exec(QStringLiteral("DROP SCHEMA IF EXISTS sysadm CASCADE"));
            db().exec(QStringLiteral("DROP SCHEMA IF EXISTS system CASCADE"));
        }
        // Each thread opens, uses and closes its own connection; it reports only through its
        // own slot, read after the join.
        std::vector<QString> failures(connections);
        // The latch counts one arrival per thread and lets them all go when the last has arrived,
        // so the openings overlap as closely as possible.
        std::latch start(connections);
        std::vector<std::thread> threads;
        for (int i = 0; i < connections; ++i) {
            // The index is captured by value because the loop changes it while threads run. The
            // rest is taken by reference, which holds because the threads are joined before those
            // variables go out of scope.
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                // An exception leaving a thread's function would end the program, so a database
                // error is kept as text for the main thread to report.
                try {
                    auto own =
                        db::Database::open(settings, QStringLiteral("together-%1-%2").arg(round).arg(i));
                    // The table name carries the thread's index, so the threads compete for making
                    // the schemas and not for a table.
                    for (const QString& schema : {QStringLiteral("sysadm"), QStringLiteral("system")})
                        own->exec(QStringLiteral("CREATE TABLE %1.opened_%2 (A INTEGER)").arg(schema).arg(i));
                } catch (const db::DbError& e) {
                    failures[i] = QString::fromUtf8(e.what());
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int i = 0; i < connections; ++i)
            EXPECT_EQ(failures[i], QString()) << "round " << round << ", connection " << i;
        // Ends after the first round with a failure, before looking for tables that the failed
        // threads may not have created.
        if (HasFailure()) return;

        // A new connection looks for the tables, which shows that they were left in the shared
        // database after their makers had closed.
        auto check = db::Database::open(settings);
        db::Catalogue catalogue(*check);
        for (int i = 0; i < connections; ++i) {
            const QString table = QStringLiteral("opened_%1").arg(i);
            EXPECT_TRUE(catalogue.tableExists(table, db::SchemaScope::Sysadm)) << qPrintable(table);
            EXPECT_TRUE(catalogue.tableExists(table, db::SchemaScope::System)) << qPrintable(table);
        }
    }
}

TEST_P(DatabaseOpenTest, SkippingTheSchemasLeavesANewDatabaseWithoutThem) {
    db::ConnectionSettings settings = connectionSettings();
    if (isSqlite()) {
        settings.dataDir = QDir(settings.dataDir).filePath(QStringLiteral("fresh"));
    } else {
        db().exec(QStringLiteral("DROP SCHEMA sysadm CASCADE"));
        db().exec(QStringLiteral("DROP SCHEMA system CASCADE"));
    }
    const QString create = QStringLiteral("CREATE TABLE %1.probe (A INTEGER)");
    {
        // Schemas::Skip opens the connection without making the schemas, so creating a table in
        // either one must fail. The block closes this connection before the ordinary opening
        // below.
        auto bare = db::Database::open(settings, {}, db::Database::Schemas::Skip);
        EXPECT_THROW(bare->exec(create.arg(QStringLiteral("sysadm"))), db::DbError);
        EXPECT_THROW(bare->exec(create.arg(QStringLiteral("system"))), db::DbError);
    }
    auto prepared = db::Database::open(settings);
    // Making the schemas must not leave a transaction open, or the caller's first statements would
    // silently become part of it.
    EXPECT_FALSE(prepared->inTransaction());
    prepared->exec(create.arg(QStringLiteral("sysadm")));
    prepared->exec(create.arg(QStringLiteral("system")));
}

// Another session holds the lock under which connections make the schemas ("BRENIT01", a session
// lock left behind): opening waits its bound, then fails and names the lock. Once the lock is
// free it opens, and neither the lock nor the bound outlives the opening.
TEST_P(DatabaseOpenTest, OpeningWaitsABoundedTimeForTheSchemaLockAndNamesIt) {
    if (isSqlite()) GTEST_SKIP() << "PostgreSQL's advisory lock";
    const qint64 key = 4778958357133537329;  // "BRENIT01"
    db::ConnectionSettings settings = connectionSettings();
    // 200 milliseconds keep the test short and appear in the expected message as 0.2 seconds.
    settings.schemaLockTimeoutMs = 200;
    // Taken by the fixture's own connection. A session lock is not tied to a transaction and stays
    // until it is released or the session ends.
    db().exec(QStringLiteral("SELECT pg_advisory_lock(:key)"), {{QStringLiteral(":key"), key}});
    try {
        db::Database::open(settings);
        ADD_FAILURE() << "opened while the schema lock was held";
    } catch (const db::DbError& e) {
        // PostgreSQL shows a 64-bit advisory key in two halves: classid is the upper 32 bits and
        // objid the lower, so 1112687950 * 2^32 + 1230254129 gives the key. The message names both
        // forms so that the holder can be looked up.
        EXPECT_EQ(e.driverText(),
                  QStringLiteral("Cannot prepare the schemas of the %1: another session has held the schema "
                                 "preparation lock \"BRENIT01\" (advisory lock 4778958357133537329) for "
                                 "more than 0.2 seconds. pg_locks shows that session as the holder of the "
                                 "advisory lock with classid 1112687950 and objid 1230254129.")
                      .arg(settings.describe()));
    }
    // The holder is where the message says.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_locks WHERE locktype = 'advisory'"
                                   " AND classid = 1112687950 AND objid = 1230254129"
                                   " AND pid = pg_backend_pid()"))
            .toInt(),
        1);
    // Must be released by the session that took it, and before the next opening, which would
    // otherwise run into the same time limit.
    db().exec(QStringLiteral("SELECT pg_advisory_unlock(:key)"), {{QStringLiteral(":key"), key}});
    const auto opened = db::Database::open(settings);
    // 0 is PostgreSQL's value for no limit: the short wait used while opening must not apply to
    // the caller's later statements.
    EXPECT_EQ(opened->scalar(QStringLiteral("SHOW lock_timeout")).toString(), QStringLiteral("0"));
    // Asked through the new connection itself, so pg_backend_pid() restricts the count to locks
    // which that session still holds.
    EXPECT_EQ(opened
                  ->scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_locks WHERE locktype = "
                                          "'advisory' AND pid = pg_backend_pid()"))
                  .toInt(),
              0);
}

BRENIT_DATABASE_TEST_SUITE(DatabaseOpenTest);

// Needs no fixture and no server, because the connection is meant to fail.
TEST(ConnectionErrors, NeverShowThePassword) {
    db::ConnectionSettings settings;
    settings.backend = db::Backend::Postgres;
    // A host that begins with a slash is taken as the folder of a Unix socket, so the attempt
    // fails locally without a network lookup.
    settings.host = QStringLiteral("/nonexistent-socket-folder");
    settings.password = QStringLiteral("Sup3rSecret");
    try {
        db::Database::open(settings);
        FAIL() << "connected to a folder that does not exist";
    } catch (const db::DbError& e) {
        // The whole text of the exception is searched, since that is what may reach a log or a
        // window. The check after it makes sure the error really came from connecting.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("Sup3rSecret")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Cannot connect")));
    }
}

}  // namespace
