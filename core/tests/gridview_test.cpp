/*
 * Drives real grid views through simulated mouse, keyboard and paint events and checks what a user
 * would see: sorting by header clicks, hover and click reports, a totals grid that follows
 * another, column widths fitted to their contents, refills, red negatives and cell editing. Most
 * tests fill the view's model, show the window and wait for it to be active before sending input.
 * Width fitting is deferred to the event loop, so tests that rely on it process events between a
 * change and the check. The width tests compare a view with another that holds or measures the
 * same contents in a plainer way.
 */
#include <gtest/gtest.h>

#include "testsupport/casename.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "core/ui/griddelegate.h"
#include "core/ui/gridview.h"

using ui::GridColumn;
using ui::GridKind;
using ui::GridView;

namespace {

using testsupport::PrintTo;  // a row of a table of cases shown by its `name`

// Twelve of these columns take at least 960 pixels, well over the 420 of the totals test's window,
// which gives that grid something to scroll across.
QList<GridColumn> amountColumns(int count) {
    QList<GridColumn> columns;
    for (int c = 0; c < count; ++c) {
        columns.append(GridColumn{.caption = QStringLiteral("C%1").arg(c + 1),
                                  .kind = GridKind::Number,
                                  .decimals = 2,
                                  .width = 80});
    }
    return columns;
}

// Focus and key handling depend on an active window, so input is sent only after this. A failed
// ASSERT leaves this helper alone and not the test that called it; it also needs the function to
// return void.
void showAndWait(QWidget& widget) {
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// The point is in viewport coordinates, so events for it go to the viewport and not to the view.
// The cell must be scrolled into sight for the point to lie on it.
QPoint cellCentre(const GridView& view, int row, int column) {
    return view.visualRect(view.grid()->index(row, column)).center();
}

// --- header click ---------------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    bool gridSortable;
    bool columnSortable;
    int clicks;
    // The texts of the Tag column from top to bottom; they show that whole rows moved, not just
    // the sorted Qty cells.
    QStringList order;
    bool indicatorShown;
};

class GridViewHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Clicks the Qty header a given number of times. Odd counts end ascending and even counts
// descending: quantities 3, 1, 2 tagged c, a, b become a, b, c after one click and c, b, a after
// two.
TEST_P(GridViewHeaderTest, ClickSortsAndTogglesTheOrder) {
    const HeaderCase& c = GetParam();
    GridView view;
    QList<GridColumn> columns{
        GridColumn{.caption = QStringLiteral("Qty"), .kind = GridKind::Integer, .sortable = c.columnSortable},
        GridColumn{.caption = QStringLiteral("Tag")}};
    view.grid()->setColumns(columns);
    view.grid()->replaceRows(QList<QVariantList>{{3, "c"}, {1, "a"}, {2, "b"}});
    view.setSortable(c.gridSortable);
    view.resize(300, 200);
    showAndWait(view);

    QHeaderView* header = view.horizontalHeader();
    // Ten pixels into the section keeps the click away from its edge, where the header would take
    // it as the start of a resize.
    const QPoint onFirst(header->sectionViewportPosition(0) + 10, header->height() / 2);
    for (int i = 0; i < c.clicks; ++i) QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onFirst);

    QStringList tags;
    for (int r = 0; r < view.grid()->rowCount(); ++r) tags.append(view.grid()->text(r, 1));
    EXPECT_EQ(tags, c.order);
    EXPECT_EQ(header->isSortIndicatorShown(), c.indicatorShown);
}

// Sorting needs both the grid and the column to allow it; with either one off, a click leaves the
// rows as filled and shows no indicator.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridViewHeaderTest,
    ::testing::Values(HeaderCase{"FirstClickAscending", true, true, 1, {"a", "b", "c"}, true},
                      HeaderCase{"SecondClickDescending", true, true, 2, {"c", "b", "a"}, true},
                      HeaderCase{"ThirdClickAscending", true, true, 3, {"a", "b", "c"}, true},
                      HeaderCase{"GridNotSortable", false, true, 1, {"c", "a", "b"}, false},
                      HeaderCase{"ColumnNotSortable", true, false, 1, {"c", "a", "b"}, false}),
    testsupport::CaseName());

// --- pointer --------------------------------------------------------------------------------

TEST(GridViewPointer, ReportsTheClickedAndHoveredCell) {
    GridView view;
    view.grid()->setColumns(amountColumns(3));
    view.grid()->setRowCount(4);
    view.resize(300, 200);
    showAndWait(view);
    QSignalSpy clicked(&view, &GridView::cellClicked);
    QSignalSpy hovered(&view, &GridView::cellHovered);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cellCentre(view, 2, 1));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0], (QVariantList{2, 1}));

    const QPoint over = cellCentre(view, 3, 0);
    // The move is built with no button held and sent straight to the viewport, so the hover does
    // not depend on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, over, view.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    ASSERT_FALSE(hovered.isEmpty());
    EXPECT_EQ(hovered.last(), (QVariantList{3, 0}));
    EXPECT_EQ(view.cellAt(over).row(), 3);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.viewport(), &leave);
    // Leaving the viewport is reported as row -1, column -1, which tells a listener that no cell
    // is hovered any more.
    EXPECT_EQ(hovered.last(), (QVariantList{-1, -1}));
}

// --- totals grid ----------------------------------------------------------------------------

TEST(GridViewTotals, FollowsTheMainGridsWidthsAndScrolling) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* main = new GridView(&window);
    auto* totals = new GridView(&window);
    layout->addWidget(main);
    layout->addWidget(totals);
    main->grid()->setColumns(amountColumns(12));
    main->grid()->setRowCount(40);  // enough for a vertical scroll bar
    totals->grid()->setColumns(amountColumns(12));
    totals->grid()->setRowCount(1);
    totals->followColumnsOf(main);
    window.resize(420, 320);
    showAndWait(window);
    // The spy starts after the window is shown, so widths set during the layout are not counted
    // and the first signal is the one for column 3.
    QSignalSpy widths(main, &GridView::columnWidthChanged);

    main->setColumnWidth(3, 150);
    main->setColumnHidden(1, true);
    QCoreApplication::processEvents();
    // Only a least count is asked for, since hiding a column may raise width signals too.
    ASSERT_GE(widths.count(), 1);
    EXPECT_EQ(widths[0], (QVariantList{3, 150}));
    EXPECT_EQ(main->grid()->column(3).width, 150);  // what an export uses
    EXPECT_TRUE(main->grid()->column(1).hidden);
    EXPECT_EQ(totals->columnWidth(3), 150);
    EXPECT_TRUE(totals->isColumnHidden(1));

    QScrollBar* across = main->horizontalScrollBar();
    // The maximum is the hard case. The main grid's vertical scroll bar narrows its viewport, so
    // it can scroll further across than a one-row grid of the same outer width would by itself. A
    // scroll bar clamps its value to its range, so the totals grid must take over the range as
    // well as the position, or its last column would stand out of line.
    for (int position : {200, across->maximum()}) {
        across->setValue(position);
        QCoreApplication::processEvents();
        EXPECT_EQ(totals->horizontalScrollBar()->value(), position);
        EXPECT_EQ(totals->columnViewportPosition(11), main->columnViewportPosition(11));
    }
}

// --- figures shown whole ----------------------------------------------------------------------

// The room a cell's text needs: its width in the grid's font (bold where the cell is bold) and
// the style's text margin on either side.
int neededWidth(const GridView& view, const QString& text, bool bold = false) {
    QFont font = view.font();
    font.setBold(bold);
    // One pixel is added to the style's focus margin, as Qt's styles do around item text. With a
    // margin of 2, a text 50 pixels wide needs 50 + 2 * 3 = 56.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return QFontMetrics(font).horizontalAdvance(text) + 2 * margin;
}

// A column is never narrower than its caption needs ("Option Type", not "ption Typ"); a column
// without a caption, and the columns of a grid without a header, keep the widths they are given,
// and no column is narrowed.
TEST(GridViewCaptions, AColumnIsAtLeastAsWideAsItsCaption) {
    // Widths above the header's least section size, under what "Option Type" needs.
    const QList<GridColumn> columns{GridColumn{.caption = QStringLiteral("Option Type"), .width = 40},
                                    GridColumn{.caption = QString(), .width = 35},
                                    GridColumn{.caption = QStringLiteral("Qty"), .width = 200}};
    GridView headed;
    headed.grid()->setColumns(columns);
    const QFontMetrics metrics(headed.horizontalHeader()->font());
    EXPECT_GT(headed.columnWidth(0), metrics.horizontalAdvance(QStringLiteral("Option Type")));
    EXPECT_GE(headed.columnWidth(0), headed.horizontalHeader()->sectionSizeHint(0));
    // The widened width is written back to the model's column, so the model and the view agree.
    EXPECT_EQ(headed.grid()->column(0).width, headed.columnWidth(0)) << "what an export uses";
    EXPECT_EQ(headed.columnWidth(1), 35);
    EXPECT_EQ(headed.columnWidth(2), 200);

    GridView headless;
    // The header is hidden before the columns are set, so no room for a caption is added when they
    // arrive.
    headless.horizontalHeader()->hide();
    headless.grid()->setColumns(columns);
    EXPECT_EQ(headless.columnWidth(0), 40);
}

// A report grid widens its columns of figures and dates to their widest cell, a bold total of
// the totals grid under it included, and never narrows a column or touches a text column.
TEST(GridViewFigures, ColumnsWidenToTheirWidestFigureAndTotal) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* main = new GridView(&window);
    auto* totals = new GridView(&window);
    layout->addWidget(main);
    layout->addWidget(totals);
    // The figure and date columns start far too narrow on purpose, while Wide starts with more
    // room than its figures need. Client gets a long text in a 60 pixel column to show that plain
    // text does not widen it.
    const QList<GridColumn> columns{
        GridColumn{.caption = QStringLiteral("Client"), .width = 60},
        GridColumn::amount(QStringLiteral("Margin"), 30),
        GridColumn{.caption = QStringLiteral("Expiry"), .kind = GridKind::Date, .width = 20},
        GridColumn{.caption = QStringLiteral("Qty"), .kind = GridKind::Integer, .width = 10},
        GridColumn::amount(QStringLiteral("Wide"), 400),
    };
    main->grid()->setColumns(columns);
    totals->grid()->setColumns(columns);
    // Following makes the totals grid count in the fit: fitting is switched on for the main grid
    // only, yet the widest amount is the bold one below it.
    totals->followColumnsOf(main);
    main->setFitsFigures(true);
    window.resize(900, 300);
    showAndWait(window);

    main->grid()->replaceRows(QList<QVariantList>{
        {QStringLiteral("A VERY LONG CLIENT NAME"), 12.5, QDate(2026, 12, 31), 1234567, 1.0},
        {QStringLiteral("B"), -472600970.555, QDate(2026, 1, 1), -5, 2.0},
    });
    totals->grid()->replaceRows(
        QList<QVariantList>{{QStringLiteral("Total"), -98765432101.25, {}, 1234562, 3.0}});
    // Bold is set after the fill and makes the same text wider, so a change of style alone has to
    // lead to a new fit.
    totals->grid()->setBold(0, 1, true);
    QCoreApplication::processEvents();

    const struct {
        int column;
        QString widest;
        bool bold;
    } figures[] = {
        {1, QStringLiteral("-98,76,54,32,101.25"), true},
        {2, QStringLiteral("31-12-2026"), false},
        {3, QStringLiteral("1234567"), false},
    };
    // The expected texts are checked first, so that a change in number formatting fails here and
    // not as a puzzling width further down. -472600970.555 is shown with its half rounded away
    // from zero, as .56.
    ASSERT_EQ(totals->grid()->text(0, 1), figures[0].widest);
    ASSERT_EQ(main->grid()->text(1, 1), QStringLiteral("-47,26,00,970.56"));
    for (const auto& f : figures) {
        SCOPED_TRACE(f.column);
        const int needed = neededWidth(*main, f.widest, f.bold);
        EXPECT_GE(main->horizontalHeader()->sectionSize(f.column), needed);
        // The totals column is held to the same need, since its width is copied from the main grid
        // and its own bold total must fit in it.
        EXPECT_GE(totals->columnWidth(f.column), needed);
        EXPECT_EQ(main->grid()->column(f.column).width, main->columnWidth(f.column)) << "what an export uses";
    }
    EXPECT_EQ(main->columnWidth(0), 60) << "a text column keeps its width";
    EXPECT_EQ(main->columnWidth(4), 400) << "a wide column is never narrowed";

    // Fewer, shorter figures leave the widths as they are; a longer one widens again.
    const int margin = main->columnWidth(1);
    main->grid()->replaceRows(QList<QVariantList>{{QStringLiteral("C"), 1.0, {}, 1, 1.0}});
    // The wide total has to go as well; while it stood, it alone would keep the column wide and
    // the check would prove nothing.
    totals->grid()->setValue(0, 1, 2.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(main->columnWidth(1), margin);
    // A double holds this whole number exactly, so the text ends in .00. It takes 24 characters
    // against 19 for the earlier total, enough to need a wider column even though it is not bold.
    main->grid()->setValue(0, 1, 123456789012345.0);
    ASSERT_EQ(main->grid()->text(0, 1), QStringLiteral("12,34,56,78,90,12,345.00"));
    QCoreApplication::processEvents();
    EXPECT_GE(main->columnWidth(1), neededWidth(*main, QStringLiteral("12,34,56,78,90,12,345.00")));
}

// Rows made from their number when a cell is asked for, counting the cells asked for on the
// window's thread: a day's report as a window hands it over. Row kWideRow holds the greatest amount, kBoldRow
// a bold amount wider still, kLongRow the longest code; the rest are ordinary.
class ReportRows final : public ui::GridRowSource {
public:
    // All three rows must lie within the count given to the constructor, or the widest texts would
    // never occur. They stand far from both ends, so reading only the first or last rows would
    // miss them.
    static constexpr int kWideRow = 17771;
    static constexpr int kBoldRow = 23456;
    static constexpr int kLongRow = 5555;

    explicit ReportRows(int count) : count_(count) {}
    int rowCount() const override { return count_; }
    QVariant value(int row, int column) const override {
        // Reads from a worker thread are left out: they do not hold up the window, and the tests
        // limit only the reads that do.
        if (QThread::currentThread() == qApp->thread()) ++asked;
        switch (column) {
            case 0:
                return row == kLongRow ? QStringLiteral("OPTSTKAXISBANK31DEC2026")
                                       : QStringLiteral("C%1").arg(row);
            case 1:
                if (row == kWideRow) return 98765432.25;
                if (row == kBoldRow) return -987654321.5;
                // Ordinary amounts run from -500.25 to 498.75, well short of the two special ones.
                // -98,76,54,321.50 is longer than 9,87,65,432.25 and bold besides.
                return double(row % 1000) - 500.25;
            case 2:
                return qlonglong(row % 97);
            case 3:
                return QDate(2026, 12, 31).addDays(-(row % 40));
            default:
                // Each of these texts is wider than the Note column, so measuring that column by
                // mistake would show up as a changed width.
                return QStringLiteral("A NOTE NEVER MEASURED %1").arg(row);
        }
    }
    ui::GridCellStyle style(int row, int) const override {
        ui::GridCellStyle made;
        // Bold covers the whole row, so its code, quantity and date count among the bold cells
        // too.
        made.bold = row == kBoldRow;
        return made;
    }
    // Mutable because value() is const. It needs no atomic, since value() adds to it on the
    // window's thread only and the tests read it there.
    mutable qint64 asked = 0;

private:
    int count_;
};

// Code is text and is fitted only because it sets fitsValues; Amount, Qty and Expiry are fitted by
// the view's setFitsFigures. Note has neither and keeps its 40. The fitted columns start narrower
// than their contents, so a fit that never ran would be noticed.
QList<GridColumn> reportColumns() {
    return {GridColumn{.caption = QStringLiteral("Code"), .width = 30, .fitsValues = true},
            GridColumn::amount(QStringLiteral("Amount"), 30),
            GridColumn{.caption = QStringLiteral("Qty"), .kind = GridKind::Integer, .width = 20},
            GridColumn{.caption = QStringLiteral("Expiry"), .kind = GridKind::Date, .width = 20},
            GridColumn{.caption = QStringLiteral("Note"), .width = 40}};
}

// A report of many rows made ready where it was read is fitted on the window's thread from the
// few cells where each column's widest text is: its widths are those of the same rows measured
// one by one, while the grid asks for a bounded number of cells, whatever the number of rows.
TEST(GridViewFigures, RowsMadeReadyAreFittedFromTheirWidestCellsAlone) {
    // Must stay above kBoldRow. Reading the four fitted columns in full would take 120000 cells,
    // far beyond the limit of 5000 used below, which leaves room for painting and for the few
    // widest rows.
    constexpr int kRows = 30000;
    GridView held;  // the same rows held by the grid, every one measured
    GridView ready;
    for (GridView* view : {&held, &ready}) {
        view->grid()->setColumns(reportColumns());
        view->setFitsFigures(true);
        view->resize(800, 400);
    }
    // This source serves only to copy its cells out, so the count it gathers is never looked at.
    const ReportRows rows(kRows);
    QList<ui::GridRow> copies;
    for (int r = 0; r < kRows; ++r) {
        ui::GridRow row;
        for (int c = 0; c < 5; ++c) row.values << rows.value(r, c);
        for (int c = 0; c < 5; ++c) row.styles << rows.style(r, c);
        copies << row;
    }
    held.grid()->takeRows(std::move(copies));
    showAndWait(held);
    QCoreApplication::processEvents();

    auto source = std::make_shared<ReportRows>(kRows);
    // The text widths come from the view that will show the rows, so the search for the widest
    // texts goes by that view's own measures.
    ui::PreparedRows prepared = ui::prepareRows(source, reportColumns(), ready.textWidths());
    // The preparation ran on this same thread and was counted, so the count starts again before
    // the part that has to stay small.
    source->asked = 0;
    showAndWait(ready);
    ready.grid()->takeRows(std::move(prepared));
    QCoreApplication::processEvents();  // the fit, then the repaint
    EXPECT_LT(source->asked, 5000) << "every row was read on the window's thread";

    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(ready.widestCellWidth(c), held.widestCellWidth(c));
        EXPECT_EQ(ready.columnWidth(c), held.columnWidth(c));
        // Equal widths alone would also be found if neither view had been fitted; this shows that
        // the column really grew.
        EXPECT_GT(ready.columnWidth(c), reportColumns()[c].width);
    }
    EXPECT_EQ(ready.columnWidth(4), 40) << "a text column that does not ask keeps its width";

    // A cell written wider widens its column, reading that row alone; a narrower one leaves it.
    source->asked = 0;
    const int amount = ready.columnWidth(1);
    ready.grid()->setValue(9, 1, 123456789012.0);
    QCoreApplication::processEvents();
    EXPECT_GE(ready.columnWidth(1), neededWidth(ready, QStringLiteral("1,23,45,67,89,012.00")));
    EXPECT_GT(ready.columnWidth(1), amount);
    const int widened = ready.columnWidth(1);
    // Row 9 was the widest a moment ago. Shrinking it must neither narrow the column nor set off a
    // search through the source for the next widest cell.
    ready.grid()->setValue(9, 1, 1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.columnWidth(1), widened);
    EXPECT_LT(source->asked, 5000);

    // The same rows handed over as they are read: where their widest texts are is found on
    // another thread, and the grid is fitted once it is known, to the same widths.
    GridView plain;
    plain.grid()->setColumns(reportColumns());
    plain.setFitsFigures(true);
    plain.resize(800, 400);
    showAndWait(plain);
    auto read = std::make_shared<ReportRows>(kRows);
    // The spy has to exist before the rows are taken, as the search may finish while the events
    // below are processed.
    QSignalSpy found(plain.grid(), &ui::GridModel::widestRowsFound);
    plain.grid()->takeRows(std::shared_ptr<const ui::GridRowSource>(read));
    QCoreApplication::processEvents();
    // The count is looked at first because wait() notices only signals that come after it is
    // called; one already received would make it run into its timeout.
    ASSERT_TRUE(found.count() > 0 || found.wait(10000));
    // The signal only says that the rows are known; the fit that uses them runs from the event
    // loop.
    QCoreApplication::processEvents();
    EXPECT_LT(read->asked, 5000) << "every row was read on the window's thread";
    for (int c = 0; c < 4; ++c) EXPECT_EQ(plain.columnWidth(c), held.columnWidth(c)) << c;
}

// A column of figures is as wide as the widest of its texts needs, measured the same as a column
// holding those texts: negatives, zero and figures rounded to nothing, scales, the Indian digit
// groups, whole numbers, dates, empty cells and bold cells, in the grid's own font and in a font
// of fixed pitch.
struct WidestFigureCase {
    const char* name;
    GridColumn column;
    // One value for each row of the measured column.
    QVariantList values;
    // Row numbers into values; left out by cases without bold cells.
    QList<int> boldRows{};
};

class GridViewWidestFigureTest : public ::testing::TestWithParam<WidestFigureCase> {};

// Measures the figures once as numbers and once as plain texts copied from what the first grid
// shows. The text grid is the yardstick: any shortcut taken in finding the widest figure must
// reach the same width as measuring the texts themselves.
TEST_P(GridViewWidestFigureTest, NeedsWhatItsWidestTextNeeds) {
    const WidestFigureCase& c = GetParam();
    // Digits, signs and separators differ in width in many fonts but not in one of fixed pitch, so
    // which text is widest can depend on the font.
    for (const QFont& font : {QApplication::font(), QFontDatabase::systemFont(QFontDatabase::FixedFont)}) {
        SCOPED_TRACE(font.family().toStdString());
        GridView figures;
        GridView texts;  // the same texts in a column of text
        figures.setFont(font);
        texts.setFont(font);
        figures.grid()->setColumns({GridColumn{.caption = QStringLiteral("Key")}, c.column});
        texts.grid()->setColumns(
            {GridColumn{.caption = QStringLiteral("Key")},
             GridColumn{.caption = QStringLiteral("Text"), .alignment = Qt::AlignRight}});
        QList<QVariantList> rows;
        for (const QVariant& value : c.values) rows.append({QStringLiteral("K"), value});
        figures.grid()->replaceRows(rows);
        rows.clear();
        // The texts are read back from the figures grid, so both grids show the same characters
        // whatever the rounding and grouping do.
        for (int r = 0; r < c.values.size(); ++r)
            rows.append({QStringLiteral("K"), figures.grid()->text(r, 1)});
        texts.grid()->replaceRows(rows);
        for (const int r : c.boldRows) {
            figures.grid()->setBold(r, 1, true);
            texts.grid()->setBold(r, 1, true);
        }

        const int needed = texts.widestCellWidth(1);
        EXPECT_EQ(figures.widestCellWidth(1), needed);
        // The header may enforce a least width above 1, so the width it settles on is read back
        // and used as the floor for the expected result.
        figures.setColumnWidth(1, 1);  // as narrow as the header lets it be
        const int narrowest = figures.columnWidth(1);
        // Called directly, so the fit is done at once and no events need to be processed before
        // the check.
        figures.fitFigureColumns();
        EXPECT_EQ(figures.columnWidth(1), std::max(needed, narrowest));
    }
}

// With decimals at -1 a figure is shown in its shortest form and not with a fixed number of
// places, as the ShortestForm case uses it.
GridColumn fixedDecimalsColumn(int decimals, bool grouped = false) {
    return GridColumn{.caption = QStringLiteral("Figure"),
                      .kind = GridKind::Number,
                      .decimals = decimals,
                      .grouped = grouped};
}

// An invalid QVariant, which the grid shows as an empty text.
const QVariant kEmptyFigureCell;

// The cases aim at figures whose text is longer than their size suggests. 99999.5 without decimals
// becomes 1,00,000, a digit more than its whole part, and -10000000.0 outgrows every positive
// beside it through its sign and groups. The least qlonglong has no positive counterpart, so code
// that negates it would overflow. In the bold cases a short bold figure stands beside a longer
// plain one, or beside a plain one of equal length, so neither kind can be skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridViewWidestFigureTest,
    ::testing::Values(
        WidestFigureCase{"GroupedAmountsOfBothSigns",
                         GridColumn::amount(QStringLiteral("Margin"), 80),
                         {12.5, -472600970.555, 0.0, kEmptyFigureCell, 1234567.891, -0.004, 98765.4}},
        WidestFigureCase{"GroupedNegativeWiderThanAnyPositive",
                         GridColumn::amount(QStringLiteral("Margin"), 80),
                         {1.0, -10000000.0, 999999.99}},
        WidestFigureCase{
            "NinesRoundedUpToAnotherDigit", fixedDecimalsColumn(2, true), {999.99, 999.995, -999.994}},
        WidestFigureCase{"NegativesOnly", fixedDecimalsColumn(2), {-0.001, -5.0, -123.456}},
        WidestFigureCase{"NegativesRoundedToNothing", fixedDecimalsColumn(2), {-0.004, 0.004, -0.0}},
        WidestFigureCase{"FourDecimals", fixedDecimalsColumn(4), {0.5123, -0.4877, 12.3456, -0.00004}},
        WidestFigureCase{"NoDecimals", fixedDecimalsColumn(0, true), {99999.5, -99999.4, 0.4}},
        WidestFigureCase{
            "LargeFigures", fixedDecimalsColumn(2, true), {-98765432101.25, 1.0e17, 123456789012345.0}},
        WidestFigureCase{"ShortestForm", fixedDecimalsColumn(-1), {250000.5, -0.125, 1.0e-7, 3.0}},
        WidestFigureCase{"WholeNumbers",
                         GridColumn{.caption = QStringLiteral("Qty"), .kind = GridKind::Integer},
                         {1234567, -5, 0, kEmptyFigureCell, std::numeric_limits<qlonglong>::min()}},
        WidestFigureCase{"Dates",
                         GridColumn{.caption = QStringLiteral("Expiry"), .kind = GridKind::Date},
                         {QDate(2026, 12, 31), kEmptyFigureCell, QDate(2026, 1, 1)}},
        WidestFigureCase{"DatesBeyondFourDigitYears",
                         GridColumn{.caption = QStringLiteral("Expiry"), .kind = GridKind::Date},
                         {QDate(999, 1, 1), QDate(2026, 1, 1), QDate(12345, 6, 7)}},
        WidestFigureCase{"EmptyCellsOnly", fixedDecimalsColumn(2), {kEmptyFigureCell, kEmptyFigureCell}},
        WidestFigureCase{"BoldNarrowerFigure", fixedDecimalsColumn(2, true), {1234.5, -12.0, 99.0}, {2}},
        WidestFigureCase{
            "BoldAndPlainOfOneShape", fixedDecimalsColumn(2, true), {1111.11, 8888.88, -1.0}, {0}},
        WidestFigureCase{"BoldDate",
                         GridColumn{.caption = QStringLiteral("Expiry"), .kind = GridKind::Date},
                         {QDate(2026, 12, 31), QDate(2026, 1, 1)},
                         {1}}),
    testsupport::CaseName());

// --- refill ---------------------------------------------------------------------------------

TEST(GridViewRefill, KeepsTheScrollPositionAndCurrentRow) {
    GridView view;
    view.grid()->setColumns(amountColumns(2));
    // The base marks which fill a row came from: row 60 of the second fill holds 1000 + 60, shown
    // as 1060.00.
    auto rows = [](int count, double base) {
        QList<QVariantList> list;
        for (int r = 0; r < count; ++r) list.append({base + r, base - r});
        return list;
    };
    view.grid()->replaceRows(rows(100, 0));
    view.resize(300, 200);
    showAndWait(view);
    const QModelIndex target = view.grid()->index(60, 1);
    view.setCurrentIndex(target);
    view.scrollTo(target);
    const int scrolled = view.verticalScrollBar()->value();
    // A view still at the top would pass the check below without having kept anything.
    ASSERT_GT(scrolled, 0);

    view.grid()->replaceRows(rows(120, 1000));
    QCoreApplication::processEvents();

    // The second fill has twenty rows more, so row 60 still exists and the scroll range still
    // covers the old position.
    EXPECT_EQ(view.currentIndex(), view.grid()->index(60, 1));
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(view.grid()->text(60, 0), QStringLiteral("1060.00"));
}

// --- drawing --------------------------------------------------------------------------------

TEST(GridViewDrawing, ShowsTheCellsWithRedNegatives) {
    GridView view;
    view.grid()->setColumns({GridColumn{.caption = QStringLiteral("Code"), .width = 90},
                             GridColumn{.caption = QStringLiteral("P/L"),
                                        .kind = GridKind::Number,
                                        .decimals = 2,
                                        .width = 120,
                                        .negativesRed = true}});
    view.grid()->replaceRows(QList<QVariantList>{{"A001", -88888.88}, {"B002", 123.45}});
    view.resize(260, 120);
    showAndWait(view);

    const QImage image = view.grab().toImage();
    // The grabbed image covers the whole view with its header, while visualRect() counts from the
    // viewport, so the rectangle is moved by the viewport's offset before pixels are compared with
    // it.
    const QRect cell =
        view.visualRect(view.grid()->index(0, 1)).translated(view.viewport()->mapTo(&view, QPoint(0, 0)));
    int redPixels = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            colours.insert(pixel.rgb());
            // The limits are loose because smoothed text edges blend the red with the background;
            // only pixels inside the negative cell count.
            if (cell.contains(x, y) && pixel.red() > 150 && pixel.green() < 110 && pixel.blue() < 110) {
                ++redPixels;
            }
        }
    }
    // More than a few colours shows that text was drawn at all, and not just a blank background
    // with grid lines.
    EXPECT_GT(colours.size(), 3);
    EXPECT_GT(redPixels, 5);
}

// --- grid editors ---------------------------------------------------------------------------

TEST(GridViewEditing, AddsAndRemovesRows) {
    GridView view;
    // The key column is hidden, so the user never edits it; the grid still reads it to tell which
    // stored row was removed.
    GridColumn key{.caption = QStringLiteral("ROW_ID"), .kind = GridKind::Integer, .hidden = true};
    GridColumn code{.caption = QStringLiteral("Code"), .editable = true};
    view.grid()->setColumns({key, code});
    view.grid()->setKeyColumn(0);
    view.grid()->replaceRows(QList<QVariantList>{{5, "A"}, {6, "B"}});
    showAndWait(view);

    EXPECT_EQ(view.addRow(), 2);
    // The new row is entered at column 1, the first one that is visible and editable.
    EXPECT_EQ(view.currentIndex(), view.grid()->index(2, 1));
    EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);  // typing there

    // Starts with a text that is no key, so finding it empty proves that removeCurrentRow() wrote
    // to it.
    QString removed = QStringLiteral("unset");
    ASSERT_TRUE(view.removeCurrentRow(&removed));
    EXPECT_TRUE(removed.isEmpty());  // a new row has no key
    view.setCurrentIndex(view.grid()->index(0, 1));
    ASSERT_TRUE(view.removeCurrentRow(&removed));
    // The key comes back as text, although the column holds whole numbers.
    EXPECT_EQ(removed, QStringLiteral("5"));
    ASSERT_EQ(view.grid()->rowCount(), 1);
    EXPECT_EQ(view.grid()->text(0, 1), QStringLiteral("B"));
}

TEST(GridViewEditing, EnterCommitsAndMovesToTheNextCell) {
    GridView view;
    GridColumn code{.caption = QStringLiteral("Code"), .editable = true, .upperCase = true};
    view.grid()->setColumns({code, code});
    view.grid()->setRowCount(2);
    view.setEnterMovesToNextCell(true);
    showAndWait(view);
    view.setFocus();
    view.setCurrentIndex(view.grid()->index(0, 0));

    QTest::keyClick(&view, Qt::Key_N);  // starts the editor with the key
    // The open editor takes the focus from the view, so it is found as the focus widget. If it
    // were still the view, the key had opened no editor and the keys below would go to the wrong
    // place.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &view);
    QTest::keyClicks(editor, QStringLiteral("ifty"));
    QTest::keyClick(editor, Qt::Key_Return);

    // Typed in lower case and stored as capitals, because the column asks for upperCase.
    EXPECT_EQ(view.grid()->text(0, 0), QStringLiteral("NIFTY"));
    EXPECT_EQ(view.currentIndex(), view.grid()->index(0, 1));
}

TEST(GridViewEditing, EnterMovesOnFromTheEditorOfADelegateTheWindowGives) {
    GridView view;
    const GridColumn code{.caption = QStringLiteral("Code"), .editable = true};
    view.grid()->setColumns({code, code});
    view.grid()->setRowCount(2);
    // A view does not take ownership of its delegate, so the delegate is given the view as its
    // parent and is deleted with it.
    view.setItemDelegate(new ui::GridDelegate(&view));
    view.setEnterMovesToNextCell(true);
    showAndWait(view);
    view.setFocus();
    view.setCurrentIndex(view.grid()->index(0, 0));
    QTest::keyClick(&view, Qt::Key_N);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &view);
    QTest::keyClick(editor, Qt::Key_Return);
    // This column does not set upperCase, so the letter stays as typed.
    EXPECT_EQ(view.grid()->text(0, 0), QStringLiteral("n"));
    EXPECT_EQ(view.currentIndex(), view.grid()->index(0, 1));
}

TEST(GridViewEditing, EnterMovesOnInAReadOnlyGrid) {
    GridView view;
    view.grid()->setColumns(amountColumns(2));
    view.grid()->setRowCount(2);
    view.setEnterMovesToNextCell(true);
    showAndWait(view);
    view.setFocus();
    // The last column of the first row, so that moving on has to wrap to the start of the next
    // row. No column is editable here, so the key reaches the view itself and not an editor.
    view.setCurrentIndex(view.grid()->index(0, 1));
    QTest::keyClick(&view, Qt::Key_Enter);
    EXPECT_EQ(view.currentIndex(), view.grid()->index(1, 0));
}

}  // namespace
