#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/dberror.h"
#include "core/db/prefetchedrows.h"
#include "core/db/rowreader.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

namespace {

using Kind = db::PrefetchedRows::Kind;
using testsupport::sameFigure;

// Rows 1 to `count`, over several batches: a text with NULLs and empty texts among them, a
// figure with NULLs, a text read as a figure that is no number on row `badAt`, a condition, a
// whole number, a whole number read as a figure, and a text read with its storage class (on
// SQLite values of every class: NULL, whole numbers, fractions, blobs and texts).
QString generated(int count, int badAt, bool sqlite) {
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
               " SELECT CASE WHEN i % 7 = 0 THEN NULL WHEN i % 11 = 0 THEN '' ELSE 'code' || i END,"
               " CASE WHEN i % 5 = 0 THEN NULL ELSE i * 1.25 - 3000 END,"
               " CASE WHEN i = %2 THEN 'x' ELSE '12.5' END,"
               " i % 3 = 0, CAST(i AS BIGINT) * 1000003, i - 4500, %3 FROM n ORDER BY i")
        .arg(count)
        .arg(badAt)
        .arg(sqlite ? QStringLiteral("CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN i WHEN 2 THEN i * 0.5"
                                     " WHEN 3 THEN CAST('b' || i AS BLOB) ELSE 't' || i END")
                    : QStringLiteral("CASE WHEN i % 5 = 0 THEN NULL ELSE 't' || i END"));
}
const std::vector<Kind> kKinds = {Kind::Text,    Kind::Decimal, Kind::Decimal,  Kind::Boolean,
                                  Kind::Integer, Kind::Decimal, Kind::TypedText};

struct Row {
    std::optional<std::string> text;
    core::Decimal figure;
    bool bad = false;  // the figure read from text failed
    core::Decimal fromText;
    bool condition = false;
    qint64 whole = 0;
    core::Decimal wholeFigure;
    db::StorageClass stored = db::StorageClass::Null;
    std::optional<std::string> typedText;
};

template <class Rows>
Row rowOf(const Rows& rows, bool readTheBadColumn) {
    Row row;
    if (const std::optional<std::string_view> t = rows.nullableText(0)) row.text = std::string(*t);
    row.figure = rows.decimal(1);
    if (readTheBadColumn) {
        try {
            row.fromText = rows.decimal(2);
        } catch (const db::DbError&) {
            row.bad = true;
        }
    }
    row.condition = rows.boolean(3);
    row.whole = rows.integer(4);
    row.wholeFigure = rows.decimal(5);
    row.stored = rows.storageClass(6);  // before the text: see RowReader::storageClass
    if (const std::optional<std::string_view> t = rows.nullableText(6)) row.typedText = std::string(*t);
    return row;
}

class PrefetchedRowsTest : public testsupport::DatabaseTest {};

// Every row and value, in order, as the reader gives them itself; a value the reader throws on is
// thrown when read, and only then.
TEST_P(PrefetchedRowsTest, GivesWhatTheReaderGives) {
    const QString query = generated(9000, 4321, isSqlite());
    for (const bool readTheBadColumn : {true, false}) {
        SCOPED_TRACE(readTheBadColumn);
        std::vector<Row> expected;
        {
            db::RowReader rows(db(), query);
            while (rows.next()) expected.push_back(rowOf(rows, readTheBadColumn));
        }
        ASSERT_EQ(expected.size(), 9000u);
        db::RowReader reader(db(), query);
        db::PrefetchedRows rows(reader, kKinds);
        std::size_t at = 0;
        while (rows.next()) {
            ASSERT_LT(at, expected.size());
            const Row row = rowOf(rows, readTheBadColumn);
            const Row& e = expected[at];
            EXPECT_EQ(row.text, e.text) << at;
            EXPECT_TRUE(sameFigure(row.figure, e.figure)) << at;
            EXPECT_EQ(row.bad, e.bad) << at;
            EXPECT_TRUE(sameFigure(row.fromText, e.fromText)) << at;
            EXPECT_EQ(row.condition, e.condition) << at;
            EXPECT_EQ(row.whole, e.whole) << at;
            EXPECT_TRUE(sameFigure(row.wholeFigure, e.wholeFigure)) << at;
            EXPECT_EQ(row.stored, e.stored) << at;
            EXPECT_EQ(row.typedText, e.typedText) << at;
            ++at;
        }
        EXPECT_EQ(at, expected.size());
        EXPECT_EQ(expected[4320].bad, readTheBadColumn);
        // Every class the backend gives, a number read as a text as well.
        const std::vector<db::StorageClass> classes =
            isSqlite() ? std::vector{db::StorageClass::Integer, db::StorageClass::Real,
                                     db::StorageClass::Blob, db::StorageClass::Text, db::StorageClass::Null}
                       : std::vector{db::StorageClass::Text, db::StorageClass::Text, db::StorageClass::Text,
                                     db::StorageClass::Text, db::StorageClass::Null};
        for (std::size_t i = 0; i < classes.size(); ++i) EXPECT_EQ(expected[i].stored, classes[i]) << i;
        EXPECT_EQ(expected[0].typedText, isSqlite() ? "1" : "t1");
        EXPECT_FALSE(rows.next()) << "the end stays the end";
    }
}

// A read that fails on its way gives the rows before the failure, then throws; the connection
// reads on afterwards.
TEST_P(PrefetchedRowsTest, AFailedReadThrowsAfterTheRowsBeforeIt) {
    const QString query = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)"
        " SELECT CASE WHEN i = 5000 THEN ABS(CAST(-9223372036854775807 AS BIGINT) - i / 5000)"
        " ELSE i END FROM n");
    db::RowReader reader(db(), query);
    db::PrefetchedRows rows(reader, {Kind::Integer});
    qint64 read = 0;
    EXPECT_THROW(
        {
            while (rows.next()) {
                ASSERT_EQ(rows.integer(0), read + 1);
                ++read;
            }
        },
        db::DbError);
    EXPECT_EQ(read, 4999);
    EXPECT_FALSE(rows.next());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 7")).toInt(), 7);
}

// Left after a few rows (as when the caller fails), the read stops and the connection reads on.
TEST_P(PrefetchedRowsTest, LeftBeforeItsLastRow) {
    const QString query = generated(20000, 0, isSqlite());
    for (int pass = 0; pass < 2; ++pass) {
        db::RowReader reader(db(), query);
        db::PrefetchedRows rows(reader, kKinds);
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.integer(4), 10 * 1000003);
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 7")).toInt(), 7);
}

BRENIT_DATABASE_TEST_SUITE(PrefetchedRowsTest);

}  // namespace
