/*
 * Tests a GridView that keeps its first columns in sight by means of a second QTableView on the
 * same model. The fixture builds a grid wider and taller than its window; each test sets the
 * number of frozen columns itself, and those that need real geometry, scrolling or clicks call
 * show() before measuring. Changes made on either view are then read back from the other, so
 * widths, scroll positions, selection, sorting and clicks are checked as state the two share.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/ui/gridview.h"

using ui::GridColumn;
using ui::GridKind;
using ui::GridView;

namespace {

// A report grid: a hidden side column, a group and a code to keep in view, then many figures.
class GridFrozenColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QList<GridColumn> columns{GridColumn{.hidden = true}, GridColumn{.caption = QStringLiteral("Group")},
                                  GridColumn{.caption = QStringLiteral("Code")}};
        // Seventeen figure columns of 90 pixels make 1530, against a window 500 wide, so the
        // horizontal scroll bar has a range to move in.
        for (int c = 3; c < 20; ++c)
            columns << GridColumn{
                .caption = QStringLiteral("F%1").arg(c), .kind = GridKind::Integer, .width = 90};
        view.grid()->setColumns(columns);
        QList<QVariantList> rows;
        for (int r = 0; r < 60; ++r) {
            // The hidden column gets an empty value so that the others keep their places. Codes
            // run down from C59 in row 0 to C0 in row 59, so that an ascending sort has to move
            // the rows.
            QVariantList row{QVariant(), QStringLiteral("G%1").arg(r % 3), QStringLiteral("C%1").arg(59 - r)};
            for (int c = 3; c < 20; ++c) row << r * 100 + c;
            rows << row;
        }
        view.grid()->replaceRows(rows);
        view.resize(500, 300);
    }

    // Returns void because ASSERT_TRUE can only be used in such a function.
    void show() {
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QTableView* frozen() const { return view.frozenView(); }
    // Gives the column numbers the frozen view does not hide, in model order. It needs a frozen
    // view to exist, as frozen() is used without a null check.
    QList<int> frozenShown() const {
        QList<int> shown;
        for (int c = 0; c < view.grid()->columnCount(); ++c)
            if (!frozen()->isColumnHidden(c)) shown << c;
        return shown;
    }

    GridView view;
};

TEST_F(GridFrozenColumnsTest, NoneUnlessAskedForAndGoneAgainAtZero) {
    EXPECT_EQ(view.frozenColumnCount(), 0);
    EXPECT_EQ(view.frozenView(), nullptr);
    EXPECT_TRUE(view.findChildren<QTableView*>().isEmpty());

    view.setFrozenColumnCount(3);
    ASSERT_NE(frozen(), nullptr);
    EXPECT_EQ(frozen()->model(), view.grid());
    view.setFrozenColumnCount(0);
    EXPECT_EQ(view.frozenView(), nullptr);
    // No events are processed since the count went to 0, so a frozen view that was still a child
    // awaiting deferred deletion would be found here.
    EXPECT_TRUE(view.findChildren<QTableView*>().isEmpty());
}

TEST_F(GridFrozenColumnsTest, ShowsTheFirstColumnsInStepWithTheGrid) {
    view.setFrozenColumnCount(3);
    show();
    ASSERT_NE(frozen(), nullptr);
    EXPECT_TRUE(frozen()->isVisible());
    // The count of 3 takes in columns 0 to 2, hidden ones included, which leaves two to be seen.
    EXPECT_EQ(frozenShown(), (QList<int>{1, 2})) << "the hidden side column stays hidden";
    EXPECT_EQ(frozen()->width(), view.columnWidth(1) + view.columnWidth(2));
    EXPECT_EQ(frozen()->horizontalHeader()->height(), view.horizontalHeader()->height());
    EXPECT_EQ(frozen()->geometry().bottom(), view.viewport()->geometry().bottom());

    // Widths both ways, into the model too.
    view.setColumnWidth(1, 130);
    EXPECT_EQ(frozen()->columnWidth(1), 130);
    EXPECT_EQ(frozen()->width(), 130 + view.columnWidth(2));
    frozen()->setColumnWidth(2, 75);
    EXPECT_EQ(view.columnWidth(2), 75);
    // A width dragged on the frozen view has to reach the model's column as well as the grid's
    // header.
    EXPECT_EQ(view.grid()->column(2).width, 75);
    EXPECT_EQ(frozen()->width(), 130 + 75);

    // Row heights, vertical scrolling both ways, one selection.
    view.setRowHeight(4, 41);
    EXPECT_EQ(frozen()->rowHeight(4), 41);
    view.verticalScrollBar()->setValue(12);
    EXPECT_EQ(frozen()->verticalScrollBar()->value(), 12);
    frozen()->verticalScrollBar()->setValue(7);
    EXPECT_EQ(view.verticalScrollBar()->value(), 7);
    view.selectRow(9);
    EXPECT_EQ(frozen()->selectionModel(), view.selectionModel());
    EXPECT_TRUE(frozen()->selectionModel()->isRowSelected(9, {}));

    // Columns set afresh and columns hidden later are followed.
    QList<GridColumn> columns = view.grid()->columns();
    columns[1].width = 60;
    view.grid()->setColumns(columns);
    EXPECT_EQ(frozenShown(), (QList<int>{1, 2}));
    EXPECT_EQ(frozen()->columnWidth(1), 60);
    // This hides the column through the view alone; the model's own hidden flag for it is not
    // touched.
    view.setColumnHidden(1, true);
    EXPECT_EQ(frozenShown(), (QList<int>{2}));
    EXPECT_EQ(frozen()->width(), view.columnWidth(2));
}

TEST_F(GridFrozenColumnsTest, ClicksOnTheFrozenColumnsSortAndReportAsOnTheGrid) {
    view.setSortable(true);
    view.setFrozenColumnCount(3);
    show();
    QSignalSpy clicked(&view, &GridView::cellClicked);

    QHeaderView* header = frozen()->horizontalHeader();
    // A point five pixels into the section of column 2, in the coordinates of the header's
    // viewport, which is the widget that gets the click.
    const QPoint codeHeader(header->sectionViewportPosition(2) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, codeHeader);
    EXPECT_EQ(view.grid()->sortColumn(), 2);
    EXPECT_EQ(view.grid()->text(0, 2), QStringLiteral("C0"));
    EXPECT_TRUE(header->isSortIndicatorShown());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, codeHeader);
    EXPECT_EQ(view.grid()->sortOrder(), Qt::DescendingOrder);
    // Codes sort as text, so descending begins with C9, not with C59.
    EXPECT_EQ(view.grid()->text(0, 2), QStringLiteral("C9"));

    const QRect cell = frozen()->visualRect(view.grid()->index(3, 1));
    QTest::mouseClick(frozen()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(clicked.count(), 1);
    // The click is reported once, with the row as it now stands in the sorted grid and the model's
    // column number.
    EXPECT_EQ(clicked[0], (QVariantList{3, 1}));
}

TEST_F(GridFrozenColumnsTest, ACellIsBroughtOutFromUnderTheFrozenColumns) {
    view.setFrozenColumnCount(3);
    show();
    QScrollBar* sideways = view.horizontalScrollBar();
    // At the far right, column 3 has gone out of sight to the left, so scrollTo has to bring it
    // back.
    sideways->setValue(sideways->maximum());
    ASSERT_GT(sideways->value(), 0);

    view.scrollTo(view.grid()->index(0, 3));
    // Merely reaching the viewport's left edge would leave the cell covered; it has to start where
    // the frozen columns end.
    EXPECT_EQ(view.visualRect(view.grid()->index(0, 3)).left(), frozen()->width());

    const int x = sideways->value();
    view.scrollTo(view.grid()->index(30, 2));  // a frozen cell: the rows move, the columns stay
    EXPECT_EQ(sideways->value(), x);
    EXPECT_GT(view.verticalScrollBar()->value(), 0);

    // Moving left with the keyboard uncovers each column in turn.
    view.setCurrentIndex(view.grid()->index(0, 10));
    for (int c = 9; c >= 3; --c) {
        QTest::keyClick(&view, Qt::Key_Left);
        ASSERT_EQ(view.currentIndex().column(), c);
        EXPECT_GE(view.visualRect(view.currentIndex()).left(), frozen()->width()) << c;
    }
}

}  // namespace
