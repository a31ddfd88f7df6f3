/*
 * Checks that the bound worked out in memory from a column's definition gives the same answer as
 * the column itself. One database test puts a table of values through NumberBound, db::holds and,
 * except on SQLite, a real INSERT, and expects one verdict from all of them. A plain test without
 * a database covers products of two factors, the type text and a column without precision.
 */
#include <gtest/gtest.h>

#include "core/base/decimalvariant.h"
#include "core/db/dberror.h"
#include "core/db/numberbound.h"
#include "core/db/schemaeditor.h"
#include "core/schema/programtables.h"
#include "testsupport/databasetest.h"
#include "testsupport/decimals.h"

using core::Decimal;
using db::Column;
using db::NumberBound;

namespace {

using testsupport::dec;

// Precision less scale gives the digits a column keeps before the point: 12 for AMOUNT, 8 for QTY,
// 3 for DELTA. FIGURE declares neither and so stands for the column without a bound.
const db::TableDef kTable{"sysadm",
                          "bounds",
                          {Column::number("AMOUNT", 14, 2), Column::number("QTY", 8),
                           Column::number("DELTA", 9, 6), Column::number("FIGURE")}};

class NumberBoundTest : public testsupport::DatabaseTest {};

// The bound derived from a column's definition refuses exactly what PostgreSQL refuses, and is
// the rule the program keeps on SQLite too.
TEST_P(NumberBoundTest, HoldsWhatTheColumnStores) {
    struct BoundCase {
        const char* name;
        const char* column;
        const char* value;  // nullptr: NULL
        bool holds;
    };
    // The value is rounded to the scale first and measured after. 999999999999.995 becomes
    // 1000000000000.00, thirteen digits before the point, and is refused; 999999999999.994999
    // becomes 999999999999.99 and fits. 0.001 rounds to 0.00 and is held, so lost decimals alone
    // are no reason to refuse.
    const BoundCase cases[] = {
        {"LargestAmount", "AMOUNT", "999999999999.99", true},
        {"RoundsDownIntoTheColumn", "AMOUNT", "999999999999.994999", true},
        {"RoundsUpOutOfTheColumn", "AMOUNT", "999999999999.995", false},
        {"NegativeRoundsUpOutOfTheColumn", "AMOUNT", "-999999999999.995", false},
        {"AmountOfThirteenDigits", "AMOUNT", "32600000000000", false},
        {"SmallerThanTheScale", "AMOUNT", "0.001", true},
        {"Null", "AMOUNT", nullptr, true},
        {"LargestWholeNumber", "QTY", "99999999", true},
        {"WholeNumberRoundingUp", "QTY", "99999999.5", false},
        {"NegativeWholeNumberRoundingDown", "QTY", "-99999999.4", true},
        {"ThreeDigitsBeforeThePoint", "DELTA", "999.9999994", true},
        {"FourDigitsBeforeThePoint", "DELTA", "1000", false},
        {"NumberWithoutPrecision", "FIGURE", "1e37", true},
    };
    db::SchemaEditor(db()).createTable(kTable);
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decimal value = dec(c.value);
        EXPECT_EQ(NumberBound(*kTable.column(QString::fromLatin1(c.column))).holds(value), c.holds);
        EXPECT_EQ(db::holds(kTable, QString::fromLatin1(c.column), value), c.holds);
        if (isSqlite()) continue;  // SQLite stores anything: the program keeps to the bound itself
        bool stored = true;
        // A refused INSERT shows as a DbError, which is an answer here and not a failure of the
        // test.
        try {
            db().exec(
                QStringLiteral("INSERT INTO sysadm.bounds (%1) VALUES (:v)").arg(QLatin1String(c.column)),
                {{QStringLiteral(":v"), core::decimalVariant(value)}});
        } catch (const db::DbError&) {
            stored = false;
        }
        EXPECT_EQ(stored, c.holds) << "PostgreSQL's own rule";
    }
    // A column the table does not define holds nothing, not even 1.
    EXPECT_FALSE(db::holds(kTable, QStringLiteral("NO_SUCH_COLUMN"), Decimal(1)));
}

// A reader checks the products the refresh forms from its row: quantity x price into a live
// margin amount.
TEST(NumberBound, HoldsProductsUpToTheExactRange) {
    struct ProductCase {
        const char* name;
        const char* a;
        const char* b;
        Column column;
        bool holds;
    };
    // 9999999999 x 99.99 is 999899999900.01, twelve digits before the point, and fits; x 150 it is
    // 1499999999850, thirteen, and does not. 1e20 x 1e20 is 1e40, refused even by a column without
    // a bound. A null factor leaves no product to refuse.
    const ProductCase cases[] = {
        {"TradeAmountThatFits", "9999999999", "99.99", schema::liveMarginAmount(), true},
        {"TradeValueThatDoesNot", "9999999999", "150", schema::liveMarginAmount(), false},
        {"BeyondThirtyEightDigits", "1e20", "1e20", Column::number("FIGURE"), false},
        {"NullFactor", "1e20", nullptr, schema::liveMarginAmount(), true},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NumberBound(c.column).holdsProduct(dec(c.a), dec(c.b)), c.holds);
    }
    EXPECT_EQ(NumberBound(schema::liveMarginAmount()).typeText(), QStringLiteral("NUMBER(14,2)"));
    EXPECT_EQ(NumberBound(Column::number("FIGURE")).typeText(), QStringLiteral("NUMBER"));
    EXPECT_FALSE(NumberBound(Column::number("FIGURE")).bounded());
}

}  // namespace

BRENIT_DATABASE_TEST_SUITE(NumberBoundTest);
