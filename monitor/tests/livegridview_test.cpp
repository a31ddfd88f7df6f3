/*
 * Checks the margin grid, its one-row totals grid and the summary boxes of the live margin window,
 * driven through LiveGridView against a real database. The fixture creates the tables, the window
 * and the view. A test then inserts client margins and calls refresh(), which takes the rows from
 * the database into the grid, the totals and the status boxes. Tests of the exchange summary first
 * type a margin limit and a deposit, then call showExchangeSummary() after the refresh. Results
 * are read from the grid models, from widget texts, from grabbed pixels or from an opener
 * callback. The last test needs no database and checks that the view refuses a window lacking a
 * control it works on.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/refresh/spanmargin.h"
#include "monitor/ui/livegridview.h"
#include "monitor/ui/mainwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

using monitor::LiveGridView;
using monitor::MainWindow;
namespace livegrid = monitor::livegrid;

namespace {

class LiveGridViewTest : public testsupport::DatabaseTest {
protected:
    // The order matters: the reset comes before the two figure flags so that it cannot undo them,
    // and the grids are laid out before the view is built on the window. The fixed window size
    // matters too, because the scroll test relies on 32 rows not fitting in it.
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::livemarginTable(), schema::holdingTable(), schema::fotrnmastTable(),
                   schema::partyMasterTable(), schema::fomarginTable(),
                   monitor::SpanMarginStage::fomargTable(QStringLiteral("FOMARG1"))});
        functions::ResetGlobals();
        functions::gDetFigureIn = QStringLiteral("A");
        functions::gFigureIn = QStringLiteral("A");
        window = std::make_unique<MainWindow>();
        LiveGridView::layoutGrids(*window->marginGrid, *window->totalsGrid);
        view = std::make_unique<LiveGridView>(*window);
        window->workingClientsOnlyCheck->setChecked(false);
        window->resize(1360, 700);
    }
    // The view goes first because it was built on the window's controls, and both go before the
    // base class takes down the database.
    void TearDown() override {
        view.reset();
        window.reset();
        DatabaseTest::TearDown();
    }

    // Adds one client with a fixed FINBAL of 100000, so a P/L percentage is the P/L divided by
    // 1000: 12345 gives 12.345. The limit defaults to 0, which adds nothing to the limit totals.
    void margin(const QString& code, double span, double profitLoss = 0, double limit = 0) {
        db().exec(
            QStringLiteral("INSERT INTO sysadm.livemargin (CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, CL_LIMIT)"
                           " VALUES (:c, :s, 0, 100000, :p, :l)"),
            {{":c", code}, {":s", span}, {":p", profitLoss}, {":l", limit}});
    }
    // Pads the number to two digits, so 2 gives C02 and the text order of the codes matches their
    // number order up to 99.
    static QString code(int i) { return QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')); }

    // Runs one whole refresh in the order the tests rely on: rows, sorting, totals, status. The
    // exchange summary is left out because it also depends on what a test types into the boxes, so
    // those tests call it themselves afterwards.
    void refresh() {
        view->fillGrid(db());
        view->allowSorting();
        view->showGridTotals();
        view->showStatus(db(), QDate(2022, 7, 28));
    }
    ui::GridModel& grid() { return *window->marginGrid->grid(); }
    // The point is in viewport coordinates, so mouse events that use it must go to the grid's
    // viewport and not to the grid. It follows the current scroll position, so scroll first and
    // ask for the point afterwards.
    QPoint cellCentre(int row, int column) {
        return window->marginGrid->visualRect(grid().index(row, column)).center();
    }

    // Built with the fixture, before SetUpDatabase changes any global, and, being declared first,
    // destroyed after the window and the view.
    testsupport::RestoreGlobals globals;
    testsupport::MessageRecorder messages;
    // Declared before the view so that, even without TearDown, the view is destroyed first.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<LiveGridView> view;
};

TEST_P(LiveGridViewTest, ShowsTheClientsTheirColoursAndTotals) {
    // The grid has its headers and 15 blank rows, and the totals grid its single row, from the
    // layout alone, before any refresh.
    EXPECT_EQ(grid().columnCount(), 18);
    EXPECT_EQ(grid().rowCount(), 15);
    EXPECT_EQ(grid().headerData(2, Qt::Horizontal).toString(), QStringLiteral("SPAN"));
    EXPECT_EQ(grid().headerData(17, Qt::Horizontal).toString(), QStringLiteral("70% Limit"));
    EXPECT_EQ(window->totalsGrid->grid()->rowCount(), 1);

    margin(QStringLiteral("A1"), 250000.5, -1000, 100000);
    for (int i = 2; i <= 14; ++i) margin(code(i), 1000);
    refresh();

    // 14 clients and two blank rows make 16. The blank rows are added to the clients, while 15 is
    // the least the grid shows, as the single client further down proves.
    ASSERT_EQ(grid().rowCount(), 16);
    // The row is looked up by its code, so the test does not depend on the order of the clients.
    // The assertion after the loop stops the test before row -1 could be read.
    int a1 = -1;
    for (int r = 0; r < grid().rowCount(); ++r)
        if (grid().text(r, livegrid::Code) == QLatin1String("A1")) a1 = r;
    ASSERT_GE(a1, 0);
    // Digits are grouped the Indian way: the last three together, then in pairs, so 250000.50
    // reads 2,50,000.50.
    EXPECT_EQ(grid().text(a1, livegrid::Span), QStringLiteral("2,50,000.50"))
        << "two decimals a money column";
    EXPECT_EQ(grid().text(a1, livegrid::ClientLimit), QStringLiteral("1,00,000.00"));
    EXPECT_EQ(grid().text(a1, livegrid::Limit70), QStringLiteral("70,000.00"));
    EXPECT_EQ(grid().foreground(a1, livegrid::Code), QColor(0, 0, 255));
    EXPECT_EQ(grid().foreground(a1, livegrid::ProfitLoss), QColor(255, 0, 0));
    EXPECT_EQ(grid().text(15, livegrid::Code), QString()) << "two empty rows at the end";

    // 250000.5 + 13 x 1000 = 263000.5, whole: 263000 (a half to even); P/L -1000.
    const ui::GridModel& totals = *window->totalsGrid->grid();
    EXPECT_EQ(totals.text(0, livegrid::Code), QString());
    EXPECT_EQ(totals.text(0, livegrid::Span), QStringLiteral("2,63,000.00"));
    EXPECT_EQ(totals.text(0, livegrid::ProfitLoss), QStringLiteral("-1,000.00"));
    // 70 percent of A1's limit of 100000; the other 13 clients have a limit of 0.
    EXPECT_EQ(totals.text(0, livegrid::Limit70), QStringLiteral("70,000.00"));
    // Only margin rows were inserted, so the trade count is 0 and both times stay blank.
    EXPECT_EQ(window->tradeCountBox->text(), QStringLiteral("0"));
    EXPECT_EQ(window->lastTradeTimeBox->text(), QString());
    EXPECT_EQ(window->lastCloseTimeBox->text(), QString());

    // Fewer clients: back to 15 rows, the colours of the last refresh gone.
    db().exec(QStringLiteral("DELETE FROM sysadm.livemargin WHERE CLIENTCD <> 'C02'"));
    refresh();
    EXPECT_EQ(grid().rowCount(), 15);
    EXPECT_EQ(grid().text(0, livegrid::Code), QStringLiteral("C02"));
    // Rows are reused between refreshes, so a colour left on the row that held A1 would show up
    // here on a blank row or on C02.
    for (int r = 0; r < 15; ++r) EXPECT_FALSE(grid().foreground(r, livegrid::Code).isValid());
}

// The other tests read colours from the model; this one proves that they reach the screen, by
// counting pixels in a picture of the grid.
TEST_P(LiveGridViewTest, GridIsDrawnWithItsRows) {
    margin(QStringLiteral("BLUE1"), 900000, -50000, 100000);
    margin(QStringLiteral("PLAIN"), 1000, 20, 0);
    refresh();
    window->show();
    QCoreApplication::processEvents();
    const QImage image = window->marginGrid->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Below the header: text pixels of the rows, the blue code and the red P/L among them.
    const int top = window->marginGrid->horizontalHeader()->height() + window->marginGrid->frameWidth();
    int dark = 0, blue = 0, red = 0;
    for (int y = top; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pure blue and pure red have a lightness of about 127, so they are not counted as
            // dark; this count stands for the ordinary black text. The looser limits on the next
            // two lines still accept the paler edge pixels of smoothed letters, such as (102, 102,
            // 255) for blue.
            if (c.lightness() < 100) ++dark;
            if (c.blue() > 150 && c.red() < 110 && c.green() < 110) ++blue;
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110) ++red;
        }
    }
    // The counts are low floors and not exact figures, since fonts and smoothing differ between
    // machines.
    EXPECT_GT(dark, 100);
    EXPECT_GT(blue, 5);
    EXPECT_GT(red, 5);
}

TEST_P(LiveGridViewTest, TotalsRowAndSummaryAreDrawn) {
    db().exec(
        QStringLiteral("INSERT INTO sysadm.FOMARG1 (CLIENTCODE, SYMBOL, SPAN_NEW, EXPO_MGN, TODAY_PREM_VALUE)"
                       " VALUES ('A1', 'NIFTY', 500000, 200000, -100000)"));
    margin(QStringLiteral("A1"), 500000, -3000, 100000);
    margin(QStringLiteral("B2"), 12345.5, 700);
    refresh();
    window->totalMarginBox->setText(QStringLiteral("50"));
    window->depositBox->setText(QStringLiteral("1000000"));
    view->showExchangeSummary(db());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();

    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The picture's name carries the database backend, so a run on one backend does not overwrite
    // the picture of another. The parameter info is built by hand only to reuse the function that
    // names the tests.
    shot.save(QDir::temp().filePath(
        QStringLiteral("brenit-livegrid-%1.png")
            .arg(
                testsupport::backendTestName(::testing::TestParamInfo<db::Backend>(GetParam(), 0)).c_str())));

    // Text pixels in the totals row (512345.5 whole: 512346; P/L -2300 in red) and in the
    // summary boxes.
    auto darkPixels = [](const QImage& image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() < 100) ++dark;
        return dark;
    };
    // Here the half goes up, to the even 512346, while 263000.5 in the first test goes down to
    // 263000. Together the two tell rounding to even from always rounding up or always cutting
    // off.
    EXPECT_EQ(window->totalsGrid->grid()->text(0, livegrid::Span), QStringLiteral("5,12,346.00"));
    // The totals row fills its grid: no part of it cut off, no blank strip beneath it.
    EXPECT_GE(window->totalsGrid->viewport()->height(), window->totalsGrid->rowHeight(0));
    // Two pixels of slack are allowed, which is too little for a visible strip.
    EXPECT_LE(window->totalsGrid->viewport()->height(), window->totalsGrid->rowHeight(0) + 2);
    EXPECT_GT(darkPixels(window->totalsGrid->viewport()->grab().toImage()), 20);
    EXPECT_EQ(window->usedInitialOfDepositBox->text(), QStringLiteral("75.00"));
    EXPECT_GT(darkPixels(window->usedInitialOfDepositBox->grab().toImage()), 10);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Talwen Live Margin")));
}

// The user's sort and scroll position belong to the view of the data, not to the data, so
// refilling the rows must leave both as they were.
TEST_P(LiveGridViewTest, UserSortAndScrollSurviveARefresh) {
    for (int i = 1; i <= 30; ++i) margin(code(i), i * 1000);
    window->show();
    refresh();
    ASSERT_EQ(grid().rowCount(), 32);

    // A header click on SPAN, twice: largest first.
    QHeaderView* header = window->marginGrid->horizontalHeader();
    // The middle of the SPAN header, in the header viewport's coordinates. A click near an edge
    // would be taken as the start of a column resize.
    const QPoint spanHeader(
        header->sectionViewportPosition(livegrid::Span) + header->sectionSize(livegrid::Span) / 2,
        header->height() / 2);
    // The first click sorts by SPAN and the second turns the order round, which puts C30 with its
    // 30000 on top.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, spanHeader);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, spanHeader);
    ASSERT_EQ(grid().text(0, livegrid::Code), QStringLiteral("C30"));

    window->marginGrid->scrollTo(grid().index(20, 1), QAbstractItemView::PositionAtTop);
    const int scrolled = window->marginGrid->verticalScrollBar()->value();
    // If all rows fitted, the scroll value would be 0 and the last check of this test would pass
    // without proving anything.
    ASSERT_GT(scrolled, 0);

    // C01 becomes the largest.
    db().exec(QStringLiteral("UPDATE sysadm.livemargin SET SPAN = 99000 WHERE CLIENTCD = 'C01'"));
    refresh();
    EXPECT_EQ(grid().text(0, livegrid::Code), QStringLiteral("C01"));
    EXPECT_EQ(grid().text(1, livegrid::Code), QStringLiteral("C30"));
    // With C01 moved to the top, row n from 1 to 29 holds client 31 - n, so row 29 holds C02 and
    // the two blank rows follow.
    EXPECT_EQ(grid().text(29, livegrid::Code), QStringLiteral("C02"));
    EXPECT_EQ(grid().text(30, livegrid::Code), QString()) << "empty rows stay at the end";
    EXPECT_EQ(window->marginGrid->verticalScrollBar()->value(), scrolled);
}

TEST_P(LiveGridViewTest, FirstColumnOpensTheClientDetailOnceThereIsOne) {
    margin(QStringLiteral("A1"), 1000);
    refresh();
    window->show();
    QWidget* cells = window->marginGrid->viewport();

    // No detail window yet: the click does nothing and nothing offers it.
    EXPECT_FALSE(window->detailHintLabel->isVisibleTo(window.get()));
    QTest::mouseClick(cells, Qt::LeftButton, {}, cellCentre(0, livegrid::ClickColumn));
    EXPECT_TRUE(messages.messages.empty());
    // Called directly instead of moving the mouse, so the check covers the view's own decision to
    // leave the arrow in place.
    view->pointerOverCell(0, livegrid::ClickColumn);
    EXPECT_EQ(cells->cursor().shape(), Qt::ArrowCursor);

    QStringList opened;
    view->setClientDetailOpener([&opened](const QString& client) { opened << client; });
    EXPECT_TRUE(window->detailHintLabel->isVisibleTo(window.get()));
    EXPECT_EQ(window->detailHintLabel->text(), QStringLiteral("^ Click on Row Header for Details"));
    QTest::mouseClick(cells, Qt::LeftButton, {}, cellCentre(0, livegrid::ClickColumn));
    QTest::mouseClick(cells, Qt::LeftButton, {}, cellCentre(0, livegrid::Span));
    QTest::mouseClick(cells, Qt::LeftButton, {}, cellCentre(3, livegrid::ClickColumn));
    // Three clicks give two calls. The SPAN cell does not react to a single click, while row 3 is
    // blank and hands the opener an empty client code, so an opener has to expect one.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("A1"), QString()}));

    // Row 1 is blank, yet the hand appears: the pointer's shape depends on the column and not on
    // whether the row has a client.
    QTest::mouseMove(cells, cellCentre(1, livegrid::ClickColumn));
    EXPECT_EQ(cells->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(cells, cellCentre(1, livegrid::Fin));
    EXPECT_EQ(cells->cursor().shape(), Qt::ArrowCursor);
}

TEST_P(LiveGridViewTest, DoubleClickOnAClientsRowOpensTheClientDetail) {
    margin(QStringLiteral("A1"), 1000);
    refresh();
    window->show();
    QWidget* cells = window->marginGrid->viewport();
    QStringList opened;
    view->setClientDetailOpener([&opened](const QString& client) { opened << client; });
    struct Case {
        const char* name;
        int row;
        int column;
        QStringList opened;
    };
    // In the row header column the single click already opens the detail, so the double-click that
    // follows must not open it again. A double-click on a blank row opens nothing, unlike a single
    // click on its row header, which passes an empty code.
    const Case cases[] = {
        {"the code", 0, livegrid::Code, {"A1"}},
        {"a figure", 0, livegrid::Span, {"A1"}},
        {"the last figure", 0, livegrid::kColumns - 1, {"A1"}},
        {"the row header: its click opens it once", 0, livegrid::ClickColumn, {"A1"}},
        {"a blank row", 3, livegrid::Span, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // The last column may lie outside the viewport, where a click would miss it, so the cell
        // is brought into view before its centre is worked out.
        window->marginGrid->scrollTo(grid().index(c.row, c.column));
        // A double-click is a press, a release, then a double-click event, as the user makes it.
        QTest::mouseClick(cells, Qt::LeftButton, {}, cellCentre(c.row, c.column));
        QTest::mouseDClick(cells, Qt::LeftButton, {}, cellCentre(c.row, c.column));
        EXPECT_EQ(opened, c.opened);
    }
}

// The money columns widen to their widest figure, the total under them included, so no figure is
// cut; the totals follow.
TEST_P(LiveGridViewTest, MoneyColumnsWidenToTheirWidestFigureAndTotal) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Taken before any figures arrive, so the later comparison proves that the column really grew
    // and was not wide enough from the start.
    const int before = window->marginGrid->columnWidth(livegrid::Span);
    margin(QStringLiteral("A1"), 172648150.25, -220408300.5);
    margin(QStringLiteral("B2"), 1500000000, 0);
    margin(QStringLiteral("C3"), 12.5, 0);
    refresh();
    QCoreApplication::processEvents();  // the widening follows the refill's events

    const ui::GridModel& totals = *window->totalsGrid->grid();
    ASSERT_EQ(totals.text(0, livegrid::Span), QStringLiteral("1,67,26,48,163.00"));  // 1672648162.75, whole
    // The width a text needs in a cell: its own advance plus the padding that Qt's styles put on
    // each side, the focus frame margin plus one pixel. A style margin of 2 gives 3 pixels a side,
    // 6 in all.
    const auto needed = [this](const QString& text) {
        const ui::GridView& shown = *window->marginGrid;
        const int cellMargin = shown.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &shown) + 1;
        return QFontMetrics(shown.font()).horizontalAdvance(text) + 2 * cellMargin;
    };
    for (const int column : {livegrid::Span, livegrid::InitMargin, livegrid::ProfitLoss,
                             livegrid::MarginShort, livegrid::TotalMargin}) {
        SCOPED_TRACE(column);
        int widest = needed(totals.text(0, column));
        for (int r = 0; r < grid().rowCount(); ++r) widest = std::max(widest, needed(grid().text(r, column)));
        EXPECT_GE(window->marginGrid->columnWidth(column), widest);
        EXPECT_EQ(window->totalsGrid->columnWidth(column), window->marginGrid->columnWidth(column));
    }
    EXPECT_GT(window->marginGrid->columnWidth(livegrid::Span), before);
    EXPECT_EQ(window->marginGrid->columnWidth(livegrid::Code), 95) << "the code column keeps its width";
}

// No refresh follows the resize, so the totals grid has to follow the change of width itself, as
// it must when a user drags a header.
TEST_P(LiveGridViewTest, ColumnWidthsReachTheTotals) {
    window->show();
    window->marginGrid->setColumnWidth(livegrid::Holding, 173);
    EXPECT_EQ(window->totalsGrid->columnWidth(livegrid::Holding), 173);
}

TEST_P(LiveGridViewTest, SummaryFillsTheBoxesAndTheCaption) {
    db().exec(
        QStringLiteral("INSERT INTO sysadm.FOMARG1 (CLIENTCODE, SYMBOL, SPAN_NEW, EXPO_MGN, TODAY_PREM_VALUE)"
                       " VALUES ('A1', 'NIFTY', 500000, 200000, -100000)"));
    margin(QStringLiteral("A1"), 500000, 3000);
    refresh();
    window->totalMarginBox->setText(QStringLiteral("0"));
    window->depositBox->setText(QStringLiteral("1000000"));
    view->showExchangeSummary(db());
    EXPECT_EQ(window->totalMarginBox->text(), QStringLiteral("1"));
    EXPECT_EQ(window->mtmBox->text(), QStringLiteral("3,000"));
    // 500000 + 200000 - 100000 = 600000: the premium value is added with its sign, so a negative
    // one lowers the used margin.
    EXPECT_EQ(window->usedInitialMarginBox->text(), QStringLiteral("6,00,000.00"));
    EXPECT_EQ(window->usedInitialOfDepositBox->text(), QStringLiteral("75.00"));
    EXPECT_EQ(window->usedInitialPercentBox->text(), QStringLiteral("600"));
    EXPECT_TRUE(
        window->windowTitle().startsWith(QStringLiteral("Talwen Live Margin     [Span Mgn]:  5    ")));
    // Also the baseline for the next step: the single message counted there must come from the
    // second call.
    EXPECT_TRUE(messages.messages.empty());

    // A limit that is no number: one "Validate" message, its percentages emptied.
    window->totalMarginBox->setText(QStringLiteral("ten"));
    view->showExchangeSummary(db());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(window->usedInitialPercentBox->text(), QString());
    // The used margin does not depend on the limit, so it stays while the percentage worked from
    // the limit is emptied instead of keeping the old 600.
    EXPECT_EQ(window->usedInitialMarginBox->text(), QStringLiteral("6,00,000.00"));

    // The client firm that sets its margins against the deposit hides "Used-new %".
    functions::gCompanyName = QStringLiteral("MARSELO CAPITAL");
    window->totalMarginBox->setText(QStringLiteral("50"));
    // A widget is visible only when its window is shown. Without this line the two checks below
    // would pass even if the box and label had not been hidden.
    window->show();
    view->showExchangeSummary(db());
    EXPECT_FALSE(window->usedNewPercentBox->isVisible());
    EXPECT_FALSE(window->usedNewPercentLabel->isVisible());
    // The typed 50 gives way to 8: for this firm the summary sets the limit itself.
    EXPECT_EQ(window->totalMarginBox->text(), QStringLiteral("8"));
}

// Amounts such as 0.10 and 0.20 have no exact binary form. A floating-point sum could end a hair
// above 12346.5 and round to 12347, so this total shows whether the adding is exact.
TEST_P(LiveGridViewTest, TotalsAndMtmAreExactSums) {
    // P/L of 100000000.10 + 200000000.20 - 299999998.80 + 12345 is exactly 12346.5: the whole
    // total is 12346 (a half to even), and the MTM box reads that exact total.
    margin(QStringLiteral("A1"), 0, 100000000.10);
    margin(QStringLiteral("B2"), 0, 200000000.20);
    margin(QStringLiteral("C3"), 0, -299999998.80);
    margin(QStringLiteral("D4"), 0, 12345);
    refresh();
    EXPECT_EQ(window->totalsGrid->grid()->text(0, livegrid::ProfitLoss), QStringLiteral("12,346.00"));
    // The view hands out the total already rounded to a whole number, not the 12346.5 behind it.
    EXPECT_TRUE(view->shownTotals()[livegrid::ProfitLoss].sameAs(12346));
    int d4 = -1;
    for (int r = 0; r < grid().rowCount(); ++r)
        if (grid().text(r, livegrid::Code) == QLatin1String("D4")) d4 = r;
    ASSERT_GE(d4, 0);
    // The exact value is 12.345, so rounding halves up would show 12.35 here.
    EXPECT_EQ(grid().text(d4, livegrid::ProfitLossPercent), QStringLiteral("12.34")) << "12345 of 100000";

    window->totalMarginBox->setText(QStringLiteral("50"));
    window->depositBox->setText(QStringLiteral("1000000"));
    view->showExchangeSummary(db());
    EXPECT_EQ(window->mtmBox->text(), QStringLiteral("12,346"));
}

// TEST_P bodies run only for the parameters an instantiation supplies; in this suite the parameter
// is the database backend.
BRENIT_DATABASE_TEST_SUITE(LiveGridViewTest);

TEST(LiveGridViewControls, AWindowWithoutOneOfTheControlsIsRefusedByName) {
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> renames;  // objectName -> objectName, in order
        QStringList named;                           // what the failure names
    };
    // The order of the renames matters in the second case: Text24 must lose its name before the
    // label takes it, or two controls would share it and the right one would still be found. That
    // case shows that a control counts only when both its name and its type fit.
    const Case cases[] = {
        {"MissingBox", {{"Text24", ""}}, {"Text24 (QLineEdit)"}},
        {"AnotherKindUnderTheName", {{"Text24", ""}, {"Label30", "Text24"}}, {"Text24 (QLineEdit)"}},
        {"SeveralMissing", {{"Grid1", "Grid"}, {"Label19", ""}}, {"Grid1 (GridView)", "Label19 (QLabel)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, because the renames stay with the window they were made on.
        MainWindow window;
        for (const auto& [from, to] : c.renames) {
            QWidget* control = window.findChild<QWidget*>(from);
            ASSERT_NE(control, nullptr) << from.toStdString();
            control->setObjectName(to);
        }
        try {
            LiveGridView view(window);
            ADD_FAILURE() << "the view was made without its controls";
        } catch (const std::invalid_argument& e) {
            const QString text = QString::fromStdString(e.what());
            for (const QString& name : c.named) EXPECT_TRUE(text.contains(name)) << text.toStdString();
            // Each missing control is listed as a name with its type in brackets, so counting the
            // opening brackets counts the controls. The rest of the message must therefore contain
            // no bracket.
            EXPECT_EQ(text.count(QLatin1Char('(')), c.named.size()) << "only the missing ones";
        }
    }
    // The whole window is accepted.
    MainWindow window;
    EXPECT_NO_THROW(LiveGridView view(window));
}

}  // namespace
