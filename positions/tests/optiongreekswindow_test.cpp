/*
 * Opens an option Greeks window on a small seeded database and checks what its grids, buttons and
 * messages show. The fixture builds the tables, three clients with three positions each and one
 * Greeks row, then a window with Calculate unticked, so Show reads the seeded Greeks instead of
 * rebuilding them. Tests usually run Show first, since the grids start without data, and then
 * drill down, which leaves state in the drill boxes that a later Show still obeys. Drill calls
 * take a view column and row counted from 1, with 0 for the headers, while the model's cells count
 * from 0.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/gui/gridmodel.h"
#include "core/ui/gridview.h"
#include "positions/tests/netposfixture.h"
#include "positions/ui/optiongreekswindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"

namespace {

using namespace netposfixture;
using positions::OptionGreeksWindow;

// The key column of a totals grid (column 3 of the symbol grid), in row order.
QStringList keys(ui::GridView* grid, int column = 0) {
    // The column counts from 0. Rows are taken as they stand, so an empty key or a repeated one
    // shows up in the list and the comparison also fixes the sort order.
    QStringList out;
    for (int r = 0; r < grid->grid()->rowCount(); ++r) out << grid->grid()->text(r, column);
    return out;
}

// The detail's filled rows as "code|symbol|option type|net qty".
QStringList detail(ui::GridView* grid) {
    QStringList out;
    for (int r = 0; r < grid->grid()->rowCount(); ++r) {
        // The detail grid is padded with blank rows up to a minimum height. A row without a symbol
        // is such padding and is left out, so the size of the list is the number of positions
        // shown.
        if (grid->grid()->isEmpty(r, 2)) continue;
        out << QStringList{grid->grid()->text(r, 0), grid->grid()->text(r, 2), grid->grid()->text(r, 5),
                           grid->grid()->text(r, 6)}
                   .join(QLatin1Char('|'));
    }
    return out;
}

// Clients A1 and A2 of branch BR1 (groups G1 and G2), B1 of BR2 (G1), each with positions in
// NIFTY and one in ACC.
class FonetposWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        createTables(db());
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::fodailypriceTable(),
                                         schema::ratefileTable(), schema::parameterTable()});
        // The current date is a global shared with the rest of the test program, so it is kept
        // here before it is replaced and put back in TearDown.
        savedDate_ = functions::gCurDate;
        functions::gCurDate = QStringLiteral("24-07-2024");
        client(db(), QStringLiteral("A1"), QStringLiteral("BR1"), QStringLiteral("G1"));
        client(db(), QStringLiteral("A2"), QStringLiteral("BR1"), QStringLiteral("G2"));
        client(db(), QStringLiteral("B1"), QStringLiteral("BR2"), QStringLiteral("G1"));
        // The one Greeks row of the seed. The NIFTY calls at strike 100 find it, while the ACC
        // puts find none, so both the filled and the empty Greek cells can be tested.
        greeks(db(), {.optionType = QStringLiteral("CE"),
                      .strike = "100",
                      .futRate = "120",
                      .sigma = "0.2",
                      .delta = "0.6",
                      .gamma = "0.01",
                      .theta = "-36.5",
                      .vega = "10"});
        // The same three positions go to each client, nine in all. Totals are then easy to check:
        // a group of two clients holds 20 futures, -4 calls and 2 puts.
        for (const char* code : {"A1", "A2", "B1"}) {
            const QString c = QString::fromLatin1(code);
            position(db(), {.code = c,
                            .instrumentType = QStringLiteral("FUTIDX"),
                            .optionType = QStringLiteral("FX"),
                            .netQty = "10",
                            .avgRate = "100",
                            .mtm = "5",
                            .optMtm = "5"});
            // The two averages differ on purpose of the checks: the detail must show 3.00 from
            // optNetAvg, and 4.00 would mean that avgRate had been read.
            position(db(), {.code = c,
                            .strike = "100",
                            .netQty = "-2",
                            .avgRate = "4",
                            .optMtm = "1",
                            .optNetAvg = "3"});
            position(db(), {.code = c,
                            .instrumentType = QStringLiteral("OPTSTK"),
                            .symbol = QStringLiteral("ACC"),
                            .optionType = QStringLiteral("PE"),
                            .strike = "50",
                            .netQty = "1",
                            .avgRate = "2"});
        }
        // The window is made after the tables and rows exist, and its grids are prepared before a
        // test may call Show or read a column.
        window = std::make_unique<OptionGreeksWindow>(db());
        window->prepareGrids();
        window->calculateCheck->setChecked(false);  // the rebuild is tested on its own
    }
    void TearDown() override {
        // The window works on the test's database, so it goes before the base class takes that
        // down.
        window.reset();
        functions::gCurDate = savedDate_;
        DatabaseTest::TearDown();
    }

    // Records the messages the window raises, so a test can count and read them, or run code while
    // one is being shown.
    testsupport::MessageRecorder messages;
    std::unique_ptr<OptionGreeksWindow> window;
    // The global date as it was before this test.
    QString savedDate_;
};

TEST_P(FonetposWindowTest, OpensWithItsControlsAndNothingRead) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Option Greeks."));
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    // A second window is needed for the default state, because the fixture has already unticked
    // Calculate in its own.
    OptionGreeksWindow fresh(db());
    fresh.prepareGrids();
    EXPECT_FALSE(fresh.combinedCheck->isChecked());
    EXPECT_EQ(fresh.combinedCheck->text(), QStringLiteral("Combined"));
    EXPECT_TRUE(fresh.calculateCheck->isChecked());
    EXPECT_EQ(fresh.calculateCheck->text(), QStringLiteral("Calculate"));
    EXPECT_EQ(fresh.showButton->text(), QStringLiteral("Show (F8)"));
    EXPECT_EQ(fresh.timerButton->text(), QStringLiteral("Start Timer"));
    EXPECT_FALSE(fresh.refreshTimer->isActive());
    // QTimer counts in milliseconds, so the totals refresh every ten seconds once the timer is
    // started.
    EXPECT_EQ(fresh.refreshTimer->interval(), 10000);
    EXPECT_EQ(fresh.detailTabs->tabText(0), QStringLiteral("Detail"));
    EXPECT_EQ(fresh.detailTabs->tabText(1), QStringLiteral("Symbol Wise Summary"));
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             fresh.viewButton, fresh.dosPrintButton, fresh.exportButton, fresh.exitButton,
             fresh.drillLevelBox, fresh.drillCodeBox, fresh.symbolDrillCodeBox, fresh.symbolDrillLevelBox})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_EQ(fresh.exitButton->text(), QStringLiteral("Exit(Esc)"));
    // The detail already has its 21 blank rows before a read, while the other four grids start
    // with no rows at all.
    EXPECT_EQ(fresh.detailGrid->grid()->rowCount(), 21);
    for (ui::GridView* g : {fresh.branchGrid, fresh.groupGrid, fresh.clientGrid, fresh.symbolGrid})
        EXPECT_EQ(g->grid()->rowCount(), 0);
    QStringList headers;
    for (const ui::GridColumn& c : fresh.detailGrid->grid()->columns()) headers << c.caption;
    EXPECT_EQ(headers.size(), 20);
    // Leaves out the first ten captions and compares columns 10 to 19, the intrinsic value and the
    // Greeks, which later tests address by these numbers.
    EXPECT_EQ(headers.mid(10).join(QLatin1Char('|')),
              QStringLiteral("Intrisinc Value|Sigma|Delta|D. V.|Gamma|G. V.|Theta|T. V.|Vega|V.V"));
    EXPECT_EQ(fresh.symbolGrid->grid()->column(1).caption, QStringLiteral("INTRISINC VALUE"));
    EXPECT_EQ(fresh.groupGrid->grid()->column(0).caption, QStringLiteral("Group Code"));
    EXPECT_TRUE(messages.messages.empty());
}

// No header caption is cut ("Option Type", not "ption Typ"): every column of the five grids is at
// least as wide as its caption needs, at 1366 x 768.
TEST_P(FonetposWindowTest, EveryCaptionIsShownWhole) {
    // The window opens maximized. That state is cleared first so that the size set next is the one
    // the columns are laid out in.
    window->setWindowState(Qt::WindowNoState);
    window->resize(1350, 720);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Clicks the real button, so its connection to Show is covered too, and the widths are
    // measured with data in the grids.
    window->showButton->click();
    for (ui::GridView* view : {window->branchGrid, window->groupGrid, window->clientGrid, window->symbolGrid,
                               window->detailGrid}) {
        SCOPED_TRACE(view->objectName().toStdString());
        const QFontMetrics metrics(view->horizontalHeader()->font());
        for (int c = 0; c < view->grid()->columnCount(); ++c) {
            const QString caption = view->grid()->column(c).caption;
            SCOPED_TRACE(caption.toStdString());
            // The width must exceed the bare text in the header's own font. The next check adds
            // whatever margins the header itself asks for around the caption.
            EXPECT_GT(view->columnWidth(c), metrics.horizontalAdvance(caption));
            EXPECT_GE(view->columnWidth(c), view->horizontalHeader()->sectionSizeHint(c));
        }
    }
    EXPECT_EQ(window->detailGrid->grid()->column(5).caption, QStringLiteral("Option Type"));
}

// After a drill-down on a client, Show fills the three upper grids with everything and the
// detail with that client only.
TEST_P(FonetposWindowTest, ShowBeforeAndAfterAClientDrill) {
    window->showGreeks();
    EXPECT_EQ(keys(window->branchGrid), (QStringList{QStringLiteral("BR1"), QStringLiteral("BR2")}));
    EXPECT_EQ(keys(window->groupGrid), (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
    EXPECT_EQ(keys(window->clientGrid),
              (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")}));
    EXPECT_EQ(window->symbolGrid->grid()->rowCount(), 0) << "Show leaves the symbol grid alone";
    // Three clients with three positions each, as no drill narrows the detail yet.
    EXPECT_EQ(detail(window->detailGrid).size(), 9);

    window->drillIntoClient(1, 2);  // A2
    EXPECT_EQ(window->drillLevelBox->text(), QStringLiteral("C"));
    EXPECT_EQ(window->drillCodeBox->text(), QStringLiteral("A2"));
    // The symbols stand in model column 2 of this grid. They come in alphabetical order, so ACC is
    // the first row and NIFTY the second in later tests as well.
    EXPECT_EQ(keys(window->symbolGrid, 2), (QStringList{QStringLiteral("ACC"), QStringLiteral("NIFTY")}));
    // The detail is ordered by code, then symbol, then option type, which puts the ACC put at row
    // 0, the NIFTY call at row 1 and the future at row 2. Other tests rely on these positions.
    const QStringList a2{QStringLiteral("A2|ACC|PE|1"), QStringLiteral("A2|NIFTY|CE|-2"),
                         QStringLiteral("A2|NIFTY|FX|10")};
    EXPECT_EQ(detail(window->detailGrid), a2);

    // Reads again without touching the drill boxes: the client grid lists everyone, but the detail
    // still obeys level C and code A2.
    window->showGreeks();
    EXPECT_EQ(keys(window->clientGrid),
              (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")}));
    EXPECT_EQ(detail(window->detailGrid), a2) << "the drill state stays in force";
    EXPECT_TRUE(messages.messages.empty());

    // The picture for looking at by eye is taken in the SQLite run alone. The window leaves its
    // maximized state first so the new size holds.
    if (isSqlite()) {
        window->showNormal();
        window->resize(1280, 800);
        window->detailTabs->setCurrentIndex(0);
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral("/tmp/greeks-window.png")));
    }
}

// P & L and intrinsic value show their digits grouped in the totals grids, the Greek values not.
TEST_P(FonetposWindowTest, TotalsGroupTheDigitsOfTheirAmounts) {
    // New branch, group and client codes that sort after the seeded ones, so this client's totals
    // are the last row in each of the three grids.
    client(db(), QStringLiteral("C1"), QStringLiteral("BR3"), QStringLiteral("G3"));
    position(db(), {.code = QStringLiteral("C1"),
                    .instrumentType = QStringLiteral("FUTIDX"),
                    .optionType = QStringLiteral("FX"),
                    .netQty = "12000",
                    .avgRate = "100",
                    .mtm = "-1234567.25",
                    .optMtm = "-1234567.25"});
    window->showGreeks();
    for (ui::GridView* grid : {window->branchGrid, window->groupGrid, window->clientGrid}) {
        const ui::GridModel* g = grid->grid();
        const int last = g->rowCount() - 1;
        ASSERT_GE(last, 0);
        // The grouping is the Indian one, three digits and then pairs: 1234567.25 becomes
        // 12,34,567.25. The delta value of a future is its quantity, 12000, and stays without
        // separators.
        EXPECT_EQ(QStringList({g->text(last, 1), g->text(last, 2), g->text(last, 3)}),
                  QStringList({QStringLiteral("-12,34,567.25"), QStringLiteral("-12,34,567.25"),
                               QStringLiteral("12000")}))
            << g->column(0).caption.toStdString();
    }
    // The index counts from 0 and the drill row from 1: C1 is at index 3, so row 4 is drilled.
    window->drillIntoClient(1, static_cast<int>(keys(window->clientGrid).indexOf(QStringLiteral("C1"))) + 1);
    ASSERT_EQ(window->symbolGrid->grid()->rowCount(), 1);
    EXPECT_EQ(window->symbolGrid->grid()->text(0, 0), QStringLiteral("-12,34,567.25"));
    // The symbol grid shows the delta value with four decimals, where the totals grids show none.
    EXPECT_EQ(window->symbolGrid->grid()->text(0, 3), QStringLiteral("12000.0000"));
}

// The branch and group grids keep all their rows after a group drill. The detail follows the drill
// too, as the count of six below shows.
TEST_P(FonetposWindowTest, GroupDrillNarrowsOnlyTheClientAndSymbolGrids) {
    window->showGreeks();
    window->drillIntoGroup(3, 1);  // G1, from any data column
    EXPECT_EQ(keys(window->branchGrid), (QStringList{QStringLiteral("BR1"), QStringLiteral("BR2")}));
    EXPECT_EQ(keys(window->groupGrid), (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
    EXPECT_EQ(keys(window->clientGrid), (QStringList{QStringLiteral("A1"), QStringLiteral("B1")}));
    // NIFTY of G1: 2 x 10 futures and 2 x -2 calls of delta 0.6.
    ASSERT_EQ(window->symbolGrid->grid()->rowCount(), 2);
    // Row 1 is NIFTY, after ACC. The sum is 20 - 4 x 0.6 = 20 - 2.4 = 17.6.
    EXPECT_EQ(window->symbolGrid->grid()->text(1, 3), QStringLiteral("17.6000"));
    // Two clients of G1 with three positions each.
    EXPECT_EQ(detail(window->detailGrid).size(), 6);
    // A group drill is recorded in the symbol grid's own pair of boxes, as code G1 and level G.
    EXPECT_EQ(window->symbolDrillCodeBox->text(), QStringLiteral("G1"));
    EXPECT_EQ(window->symbolDrillLevelBox->text(), QStringLiteral("G"));
}

TEST_P(FonetposWindowTest, CombinedAfterABranchDrill) {
    window->showGreeks();
    window->drillIntoBranch(1, 1);  // BR1: clients A1 and A2
    EXPECT_EQ(keys(window->groupGrid), (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
    EXPECT_EQ(keys(window->clientGrid), (QStringList{QStringLiteral("A1"), QStringLiteral("A2")}));
    // Combined takes effect with the next Show. The positions of the drilled clients are then
    // summed by contract, and the code column reads "xx" because a row no longer belongs to one
    // client.
    window->combinedCheck->setChecked(true);
    window->showGreeks();
    EXPECT_EQ(detail(window->detailGrid),
              (QStringList{QStringLiteral("xx|ACC|PE|2"), QStringLiteral("xx|NIFTY|CE|-4"),
                           QStringLiteral("xx|NIFTY|FX|20")}));
    // The summed calls: average 0, so the intrinsic value is (F - K) q = (120 - 100) x -4.
    ui::GridModel* g = window->detailGrid->grid();
    EXPECT_EQ(g->text(1, 1), QStringLiteral("xx"));
    EXPECT_EQ(g->text(1, 7), QStringLiteral("0.00"));
    // The mark to market of the two calls is added up, 1 + 1.
    EXPECT_EQ(g->text(1, 9), QStringLiteral("2.00"));
    EXPECT_EQ(g->text(1, 10), QStringLiteral("-80.00"));
    // The product is -2.4, which is rounded to a whole number for display. The sign is kept here,
    // unlike in the branch totals.
    EXPECT_EQ(g->text(1, 13), QStringLiteral("-2"));  // 0.6 x -4, no decimals
    // The ACC put has no Greeks row: columns 11 to 20 stay empty.
    for (int c = 10; c < 20; ++c) EXPECT_TRUE(g->isEmpty(0, c)) << c;
    // A future: intrinsic its OPT_MTM, delta 1, delta value q.
    EXPECT_EQ(g->text(2, 10), QStringLiteral("10.00"));
    EXPECT_EQ(g->text(2, 12), QStringLiteral("1.0000"));
    EXPECT_EQ(g->text(2, 13), QStringLiteral("20"));
    EXPECT_TRUE(g->isEmpty(2, 11));
}

// The detail's own average rate (OPT_NET_AVG) and the per-day and per-point Greeks.
TEST_P(FonetposWindowTest, DetailFiguresOfAnOption) {
    window->showGreeks();
    window->drillIntoClient(1, 1);  // A1
    ui::GridModel* g = window->detailGrid->grid();
    // Stops here if row 1 is not the call, since the figures below would then be compared with
    // those of another position.
    ASSERT_EQ(g->text(1, 5), QStringLiteral("CE"));
    EXPECT_EQ(g->text(1, 3), QStringLiteral("25-07-2024"));
    EXPECT_EQ(g->text(1, 7), QStringLiteral("3.00"));
    // Worked through, -40 + 6 = -34. With the other average of 4 it would come to -32.
    EXPECT_EQ(g->text(1, 10), QStringLiteral("-34.00"));  // (120 - 100) x -2 - (-2 x 3)
    EXPECT_EQ(g->text(1, 11), QStringLiteral("0.2000"));
    EXPECT_EQ(g->text(1, 16), QStringLiteral("-0.1000"));  // -36.5 / 365
    EXPECT_EQ(g->text(1, 18), QStringLiteral("0.1000"));   // 10 / 100
    EXPECT_EQ(g->text(1, 13), QStringLiteral("-1"));       // 0.6 x -2, no decimals
}

// Every figure of the detail is the nearest double of its exact value, long per-day and
// per-point Greeks (38 digits after the division) as much as short ones.
TEST_P(FonetposWindowTest, DetailCellsHoldTheNearestDoubleOfEachFigure) {
    // The figures are kept as text so that they reach the database exactly as written, without
    // passing through a double first.
    struct Case {
        const char* name;
        const char* delta;
        const char* gamma;
        const char* theta;
        const char* vega;
    };
    // Theta is divided by 365 and vega by 100. A theta of -1 gives -1 / 365, which has no finite
    // decimal form and so tests the rounding of a long quotient.
    const Case cases[] = {
        {"short figures", "0.6", "0.01", "-36.5", "10"},
        {"figures of many digits", "0.512345678912", "0.0123456789", "-12.3456", "8.7654"},
        {"a third of a day", "-0.4877", "0.00001", "-1", "0.3333333"},
        {"large figures", "0.99999999", "1234.5678", "-98765.4321987", "123456.789012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the seeded row first, so that the case's row is the single one for this
        // contract.
        db().exec(QStringLiteral("DELETE FROM SYSADM.GREEKS"));
        greeks(db(), {.optionType = QStringLiteral("CE"),
                      .strike = "100",
                      .futRate = "120.35",
                      .sigma = "0.2345",
                      .delta = c.delta,
                      .gamma = c.gamma,
                      .theta = c.theta,
                      .vega = c.vega});
        window->showGreeks();
        // The expected figures come from the reader itself, called without a drill and without
        // combining. It must return the rows in the order of the grid, which the check of the code
        // in each row supports.
        const std::vector<positions::greeks::DetailRow> rows = positions::greeks::readDetail(db(), {}, false);
        ASSERT_EQ(rows.size(), 9u);
        ui::GridModel* g = window->detailGrid->grid();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const positions::greeks::DetailRow& d = rows[r];
            const int row = static_cast<int>(r);
            ASSERT_EQ(g->text(row, 0), d.code);
            // Pairs each numeric column with its field. Columns 0 to 3 and 5 are missing because
            // they hold text or a date.
            const std::pair<int, const core::Decimal*> figures[] = {
                {4, &d.strike},      {6, &d.netQty},     {7, &d.avgRate},     {8, &d.closeRate},
                {9, &d.mtm},         {10, &d.intrinsic}, {11, &d.sigma},      {12, &d.delta},
                {13, &d.deltaValue}, {14, &d.gamma},     {15, &d.gammaValue}, {16, &d.theta},
                {17, &d.thetaValue}, {18, &d.vega},      {19, &d.vegaValue}};
            for (const auto& [column, figure] : figures) {
                SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
                // A missing figure must leave the cell empty. A zero there would read as a real
                // value.
                if (figure->isNull()) {
                    EXPECT_TRUE(g->isEmpty(row, column));
                } else {
                    // EXPECT_EQ compares doubles exactly, so a result that is off by the last bit
                    // fails. A tolerance would hide the double rounding this test looks for.
                    EXPECT_EQ(g->value(row, column).toDouble(), figure->toDouble());
                }
            }
        }
    }
}

// The symbol drill combines two conditions, the symbol of the chosen row and the drill made before
// it. The detail thus never widens to other clients holding the same symbol.
TEST_P(FonetposWindowTest, SymbolGridDrillListsThatSymbolOfTheDrill) {
    window->showGreeks();
    window->showSymbolPositions(2, 1);
    EXPECT_EQ(detail(window->detailGrid).size(), 9) << "no drill yet: nothing happens";
    window->drillIntoBranch(1, 2);  // BR2: client B1
    ASSERT_EQ(keys(window->symbolGrid, 2), (QStringList{QStringLiteral("ACC"), QStringLiteral("NIFTY")}));
    // Column 3 holds the symbol itself and does not react, so the detail keeps the three positions
    // of B1.
    window->showSymbolPositions(3, 2);  // the symbol column: nothing
    EXPECT_EQ(detail(window->detailGrid).size(), 3);
    window->showSymbolPositions(2, 2);
    EXPECT_EQ(detail(window->detailGrid),
              (QStringList{QStringLiteral("B1|NIFTY|CE|-2"), QStringLiteral("B1|NIFTY|FX|10")}));
    // The branch drill left one row in the client grid, so B1 is now row 1, though it was row 3
    // after Show.
    window->drillIntoClient(1, 1);  // B1, the only client of the branch
    window->showSymbolPositions(2, 1);
    EXPECT_EQ(detail(window->detailGrid), (QStringList{QStringLiteral("B1|ACC|PE|1")}));
}

// Positions outside the data must leave the drill state as it was. If a rejected drill still wrote
// its boxes, the next Show would narrow the detail to a wrong or empty code.
TEST_P(FonetposWindowTest, RowHeaderAndEmptyRowsDoNothing) {
    window->showGreeks();
    const QStringList before = detail(window->detailGrid);
    const struct {
        const char* name;
        int column;
        int row;
    } cases[] = {{"row header", 0, 1}, {"below the rows", 1, 9}, {"header row", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->drillIntoBranch(c.column, c.row);
        window->drillIntoGroup(c.column, c.row);
        window->drillIntoClient(c.column, c.row);
        EXPECT_TRUE(window->drillLevelBox->text().isEmpty());
        EXPECT_TRUE(window->symbolDrillCodeBox->text().isEmpty());
        EXPECT_EQ(window->symbolGrid->grid()->rowCount(), 0);
        EXPECT_EQ(detail(window->detailGrid), before);
    }
    // A total row whose key is empty (clients without a branch) does nothing either.
    client(db(), QStringLiteral("Z1"), {}, {});
    position(db(), {.code = QStringLiteral("Z1"), .strike = "100", .netQty = "1"});
    window->showGreeks();
    ASSERT_EQ(keys(window->branchGrid).last(), QString());
    // The row count is also the number of the last row when counting from 1, which is the row with
    // the empty key.
    window->drillIntoBranch(1, window->branchGrid->grid()->rowCount());
    EXPECT_TRUE(window->drillLevelBox->text().isEmpty());
}

// The height is the larger of 21 and the positions plus one, so at least one blank row remains at
// the end: 20 positions still fit in 21 rows, and 25 need 26.
TEST_P(FonetposWindowTest, DetailKeepsTwentyOneRowsOrOneMoreThanPositions) {
    const struct {
        int positions;
        int rows;
    } cases[] = {{0, 21}, {20, 21}, {25, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.positions);
        db().exec(QStringLiteral("DELETE FROM SYSADM.NETPOS"));
        for (int i = 0; i < c.positions; ++i) {
            // Kept in a variable because the position holds a plain pointer into it, which must
            // stay valid until the insert is done. The changing strike makes each position a
            // contract of its own.
            const QByteArray strike = QByteArray::number(100 + i);
            position(db(), {.code = QStringLiteral("A1"), .strike = strike.constData(), .netQty = "1"});
        }
        window->showGreeks();
        EXPECT_EQ(window->detailGrid->grid()->rowCount(), c.rows);
        EXPECT_EQ(detail(window->detailGrid).size(), c.positions);
    }
}

// "PA" finds no Greeks row, not even the "PE" one of its contract; "PE" takes the put rule.
TEST_P(FonetposWindowTest, OtherOptionTypesShowNoGreeks) {
    // Adds a put row with a future rate below the strike, so the put rule gives a positive
    // intrinsic value of 10. The call rule would give -10.
    greeks(db(), {.optionType = QStringLiteral("PE"), .strike = "100", .futRate = "90", .delta = "-0.5"});
    db().exec(QStringLiteral("DELETE FROM SYSADM.NETPOS"));
    for (const char* type : {"PA", "PE"}) {
        position(db(), {.code = QStringLiteral("A1"),
                        .optionType = QString::fromLatin1(type),
                        .strike = "100",
                        .netQty = "1"});
    }
    window->showGreeks();
    ui::GridModel* g = window->detailGrid->grid();
    ASSERT_EQ(detail(window->detailGrid),
              (QStringList{QStringLiteral("A1|NIFTY|PA|1"), QStringLiteral("A1|NIFTY|PE|1")}));
    for (int c = 10; c < 20; ++c) EXPECT_TRUE(g->isEmpty(0, c)) << c;
    EXPECT_EQ(g->text(1, 12), QStringLiteral("-0.5000"));
    EXPECT_EQ(g->text(1, 10), QStringLiteral("10.00")) << "the put rule: (100 - 90) x 1";
    EXPECT_EQ(keys(window->branchGrid), (QStringList{QStringLiteral("BR1")})) << "the totals leave PA out";
    // The delta value is 0.5 in absolute terms and shows as 1 because the column has no decimals.
    EXPECT_EQ(window->branchGrid->grid()->text(0, 3), QStringLiteral("1")) << "only the put's |-0.5 x 1|";
}

// One method both starts and stops the timer, and the button names the action that comes next. The
// refresh is called directly, so the test need not wait for a tick.
TEST_P(FonetposWindowTest, TimerButtonAndRefresh) {
    EXPECT_EQ(window->timerButton->text(), QStringLiteral("Start Timer"));
    window->switchTimer();
    EXPECT_TRUE(window->refreshTimer->isActive());
    EXPECT_EQ(window->timerButton->text(), QStringLiteral("Stop Timer"));
    // A tick refreshes the three upper grids with every group and client, not the lower ones.
    window->showGreeks();
    // Narrows the client grid to A2, so that the refresh has something to undo.
    window->drillIntoGroup(1, 2);  // G2
    ASSERT_EQ(keys(window->clientGrid), (QStringList{QStringLiteral("A2")}));
    const QStringList lower = detail(window->detailGrid);
    window->refreshTotals();
    EXPECT_EQ(keys(window->clientGrid),
              (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")}));
    EXPECT_EQ(keys(window->symbolGrid, 2), (QStringList{QStringLiteral("ACC"), QStringLiteral("NIFTY")}));
    // The lower grids still belong to G2 after the refresh, although the client grid above them
    // lists everyone again.
    EXPECT_EQ(detail(window->detailGrid), lower);
    EXPECT_TRUE(window->refreshTimer->isActive());
    window->switchTimer();
    EXPECT_FALSE(window->refreshTimer->isActive());
    EXPECT_EQ(window->timerButton->text(), QStringLiteral("Start Timer"));
}

// Every cell of a grid's rows, a row a line.
QStringList cells(ui::GridView* grid) {
    // Compares displayed text, so a null cell and an empty string look the same here. The detail
    // test further down compares the stored values for that reason.
    QStringList out;
    for (int r = 0; r < grid->grid()->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->grid()->columnCount(); ++c) row << grid->grid()->text(r, c);
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// Refreshes after drills and changed positions show what a window opened afresh shows: nothing of
// an earlier read stays behind.
TEST_P(FonetposWindowTest, RefreshAfterChangesMatchesAFreshWindow) {
    window->showGreeks();
    window->drillIntoClient(1, 3);  // B1
    window->drillIntoGroup(1, 1);   // G1
    // A2 is the one client of G2, so this empties a whole group as well and its row has to
    // disappear from the group grid.
    db().exec(QStringLiteral("DELETE FROM SYSADM.NETPOS WHERE CODE = 'A2'"));
    position(db(), {.code = QStringLiteral("B1"),
                    .symbol = QStringLiteral("BANKNIFTY"),
                    .strike = "100",
                    .netQty = "7",
                    .avgRate = "1.5",
                    .optMtm = "-3.25"});
    window->refreshTotals();
    OptionGreeksWindow fresh(db());
    fresh.prepareGrids();
    // A new window has Calculate ticked, and its Show would rebuild the Greeks table. Unticked, it
    // reads the same rows as the window it is compared with.
    fresh.calculateCheck->setChecked(false);
    fresh.showGreeks();
    for (const auto& [mine, theirs] :
         {std::pair{window->branchGrid, fresh.branchGrid}, std::pair{window->groupGrid, fresh.groupGrid},
          std::pair{window->clientGrid, fresh.clientGrid}}) {
        SCOPED_TRACE(mine->objectName().toStdString());
        // Without this check two empty grids would count as a match.
        EXPECT_FALSE(cells(theirs).isEmpty());
        EXPECT_EQ(cells(mine), cells(theirs));
    }
    EXPECT_EQ(keys(window->clientGrid), (QStringList{QStringLiteral("A1"), QStringLiteral("B1")}));
}

// Show after Show, with more or fewer positions and NULL figures where there were values (and
// the other way round), leaves the detail as a window opened afresh shows it, cell for cell.
TEST_P(FonetposWindowTest, DetailRefilledMatchesAFreshWindow) {
    // The row count moves up and down across the minimum, 26, 21, 31, 21 and 23, so the grid both
    // drops old rows and blanks ones it keeps.
    const int counts[] = {25, 3, 30, 0, 22};
    for (std::size_t step = 0; step < std::size(counts); ++step) {
        SCOPED_TRACE(counts[step]);
        db().exec(QStringLiteral("DELETE FROM SYSADM.NETPOS"));
        for (int i = 0; i < counts[step]; ++i) {
            // Turn by turn a future, an option with its Greeks row and one without, and a
            // position without an expiry, shifted at each step.
            const int kind = (i + int(step)) % 4;
            // Strike 100 is the one with a Greeks row. The others start at 200 and find none.
            // Positions of kind 1 for the same client are alike, and the detail must still list
            // each of them.
            const QByteArray strike = QByteArray::number(kind == 1 ? 100 : 200 + i);
            // The strike is a pointer into the byte array above and is used before that goes out
            // of scope. A future has no strike, so it passes null.
            Position p{.code = i % 2 ? QStringLiteral("A1") : QStringLiteral("B1"),
                       .strike = kind == 0 ? nullptr : strike.constData(),
                       .netQty = "3",
                       .avgRate = "1.5"};
            if (kind == 0) p.optionType = QStringLiteral("FX");
            if (kind == 3) p.expiry = QDate();
            position(db(), p);
        }
        window->showGreeks();
        OptionGreeksWindow fresh(db());
        fresh.prepareGrids();
        fresh.calculateCheck->setChecked(false);
        fresh.showGreeks();
        ui::GridModel* mine = window->detailGrid->grid();
        ui::GridModel* theirs = fresh.detailGrid->grid();
        ASSERT_EQ(mine->rowCount(), theirs->rowCount());
        EXPECT_EQ(detail(window->detailGrid).size(), counts[step]);
        for (int r = 0; r < mine->rowCount(); ++r) {
            const QVariantList a = mine->rowValues(r);
            const QVariantList b = theirs->rowValues(r);
            ASSERT_EQ(a.size(), b.size()) << "row " << r;
            for (qsizetype c = 0; c < a.size(); ++c) {
                // Nullness is compared apart from the value, so a blank cell cannot pass for one
                // that holds a zero or an empty string.
                EXPECT_EQ(a[c].isNull(), b[c].isNull()) << "row " << r << " column " << c;
                EXPECT_EQ(a[c], b[c]) << "row " << r << " column " << c;
            }
        }
    }
}

// The rebuild's failure is shown while Show runs; a tick or a drill-down meanwhile is passed
// over, and Show then fills the grids from the table as it was.
TEST_P(FonetposWindowTest, RebuildFailureReportedAndTickDuringShowSkipped) {
    window->calculateCheck->setChecked(true);
    // Text that cannot be read as a date makes the rebuild fail. TearDown restores the real date.
    functions::gCurDate = QStringLiteral("not a date");
    // Starts at a count no grid can have, so a callback that never ran would fail the check for 0
    // below.
    int grid2RowsDuringBox = -1;
    bool busyDuringBox = false;
    // Runs while the message is up, that is, in the middle of Show. The window must report itself
    // busy, and the refresh and the drill called from here must return without reading.
    messages.whileShown = [&](const msg::Message&) {
        busyDuringBox = window->isBusy();
        window->refreshTotals();
        window->drillIntoBranch(1, 1);
        grid2RowsDuringBox = window->branchGrid->grid()->rowCount();
    };
    window->showGreeks();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(busyDuringBox);
    // The message comes before the grids are filled, so the branch grid is still empty at this
    // point. A refresh that was let through would have given it two rows.
    EXPECT_EQ(grid2RowsDuringBox, 0) << "the tick was passed over";
    EXPECT_TRUE(window->drillLevelBox->text().isEmpty()) << "the drill-down was passed over";
    EXPECT_EQ(keys(window->branchGrid), (QStringList{QStringLiteral("BR1"), QStringLiteral("BR2")}));
    EXPECT_EQ(window->detailGrid->grid()->text(1, 12), QStringLiteral("0.6000")) << "the Greeks as they were";
    // The busy state must end even after a failed rebuild, or later ticks and drills would be
    // passed over for good.
    EXPECT_FALSE(window->isBusy());
}

// With "Calculate" ticked Show rebuilds the table: no option in the trade table leaves it empty.
// An empty NETPOS gives empty totals and 21 blank detail rows, without a message.
TEST_P(FonetposWindowTest, ShowRebuildsAndCopesWithNoPositions) {
    db().exec(QStringLiteral("DELETE FROM SYSADM.NETPOS"));
    window->calculateCheck->setChecked(true);
    window->showGreeks();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The seeded Greeks row is gone, which shows that the rebuild ran and did not merely add to
    // the old contents.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.GREEKS")).toInt(), 0);
    for (ui::GridView* g : {window->branchGrid, window->groupGrid, window->clientGrid})
        EXPECT_EQ(g->grid()->rowCount(), 0);
    EXPECT_EQ(window->detailGrid->grid()->rowCount(), 21);
    EXPECT_TRUE(detail(window->detailGrid).isEmpty());
}

// SYSADM.NETPOS is filled by the back office alone: Show and the refresh say when it is empty,
// and say nothing once it has rows.
TEST_P(FonetposWindowTest, AnEmptyPositionTableIsNamed) {
    const QString said =
        QStringLiteral("SYSADM.NETPOS is empty: the back office fills it with the clients' net positions.");
    window->showGreeks();
    // The window is not on the screen, so isVisible would be false either way. isVisibleTo asks
    // whether the label would appear if the window were shown.
    EXPECT_FALSE(window->emptySourceLabel->isVisibleTo(window.get()));
    db().exec(QStringLiteral("DELETE FROM SYSADM.NETPOS"));
    window->refreshTotals();
    EXPECT_TRUE(window->emptySourceLabel->isVisibleTo(window.get()));
    EXPECT_EQ(window->emptySourceLabel->text(), said);
    // Hidden by hand so that Show has to bring the label back itself, rather than find it left
    // over from the refresh.
    window->emptySourceLabel->hide();
    window->showGreeks();
    EXPECT_TRUE(window->emptySourceLabel->isVisibleTo(window.get()));
    EXPECT_EQ(window->emptySourceLabel->text(), said);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    if (isSqlite()) {
        window->showNormal();
        window->resize(1366, 768);
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir::temp().filePath(QStringLiteral("greeks-empty-source.png"))));
    }
}

// A failing read: one "Error" message with the database's reason alone (no statement), the
// grids as they were.
TEST_P(FonetposWindowTest, FailingReadShowsTheDatabaseReasonAlone) {
    // Fills the grids first, so that there is something to be kept when the next read fails.
    window->showGreeks();
    ASSERT_TRUE(messages.messages.empty());
    db().exec(QStringLiteral("DROP TABLE SYSADM.NETPOS"));
    window->showGreeks();
    // One message for the whole Show, although several grids depend on the missing table.
    ASSERT_EQ(messages.messages.size(), 1u);
    const msg::Message& shown = messages.messages[0];
    EXPECT_EQ(shown.title, QStringLiteral("Error"));
    EXPECT_EQ(shown.icon, msg::Icon::Information);
    // The case of the table name in the reason depends on the database, so it is ignored.
    EXPECT_TRUE(shown.text.contains(QStringLiteral("netpos"), Qt::CaseInsensitive))
        << shown.text.toStdString();
    EXPECT_FALSE(shown.text.contains(QStringLiteral("Statement:"))) << shown.text.toStdString();
    EXPECT_EQ(keys(window->branchGrid), (QStringList{QStringLiteral("BR1"), QStringLiteral("BR2")}));
}

TEST_P(FonetposWindowTest, EscapeCloses) {
    window->show();
    // Waits until the window is really on the screen before the key is sent, so that closing it is
    // what makes it invisible.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// Tests written with TEST_P need their fixture instantiated with parameters before they can run,
// and this line does it for the class above.
BRENIT_DATABASE_TEST_SUITE(FonetposWindowTest);

}  // namespace
