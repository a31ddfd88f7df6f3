/*
 * Tests the cells of a GridModel: how a value written to a column of some kind is converted, shown
 * and coloured, which texts are refused, how rows are sorted and refilled, and what is handed over
 * for saving. Most tests build a small grid in the same order, columns first, then rows, then
 * values, because the column's kind decides how a value is read. Tables of cases drive the
 * conversions and sorts, while single tests follow colours, edits and marks as their rows move.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"

#include <QFont>
#include <QSignalSpy>

#include "core/gui/gridmodel.h"
#include "testsupport/decimals.h"

using ui::GridColumn;
using ui::GridKind;
using ui::GridModel;

namespace {

using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

const QColor kRed(255, 0, 0);

// Decimals of -1 mean no fixed number of them: 250000.5 shows as "250000.5", where 2 decimals
// would give "250000.50".
GridColumn makeColumn(GridKind kind, int decimals = -1, bool negativesRed = false) {
    GridColumn column;
    column.caption = QStringLiteral("C");
    column.kind = kind;
    column.decimals = decimals;
    column.negativesRed = negativesRed;
    return column;
}

// Takes the texts in the order the rows stand now, so comparing the list checks the order and the
// number of rows at once.
QStringList columnTexts(const GridModel& grid, int column) {
    QStringList texts;
    for (int r = 0; r < grid.rowCount(); ++r) texts.append(grid.text(r, column));
    return texts;
}

// --- how a written value is shown ----------------------------------------------------------

struct ShownCase {
    const char* name;
    GridKind kind;
    int decimals;
    bool negativesRed;
    // May be of another type than the column's kind, such as a text for a number or a double for
    // an integer; setValue converts it.
    QVariant written;
    const char* shown;
    bool red;
};

class GridModelShowsTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(GridModelShowsTest, TextAndColour) {
    const ShownCase& c = GetParam();
    GridModel grid;
    grid.setColumns({makeColumn(c.kind, c.decimals, c.negativesRed)});
    grid.setRowCount(1);
    ASSERT_TRUE(grid.setValue(0, 0, c.written));
    EXPECT_EQ(grid.text(0, 0), QString::fromUtf8(c.shown));
    // An invalid QColor means that the cell has no colour of its own to show.
    EXPECT_EQ(grid.foreground(0, 0), c.red ? kRed : QColor());
    // What the grid shows reads back as the same value.
    const QVariant before = grid.value(0, 0);
    ASSERT_TRUE(grid.setText(0, 0, grid.text(0, 0)));
    // Fixed decimals lose digits: 2.675 shows as "2.68" and reads back as 2.68, so the values are
    // compared only where none are fixed. For an Integer cell the comparison also shows that -12.5
    // is held as -13, not just displayed so.
    if (c.decimals < 0) {
        EXPECT_EQ(grid.value(0, 0), before);
    }
}

// Sign and colour follow the figure as shown, not as written: -0.001 at two decimals becomes
// "0.00", without a minus and not red, and -0.0 shows as "0". Halves round away from zero, so
// -12.5 gives "-13". A typed date may be six digits of day, month and short year, while a text
// that starts with the year is read as year, month, day.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridModelShowsTest,
    ::testing::Values(
        ShownCase{"NumberAsGiven", GridKind::Number, -1, false, 250000.5, "250000.5", false},
        ShownCase{"NumberNoExponentNoSeparator", GridKind::Number, -1, false, 1e20, "100000000000000000000",
                  false},
        ShownCase{"NumberZero", GridKind::Number, -1, false, -0.0, "0", false},
        ShownCase{"TwoDecimalsHalfAway", GridKind::Number, 2, false, 2.675, "2.68", false},
        ShownCase{"TwoDecimalsPadded", GridKind::Number, 2, false, 70000, "70000.00", false},
        ShownCase{"NegativeInRed", GridKind::Number, 2, true, -1500.255, "-1500.26", true},
        ShownCase{"NegativeBlackWhenNotAsked", GridKind::Number, 2, false, -1.0, "-1.00", false},
        ShownCase{"RoundsToZeroNotRed", GridKind::Number, 2, true, -0.001, "0.00", false},
        ShownCase{"NumberFromText", GridKind::Number, 2, true, QStringLiteral(" -12.5 "), "-12.50", true},
        ShownCase{"IntegerFromDouble", GridKind::Integer, -1, true, -12.5, "-13", true},
        ShownCase{"IntegerFromText", GridKind::Integer, -1, false, QStringLiteral("42.0"), "42", false},
        ShownCase{"DateFromDate", GridKind::Date, -1, false, QDate(2022, 7, 28), "28-07-2022", false},
        ShownCase{"DateFromTypedShortForm", GridKind::Date, -1, false, QStringLiteral("010122"), "01-01-2022",
                  false},
        ShownCase{"DateFromDatabaseText", GridKind::Date, -1, false, QStringLiteral("2022-07-28"),
                  "28-07-2022", false},
        ShownCase{"CheckTicked", GridKind::Check, -1, false, true, "1", false},
        ShownCase{"TextFromNumber", GridKind::Text, -1, true, 250000.5, "250000.5", false},
        ShownCase{"EmptyTextEmptiesNumber", GridKind::Number, 2, false, QString(), "", false}),
    testsupport::CaseName());

// A grouped figure column: the whole part in the Indian groups, the sign and decimals untouched;
// the grouped text reads back as its value.
TEST(GridModelCells, GroupedFiguresInIndianGroups) {
    // The last three digits form one group and those before them go in pairs: 123456789 becomes
    // 12,34,56,789. Rounding comes before grouping, so 99999.995 first becomes 100000.00 and then
    // 1,00,000.00.
    const struct {
        double value;
        int decimals;
        const char* shown;
    } cases[] = {
        {0, 2, "0.00"},
        {999.5, 2, "999.50"},
        {1000, 2, "1,000.00"},
        {-1000, 2, "-1,000.00"},
        {123456, 2, "1,23,456.00"},
        {-1234567.891, 2, "-12,34,567.89"},
        {-123, 0, "-123"},
        {123456789, 0, "12,34,56,789"},
        {1234.5, -1, "1,234.5"},
        // Crores with decimals; a half rounds away from zero on the figure as written (2.675 is
        // 2.67499... as a double), also where the rounding reaches the next group.
        {472600970.5, 2, "47,26,00,970.50"},
        {-98765432101.25, 2, "-98,76,54,32,101.25"},
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {2.675, 2, "2.68"},
        {99999.995, 2, "1,00,000.00"},
        {-999.995, 2, "-1,000.00"},
        {-0.004, 2, "0.00"},
        {12345678.5, 0, "1,23,45,679"},
    };
    for (const auto& c : cases) {
        GridColumn column = makeColumn(GridKind::Number, c.decimals);
        column.grouped = true;
        GridModel grid;
        grid.setColumns({column});
        grid.setRowCount(1);
        ASSERT_TRUE(grid.setValue(0, 0, c.value));
        EXPECT_EQ(grid.text(0, 0), QString::fromUtf8(c.shown)) << c.value;
        // The separators have to be accepted on the way back in. The text is compared rather than
        // the value, since rounding to the column's decimals may already have changed the value.
        ASSERT_TRUE(grid.setText(0, 0, grid.text(0, 0))) << c.shown;
        EXPECT_EQ(grid.text(0, 0), QString::fromUtf8(c.shown));
    }
}

// An exact figure goes into a Number cell as its nearest double and is shown rounded to the
// column's decimals like any number written there; NULL leaves the cell empty.
TEST(GridModelCells, ExactFiguresAsNumberCells) {
    const struct {
        const char* figure;  // nullptr: NULL
        int decimals;
        const char* shown;
    } cases[] = {
        {nullptr, 2, ""},
        {"409.5", 2, "409.50"},
        {"-1500.255", 2, "-1500.26"},
        {"250000.50", -1, "250000.5"},
        {"0.00", 2, "0.00"},
    };
    for (const auto& c : cases) {
        // A null pointer stands for NULL and must come out as a null QVariant, not as zero, which
        // is a figure of its own and shows as "0.00".
        const QVariant value = ui::figureValue(testsupport::dec(c.figure));
        const char* label = c.figure ? c.figure : "NULL";
        EXPECT_EQ(value.isNull(), c.figure == nullptr) << label;
        if (c.figure) {
            EXPECT_EQ(value.typeId(), QMetaType::Double) << label;
        }
        GridModel grid;
        grid.setColumns({makeColumn(GridKind::Number, c.decimals)});
        grid.setRowCount(1);
        ASSERT_TRUE(grid.setValue(0, 0, value)) << label;
        // "250000.50" shows as "250000.5" when no decimals are fixed: a double does not remember
        // the trailing zero of the exact figure.
        EXPECT_EQ(grid.text(0, 0), QString::fromUtf8(c.shown)) << label;
    }
}

// --- texts that are no value of the column -------------------------------------------------

struct RejectedCase {
    const char* name;
    GridKind kind;
    const char* text;
};

class GridModelRejectsTest : public ::testing::TestWithParam<RejectedCase> {};

// A refused text has to be reported by false and leave the cell as it was, here still empty from
// setRowCount.
TEST_P(GridModelRejectsTest, KeepsTheCell) {
    const RejectedCase& c = GetParam();
    GridModel grid;
    grid.setColumns({makeColumn(c.kind)});
    grid.setRowCount(1);
    EXPECT_FALSE(grid.setText(0, 0, QString::fromUtf8(c.text)));
    EXPECT_TRUE(grid.isEmpty(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, GridModelRejectsTest,
                         ::testing::Values(RejectedCase{"Letters", GridKind::Number, "abc"},
                                           RejectedCase{"TrailingLetters", GridKind::Number, "12x"},
                                           RejectedCase{"Infinity", GridKind::Number, "inf"},
                                           RejectedCase{"Fraction", GridKind::Integer, "1.5"},
                                           RejectedCase{"NoSuchDay", GridKind::Date, "31-02-2022"},
                                           RejectedCase{"NotATick", GridKind::Check, "maybe"}),
                         testsupport::CaseName());

TEST(GridModelCells, OwnColourWinsOverRedNegativesAndClears) {
    GridModel grid;
    grid.setColumns({makeColumn(GridKind::Number, 2, true)});
    grid.setRowCount(1);
    grid.setValue(0, 0, -5.0);
    grid.setForeground(0, 0, QColor(0, 0, 255));
    EXPECT_EQ(grid.foreground(0, 0), QColor(0, 0, 255));
    // An invalid colour takes the cell's own colour away. The red comes back without the value
    // being written again, so it is worked out from the value and not lost when another colour
    // covers it.
    grid.setForeground(0, 0, QColor());
    EXPECT_EQ(grid.foreground(0, 0), kRed);
}

// --- sorting -------------------------------------------------------------------------------

struct SortCase {
    const char* name;
    GridKind kind;
    QStringList written;
    Qt::SortOrder order;
    QStringList sorted;
};

class GridModelSortTest : public ::testing::TestWithParam<SortCase> {};

// Empty cells come last in both directions, so a descending order is not simply the ascending one
// reversed.
TEST_P(GridModelSortTest, OrdersByTheColumnsKindWithEmptyCellsLast) {
    const SortCase& c = GetParam();
    GridModel grid;
    grid.setColumns({makeColumn(c.kind)});
    grid.setRowCount(int(c.written.size()));
    // An empty text is accepted and leaves the cell empty, which is how the cases get their empty
    // cells.
    for (int r = 0; r < c.written.size(); ++r) ASSERT_TRUE(grid.setText(r, 0, c.written[r]));
    grid.sort(0, c.order);
    EXPECT_EQ(columnTexts(grid, 0), c.sorted);
}

// The inputs are chosen so that sorting the shown texts would fail: as text "10" and "100" come
// before "9", and "01-02-2022" comes before "31-12-2021", although it is the later day.
INSTANTIATE_TEST_SUITE_P(Cases, GridModelSortTest,
                         ::testing::Values(SortCase{"NumbersAscending",
                                                    GridKind::Number,
                                                    {"10", "9", "", "-1", "100"},
                                                    Qt::AscendingOrder,
                                                    {"-1", "9", "10", "100", ""}},
                                           SortCase{"NumbersDescending",
                                                    GridKind::Number,
                                                    {"10", "", "9", "-1", "100"},
                                                    Qt::DescendingOrder,
                                                    {"100", "10", "9", "-1", ""}},
                                           SortCase{"TextIgnoringCase",
                                                    GridKind::Text,
                                                    {"beta", "", "Alpha", "alpha2"},
                                                    Qt::AscendingOrder,
                                                    {"Alpha", "alpha2", "beta", ""}},
                                           SortCase{"DatesAscending",
                                                    GridKind::Date,
                                                    {"01-02-2022", "15-01-2022", "31-12-2021"},
                                                    Qt::AscendingOrder,
                                                    {"31-12-2021", "15-01-2022", "01-02-2022"}},
                                           SortCase{"DatesDescending",
                                                    GridKind::Date,
                                                    {"", "15-01-2022", "01-02-2022"},
                                                    Qt::DescendingOrder,
                                                    {"01-02-2022", "15-01-2022", ""}}),
                         testsupport::CaseName());

struct StableCase {
    const char* name;
    Qt::SortOrder order;
    // The second column's letters in the order expected after sorting by the first; they tell rows
    // with equal keys apart.
    QStringList tags;
};

class GridModelStableSortTest : public ::testing::TestWithParam<StableCase> {};

// Rows a, c and e share key 2, b and d share key 1. Descending has to give a, c, e, b, d;
// reversing the ascending result would give e, c, a, d, b and turn the equal rows round.
TEST_P(GridModelStableSortTest, EqualKeysKeepTheirOrder) {
    GridModel grid;
    grid.setColumns({makeColumn(GridKind::Integer), makeColumn(GridKind::Text)});
    grid.replaceRows(QList<QVariantList>{{2, "a"}, {1, "b"}, {2, "c"}, {1, "d"}, {2, "e"}});
    grid.sort(0, GetParam().order);
    EXPECT_EQ(columnTexts(grid, 1), GetParam().tags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridModelStableSortTest,
    ::testing::Values(StableCase{"Ascending", Qt::AscendingOrder, {"b", "d", "a", "c", "e"}},
                      StableCase{"Descending", Qt::DescendingOrder, {"a", "c", "e", "b", "d"}}),
    testsupport::CaseName());

TEST(GridModelSort, StaysInForceAcrossARefillWithTheRowsColours) {
    GridModel grid;
    grid.setColumns({makeColumn(GridKind::Text), makeColumn(GridKind::Number, 2)});
    grid.replaceRows(QList<QVariantList>{{"A", 1.0}, {"B", 3.0}});
    grid.sort(1, Qt::DescendingOrder);
    // One style for each of the two columns; only the first cell of the row gets a colour.
    QList<ui::GridCellStyle> blue(2);
    blue[0].foreground = QColor(0, 0, 255);
    // The rows arrive as X, Y, Z and are put in the order still in force, 7, 6, 5. Y moves from
    // row 1 to row 0 and its colour has to move with it. An empty list of styles leaves the cells
    // of a row plain.
    grid.replaceRows(QList<ui::GridRow>{{{"X", 5.0}, {}}, {{"Y", 7.0}, blue}, {{"Z", 6.0}, {}}});
    EXPECT_EQ(columnTexts(grid, 0), (QStringList{"Y", "Z", "X"}));
    EXPECT_EQ(grid.foreground(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(grid.foreground(1, 0), QColor());
    EXPECT_EQ(grid.sortColumn(), 1);

    // Without a sort in force the next refill keeps the order given; the old descending one would
    // have put Y first.
    grid.clearSort();
    grid.replaceRows(QList<QVariantList>{{"X", 5.0}, {"Y", 7.0}});
    EXPECT_EQ(columnTexts(grid, 0), (QStringList{"X", "Y"}));
}

// A model reset makes views drop their selection and current cell, so a refill overwrites the rows
// it can and only removes or inserts the difference.
TEST(GridModelRefill, UpdatesInPlaceWithoutAReset) {
    GridModel grid;
    grid.setColumns({makeColumn(GridKind::Text)});
    grid.replaceRows(QList<QVariantList>{{"A"}, {"B"}, {"C"}});
    // The spies are set after the first fill, so they see only the two refills below.
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&grid, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);

    // Going from three rows to two removes row 2; going from two to four then inserts rows 2 to 3.
    // The signals' arguments are the parent, the first row and the last row.
    grid.replaceRows(QList<QVariantList>{{"D"}, {"E"}});
    grid.replaceRows(QList<QVariantList>{{"F"}, {"G"}, {"H"}, {"I"}});

    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);  // only the surplus row went
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(columnTexts(grid, 0), (QStringList{"F", "G", "H", "I"}));
}

// --- rows for saving -----------------------------------------------------------------------

TEST(GridModelRecords, GiveTheHiddenKeyAndSkipBlankRows) {
    GridModel grid;
    GridColumn key = makeColumn(GridKind::Integer);
    key.hidden = true;
    grid.setColumns({makeColumn(GridKind::Text), makeColumn(GridKind::Number, 2), key});
    grid.setKeyColumn(2);
    // The second row has no values at all and counts as blank. The third has an empty name and no
    // key, but its figure is enough to keep it.
    grid.replaceRows(QList<QVariantList>{{"NIFTY", 3.5, 17}, {}, {"", 2.0, QVariant()}});
    const int added = grid.appendRow();
    grid.setText(added, 0, QStringLiteral("BANKNIFTY"));

    const QList<ui::GridRecord> all = grid.records();
    // Rows 0, 2 and 3 give records; blank row 1 is passed over.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].key, QStringLiteral("17"));
    EXPECT_EQ(all[0].values[1].toDouble(), 3.5);
    // A record carries its row number in the grid, which differs from its place in the list once a
    // blank row has been skipped.
    EXPECT_EQ(all[1].row, 2);
    // A row not yet saved has no key, which shows as an empty string and lets the caller tell it
    // from a stored one.
    EXPECT_EQ(all[2].key, QString());
    EXPECT_EQ(all[2].values[0].toString(), QStringLiteral("BANKNIFTY"));
    EXPECT_TRUE(all[2].values[1].isNull());

    // Given a column, records() also leaves out rows that are empty in that column: row 2 has a
    // figure but no name, so only rows 0 and 3 remain.
    const QList<ui::GridRecord> named = grid.records(0);
    ASSERT_EQ(named.size(), 2);
    EXPECT_EQ(named[1].row, added);
}

// What an editor saves by: a row is edited once a cell of it takes another value, marks stay
// with their rows when the grid is sorted, and a refill starts every row afresh.
TEST(GridModelRecords, EditedAndMarkedStayWithTheirRowsUntilARefill) {
    GridModel grid;
    grid.setColumns({makeColumn(GridKind::Text), makeColumn(GridKind::Integer)});
    grid.replaceRows(QList<QVariantList>{{"B", 2}, {"A", 1}, {"C", 3}});
    grid.setText(0, 1, QStringLiteral("2"));
    EXPECT_FALSE(grid.isEdited(0)) << "the same value again";
    grid.setText(0, 1, QStringLiteral("20"));
    // Set up after the edits, so that the count below is of the mark alone.
    QSignalSpy changed(&grid, &GridModel::dataChanged);
    grid.setMarked(2, true);
    EXPECT_EQ(changed.size(), 1) << "a marked row is drawn again (struck out)";
    EXPECT_TRUE(grid.data(grid.index(2, 0), Qt::FontRole).value<QFont>().strikeOut());

    // B, edited, moves from row 0 to row 1, while C, marked, stays at row 2. Row 0 now holds A,
    // which must not take over the flag of the row that stood there before.
    grid.sort(0);
    EXPECT_EQ(columnTexts(grid, 0), (QStringList{"A", "B", "C"}));
    const ui::GridRecord edited = grid.record(1);
    EXPECT_TRUE(edited.edited && !edited.marked);
    const ui::GridRecord marked = grid.record(2);
    EXPECT_TRUE(marked.marked && !marked.edited);
    EXPECT_FALSE(grid.isEdited(0) || grid.isMarked(0));

    // The new rows hold the same values as the edited grid, so flags cleared only where a value
    // differs would still be set here.
    grid.replaceRows(QList<QVariantList>{{"A", 1}, {"B", 20}, {"C", 3}});
    for (int r = 0; r < grid.rowCount(); ++r) EXPECT_FALSE(grid.isEdited(r) || grid.isMarked(r)) << r;
}

}  // namespace
