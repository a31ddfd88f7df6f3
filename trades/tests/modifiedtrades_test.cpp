// The modified trades list: which rows it holds and in what order, and its window's grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "core/ui/statuslabel.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "trades/modifiedtrades.h"
#include "trades/tests/tradetable.h"
#include "trades/ui/modifiedtradeswindow.h"

namespace {

using tradestest::Trade;

// Each test gets a database holding just the fotrnmast table, fills it through insertTrade(),
// opens a ModifiedTradesWindow and reads the grid back with column(). The window picks up stored
// rows when showRows() or F8 runs, so rows must be inserted before that.
class ModifiedTradesTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { testsupport::createTables(db(), {schema::fotrnmastTable()}); }

    // `count` modified trades, each a '12' row (trade numbers from `first`).
    void insertModified(int count, int first = 5000) {
        // Numbers run from first to first + count - 1, so no two of these trades share a number
        // and each gives exactly one row in the list.
        for (int i = 0; i < count; ++i)
            tradestest::insertTrade(db(), {.tradeNo = QString::number(first + i), .status = "12"});
    }
    // Column `column` of every filled row.
    static QStringList column(const trades::ModifiedTradesWindow& w, int column) {
        // A row counts as filled when its trade number, column 0, is not empty. The empty rows
        // after the list drop out, while an empty cell in another column still gives an entry, so
        // lists of different columns match row by row.
        QStringList cells;
        for (int r = 0; r < w.reportGrid->grid()->rowCount(); ++r)
            if (!w.reportGrid->grid()->isEmpty(r, 0)) cells << w.reportGrid->grid()->text(r, column);
        return cells;
    }

    testsupport::MessageRecorder messages;
};

TEST_P(ModifiedTradesTest, EveryRowOfAModifiedTradeNumberByTradeNumberThenAsStored) {
    // Trade 3001 is listed with all three rows because one of them, C, has status 12. D shares
    // only the trade number with it, not client or date, and still belongs to the list. 3002 and
    // 3003 have no such row and stay out.
    tradestest::insertTrade(db(), {.tradeNo = "3001", .orderNo = "A", .status = "11"});
    tradestest::insertTrade(db(), {.tradeNo = "3002", .orderNo = "B", .status = "11"});
    tradestest::insertTrade(db(), {.tradeNo = "3001", .orderNo = "C", .status = "12"});
    tradestest::insertTrade(db(), {.tradeNo = "3001",
                                   .orderNo = "D",
                                   .status = "EX",
                                   .client = "OTHER",
                                   .tradeDate = QDate(2022, 6, 1)});
    // 2999 is stored after 3001 but listed first. Its rows E (12) and G (11) must keep the order
    // they were stored in; a sort by status would put G first.
    tradestest::insertTrade(db(), {.tradeNo = "2999", .orderNo = "E", .status = "12"});
    tradestest::insertTrade(db(), {.tradeNo = "3003", .orderNo = "F", .status = "13"});
    tradestest::insertTrade(db(), {.tradeNo = "2999", .orderNo = "G", .status = "11"});
    trades::ModifiedTradesWindow w(db());
    w.showRows();
    EXPECT_EQ(column(w, 0), (QStringList{"2999", "2999", "3001", "3001", "3001"}));
    EXPECT_EQ(column(w, 1), (QStringList{"E", "G", "A", "C", "D"}));
    EXPECT_EQ(column(w, 2), (QStringList{"12", "11", "11", "12", "EX"}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(ModifiedTradesTest, CellsAreShownAsStoredTheExpiryAsADayAndThePriceWithTwoDecimals) {
    tradestest::insertTrade(db(), {.tradeNo = "1",
                                   .orderNo = "9001",
                                   .status = "12",
                                   .client = "CL9",
                                   .instrument = "OPTIDX",
                                   .symbol = "BANKNIFTY",
                                   .expiry = QDate(2022, 7, 28),
                                   .strike = "35500.5",
                                   .optionType = "CE",
                                   .quantity = "-25",
                                   .price = "102.5",
                                   .userId = "U7",
                                   .ctclId = "400011122233344"});
    trades::ModifiedTradesWindow w(db());
    w.showRows();
    QStringList row;
    for (int c = 0; c < 12; ++c) row << w.reportGrid->grid()->text(0, c);
    EXPECT_EQ(row, (QStringList{"1", "9001", "12", "CL9", "BANKNIFTY", "28-07-2022", "35500.5", "CE", "-25",
                                "102.50", "U7", "400011122233344"}));
}

TEST_P(ModifiedTradesTest, EighteenRowsAsDesignedAndOneEmptyRowAfterTheList) {
    // The grid has max(18, records + 1) rows: 17 records leave one row of the 18 empty, 18 records
    // need a nineteenth, 40 need 41.
    const struct {
        int records;
        int rows;
    } cases[] = {{0, 18}, {17, 18}, {18, 19}, {40, 41}};
    trades::ModifiedTradesWindow w(db());
    EXPECT_EQ(w.reportGrid->grid()->rowCount(), 18) << "before the first Show";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        // The window and the table serve all four cases, and insertModified() starts at 5000 each
        // time, so the rows of the case before must go first.
        db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
        insertModified(c.records);
        w.showRows();
        w.showRows();  // twice: one list
        EXPECT_EQ(w.reportGrid->grid()->rowCount(), c.rows);
        EXPECT_EQ(column(w, 0).size(), c.records);
        // An empty list says why under the grid; a list hides the line.
        EXPECT_EQ(w.emptyResultLine->text(), c.records == 0 ? trades::noModifiedTradesText() : QString());
        // The window is not shown in this test, so isVisible() would be false for any child;
        // isVisibleTo() tells whether the line would appear with its window.
        EXPECT_EQ(w.emptyResultLine->isVisibleTo(&w), c.records == 0);
    }
    EXPECT_EQ(
        trades::noModifiedTradesText(),
        QStringLiteral("No trade has been modified: no trade has a row of status 12 (a modification)."));
    EXPECT_TRUE(messages.messages.empty());

    // A Show that fails says so in its message, not in the line.
    db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
    // The last case listed 40 trades and hid the line. This empty Show brings it back, so that the
    // failing Show below has a line to hide.
    w.showRows();
    ASSERT_TRUE(w.emptyResultLine->isVisibleTo(&w));
    db().exec(QStringLiteral("drop table sysadm.fotrnmast"));
    w.showRows();
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_FALSE(w.emptyResultLine->isVisibleTo(&w));
}

TEST_P(ModifiedTradesTest, F8FromAnyControlShowsAndEscCloses) {
    insertModified(3);
    trades::ModifiedTradesWindow w(db());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Modified Trades List"));
    EXPECT_EQ(w.showButton->text(), QStringLiteral("Show(F8)"));
    EXPECT_EQ(w.exitButton->text(), QStringLiteral("Exit(Esc)"));
    QStringList headers;
    for (const ui::GridColumn& c : w.reportGrid->grid()->columns()) headers << c.caption;
    EXPECT_EQ(headers,
              (QStringList{"Trade No", "Order No", "Trade Status", "Code", "Symbol", "Expiry Date",
                           "Strike Price", "Option Type", "Qty", "Trade Price", "Userid", "CTCL ID"}));
    w.show();
    QApplication::setActiveWindow(&w);
    // Window shortcuts fire only in the active window, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.reportGrid->setFocus();
    QTest::keyClick(w.reportGrid, Qt::Key_F8);
    EXPECT_EQ(column(w, 0).size(), 3) << "F8 in the grid shows the list";
    // With the three trades deleted, a Shift+F8 that did nothing would leave them in the grid; the
    // empty column shows that the list was read again.
    db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
    w.exitButton->setFocus();
    QTest::keyClick(w.exitButton, Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_TRUE(column(w, 0).isEmpty()) << "Shift+F8 too";
    QTest::keyClick(w.reportGrid, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

BRENIT_DATABASE_TEST_SUITE(ModifiedTradesTest);

}  // namespace
