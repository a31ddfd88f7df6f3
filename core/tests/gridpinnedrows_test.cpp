/*
 * Checks that rows pinned to the bottom of a grid stay there, in the order they were given, while
 * the rows above them are sorted. A table of cases runs one body with different pin counts and
 * sort orders, with or without a second fill under the sort. A separate test covers the pin count
 * itself: its default, a negative count, and its survival when the columns are set afterwards.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"

#include "core/gui/gridmodel.h"

using ui::GridColumn;
using ui::GridKind;
using ui::GridModel;

namespace {

using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

struct PinnedCase {
    const char* name;
    // May exceed the number of rows; then every row is pinned and the sort moves none.
    int pinned;
    Qt::SortOrder order;
    bool refill;  // the rows handed over again while the sort is in force
    QStringList names;
};

class GridPinnedRowsTest : public ::testing::TestWithParam<PinnedCase> {};

// Three symbols, then a subtotal and the total: the last rows hold the largest and the smallest
// figure, so a sort that moved them would show it.
TEST_P(GridPinnedRowsTest, TheLastRowsStayLastInTheirOrder) {
    const PinnedCase& c = GetParam();
    GridModel grid;
    grid.setColumns({GridColumn{.caption = QStringLiteral("Symbol")},
                     GridColumn{.caption = QStringLiteral("PL"), .kind = GridKind::Number}});
    grid.setHeaderRowCount(2);
    grid.setHeaderText(0, 1, QStringLiteral("PL"));
    grid.setHeaderText(1, 1, QStringLiteral("Rs"));
    grid.setPinnedBottomRowCount(c.pinned);
    const QList<QVariantList> rows{
        {"ACC", 5.0}, {"NIFTY", -2.0}, {"SBIN", 3.0}, {"Net:-", 900.0}, {"Total:-", -900.0}};
    grid.replaceRows(rows);
    grid.sort(1, c.order);
    // Filling again under a sort must order the new rows and still leave the pinned ones out of
    // it.
    if (c.refill) grid.replaceRows(rows);
    QStringList names;
    for (int r = 0; r < grid.rowCount(); ++r) names << grid.text(r, 0);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(grid.headerText(0, 1), QStringLiteral("PL")) << "the header rows stay on top";
    EXPECT_EQ(grid.headerText(1, 1), QStringLiteral("Rs"));
    // The view's header gets the texts of both header rows as one, joined by a line break.
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), QStringLiteral("PL\nRs"));
}

// With one row pinned, Net:- at 900 still takes part in the sort: last of the sorted rows when
// ascending, first when descending. With two pinned it stays fourth in either order.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridPinnedRowsTest,
    ::testing::Values(
        PinnedCase{"NonePinned", 0, Qt::AscendingOrder, false, {"Total:-", "NIFTY", "SBIN", "ACC", "Net:-"}},
        PinnedCase{
            "TotalAscending", 1, Qt::AscendingOrder, false, {"NIFTY", "SBIN", "ACC", "Net:-", "Total:-"}},
        PinnedCase{
            "TotalDescending", 1, Qt::DescendingOrder, false, {"Net:-", "ACC", "SBIN", "NIFTY", "Total:-"}},
        PinnedCase{"TwoPinned", 2, Qt::DescendingOrder, false, {"ACC", "SBIN", "NIFTY", "Net:-", "Total:-"}},
        PinnedCase{
            "RefillUnderTheSort", 1, Qt::AscendingOrder, true, {"NIFTY", "SBIN", "ACC", "Net:-", "Total:-"}},
        PinnedCase{
            "MoreThanTheRows", 9, Qt::AscendingOrder, false, {"ACC", "NIFTY", "SBIN", "Net:-", "Total:-"}}),
    testsupport::CaseName());

TEST(GridPinnedRows, KeptWhenTheColumnsChange) {
    GridModel grid;
    EXPECT_EQ(grid.pinnedBottomRowCount(), 0);
    // A negative count is taken as zero.
    grid.setPinnedBottomRowCount(-3);
    EXPECT_EQ(grid.pinnedBottomRowCount(), 0);
    grid.setPinnedBottomRowCount(1);
    grid.setColumns({GridColumn{.kind = GridKind::Integer}});
    grid.replaceRows(QList<QVariantList>{{3}, {1}, {2}});
    // Only 3 and 1 are sorted, giving 1, 3; the pinned 2 stays last, where a full sort would put
    // it in the middle.
    grid.sort(0);
    EXPECT_EQ((QStringList{grid.text(0, 0), grid.text(1, 0), grid.text(2, 0)}), (QStringList{"1", "3", "2"}));
}

}  // namespace
