// The open-position drill-down: the three lists and the window's way between them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

#include "core/ui/gridview.h"
#include "core/ui/statuslabel.h"
#include "positions/netpos/openpositions.h"
#include "positions/tests/tradefixture.h"
#include "positions/ui/openpositionwindow.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"

namespace {

using tradefixture::kExpiry;
using tradefixture::kToday;
using tradefixture::kYesterday;
// The second contract month. It also serves as a trade date on which no trade was made.
const QDate kLaterExpiry(2024, 3, 28);

// Every test starts from the same ten trades, chosen so that each rule of the lists has a row that
// would change a figure if the rule were dropped.
class OpenPositionTest : public tradefixture::TradeTest {
protected:
    void SetUpDatabase() override {
        // The base set-up has to run first: only the para table is created here, while the trades
        // below go into tables of the base.
        TradeTest::SetUpDatabase();
        testsupport::createTables(db(), {schema::paraTable()});
        // FOCMID names the client code under which the firm's own positions are booked; rows of
        // OWNCM are to be left out.
        db().exec("insert into sysadm.para (COMPANY, FOCMID) values ('FIRM', 'OWNCM')");
        // client, status, qty, user id (, expiry, date)
        trade({"C1", "FUTIDXNIFTY", "XX", "", "BF", "100", "1", "", kToday, "", "U1"});
        trade({"C2", "FUTIDXNIFTY", "XX", "", "BF", "-40", "1", "", kToday, "", "U2"});
        trade({"OWNCM", "FUTIDXNIFTY", "XX", "", "BF", "500", "1", "", kToday, "", "U3"});
        // A row without a client code is not the firm's own and must stay in. A bare "not equal"
        // in SQL would drop it if the code is stored as NULL.
        trade({"", "FUTIDXNIFTY", "XX", "", "BF", "10", "1", "", kToday, "", "U4"});
        trade({"C1", "FUTIDXNIFTY", "XX", "", "11", "5", "1", "", kToday, "", "U1"});
        trade({"C5", "FUTIDXNIFTY", "XX", "", "11", "7", "1", "", kToday, "", "U5"});
        trade({"C1", "FUTIDXNIFTY", "XX", "", "BF", "9", "1", "", kYesterday, "", "U1"});
        trade({"C1", "FUTIDXNIFTY", "XX", "", "BF", "1", "1", "", kToday, "", "U1", kLaterExpiry});
        // This long 20 and the short 20 below cancel out, so the contract must vanish from the
        // list instead of showing 0.
        trade({"C3", "FUTSTKBANK", "XX", "", "BF", "20", "1", "", kToday, "", "U6"});
        trade({"C3", "FUTSTKBANK", "XX", "", "BF", "-20", "1", "", kToday, "", "U6"});
    }
    // Flattens each position to one text. Fields a list does not fill stay as empty pieces, so a
    // symbol row starts with two bars.
    static QStringList listed(const QList<positions::OpenPosition>& positions) {
        QStringList rows;
        for (const auto& p : positions)
            rows << QStringList{p.clientCode, p.userId, p.symbol, p.expiry.toString("dd-MM-yyyy"),
                                QString::fromStdString(p.quantity.toShortString())}
                        .join('|');
        return rows;
    }
    // Reads the cells as the grid presents them, so formatting and column order are tested along
    // with the data.
    static QStringList gridRows(const ui::GridView* grid) {
        QStringList rows;
        for (int r = 0; r < grid->grid()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->grid()->columnCount(); ++c) cells << grid->grid()->text(r, c);
            rows << cells.join('|');
        }
        return rows;
    }
    static QStringList headers(const ui::GridView* grid) {
        QStringList captions;
        for (const ui::GridColumn& c : grid->grid()->columns()) captions << c.caption;
        return captions;
    }

    // Records the messages raised while a test runs, so a test can assert that none appeared.
    testsupport::MessageRecorder messages;
};

// NIFTY nets to 100 - 40 + 10 = 70 from the BF rows alone. The user-id list also takes status 11,
// so U1 shows 100 + 5 = 105 and U5 appears with 7, though it has nothing brought forward.
TEST_P(OpenPositionTest, BroughtForwardNetsWithoutTheFirmsOwnRowsAndTheUserIdsOverEveryStatus) {
    EXPECT_EQ(listed(positions::readOpenSymbols(db(), kToday)),
              (QStringList{"||NIFTY|29-02-2024|70", "||NIFTY|28-03-2024|1"}))
        << "BANK nets to 0; the firm's own 500 and yesterday's 9 are out";
    EXPECT_EQ(
        listed(positions::readOpenClients(db(), kToday, "NIFTY", kExpiry)),
        (QStringList{"|U4|NIFTY|29-02-2024|10", "C1|U1|NIFTY|29-02-2024|100", "C2|U2|NIFTY|29-02-2024|-40"}));
    EXPECT_EQ(listed(positions::readOpenUserIds(db(), kToday, "NIFTY", kExpiry)),
              (QStringList{"|U1|NIFTY|29-02-2024|105", "|U2|NIFTY|29-02-2024|-40", "|U4|NIFTY|29-02-2024|10",
                           "|U5|NIFTY|29-02-2024|7"}));
    // The date is compared with the trade date, not the expiry: contracts expire on this day, but
    // nothing was traded on it.
    EXPECT_TRUE(positions::readOpenSymbols(db(), kLaterExpiry).isEmpty());
}

// With no firm code to compare with, the 500 of OWNCM join in and NIFTY shows 70 + 500 = 570. A
// NULL in the comparison must not empty the list.
TEST_P(OpenPositionTest, NoFirmCodeLeavesNothingOut) {
    const char* settings[] = {"update sysadm.para set FOCMID = null", "delete from sysadm.para"};
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        db().exec(setting);
        EXPECT_EQ(listed(positions::readOpenSymbols(db(), kToday)),
                  (QStringList{"||NIFTY|29-02-2024|570", "||NIFTY|28-03-2024|1"}));
    }
}

TEST_P(OpenPositionTest, WindowDrillsFromTheFirstColumnBySymbolThenClientThenStops) {
    // The clock has to be fixed before the window is built, because the trade date picker is
    // expected to open on its day.
    testsupport::FixedClock clock(QDateTime(kToday, QTime(10, 0)));
    positions::OpenPositionWindow w(db());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Open Position Only"));
    EXPECT_EQ(w.tradeDatePicker->date(), kToday);
    EXPECT_EQ(w.showButton->text(), QStringLiteral("&Show"));
    EXPECT_EQ(w.exitButton->text(), QStringLiteral("&Exit"));
    w.show();
    // Key events and focus need an active window, so the test waits for that before using the
    // grid.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    w.showButton->click();
    EXPECT_EQ(headers(w.positionGrid), (QStringList{"Symbol", "Expiry Date", "Qty"}));
    EXPECT_EQ(gridRows(w.positionGrid), (QStringList{"NIFTY|29-02-2024|70", "NIFTY|28-03-2024|1"}));

    const auto doubleClick = [&w](int row, int column) {
        // visualRect gives viewport coordinates, which is why the clicks go to the viewport and
        // not to the grid view itself.
        const QRect cell = w.positionGrid->visualRect(w.positionGrid->grid()->index(row, column));
        // A press, a release, then the double-click event, as the user makes it.
        QTest::mouseClick(w.positionGrid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w.positionGrid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    doubleClick(0, 1);
    EXPECT_EQ(w.list(), positions::OpenPositionWindow::List::Symbols) << "only the first column drills";
    doubleClick(0, 0);
    EXPECT_EQ(headers(w.positionGrid),
              (QStringList{"client Code", "User ID", "Symbol", "Expiry Date", "Qty"}));
    EXPECT_EQ(gridRows(w.positionGrid), (QStringList{"|U4|NIFTY|29-02-2024|10", "C1|U1|NIFTY|29-02-2024|100",
                                                     "C2|U2|NIFTY|29-02-2024|-40"}));

    w.positionGrid->setFocus();
    // Return on the row of C2 drills just as a double-click does. The next list still has four
    // rows, so it covers the contract's user ids and not only that client's.
    w.positionGrid->setCurrentIndex(w.positionGrid->grid()->index(2, 0));
    QTest::keyClick(w.positionGrid, Qt::Key_Return);
    EXPECT_EQ(headers(w.positionGrid), (QStringList{"User ID", "Symbol", "Expiry Date", "Qty"}));
    EXPECT_EQ(gridRows(w.positionGrid).size(), 4);
    doubleClick(0, 0);
    EXPECT_EQ(w.list(), positions::OpenPositionWindow::List::UserIds) << "the user-id list goes no further";

    w.tradeDatePicker->setDate(kYesterday);
    // Show leads back from the user-id list to the symbols, here with the one position of the day
    // before.
    w.showButton->click();
    EXPECT_EQ(gridRows(w.positionGrid), (QStringList{"NIFTY|29-02-2024|9"}));
    EXPECT_TRUE(messages.messages.empty());
    // Escape closes the window even while the grid has the focus.
    QTest::keyClick(w.positionGrid, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

// A list that comes out empty says why under the grid; a list with rows hides the line.
TEST_P(OpenPositionTest, AnEmptyListSaysWhy) {
    // Three days of their own, away from the fixture's trades, each empty for a different reason.
    const QDate netsToNothing(2024, 1, 10), firmsOwnOnly(2024, 1, 11), noRow(2024, 1, 12);
    trade({"C7", "FUTIDXNIFTY", "XX", "", "BF", "5", "1", "", netsToNothing, "", "U7"});
    trade({"C7", "FUTIDXNIFTY", "XX", "", "BF", "-5", "1", "", netsToNothing, "", "U7"});
    trade({"OWNCM", "FUTIDXNIFTY", "XX", "", "BF", "5", "1", "", firmsOwnOnly, "", "U3"});
    // The day has a trade, but not a brought-forward one, so it must read like a day without any
    // position.
    trade({"C7", "FUTIDXNIFTY", "XX", "", "11", "5", "1", "", noRow, "", "U7"});
    positions::OpenPositionWindow w(db());
    // The window has to be on screen, because isVisible() of a child is false as long as its
    // window is hidden.
    w.show();
    const struct {
        const char* name;
        QDate day;
        QString line;  // empty: the line is hidden
    } cases[] = {
        {"NetsToNothing", netsToNothing,
         QStringLiteral("The brought-forward (BF) positions of 10-01-2024 all net to nothing.")},
        {"OnlyTheFirmsOwn", firmsOwnOnly, QStringLiteral("No brought-forward (BF) position on 11-01-2024.")},
        {"NoBroughtForwardRow", noRow, QStringLiteral("No brought-forward (BF) position on 12-01-2024.")},
        {"Listed", kToday, QString()},
    };
    // The day with rows comes last, so it also proves that a line shown by the earlier cases is
    // hidden again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.tradeDatePicker->setDate(c.day);
        w.showButton->click();
        EXPECT_EQ(w.emptyResultLine->text(), c.line);
        EXPECT_EQ(w.emptyResultLine->isVisible(), !c.line.isEmpty());
        EXPECT_EQ(w.positionGrid->grid()->rowCount() == 0, !c.line.isEmpty());
    }
    // The wording for the user-id list is checked directly, since none of the days above drills
    // that far.
    EXPECT_EQ(positions::noOpenPositionsText(QStringLiteral("NIFTY"), kExpiry, true),
              QStringLiteral("The positions of NIFTY expiring 29-02-2024 all net to nothing by user id."));
    EXPECT_TRUE(messages.messages.empty());
}

// Instantiates the suite; without it the parameterised tests above would have no database to run
// on.
BRENIT_DATABASE_TEST_SUITE(OpenPositionTest);

}  // namespace
