#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "core/base/bufferpool.h"
#include "core/db/dberror.h"
#include "core/db/sqlitefile.h"
#include "core/db/statementread.h"
#include "testsupport/databasetest.h"

namespace {

using db::Column;

// sysadm.TYPED_ROWS, read through a second connection that only reads.
class StatementReadTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {{QStringLiteral("sysadm"),
                    QStringLiteral("TYPED_ROWS"),
                    {Column::identity(), Column::varchar(QStringLiteral("CODE"), 20),
                     Column::number(QStringLiteral("AMOUNT"), 10, 2), Column::date(QStringLiteral("DAY"))}}});
        const struct {
            const char* code;
            QVariant amount;
            QDate day;
        } rows[] = {
            {"A", 12.5, QDate(2024, 3, 28)},
            {"it's \"B\"", QVariant(), QDate()},
            {"C", -1.25, QDate(1999, 12, 31)},
        };
        for (const auto& r : rows)
            db().exec(QStringLiteral("INSERT INTO sysadm.TYPED_ROWS (CODE, AMOUNT, DAY) VALUES (:c, :a, :d)"),
                      {{QStringLiteral(":c"), QString::fromUtf8(r.code)},
                       {QStringLiteral(":a"), r.amount},
                       {QStringLiteral(":d"), r.day}});
        db::ConnectionSettings reading = connectionSettings();
        reading.readOnly = true;
        readOnly = db::Database::open(reading);
    }
    void TearDown() override {
        readOnly.reset();
        DatabaseTest::TearDown();
    }

    // The placeholder of the n-th value.
    QString placeholder(int n) const {
        return (isSqlite() ? QStringLiteral("?%1") : QStringLiteral("$%1")).arg(n);
    }
    int rowCount() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.TYPED_ROWS")).toInt(); }

    std::unique_ptr<db::Database> readOnly;
};

// Each value comes back as its kind: whole numbers, numbers, days, texts, NULL; the column names
// in capitals; the values bound, never spliced.
TEST_P(StatementReadTest, ReadsEachValueAsItsKindWithTheValuesBound) {
    const db::StatementRows read = db::readStatement(
        *readOnly,
        QStringLiteral(
            "SELECT ROW_ID AS ID, CODE AS CODE, AMOUNT AS AMOUNT, DAY AS DAY FROM sysadm.TYPED_ROWS"
            " WHERE CODE <> %1 ORDER BY ROW_ID")
            .arg(placeholder(1)),
        10, {QStringLiteral("C")});
    EXPECT_EQ(read.columns, (QStringList{"ID", "CODE", "AMOUNT", "DAY"}));
    EXPECT_FALSE(read.cut);
    ASSERT_EQ(read.rowCount(), 2);
    EXPECT_EQ(read.value(0, 0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(read.value(0, 0).toLongLong(), 1);
    EXPECT_EQ(read.value(0, 1), QVariant(QStringLiteral("A")));
    EXPECT_EQ(read.value(0, 2).typeId(), QMetaType::Double);
    EXPECT_EQ(read.value(0, 2).toDouble(), 12.5);
    EXPECT_EQ(read.value(0, 3), QVariant(QDate(2024, 3, 28)));
    EXPECT_EQ(read.value(1, 1), QVariant(QStringLiteral("it's \"B\"")));
    EXPECT_TRUE(read.value(1, 2).isNull());
    EXPECT_TRUE(read.value(1, 3).isNull());

    // A value that would be SQL if it were spliced matches nothing.
    const db::StatementRows none = db::readStatement(
        *readOnly, QStringLiteral("SELECT CODE FROM sysadm.TYPED_ROWS WHERE CODE = %1").arg(placeholder(1)),
        10, {QStringLiteral("A' OR '1'='1")});
    EXPECT_EQ(none.rowCount(), 0);
}

// Numbers come back as the nearest double and whole numbers exactly, as Qt reads their text.
TEST_P(StatementReadTest, NumbersAreTheDoublesTheirTextsReadAs) {
    const struct {
        const char* number;
        const char* whole;
    } cases[] = {
        {"0.1", "0"},
        {"-0.000001", "-1"},
        {"1234567890.0123456789", "9223372036854775807"},
        {"99999999999999999999", "-9223372036854775808"},
        {"2.675", "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const db::StatementRows read =
            db::readStatement(*readOnly,
                              QStringLiteral("SELECT CAST(%1 AS NUMERIC) AS N, CAST(%2 AS BIGINT) AS W")
                                  .arg(placeholder(1), placeholder(2)),
                              1, {QString::fromLatin1(c.number), QString::fromLatin1(c.whole)});
        ASSERT_EQ(read.rowCount(), 1);
        EXPECT_EQ(read.value(0, 0).typeId(), QMetaType::Double);
        EXPECT_EQ(read.value(0, 0).toDouble(), QString::fromLatin1(c.number).toDouble());
        EXPECT_EQ(read.value(0, 1).typeId(), QMetaType::LongLong);
        EXPECT_EQ(read.value(0, 1).toLongLong(), QString::fromLatin1(c.whole).toLongLong());
    }
}

// A DATE column gives a day for a day written as ISO text, alone or at midnight, and any other
// text as it is (SQLite keeps whatever text it is given; PostgreSQL's column holds days only).
TEST_P(StatementReadTest, ADateColumnGivesDaysForDayTextsAndOtherTextsAsTheyAre) {
    const struct {
        const char* stored;
        QVariant read;
    } cases[] = {
        {"2024-03-28", QDate(2024, 3, 28)},
        {"1999-12-31 00:00:00", QDate(1999, 12, 31)},
        {"2024-03-28 10:15:00", QStringLiteral("2024-03-28 10:15:00")},
        {"2024-02-30", QStringLiteral("2024-02-30")},
        {"28-03-2024", QStringLiteral("28-03-2024")},
    };
    db().exec(QStringLiteral("DELETE FROM sysadm.TYPED_ROWS"));
    QList<QVariant> expected;
    for (const auto& c : cases) {
        if (!isSqlite() && c.read.typeId() != QMetaType::QDate) continue;
        db().exec(QStringLiteral("INSERT INTO sysadm.TYPED_ROWS (CODE, DAY) VALUES (:c, :d)"),
                  {{QStringLiteral(":c"), QString::fromUtf8(c.stored)},
                   {QStringLiteral(":d"), QString::fromUtf8(c.stored)}});
        expected.append(c.read);
    }
    const db::StatementRows read = db::readStatement(
        *readOnly, QStringLiteral("SELECT CODE, DAY FROM sysadm.TYPED_ROWS ORDER BY ROW_ID"), 10);
    ASSERT_EQ(read.rowCount(), expected.size());
    for (int r = 0; r < read.rowCount(); ++r) {
        SCOPED_TRACE(read.value(r, 0).toString().toStdString());
        EXPECT_EQ(read.value(r, 1), expected[r]);
        EXPECT_EQ(read.value(r, 1).typeId(), expected[r].typeId());
    }
}

TEST_P(StatementReadTest, ReadsNoMoreRowsThanTheLimitAndSaysWhenThereWereMore) {
    const QString all = QStringLiteral("SELECT CODE FROM sysadm.TYPED_ROWS ORDER BY ROW_ID");
    const struct {
        int limit;
        qsizetype rows;
        bool cut;
    } cases[] = {{0, 0, true}, {2, 2, true}, {3, 3, false}, {-1, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const db::StatementRows read = db::readStatement(*readOnly, all, c.limit);
        EXPECT_EQ(read.rowCount(), c.rows);
        EXPECT_EQ(read.cut, c.cut);
    }
}

// A long result keeps every value as it was read, in its order, across the many blocks its
// cells, numbers and texts fill.
TEST_P(StatementReadTest, ALongResultKeepsEveryValueInItsPlace) {
    constexpr int kRows = 70000;
    // The numbers from `first` on; a second read is made over the buffers the first handed back.
    const auto generated = [&](int first) {
        return isSqlite()
                   ? QStringLiteral(
                         "WITH RECURSIVE r(n) AS (SELECT %1 UNION ALL SELECT n + 1 FROM r WHERE n < %2)"
                         " SELECT n, 'T' || n AS t, CASE WHEN n % 3 = 0 THEN NULL ELSE n * 0.5 END AS h"
                         " FROM r")
                         .arg(first)
                         .arg(first + kRows - 1)
                   : QStringLiteral(
                         "SELECT n, 'T' || n AS t, CASE WHEN n % 3 = 0 THEN NULL ELSE n * 0.5 END AS h"
                         " FROM generate_series(%1, %2) AS n")
                         .arg(first)
                         .arg(first + kRows - 1);
    };
    for (const int first : {1, 1000001}) {
        SCOPED_TRACE(first);
        const std::size_t keptBefore = core::bufferpool::keptBytes();
        const db::StatementRows read = db::readStatement(*readOnly, generated(first), kRows);
        if (first != 1) {
            EXPECT_LT(core::bufferpool::keptBytes(), keptBefore) << "the first read's buffers taken";
        }
        ASSERT_EQ(read.rowCount(), kRows);
        EXPECT_FALSE(read.cut);
        int wrong = 0;
        for (int r = 0; r < kRows && wrong < 5; ++r) {
            const int n = first + r;
            const QVariant half = read.value(r, 2);
            const bool right =
                read.kind(r, 0) == db::StatementRows::Kind::Whole && read.value(r, 0).toLongLong() == n &&
                read.kind(r, 1) == db::StatementRows::Kind::Text &&
                read.value(r, 1).toString() == QStringLiteral("T%1").arg(n) &&
                (n % 3 == 0
                     ? read.kind(r, 2) == db::StatementRows::Kind::Null && half.isNull()
                     : read.kind(r, 2) == db::StatementRows::Kind::Number && half.toDouble() == n * 0.5);
            if (!right) {
                ++wrong;
                ADD_FAILURE() << "row " << n << ": " << read.value(r, 0).toString().toStdString() << " "
                              << read.value(r, 1).toString().toStdString() << " "
                              << half.toString().toStdString();
            }
        }
        EXPECT_TRUE(read.holds(2, db::StatementRows::Kind::Null));
        EXPECT_TRUE(read.holds(2, db::StatementRows::Kind::Number));
        EXPECT_FALSE(read.holds(2, db::StatementRows::Kind::Text));
    }
}

// A result wider than 64 columns, NULLs on both sides of the 64th, keeps each value in its column.
TEST_P(StatementReadTest, AWideResultKeepsEachValueInItsColumn) {
    constexpr int kColumns = 150;
    constexpr int kRows = 40;
    QStringList selected;
    for (int c = 0; c < kColumns; ++c)
        selected.append(
            QStringLiteral("CASE WHEN (n + %1) % 4 = 0 THEN NULL ELSE n * 1000 + %1 END AS c%1").arg(c));
    const QString rows =
        isSqlite() ? QStringLiteral(
                         "(WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < %1)"
                         " SELECT n FROM r) AS g")
                         .arg(kRows)
                   : QStringLiteral("generate_series(1, %1) AS n").arg(kRows);
    const db::StatementRows read = db::readStatement(
        *readOnly, QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), rows), kRows);
    ASSERT_EQ(read.rowCount(), kRows);
    ASSERT_EQ(read.columns.size(), kColumns);
    int wrong = 0;
    for (int r = 0; r < kRows; ++r) {
        // The row's n, from the first of its first two columns that is not NULL.
        const qlonglong n = read.value(r, 0).isNull() ? read.value(r, 1).toLongLong() / 1000
                                                      : read.value(r, 0).toLongLong() / 1000;
        for (int c = 0; c < kColumns && wrong < 5; ++c) {
            const QVariant expected = (n + c) % 4 == 0 ? QVariant() : QVariant(n * 1000 + c);
            if (read.value(r, c) != expected || read.value(r, c).isNull() != expected.isNull()) {
                ++wrong;
                ADD_FAILURE() << "row " << n << " column " << c << ": "
                              << read.value(r, c).toString().toStdString();
            }
        }
    }
}

// Refused with a DbError, and nothing changes: two statements, a statement that writes, a
// statement the database rejects.
TEST_P(StatementReadTest, RefusesWhatIsNotOneReadingStatement) {
    const char* statements[] = {
        "SELECT CODE FROM sysadm.TYPED_ROWS; DELETE FROM sysadm.TYPED_ROWS",
        "DELETE FROM sysadm.TYPED_ROWS",
        "UPDATE sysadm.TYPED_ROWS SET CODE = 'X'",
        "SELECT NOSUCHCOLUMN FROM sysadm.TYPED_ROWS",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        try {
            db::readStatement(*readOnly, QString::fromUtf8(statement), 10);
            ADD_FAILURE() << "the statement ran";
        } catch (const db::DbError& e) {
            EXPECT_FALSE(e.driverText().isEmpty());
            EXPECT_EQ(e.statement(), QString::fromUtf8(statement));
        }
        EXPECT_EQ(rowCount(), 3);
    }
    // The connection reads on after a refusal.
    EXPECT_EQ(
        db::readStatement(*readOnly, QStringLiteral("SELECT CODE FROM sysadm.TYPED_ROWS"), 10).rowCount(), 3);
}

// Texts come back byte for byte, whatever COPY would escape in them, the same whether the
// statement has values (read through a cursor on PostgreSQL) or none (streamed).
TEST_P(StatementReadTest, TextsComeBackAsStoredWithOrWithoutValues) {
    const QString texts[] = {QStringLiteral("tab\there"),    QStringLiteral("back\\slash\\"),
                             QStringLiteral("line\nnext\r"), QStringLiteral("\\N"),
                             QStringLiteral("\\x41\\101"),   QStringLiteral("two\t\ttabs"),
                             QStringLiteral("é € ✓"),        QStringLiteral(" spaced ")};
    db().exec(QStringLiteral("DELETE FROM sysadm.TYPED_ROWS"));
    for (const QString& text : texts)
        db().exec(QStringLiteral("INSERT INTO sysadm.TYPED_ROWS (CODE) VALUES (:c)"),
                  {{QStringLiteral(":c"), text}});
    db().exec(QStringLiteral("INSERT INTO sysadm.TYPED_ROWS (CODE, AMOUNT) VALUES (NULL, 1)"));
    const QString select = QStringLiteral("SELECT CODE, AMOUNT FROM sysadm.TYPED_ROWS");
    const db::StatementRows reads[] = {
        db::readStatement(*readOnly, select + QStringLiteral(" ORDER BY ROW_ID"), 100),
        db::readStatement(*readOnly,
                          select + QStringLiteral(" WHERE ROW_ID > %1 ORDER BY ROW_ID").arg(placeholder(1)),
                          100, {QStringLiteral("0")}),
    };
    for (const db::StatementRows& read : reads) {
        ASSERT_EQ(read.rowCount(), std::size(texts) + 1);
        for (int r = 0; r < int(std::size(texts)); ++r) {
            EXPECT_EQ(read.kind(r, 0), db::StatementRows::Kind::Text);
            EXPECT_EQ(read.value(r, 0), QVariant(texts[r]));
            EXPECT_EQ(read.kind(r, 1), db::StatementRows::Kind::Null);
        }
        const int last = int(std::size(texts));
        EXPECT_EQ(read.kind(last, 0), db::StatementRows::Kind::Null);
        EXPECT_TRUE(read.value(last, 0).isNull());
        EXPECT_EQ(read.value(last, 1).toDouble(), 1.0);
    }
}

// Each PostgreSQL type comes back as the same kind and value streamed as through a cursor.
TEST_P(StatementReadTest, EachTypeReadsTheSameStreamedAsThroughACursor) {
    if (isSqlite()) GTEST_SKIP() << "PostgreSQL's types";
    const struct {
        const char* expression;
        QVariant expected;
    } cases[] = {
        {"CAST(NULL AS INTEGER)", QVariant()},
        {"CAST('' AS TEXT)", QStringLiteral("")},
        {"CAST(-32768 AS SMALLINT)", qlonglong(-32768)},
        {"CAST(9223372036854775807 AS BIGINT)", qlonglong(9223372036854775807LL)},
        {"CAST('1234567890.0123456789' AS NUMERIC)", 1234567890.0123456789},
        {"CAST('NaN' AS NUMERIC)", QString::fromLatin1("NaN").toDouble()},
        {"CAST(-0.5 AS DOUBLE PRECISION)", -0.5},
        {"CAST('1e-300' AS DOUBLE PRECISION)", 1e-300},
        {"CAST('2024-03-28' AS DATE)", QDate(2024, 3, 28)},
        {"CAST('infinity' AS DATE)", QStringLiteral("infinity")},
        {"CAST('2024-03-28 10:15:00' AS TIMESTAMP)", QStringLiteral("2024-03-28 10:15:00")},
        {"TRUE", QStringLiteral("1")},
        {"FALSE", QStringLiteral("0")},
        {"CAST('a\\\\b' AS BYTEA)", QStringLiteral("a\\\\b")},
        {"ARRAY['x\ty', NULL]", QStringLiteral("{\"x\ty\",NULL}")},
        {"E'\\001\\037'", QString::fromLatin1("\x01\x1f")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const QString expression = QString::fromLatin1(c.expression);
        const db::StatementRows streamed =
            db::readStatement(*readOnly, QStringLiteral("SELECT %1 AS V").arg(expression), 1);
        const db::StatementRows cursor = db::readStatement(
            *readOnly, QStringLiteral("SELECT %1 AS V WHERE %2 = 'x'").arg(expression, placeholder(1)), 1,
            {QStringLiteral("x")});
        ASSERT_EQ(streamed.rowCount(), 1);
        ASSERT_EQ(cursor.rowCount(), 1);
        EXPECT_EQ(streamed.columns, QStringList{QStringLiteral("V")});
        // NaN is no value equal to itself.
        const auto same = [](const QVariant& a, const QVariant& b) {
            const bool nan = a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double &&
                             std::isnan(a.toDouble()) && std::isnan(b.toDouble());
            return a.typeId() == b.typeId() && a.isNull() == b.isNull() && (nan || a == b);
        };
        EXPECT_EQ(streamed.kind(0, 0), cursor.kind(0, 0));
        EXPECT_TRUE(same(streamed.value(0, 0), cursor.value(0, 0)))
            << cursor.value(0, 0).toString().toStdString();
        EXPECT_TRUE(same(streamed.value(0, 0), c.expected)) << streamed.value(0, 0).toString().toStdString();
    }
}

// A statement is read as itself and nothing more: one that tries to close what the read wraps it
// in is refused and does nothing (here: writes no file), while parentheses in a literal, a quoted
// name or a comment, a closing comment and a closing semicolon read as they would alone.
TEST_P(StatementReadTest, AStatementCannotReachPastItself) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString written = folder.filePath(QStringLiteral("written.txt"));
    const struct {
        QString statement;
        QVariant first;  // the first value read; none: refused
    } cases[] = {
        {QStringLiteral("SELECT CODE FROM sysadm.TYPED_ROWS) TO '%1' --").arg(written), QVariant()},
        {QStringLiteral("SELECT CODE FROM sysadm.TYPED_ROWS) TO '%1'; SELECT (1").arg(written), QVariant()},
        {QStringLiteral("SELECT CODE FROM sysadm.TYPED_ROWS /*) TO '%1' */ )").arg(written), QVariant()},
        {QStringLiteral("SELECT 'x' AS V /*"), QVariant()},
        {QStringLiteral("SELECT ')' AS V"), QStringLiteral(")")},
        {QStringLiteral("SELECT \")\" FROM (SELECT 'q' AS \")\") AS Q"), QStringLiteral("q")},
        {QStringLiteral("SELECT 'c' AS V /* ) */"), QStringLiteral("c")},
        {QStringLiteral("SELECT 'd' AS V -- )"), QStringLiteral("d")},
        {QStringLiteral("SELECT 'e' AS V;"), QStringLiteral("e")},
        {QStringLiteral("SELECT 'f' AS V ; \n"), QStringLiteral("f")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        try {
            const db::StatementRows read = db::readStatement(*readOnly, c.statement, 10);
            ASSERT_FALSE(c.first.isNull()) << "the statement ran";
            ASSERT_GT(read.rowCount(), 0);
            EXPECT_EQ(read.value(0, 0), c.first);
        } catch (const db::DbError& e) {
            EXPECT_TRUE(c.first.isNull()) << e.driverText().toStdString();
            EXPECT_EQ(e.statement(), c.statement);
        }
        EXPECT_FALSE(QFile::exists(written));
    }
    EXPECT_EQ(rowCount(), 3);
}

// A read that would not end is stopped by its time limit or at its caller's request, with a
// message saying which; the connection reads on afterwards.
TEST_P(StatementReadTest, AnEndlessReadStopsAndTheConnectionReadsOn) {
    const QString endless = QStringLiteral(
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT max(n) FROM r");
    struct Case {
        const char* name;
        QString statement;
        int timeLimitMs;
        bool requestStop;  // the caller asks the read to stop (well before its time limit)
        db::ReadStopped::Reason reason;
        const char* message;
    };
    QList<Case> cases = {
        {"endless recursion", endless, 1000, false, db::ReadStopped::Reason::TimeLimit,
         "The query ran longer than 1 seconds and was stopped."},
        {"stopped on request", endless, 600000, true, db::ReadStopped::Reason::Request,
         "The query was stopped."},
    };
    if (!isSqlite())
        cases.append({"server sleep", QStringLiteral("SELECT pg_sleep(600)"), 1000, false,
                      db::ReadStopped::Reason::TimeLimit,
                      "The query ran longer than 1 seconds and was stopped."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::ConnectionSettings limited = connectionSettings();
        limited.readOnly = true;
        limited.statementTimeoutMs = c.timeLimitMs;
        auto reader = db::Database::open(limited);
        QElapsedTimer running;
        running.start();
        db::ReadLimits limits;
        limits.rows = 10;
        if (c.requestStop) limits.stopRequested = [&running] { return running.elapsed() > 200; };
        try {
            db::readStatement(*reader, c.statement, limits);
            ADD_FAILURE() << "the read ended by itself";
        } catch (const db::ReadStopped& e) {
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_EQ(e.driverText(), QString::fromUtf8(c.message));
        }
        const db::StatementRows after =
            db::readStatement(*reader, QStringLiteral("SELECT CODE FROM sysadm.TYPED_ROWS"), 10);
        EXPECT_EQ(after.rowCount(), 3);
    }
}

// On PostgreSQL the server's own statement timeout holds inside the typed statement's transaction.
TEST_P(StatementReadTest, TheServerTimeoutHoldsInsideTheRead) {
    if (isSqlite()) GTEST_SKIP() << "PostgreSQL's statement timeout";
    db::ConnectionSettings limited = connectionSettings();
    limited.readOnly = true;
    limited.statementTimeoutMs = 1000;
    auto reader = db::Database::open(limited);
    const db::StatementRows read =
        db::readStatement(*reader, QStringLiteral("SELECT current_setting('statement_timeout')"), 1);
    ASSERT_EQ(read.rowCount(), 1);
    EXPECT_EQ(read.value(0, 0), QVariant(QStringLiteral("1s")));
}

// 2 MB a row: the rows are kept up to the size limit, the rest not read; the row limit still holds.
TEST_P(StatementReadTest, TheSizeLimitCutsALargeResult) {
    constexpr qint64 kMegabyte = 1024 * 1024;
    const QString wide =
        isSqlite()
            ? QStringLiteral(
                  "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 3165)"
                  " SELECT n, hex(zeroblob(1048576)) AS wide FROM r")
            : QStringLiteral("SELECT n, repeat('0', 2097152) AS wide FROM generate_series(1, 3165) AS n");
    struct Case {
        qint64 bytes;
        int rows;
        qsizetype kept;
        bool cutBySize;
    };
    const Case cases[] = {
        {8 * kMegabyte, 100000, 3, true},  // a fourth row would pass 8 MB
        {64 * kMegabyte, 100000, 31, true},
        {64 * kMegabyte, 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        db::ReadLimits limits;
        limits.rows = c.rows;
        limits.bytes = c.bytes;
        const db::StatementRows read = db::readStatement(*readOnly, wide, limits);
        EXPECT_EQ(read.rowCount(), c.kept);
        EXPECT_TRUE(read.cut);
        EXPECT_EQ(read.cutBySize, c.cutBySize);
        ASSERT_GT(read.rowCount(), 0);
        EXPECT_EQ(read.value(read.rowCount() - 1, 1).toString().size(), 2 * kMegabyte);
    }
    // One value larger than the whole limit: refused by SQLite before it is built, cut with its
    // row on PostgreSQL.
    db::ReadLimits tight;
    tight.rows = 10;
    tight.bytes = kMegabyte;
    if (isSqlite()) {
        try {
            db::readStatement(*readOnly, wide, tight);
            ADD_FAILURE() << "a 2 MB value passed a 1 MB limit";
        } catch (const db::DbError& e) {
            EXPECT_EQ(
                e.driverText(),
                QStringLiteral("A value of the result is larger than the size limit of 1048576 bytes."));
        }
    } else {
        const db::StatementRows read = db::readStatement(*readOnly, wide, tight);
        EXPECT_EQ(read.rowCount(), 0);
        EXPECT_TRUE(read.cutBySize);
    }
}

BRENIT_DATABASE_TEST_SUITE(StatementReadTest);

// The rows of each table of a SQLite file, by name.
QList<std::pair<QString, qint64>> tableRows(const QString& file) {
    QList<std::pair<QString, qint64>> counted;
    for (const db::TableRowCount& t : db::sqliteTableRows(file)) counted.append({t.table, t.rows});
    return counted;
}

// A SQLite file copied whole, while the program holds it open, and its tables counted; a file
// that cannot be opened is named in the error.
TEST(SqliteFile, CopiesAFileWholeAndCountsItsTables) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    db::ConnectionSettings settings;
    settings.backend = db::Backend::Sqlite;
    settings.dataDir = folder.filePath(QStringLiteral("data"));
    const QString source = db::sqliteSchemaFile(settings.dataDir, QStringLiteral("sysadm"));
    const QString copy = folder.filePath(QStringLiteral("copy.dat"));
    {
        const std::unique_ptr<db::Database> database = db::Database::open(settings);
        testsupport::createTables(
            *database, {{QStringLiteral("sysadm"), QStringLiteral("EMPTY_ONE"), {Column::identity()}},
                        {QStringLiteral("sysadm"),
                         QStringLiteral("TWO_ROWS"),
                         {Column::varchar(QStringLiteral("CODE"), 5)}}});
        for (const char* code : {"A", "B"})
            database->exec(QStringLiteral("INSERT INTO sysadm.TWO_ROWS (CODE) VALUES (:c)"),
                           {{QStringLiteral(":c"), QString::fromLatin1(code)}});
        db::copySqliteFile(source, copy);
    }
    const QList<std::pair<QString, qint64>> counted = tableRows(copy);
    EXPECT_EQ(counted, tableRows(source));
    EXPECT_TRUE(counted.contains(std::pair<QString, qint64>(QStringLiteral("EMPTY_ONE"), 0)));
    EXPECT_TRUE(counted.contains(std::pair<QString, qint64>(QStringLiteral("TWO_ROWS"), 2)));
    EXPECT_TRUE(std::is_sorted(counted.begin(), counted.end()));

    const QString missing = folder.filePath(QStringLiteral("no/such.dat"));
    const std::function<void()> steps[] = {[&] { db::copySqliteFile(missing, copy); },
                                           [&] { db::sqliteTableRows(missing); }};
    for (const std::function<void()>& step : steps) {
        try {
            step();
            ADD_FAILURE() << "a missing file was read";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.driverText().contains(QStringLiteral("such.dat cannot be opened"))) << e.what();
        }
    }
}

}  // namespace
