// The client brokerage slabs window on both backends: its opening lists, the code check, the
// brokerage type choices, the slab-date order check on leaving a cell, the Ctrl+Delete mark and
// the save after the question.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "testsupport/databasetest.h"
#include "testsupport/enterkey.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"
#include "trades/ui/brokerageslabswindow.h"

namespace {

using trades::BrokerageSlabsWindow;

// Seeds one client, C1, with one NN slab and one DL slab and nothing for other types. A grid
// listing either of those types therefore has two rows, the slab and the empty entry row, while a
// type without slabs has one. The row counts in the tests rest on this.
class BrokerageSlabsWindowTest : public testsupport::DatabaseTest {
protected:
    // The tables must exist before the inserts, and the window is built last, so it opens on a
    // database that already holds the client and both slabs.
    void SetUpDatabase() override {
        schema::ensureBackOfficeTables(db());
        db().exec(
            QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('C1', 'Cee One')"));
        // The two slabs differ only in SLB_BROKTYPE, so a grid that ignored the chosen type would
        // show three rows instead of two.
        for (const auto& [from, to, type] : {std::tuple{QDate(2022, 4, 1), QDate(2022, 4, 30), "NN"},
                                             std::tuple{QDate(2022, 4, 1), QDate(2022, 4, 30), "DL"}})
            db().exec(
                QStringLiteral("insert into sysadm.COBROKSLAB (SLBFROM, SLBTO, SLB_CLIENTCD, SLB_BROKTYPE, "
                               "SLB_SIDEFLAG, FIXEDBROK, FIXMIN, OPTIONEXPIRY, EXCHANGE, SLB_INSTRUMENT, "
                               "SLB_SYMBOL, BROKTYPE) values (:f, :t, 'C1', :type, 'S', 0.0125, 25, 0.01, "
                               "'NCDEX', 'AllTyp', 'GOLD', 'PCT')"),
                {{":f", from}, {":t", to}, {":type", QString::fromLatin1(type)}});
        window = std::make_unique<BrokerageSlabsWindow>(db());
    }
    // The window was given db(), so it is destroyed before the base class takes the database down.
    void TearDown() override {
        window.reset();
        DatabaseTest::TearDown();
    }
    ui::GridModel& grid() { return *window->slabGrid->grid(); }
    // Calls the check directly instead of moving the focus, so tests can use it without showing
    // the window.
    void enterCode(const QString& code) {
        window->codeBox->setText(code);
        window->checkCode();
    }
    // Setting a combo box's text from code does not emit activated, which Qt keeps for a user's
    // choice, so the signal is sent by hand for the window to react.
    void chooseType(const QString& type) {
        window->typeList->setCurrentText(type);
        emit window->typeList->activated(window->typeList->currentIndex());
    }
    // Types a slab into a row, leaving the from-date cell as the user does.
    void typeSlab(int row, const QStringList& cells) {
        // Fills the columns from the from-date rightwards. A list shorter than seven leaves the
        // later cells as they were, so a test that reuses a row must pass all seven to clear the
        // values before.
        for (int c = 0; c < cells.size(); ++c) grid().setText(row, trades::kSlabFrom + c, cells[c]);
        // The current cell is first put on the from-date and then moved to the to-date, because
        // the date order check runs on leaving the from-date. Events are processed afterwards so
        // that anything queued by the move is finished before the caller looks at the current
        // cell.
        window->slabGrid->setCurrentIndex(grid().index(row, trades::kSlabFrom));
        window->slabGrid->setCurrentIndex(grid().index(row, trades::kSlabTo));
        QApplication::processEvents();
    }
    // Joins the seven visible columns of a row with bars, so the empty entry row reads as six
    // bars. The hidden mark and row id are left out.
    QStringList gridRows() {
        QStringList rows;
        for (int r = 0; r < grid().rowCount(); ++r) {
            QStringList cells;
            for (int c = trades::kSlabFrom; c <= trades::kSlabExpiry; ++c) cells << grid().text(r, c);
            rows << cells.join('|');
        }
        return rows;
    }
    // Ordered by ROW_ID so that the seeded slabs come first and a newly saved one last, which lets
    // tests compare the whole list.
    QStringList stored() {
        return testsupport::rows(
            db(), QStringLiteral("select SLBFROM, SLB_BROKTYPE, SLB_SIDEFLAG, FIXEDBROK, "
                                 "SLB_SYMBOL, SLABIDFLAG from sysadm.COBROKSLAB order by ROW_ID"));
    }

    // Records the messages the window raises and supplies the replies put in its answers list, so
    // no dialog waits for a user.
    testsupport::MessageRecorder messages;
    std::unique_ptr<BrokerageSlabsWindow> window;
};

TEST_P(BrokerageSlabsWindowTest, OpensWithItsListsDefaultsAndHeadings) {
    EXPECT_EQ(window->windowTitle(), "Client Brokerage Slabs");
    EXPECT_TRUE(window->clientIdOption->isChecked());
    EXPECT_EQ(window->exchangeList->currentText(), "NCDEX");
    EXPECT_EQ(window->exchangeList->count(), 2);
    EXPECT_EQ(window->typeList->currentText(), "Normal");
    EXPECT_EQ(window->typeList->count(), 4);
    EXPECT_EQ(window->typeCode(), "NN");
    EXPECT_EQ(window->instrumentBox->currentText(), "AllTyp");
    EXPECT_EQ(grid().rowCount(), 0);
    QStringList captions;
    for (int c = trades::kSlabFrom; c <= trades::kSlabExpiry; ++c) captions << grid().column(c).caption;
    EXPECT_EQ(captions, QStringList({"Slab Date From", "Slab Date To", "Symbol", "Brok Type",
                                     "Fixed Brok (%)", "Min. Brok (Rs.)", "Expiry Brok (%)"}));
    // Both columns stay in the model although the user can't see them: the mark selects a row for
    // deletion, and the row id ties it to its stored slab.
    EXPECT_TRUE(grid().column(BrokerageSlabsWindow::kMarkColumn).hidden);
    EXPECT_TRUE(grid().column(BrokerageSlabsWindow::kRowIdColumn).hidden);
    // The widgets are found by object name, which the Enter test also relies on, so renaming one
    // breaks these lookups.
    for (const char* name : {"Option2", "Option3", "Text2", "Combo2", "Text3", "Command6", "Command3"})
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;

    // A picture of the listed slabs into BRENIT_SCREENSHOT_DIR when that is set.
    const QString folder = qEnvironmentVariable("BRENIT_SCREENSHOT_DIR");
    // An unset variable reads as an empty string, so ordinary runs skip the picture.
    if (!folder.isEmpty()) {
        enterCode(QStringLiteral("C1"));
        window->show();
        QApplication::processEvents();
        window->grab().save(QDir(folder).filePath(QStringLiteral("brokslab.png")));
    }
}

TEST_P(BrokerageSlabsWindowTest, CodeCheckShowsTheSlabsOrRefusesAnUnknownClient) {
    struct Case {
        // A pointer to member lets the table name a radio button before the loop applies it to
        // this test's window.
        QRadioButton* BrokerageSlabsWindow::*option;
        const char* code;
        QStringList messages;
        QString name;
        int rows;  // the slabs and the entry row
    };
    // The cases share one window and run in order. Refusing Q9 as a client keeps C1's name and
    // slab, hence two rows. The other two options accept Q9 without a message and list no slab, so
    // only the entry row is left, while the name still stays.
    const Case cases[] = {
        {&BrokerageSlabsWindow::clientIdOption, "C1", {}, "Cee One", 2},
        {&BrokerageSlabsWindow::clientIdOption, "Q9", {"Invalid Client Code"}, "Cee One", 2},
        {&BrokerageSlabsWindow::commonOption, "Q9", {}, "Cee One", 1},
        {&BrokerageSlabsWindow::slabIdOption, "Q9", {}, "Cee One", 1},
    };
    enterCode(QStringLiteral("C1"));
    for (const Case& c : cases) {
        messages.clear();
        (window.get()->*c.option)->setChecked(true);
        enterCode(QString::fromLatin1(c.code));
        EXPECT_EQ(messages.texts(), c.messages) << c.code;
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(messages.messages.front().title, "Error");
        }
        EXPECT_EQ(window->nameBox->text(), c.name) << c.code;
        EXPECT_EQ(grid().rowCount(), c.rows) << c.code;
    }
    // The option of the last case is still checked, and C1 lists its slab under that one too. The
    // cursor then waits on the entry row, index 1, just below the slab.
    enterCode(QStringLiteral("C1"));
    EXPECT_EQ(gridRows(), QStringList({"01-04-2022|30-04-2022|GOLD|PCT|0.0125|25|0.01", "||||||"}));
    EXPECT_EQ(window->sideList->currentText(), "Single Side");
    EXPECT_EQ(window->slabGrid->currentIndex(), grid().index(1, trades::kSlabFrom));
}

TEST_P(BrokerageSlabsWindowTest, TypeChoicesSetTheCodeAndSameDayEnablesTheSideListAgain) {
    struct Case {
        const char* choice;
        const char* code;
        bool sideEnabled;
        int rows;
    };
    // Delivery and C/F share the code DL and so list the same slab. Same Day has no stored slab
    // and shows the entry row alone. Normal comes after it to prove that the side list is disabled
    // again.
    const Case cases[] = {{"Delivery", "DL", false, 2},
                          {"C/F", "DL", false, 2},
                          {"Same Day", "SD", true, 1},
                          {"Normal", "NN", false, 2}};
    enterCode(QStringLiteral("C1"));
    for (const Case& c : cases) {
        chooseType(QString::fromLatin1(c.choice));
        EXPECT_EQ(window->typeCode(), c.code) << c.choice;
        EXPECT_EQ(window->sideList->isEnabled(), c.sideEnabled) << c.choice;
        EXPECT_EQ(grid().rowCount(), c.rows) << c.choice;
    }
}

TEST_P(BrokerageSlabsWindowTest, FromDateMustBeLaterThanTheToDateAbove) {
    enterCode(QStringLiteral("C1"));
    // The slab above ends on 30-04-2022. The same day is refused, so the comparison is strict, and
    // the cursor is put back on the from-date.
    typeSlab(1, {"30-04-2022"});
    EXPECT_EQ(messages.texts(), QStringList({"This Date Must be greater than above date:(30-04-2022"}));
    EXPECT_EQ(window->slabGrid->currentIndex(), grid().index(1, trades::kSlabFrom));

    messages.clear();
    // One day later than the end above is enough: no message comes and the cursor stays on the
    // to-date.
    typeSlab(1, {"01-05-2022"});
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(window->slabGrid->currentIndex(), grid().index(1, trades::kSlabTo));
    EXPECT_EQ(grid().rowCount(), 3);  // a new entry row below
}

TEST_P(BrokerageSlabsWindowTest, SaveAsksThenWritesOnceAndReloads) {
    enterCode(QStringLiteral("C1"));
    typeSlab(1, {"01-05-2022", "31-05-2022", "SILVER", "PCT", "0.0125", "10", "0.02"});
    // Taken after typing but before any save, so it holds just the two seeded slabs.
    const QStringList before = stored();

    // Cancel must leave both sides alone: the table is unchanged, and the typed slab stays in the
    // grid with its entry row, giving three rows.
    messages.answers = {msg::Answer::Cancel};
    window->saveButton->click();
    EXPECT_EQ(messages.texts(), QStringList({"Save These Entries?"}));
    EXPECT_EQ(messages.messages.front().title, "Confirmation");
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(grid().rowCount(), 3);

    messages.clear();
    messages.answers = {msg::Answer::Ok};
    window->saveButton->click();
    // The new slab is stored with type NN and side S although neither was typed into the grid. The
    // DL slab was not listed and must come through the save unchanged.
    const QStringList saved({"2022-04-01|NN|S|0.0125|GOLD|-", "2022-04-01|DL|S|0.0125|GOLD|-",
                             "2022-05-01|NN|S|0.0125|SILVER|-"});
    EXPECT_EQ(stored(), saved);
    EXPECT_EQ(gridRows(), QStringList({"01-04-2022|30-04-2022|GOLD|PCT|0.0125|25|0.01",
                                       "01-05-2022|31-05-2022|SILVER|PCT|0.0125|10|0.02", "||||||"}));
    // The reload fills in the row id of the new slab, which is how the next save can tell it from
    // a new entry.
    EXPECT_FALSE(grid().text(1, BrokerageSlabsWindow::kRowIdColumn).isEmpty());

    messages.answers = {msg::Answer::Ok};
    window->saveButton->click();  // the reloaded rows are updated, not inserted again
    EXPECT_EQ(stored(), saved);
}

TEST_P(BrokerageSlabsWindowTest, CtrlDeleteTogglesTheLowerCaseMarkThatDeletes) {
    enterCode(QStringLiteral("C1"));
    window->show();
    window->slabGrid->setCurrentIndex(grid().index(0, trades::kSlabSymbol));
    QTest::keyClick(window->slabGrid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid().text(0, BrokerageSlabsWindow::kMarkColumn), "x");
    QTest::keyClick(window->slabGrid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid().text(0, BrokerageSlabsWindow::kMarkColumn), "");

    // A capital X is no delete mark. The save that follows must keep both slabs, so only the small
    // x set by the keys deletes.
    grid().setText(0, BrokerageSlabsWindow::kMarkColumn, QStringLiteral("X"));
    messages.answers = {msg::Answer::Ok};
    window->saveButton->click();
    EXPECT_EQ(stored().size(), 2);

    // The save reloaded the grid, so the cell is chosen again before marking. Only the listed NN
    // slab is deleted; DL remains stored and the grid is down to its entry row.
    window->slabGrid->setCurrentIndex(grid().index(0, trades::kSlabSymbol));
    QTest::keyClick(window->slabGrid, Qt::Key_Delete, Qt::ControlModifier);
    messages.answers = {msg::Answer::Ok};
    window->saveButton->click();
    EXPECT_EQ(stored(), QStringList({"2022-04-01|DL|S|0.0125|GOLD|-"}));
    EXPECT_EQ(grid().rowCount(), 1);
}

TEST_P(BrokerageSlabsWindowTest, RowsThatAreNoDatesOrNumbersAreRefusedBeforeTheQuestion) {
    struct Case {
        QStringList cells;
        const char* message;
    };
    // Rows are counted from 1 in the messages, so grid row 1 is Row 2. Each case has a single
    // fault: a day and month without leading zeros, a percent sign, a letter, an exponent, a value
    // below 0, or an end before its own start.
    const Case cases[] = {
        {{"1-5-2022", "31-05-2022", "S", "P", "1", "1", "1"}, "Row 2, Slab Date From: a date as dd-mm-yyyy"},
        {{"01-05-2022", "31-05-2022", "S", "P", "1%", "1", "1"},
         "Row 2: Fixed Brok (%) \"1%\" is not a number."},
        {{"01-05-2022", "31-05-2022", "S", "P", "1", "1", "x"},
         "Row 2: Expiry Brok (%) \"x\" is not a number."},
        {{"01-05-2022", "31-05-2022", "S", "P", "1e30", "1", "1"},
         "Row 2: Fixed Brok (%) \"1e30\" is not a number."},
        {{"01-05-2022", "31-05-2022", "S", "P", "-5", "1", "1"},
         "Row 2: Fixed Brok (%) \"-5\" is out of range (0 to 100)."},
        {{"01-05-2022", "30-04-2022", "S", "P", "1", "1", "1"},
         "Row 2: Slab Date To \"30-04-2022\" is before its Slab Date From \"01-05-2022\"."},
    };
    enterCode(QStringLiteral("C1"));
    const QStringList before = stored();
    // Each case passes all seven cells, so nothing is carried over from the one before. The single
    // recorded message shows both that leaving the from-date raised none and that the save
    // question was not reached.
    for (const Case& c : cases) {
        messages.clear();
        typeSlab(1, c.cells);
        window->saveButton->click();
        EXPECT_EQ(messages.texts(), QStringList({QString::fromLatin1(c.message)})) << c.message;
        EXPECT_EQ(messages.messages.front().title, "Validate");
        EXPECT_EQ(stored(), before);
    }
}

TEST_P(BrokerageSlabsWindowTest, EnterMovesOnAsTabDoesFromTheBoxesListsAndClientIdOption) {
    window->show();
    // Focus changes need an active window, and activation may arrive later, so the test waits for
    // it and stops if it does not come.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (const char* name : {"Text1", "Text2", "Text3", "Combo1", "Combo2", "Combo3", "Combo4", "Option1"}) {
        SCOPED_TRACE(name);
        QWidget* from = window->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(from, nullptr);
        testsupport::expectEnterMovesOnAsTab(from);
    }
    // Passing through the boxes with nothing typed raises no message, so an empty code is not
    // reported as invalid.
    EXPECT_TRUE(messages.texts().isEmpty());
    // A code typed and left with Enter is looked up.
    window->codeBox->setFocus();
    // The code is typed in small letters and still finds C1. Two rows, the slab and the entry row,
    // show that leaving the box ran the lookup.
    QTest::keyClicks(window->codeBox, QStringLiteral("c1"));
    QTest::keyClick(window->codeBox, Qt::Key_Return);
    EXPECT_FALSE(window->codeBox->hasFocus());
    EXPECT_EQ(window->nameBox->text(), "Cee One");
    EXPECT_EQ(grid().rowCount(), 2);
}

// Tests written with TEST_P run only when their suite is instantiated, which this line does.
BRENIT_DATABASE_TEST_SUITE(BrokerageSlabsWindowTest);

}  // namespace
