/*
 * Tests header rows, lines of text a GridModel shows above its columns in place of their captions.
 * The texts are set by row and column and read back through headerData joined with line breaks.
 * They are kept apart from the columns and data rows, so setting either afresh leaves them alone.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/gui/gridmodel.h"

namespace {

using ui::GridColumn;
using ui::GridModel;

QList<GridColumn> columns(const QStringList& captions) {
    QList<GridColumn> list;
    for (const QString& caption : captions) {
        GridColumn c;
        c.caption = caption;
        list << c;
    }
    return list;
}

// Reads the header as a view would, through the display role.
QString shown(const GridModel& grid, int column) {
    return grid.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

TEST(GridHeaderRows, WithoutHeaderRowsTheCaptionShows) {
    GridModel grid;
    grid.setColumns(columns({"Code", "Qty"}));
    EXPECT_EQ(grid.headerRowCount(), 0);
    EXPECT_EQ(shown(grid, 1), QStringLiteral("Qty"));
    grid.setHeaderText(0, 1, QStringLiteral("ignored"));  // no such row
    EXPECT_EQ(shown(grid, 1), QStringLiteral("Qty"));
    EXPECT_TRUE(grid.headerText(0, 1).isEmpty());
}

TEST(GridHeaderRows, RowsShowOneUnderTheOtherAndOutliveColumnsAndRows) {
    GridModel grid;
    grid.setColumns(columns({"", "", ""}));
    QSignalSpy changed(&grid, &GridModel::headerDataChanged);
    grid.setHeaderRowCount(3);
    grid.setHeaderText(0, 1, QStringLiteral("Buy"));
    grid.setHeaderText(1, 1, QStringLiteral("Qty"));
    grid.setHeaderText(0, 5, QStringLiteral("waits"));  // beyond the columns
    // Four calls, three signals: the row count, "Buy" and "Qty". Column 5 does not exist yet, so
    // its header has nothing to redraw.
    EXPECT_EQ(changed.count(), 3);
    // Empty rows keep their line: three rows always give two line breaks.
    EXPECT_EQ(shown(grid, 1), QStringLiteral("Buy\nQty\n"));
    EXPECT_EQ(shown(grid, 0), QStringLiteral("\n\n"));
    grid.setHeaderText(1, 1, QStringLiteral("Qty"));  // unchanged: no signal
    EXPECT_EQ(changed.count(), 3);

    grid.setColumns(columns({"a", "b", "c", "d", "e", "f"}));
    grid.setRowCount(4);
    EXPECT_EQ(grid.headerText(0, 1), QStringLiteral("Buy"));
    EXPECT_EQ(shown(grid, 5), QStringLiteral("waits\n\n"));
    EXPECT_EQ(grid.rowCount(), 4) << "header rows are no data rows";

    grid.setHeaderRowCount(1);
    EXPECT_EQ(shown(grid, 1), QStringLiteral("Buy"));
    grid.setHeaderRowCount(0);
    // With no header rows left, the caption given with the columns shows again.
    EXPECT_EQ(shown(grid, 1), QStringLiteral("b"));
}

}  // namespace
