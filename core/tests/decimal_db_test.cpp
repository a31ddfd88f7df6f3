/*
 * Stores decimals in number columns through bound INSERTs and through BulkInserter, then reads
 * them back with exactNumbers() and decimal() to check that both routes leave the same figure.
 * SetUpDatabase() creates the tables, the tests fill them, and read() fetches one FIGURES row by
 * its ID. Each load calls finish() before its rows are read. The tests ask isSqlite() where SQLite
 * and PostgreSQL differ in trigger syntax or in the digits they store.
 */
#include <gtest/gtest.h>

#include "core/base/decimalvariant.h"
#include "core/db/bulkinserter.h"
#include "core/db/query.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

using core::Decimal;
using core::decimalVariant;

namespace {

using db::Column;

using testsupport::dec;

// A figure written into each kind of number column, by a bound statement or by a bulk load,
// comes back as the decimal the column holds: rounded to the column's scale half away from
// zero, otherwise as written.
class DecimalDbTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        // The three figure columns of FIGURES take the same value under different rules: two
        // decimals, six decimals, and no limit. The default of FEE, 2.675, has one decimal more
        // than its column, so a row that leaves FEE out shows whether the default was rounded too.
        testsupport::createTables(
            db(), {{QStringLiteral("sysadm"),
                    QStringLiteral("FIGURES"),
                    {Column::number(QStringLiteral("ID"), 5), Column::number(QStringLiteral("AMOUNT"), 15, 2),
                     Column::number(QStringLiteral("RATE"), 20, 6), Column::number(QStringLiteral("FREE"))}},
                   {QStringLiteral("sysadm"),
                    QStringLiteral("CHARGES"),
                    {Column::number(QStringLiteral("ID"), 5), Column::number(QStringLiteral("AMOUNT"), 15, 2),
                     Column::number(QStringLiteral("FEE"), 15, 2).withDefault(QStringLiteral("2.675"))}}});
    }

    struct Row {
        Decimal amount, rate, free;
    };

    // ASSERT_TRUE needs a function returning void, so a missing row is only marked as a failure
    // here and the three reads still run.
    Row read(int id) {
        db::Query q(db(), QStringLiteral("SELECT AMOUNT, RATE, FREE FROM sysadm.FIGURES WHERE ID = :id"));
        q.exactNumbers().bind(QStringLiteral(":id"), id).exec();
        EXPECT_TRUE(q.next());
        return {q.decimal(0), q.decimal(1), q.decimal(2)};
    }
};

struct Written {
    // FREE has no field of its own because it must give back this very value. For 1.0000005 the
    // two decimals of AMOUNT leave 1, while at six places the seventh decimal is a half and goes
    // up to 1.000001.
    const char* value;
    const char* amount;  // as NUMBER(15,2) holds it
    const char* rate;    // as NUMBER(20,6) holds it
};

// At most fifteen significant digits: what SQLite's REAL holds exactly.
const Written kWritten[] = {
    {"409.5", "409.5", "409.5"},
    {"2.675", "2.68", "2.675"},
    {"-2.665", "-2.67", "-2.665"},
    {"0.1", "0.1", "0.1"},
    {"1.0000005", "1", "1.000001"},
    {"-1.0000005", "-1", "-1.000001"},
    {"123456789.125", "123456789.13", "123456789.125"},
    {"-0.005", "-0.01", "-0.005"},
    {"0", "0", "0"},
};

// Rows 1 to 9 come from bound inserts and rows 101 to 109 from one bulk load of the same nine
// values, so each value is checked by both routes against one expectation.
TEST_P(DecimalDbTest, ValuesComeBackAsWritten) {
    int id = 0;
    for (const Written& w : kWritten) {
        const Decimal value = dec(w.value);
        db().exec(
            QStringLiteral("INSERT INTO sysadm.FIGURES (ID, AMOUNT, RATE, FREE) VALUES (:id, :a, :r, :f)"),
            {{QStringLiteral(":id"), ++id},
             {QStringLiteral(":a"), decimalVariant(value)},
             {QStringLiteral(":r"), decimalVariant(value)},
             {QStringLiteral(":f"), decimalVariant(value)}});
    }
    {
        db::BulkInserter bulk(
            db(), QStringLiteral("sysadm.FIGURES"),
            {QStringLiteral("ID"), QStringLiteral("AMOUNT"), QStringLiteral("RATE"), QStringLiteral("FREE")});
        for (const Written& w : kWritten) {
            const Decimal value = dec(w.value);
            // The countdown starts at 9, so the first value gets ID 109 and the last gets 101. The
            // calls follow the column list given to the constructor. RATE goes in as a variant
            // through value(), the other two figures through decimal(), so both ways in are
            // tested.
            bulk.integer(100 + id--).decimal(value).value(decimalVariant(value)).decimal(value).endRow();
        }
        bulk.finish();
    }
    id = 0;
    for (const Written& w : kWritten) {
        ++id;
        // The second ID undoes the countdown of the load: value 1 is in row 100 + 9 - 1 + 1 = 109
        // and value 9 in row 101.
        for (const int row : {id, 100 + static_cast<int>(std::size(kWritten)) - id + 1}) {
            SCOPED_TRACE(std::string(w.value) + (row > 100 ? " bulk" : " bound"));
            const Row r = read(row);
            EXPECT_EQ(r.amount, dec(w.amount)) << r.amount;
            EXPECT_EQ(r.rate, dec(w.rate)) << r.rate;
            EXPECT_EQ(r.free, dec(w.value)) << r.free;
        }
    }
}

TEST_P(DecimalDbTest, NullStaysNull) {
    db().exec(QStringLiteral("INSERT INTO sysadm.FIGURES (ID, AMOUNT) VALUES (1, :a)"),
              {{QStringLiteral(":a"), decimalVariant(Decimal::null())}});
    {
        db::BulkInserter bulk(db(), QStringLiteral("sysadm.FIGURES"),
                              {QStringLiteral("ID"), QStringLiteral("AMOUNT")});
        bulk.integer(2).decimal(Decimal::null()).endRow();
        bulk.finish();
    }
    // A NULL Decimal equals nothing, not even another NULL, so EXPECT_EQ could not pass here. RATE
    // was left out of the load and has no default, so it reads as NULL as well.
    EXPECT_TRUE(read(1).amount.isNull());
    EXPECT_TRUE(read(2).amount.isNull());
    EXPECT_TRUE(read(2).rate.isNull());
}

// A column a bulk load leaves out gets what a bound insert gives it: its default, rounded to the
// column's scale.
TEST_P(DecimalDbTest, ALoadLeavesOutAColumnAsABoundInsertDoes) {
    db().exec(QStringLiteral("INSERT INTO sysadm.CHARGES (ID, AMOUNT) VALUES (1, :a)"),
              {{QStringLiteral(":a"), decimalVariant(dec("-2.665"))}});
    {
        db::BulkInserter bulk(db(), QStringLiteral("sysadm.CHARGES"),
                              {QStringLiteral("ID"), QStringLiteral("AMOUNT")});
        bulk.integer(2).decimal(dec("-2.665")).endRow();
        bulk.finish();
    }
    db::Query q(db(), QStringLiteral("SELECT ID, AMOUNT, FEE FROM sysadm.CHARGES ORDER BY ID"));
    q.exactNumbers().exec();
    // ORDER BY ID brings the bound row first and the loaded row second, and both must show the
    // same two figures.
    for (const int id : {1, 2}) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), id);
        EXPECT_EQ(q.decimal(1), dec("-2.67")) << id;
        EXPECT_EQ(q.decimal(2), dec("2.68")) << id;
    }
}

// A load fires its table's insert triggers, and no update trigger: its rounding of the rows it
// has just written is no update, as on PostgreSQL, where NUMERIC rounds by itself.
TEST_P(DecimalDbTest, ALoadFiresInsertTriggersAndNoUpdateTrigger) {
    testsupport::createTables(
        db(),
        {{QStringLiteral("sysadm"), QStringLiteral("SEEN"), {Column::varchar(QStringLiteral("WHAT"), 10)}}});
    // Makes an event on FIGURES leave its name as a row in SEEN, where seen() counts it. For
    // UPDATE the trigger is called figures_update.
    const auto watch = [this](const QString& event) {
        const QString name = QStringLiteral("figures_") + event.toLower();
        if (isSqlite()) {
            // SQLite takes the schema on the trigger's name and allows no qualified table name in
            // the INSERT of a trigger body, so SEEN stands bare.
            db().exec(QStringLiteral("CREATE TRIGGER sysadm.%1 AFTER %2 ON FIGURES BEGIN INSERT INTO SEEN"
                                     " (WHAT) VALUES ('%2'); END")
                          .arg(name, event));
            return;
        }
        // PostgreSQL needs the function to exist before the trigger that names it. The result of
        // an AFTER row trigger is ignored, so RETURN NULL does not drop the row.
        db().exec(
            QStringLiteral("CREATE FUNCTION sysadm.%1() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN"
                           " INSERT INTO sysadm.SEEN (WHAT) VALUES ('%2'); RETURN NULL; END $body$")
                .arg(name, event));
        db().exec(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON sysadm.FIGURES FOR EACH ROW EXECUTE FUNCTION"
                                 " sysadm.%1()")
                      .arg(name, event));
    };
    const auto load = [this](int id) {
        db::BulkInserter bulk(db(), QStringLiteral("sysadm.FIGURES"),
                              {QStringLiteral("ID"), QStringLiteral("AMOUNT")});
        // A text in a scaled column: SQLite rounds it after the insert.
        bulk.integer(id).text(u"2.675").endRow();
        bulk.finish();
    };
    const auto seen = [this](const char* what) {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.SEEN WHERE WHAT = :what"),
                    {{QStringLiteral(":what"), QString::fromLatin1(what)}})
            .toInt();
    };
    watch(QStringLiteral("UPDATE"));
    load(1);
    EXPECT_EQ(seen("UPDATE"), 0);
    // Row 1 was loaded before this trigger existed, so only row 2 is counted and the expected
    // number is 1, not 2.
    watch(QStringLiteral("INSERT"));
    load(2);
    EXPECT_EQ(seen("INSERT"), 1);
    for (const int id : {1, 2}) EXPECT_EQ(read(id).amount, dec("2.68")) << id;
}

// PostgreSQL's NUMERIC keeps every digit of a figure; the exact reading gets them all.
TEST_P(DecimalDbTest, PostgresKeepsEveryDigit) {
    if (isSqlite()) GTEST_SKIP() << "SQLite stores a double";
    // The quotient is held as 38 threes, so three times it is 38 nines and not 1. A double on the
    // way would have lost the digits after about the seventeenth.
    const Decimal third = Decimal(1) / Decimal(3);
    db().exec(QStringLiteral("INSERT INTO sysadm.FIGURES (ID, FREE) VALUES (1, :f)"),
              {{QStringLiteral(":f"), decimalVariant(third)}});
    EXPECT_EQ(read(1).free, third);
    db::Query q(db(), QStringLiteral("SELECT FREE * 3 FROM sysadm.FIGURES"));
    q.exactNumbers().exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(0), dec("0.99999999999999999999999999999999999999"));
}

BRENIT_DATABASE_TEST_SUITE(DecimalDbTest);

}  // namespace
