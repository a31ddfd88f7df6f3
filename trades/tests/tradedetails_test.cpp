// The trade details window: the normal trades of the business date, its filters, its grid and
// the Excel export of its hidden button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "trades/tests/tradetable.h"
#include "trades/ui/tradedetailwindow.h"

namespace {

using tradestest::Trade;

// Tests store trades, open a window through window() and compare what showTrades() puts in the
// grid. Day, clock, output folder and message recorder are members, so each test starts with its
// own and they outlive the window, which is a local of the test.
class TradeDetailTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { testsupport::createTables(db(), {schema::fotrnmastTable()}); }

    // The output folder is set before the caller gets the window, so an export writes into the
    // temporary directory of the test. The caller owns the window.
    std::unique_ptr<trades::TradeDetailWindow> window() {
        auto w = std::make_unique<trades::TradeDetailWindow>(db());
        w->setOutputFolder(output.path());
        return w;
    }
    // Column `column` of every filled row.
    static QStringList column(const trades::TradeDetailWindow& w, int column) {
        QStringList cells;
        // Here the trade number is column 2, and an empty one marks an unfilled row; a trade with
        // an empty CTCL id in the last column still counts.
        for (int r = 0; r < w.tradeGrid->grid()->rowCount(); ++r)
            if (!w.tradeGrid->grid()->isEmpty(r, 2)) cells << w.tradeGrid->grid()->text(r, column);
        return cells;
    }

    // The program started on 21 Jul 2022 and runs past midnight.
    testsupport::Restore<QString> businessDate{functions::gCurDate, QStringLiteral("21-07-2022")};
    // The clock is a day ahead of gCurDate. A window that took its day from the clock would list
    // trade 6 alone in the first test instead of the trades of the 21st.
    testsupport::FixedClock clock{QDateTime(QDate(2022, 7, 22), QTime(0, 30))};
    QTemporaryDir output;
    testsupport::MessageRecorder messages;
};

TEST_P(TradeDetailTest, TheNormalTradesOfTheStartDayNarrowedExactly) {
    tradestest::insertTrade(db(), {.tradeNo = "1", .client = "A1", .userId = "U1", .ctclId = "C1"});
    tradestest::insertTrade(db(), {.tradeNo = "2", .client = "A2", .userId = "U1", .ctclId = "C2"});
    tradestest::insertTrade(db(), {.tradeNo = "3", .client = "A1", .userId = "u1", .ctclId = "C1"});
    // Statuses 12 and 13 keep trades 4 and 5 out, though both match the A1 and U1 filters.
    tradestest::insertTrade(db(), {.tradeNo = "4", .status = "12", .client = "A1", .userId = "U1"});
    tradestest::insertTrade(db(), {.tradeNo = "5", .status = "13", .client = "A1", .userId = "U1"});
    tradestest::insertTrade(db(), {.tradeNo = "6", .client = "A1", .tradeDate = QDate(2022, 7, 22)});
    tradestest::insertTrade(db(), {.tradeNo = "7", .client = "O'K", .userId = "U1"});
    // An empty box does not narrow, but a single space is a value that no trade holds and lists
    // nothing. Filters combine: A1 alone gives 1 and 3, A1 with U1 only 1, since the user u1 of
    // trade 3 differs in case. A quote is part of the value: O'K finds trade 7, and the last text
    // finds no client of that code.
    const struct {
        const char* code;
        const char* user;
        const char* ctcl;
        QStringList trades;
    } cases[] = {
        {"", "", "", {"1", "2", "3", "7"}},
        {"A1", "", "", {"1", "3"}},
        {"A1", "U1", "", {"1"}},
        {"", "u1", "", {"3"}},
        {"", "", "C2", {"2"}},
        {" ", "", "", {}},
        {"", " ", "", {}},
        {"O'K", "", "", {"7"}},
        {"A1' or '1'='1", "", "", {}},
    };
    auto w = window();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "|" + c.user + "|" + c.ctcl);
        // All three boxes are set in each pass, empty ones too, because the window is reused and
        // would keep the filter of the case before.
        w->clientCodeBox->setText(QString::fromLatin1(c.code));
        w->userIdBox->setText(QString::fromLatin1(c.user));
        w->ctclIdBox->setText(QString::fromLatin1(c.ctcl));
        w->showTrades();
        QStringList got = column(*w, 2);
        got.sort();
        EXPECT_EQ(got, c.trades);
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(TradeDetailTest, FifteenColumnsAsTheTradeHoldsThem) {
    tradestest::insertTrade(db(), {.tradeNo = "1"});
    // Trade 2 gives ORG2 and CL2 to the two client columns, which hold the same CL001 in trade 1,
    // so a swap of the two would show. Its empty CTCL id leaves the joined row ending in a
    // separator.
    tradestest::insertTrade(db(), {.tradeNo = "2",
                                   .orderNo = "9002",
                                   .client = "CL2",
                                   .orgClient = "ORG2",
                                   .instrument = "OPTSTK",
                                   .symbol = "INFY",
                                   .expiry = QDate(2022, 8, 25),
                                   .strike = "1500.5",
                                   .optionType = "PE",
                                   .quantity = "-300",
                                   .price = "12.05",
                                   .userId = "U2",
                                   .ctclId = "",
                                   .tradeTime = "11:00:01"});
    auto w = window();
    w->showTrades();
    QStringList rows;
    for (int r = 0; r < 2; ++r) {
        QStringList cells;
        for (int c = 0; c < 15; ++c) cells << w->tradeGrid->grid()->text(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    EXPECT_EQ(
        rows,
        (QStringList{"21-07-2022|10:15:30|1|2001|CL001|CL001|FUTIDX|NIFTY|28-07-2022|0|FX|50|16500.25|20011|"
                     "111111111111111",
                     "21-07-2022|11:00:01|2|9002|ORG2|CL2|OPTSTK|INFY|25-08-2022|1500.5|PE|-300|12.05|U2|"}));
}

// The identifier columns widen to their widest value, as the figures do: a long order number
// shows whole. The other text columns keep their designed widths.
TEST_P(TradeDetailTest, AnOrderNumberShowsWhole) {
    // Neither a signed 64-bit integer nor a double holds this twenty-digit number exactly, so
    // passing it through either would change it.
    const QString orderNo = QStringLiteral("11000012000001234567");
    tradestest::insertTrade(db(), {.tradeNo = "1"});
    tradestest::insertTrade(db(), {.tradeNo = "2", .orderNo = orderNo});
    auto w = window();
    w->resize(1366, 768);
    w->show();
    // Both widths are taken after the window is shown and before any trade is listed, as the base
    // for the comparisons below.
    const int designed = w->tradeGrid->columnWidth(3);
    const int time = w->tradeGrid->columnWidth(1);
    w->showTrades();
    QCoreApplication::processEvents();  // the columns are fitted once the rows have come
    ASSERT_TRUE(column(*w, 3).contains(orderNo));
    // Item views keep the focus frame margin plus one pixel free on each side of the text. With a
    // metric of 2 the margin is 3, and a number 140 pixels wide needs a column of 146.
    const int margin =
        w->tradeGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->tradeGrid) + 1;
    const int needed = QFontMetrics(w->tradeGrid->font()).horizontalAdvance(orderNo) + 2 * margin;
    // If the designed width were enough already, the next check would pass without any widening.
    EXPECT_LT(designed, needed) << "the designed width cut it";
    EXPECT_GE(w->tradeGrid->columnWidth(3), needed);
    EXPECT_EQ(w->tradeGrid->columnWidth(1), time);
}

TEST_P(TradeDetailTest, TwelveRowsAtOpeningThenTenAndOneEmptyRowAfterTheList) {
    // After a Show the grid has max(10, trades + 1) rows: 9 trades give 10, 10 give 11. Coming
    // after 25, the case of 3 checks that the grid shrinks again to 10.
    const struct {
        int trades;
        int rows;
    } cases[] = {{0, 10}, {9, 10}, {10, 11}, {25, 26}, {3, 10}};
    auto w = window();
    // The twelve opening rows last only until the first Show, which sets 10 even when it finds no
    // trade.
    EXPECT_EQ(w->tradeGrid->grid()->rowCount(), 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trades);
        db().exec(QStringLiteral("delete from sysadm.fotrnmast"));
        for (int i = 0; i < c.trades; ++i)
            tradestest::insertTrade(db(), {.tradeNo = QString::number(100 + i)});
        w->showTrades();
        EXPECT_EQ(w->tradeGrid->grid()->rowCount(), c.rows);
        EXPECT_EQ(column(*w, 2).size(), c.trades);
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(TradeDetailTest, TheWindowItsControlsAndKeys) {
    tradestest::insertTrade(db(), {.tradeNo = "1"});
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Trade Details"));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w->showButton->text(), QStringLiteral("Show(F8)"));
    EXPECT_EQ(w->exitButton->text(), QStringLiteral("Exit(Esc)"));
    for (const auto& [name, text] : {std::pair{"Label1", "Code"}, std::pair{"Label2", "User Id"},
                                     std::pair{"Label4", "CTCL Id"}, std::pair{"Label3", "Exchange"}}) {
        // findChild() goes by object name and returns null when none matches, so the assertion
        // must come before the text is read.
        auto* label = w->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromLatin1(text));
    }
    // The window is not shown yet, so isVisible() would be false for every child, while isHidden()
    // is true only for children hidden explicitly.
    for (QWidget* hidden : std::initializer_list<QWidget*>{w->excelButton, w->exchangeLabel, w->exchangeList,
                                                           w->csvButton, w->textButton, w->exportDateBox})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_EQ(w->excelButton->objectName(), QStringLiteral("Command3"));
    EXPECT_EQ(w->csvButton->text(), QStringLiteral("Export CSV"));
    EXPECT_EQ(w->textButton->text(), QStringLiteral("Export Text"));
    EXPECT_EQ(w->exchangeList->objectName(), QStringLiteral("Combo1"));
    QStringList headers;
    for (const ui::GridColumn& c : w->tradeGrid->grid()->columns()) headers << c.caption;
    EXPECT_EQ(headers, (QStringList{"TRD. DATE", "TRD. TIME", "TRADE NO.", "ORDER NO.", "ORGCLIENTID", "CODE",
                                    "INS. TYPE", "SYMBOL", "EXP. DATE", "STK. PRICE", "OPT. TYPE", "QTY",
                                    "MKT. RATE", "USERID", "CTCLID"}));
    EXPECT_EQ(w->tradeGrid->horizontalHeader()->height(), 25);
    QStringList menu;
    for (QAction* action : w->optionsMenu->actions())
        menu << action->text() + QLatin1Char('=') + action->shortcut().toString();
    // Exit has no shortcut in the menu, hence nothing after its equals sign; Esc closes the window
    // all the same, as the last check shows.
    EXPECT_EQ(menu, (QStringList{"Show=F8", "Exit="}));

    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    EXPECT_EQ(QApplication::focusWidget(), w->showButton) << "Show has the focus at opening";
    w->clientCodeBox->setFocus();
    QTest::keyClicks(w->clientCodeBox, QStringLiteral("cl001"));
    EXPECT_EQ(w->clientCodeBox->text(), QStringLiteral("CL001"));
    QTest::keyClick(w->clientCodeBox, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->userIdBox) << "Enter moves to the User Id box";
    QTest::keyClicks(w->userIdBox, QStringLiteral("u"));
    EXPECT_EQ(w->userIdBox->text(), QStringLiteral("u")) << "the user id keeps its case";
    // The u would match no user id and empty the list. The code CL001 stays in its box and still
    // narrows, matching the stored trade.
    w->userIdBox->clear();
    QTest::keyClick(w->userIdBox, Qt::Key_F8);
    EXPECT_EQ(column(*w, 2), QStringList{"1"}) << "F8 shows";
    QTest::keyClick(w->userIdBox, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible()) << "Esc closes";
}

TEST_P(TradeDetailTest, TheHiddenExcelExportWritesTheGrid) {
    tradestest::insertTrade(db(), {.tradeNo = "1"});
    auto w = window();
    w->showTrades();
    EXPECT_TRUE(w->exportExcel());
    const QString path = output.filePath(QStringLiteral("TradeDetailReport.xlsx"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(output.filePath(QStringLiteral("123.log"))));
    // ASSERT, not EXPECT, because the next lines index the first message and it must exist.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("File Successfully Exported : ") + path);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
}

BRENIT_DATABASE_TEST_SUITE(TradeDetailTest);

}  // namespace
