// The trade edit window on both backends: its opening state, a listed day corrected, keyed,
// deleted and saved after the question, the re-code, and what it refuses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "testsupport/databasetest.h"
#include "testsupport/enterkey.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"
#include "testsupport/settle.h"
#include "testsupport/wholetext.h"
#include "trades/ui/tradeeditwindow.h"

namespace {

using namespace trades;

// Fixture shared by the tests below. It seeds one day with two trades, A1 and B2, each 50 at 100,
// and builds the window over the same database. Tests list the day, edit through the widgets or
// straight through the grid model, press a button, then compare the messages and the stored rows.
// The expected figures trace back to these two rows, so a change to the seed moves totals, line
// numbers and row order throughout.
class TradeEditWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        // The tables come first because the inserts below need them.
        schema::ensureBackOfficeTables(db());
        // A save that adds a new line succeeds with this NSETRDID in place; the failure test sets
        // it to null to make the write break after the question.
        db().exec(QStringLiteral("insert into sysadm.para (FOCMID, NSETRDID) values ('CM01', '12345')"));
        for (const char* type : {"FUTIDX", "FUTSTK", "OPTIDX", "OPTSTK"})
            db().exec(QStringLiteral("insert into sysadm.instruments (instrument_type) values (:t)"),
                      {{":t", QString::fromLatin1(type)}});
        // A1 and Z9 are in the client master and B2 is not, so a listing shows a name for A1 and a
        // blank for B2, and Z9 is a valid code to key or re-code to.
        db().exec(QStringLiteral(
            "insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('A1', 'Alpha Traders')"));
        db().exec(
            QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('Z9', 'Zeta Capital')"));
        // The times differ so that the order is fixed: A1 at 09:01 lists in row 0 and B2 at 09:02
        // in row 1, which the tests rely on when they address rows by number.
        for (const auto& [client, time] :
             QList<std::pair<QString, QString>>{{"A1", "09:01"}, {"B2", "09:02"}})
            db().exec(
                QStringLiteral("insert into sysadm.fotrnmast (trade_date, clientcode, symbol, securityname, "
                               "optiontype, trade_time, trn_qty, tradestatus, tradeno, orderno, userid, "
                               "tradeprice, netprice, trn_brok, instrument_type, expirydate) values (:d, :c, "
                               "'NIFTY', 'FUTIDXNIFTY28JUL2022', 'FX', :t, 50, '11', '71', '81', 'U7', 100, "
                               "100, 1, 'FUTIDX', :e)"),
                {{":d", QDate(2022, 7, 14)}, {":c", client}, {":t", time}, {":e", QDate(2022, 7, 28)}});
        // Built after the seeding, so that loadInstrumentTypes finds the four types. The clock and
        // message members already exist by then, and the window opens on the fixed date.
        window = std::make_unique<TradeEditWindow>(db());
        window->loadInstrumentTypes();
    }
    void TearDown() override {
        // The window was given db(), so it goes before the base class takes the database down.
        window.reset();
        DatabaseTest::TearDown();
    }
    ui::GridModel& grid() { return *window->tradeGrid->grid(); }
    // Lists the seeded day through the Show button. Listing again replaces unsaved edits in the
    // grid with the stored values, which lets the table-driven tests start each case from the same
    // lines.
    void listDay() {
        window->tradeDateBox->setText(QStringLiteral("14-07-2022"));
        window->showButton->click();
    }
    // One string a row, its columns joined by a bar. ROW_ID order keeps an updated trade in its
    // place and puts a newly saved one last.
    QStringList stored() {
        return testsupport::rows(
            db(), "select clientcode, trn_qty, tradeprice from sysadm.fotrnmast order by ROW_ID");
    }
    // The window on the screen and active, to take keys.
    void showActive() {
        window->show();
        QApplication::setActiveWindow(window.get());
        // A failed assertion here returns from this helper and not from the calling test, which
        // would carry on with an inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Types into a cell as the user does: the first key opens the cell's editor, which stays
    // open. Returns the editor.
    QWidget* typeIntoCell(int row, int column, const QString& keys) {
        // Needs showActive to have run: the editor is found through the application's focus
        // widget, and that exists only in an active window.
        window->tradeGrid->setFocus();
        window->tradeGrid->setCurrentIndex(grid().index(row, column));
        // The key goes to the grid, which opens the editor with it in place of the old value: "75"
        // typed over 50 gives 75, not 5075. The text must hold at least one character.
        QTest::keyClick(window->tradeGrid, keys.at(0).toLatin1());
        QWidget* editor = QApplication::focusWidget();
        EXPECT_NE(editor, window->tradeGrid);
        // The rest goes to the editor itself. Nothing is committed here, so the caller decides how
        // the cell is left: commitEdit, Return or F9.
        QTest::keyClicks(editor, keys.mid(1));
        return editor;
    }
    // A new line in line 3, complete.
    void keyNewLine() {
        grid().setText(2, kClient, QStringLiteral("Z9"));
        grid().setText(2, kContract, QStringLiteral("FUTIDXNIFTY28JUL2022"));
        grid().setText(2, kQty, QStringLiteral("5"));
        grid().setText(2, kTradePrice, QStringLiteral("7"));
        grid().setText(2, kBrokerage, QStringLiteral("0"));
    }

    // Makes today the day of the seeded trades, so the date the window opens on can be stated in a
    // test.
    testsupport::FixedClock clock{QDateTime(QDate(2022, 7, 14), QTime(10, 0))};
    // Stands in for the message boxes and keeps their texts and titles. A test that needs a
    // particular reply to the save question sets answers before the click.
    testsupport::MessageRecorder messages;
    std::unique_ptr<TradeEditWindow> window;
};

TEST_P(TradeEditWindowTest, OpensOnTodayWithFiveHundredLinesAndFutidx) {
    EXPECT_EQ(window->windowTitle(), "Trade Edit After Transfer(New)");
    EXPECT_EQ(window->tradeDateBox->text(), "14-07-2022");
    // The opening grid has 500 lines; listing a day resizes it, to 10 lines for two trades.
    EXPECT_EQ(grid().rowCount(), 500);
    EXPECT_EQ(grid().columnCount(), 20);
    EXPECT_EQ(window->instrumentList->currentText(), "FUTIDX");
    // A future has no strike price, so with FUTIDX chosen the cell is locked.
    EXPECT_TRUE(window->entry().isLocked(0, kStrikePrice));
    EXPECT_TRUE(window->allOption->isChecked());
    EXPECT_EQ(window->searchList->currentText(), "None");
    EXPECT_EQ(window->orderList->currentText(), "Symbol-Time");
    EXPECT_FALSE(window->findChild<QComboBox*>(QStringLiteral("Combo4"))->isVisible());
    // The tick depends on the exact spelling of the company name: the same letters in lower case
    // leave it off.
    for (const auto& [company, ticked] :
         QList<std::pair<QString, bool>>{{"V.D.E.K. Shares", true}, {"v.d.e.k. shares", false}}) {
        testsupport::Restore restore(functions::gCompanyName, company);
        // A second window is needed because the tick is decided while the window is set up, from
        // the global value in force for this pass.
        TradeEditWindow other(db());
        EXPECT_EQ(other.manualCheck->isChecked(), ticked) << company.toStdString();
    }
}

TEST_P(TradeEditWindowTest, ADayIsListedCorrectedKeyedDeletedAndSaved) {
    listDay();
    // Two trades still give ten lines, which leaves blank ones to key new trades into.
    ASSERT_EQ(grid().rowCount(), 10);
    EXPECT_EQ(grid().text(0, kClientName), "Alpha Traders");
    // 50 bought by A1 plus 50 by B2.
    EXPECT_EQ(window->buyTotalBox->text(), "100");
    // A click on a listed trade shows its user id; its original client id is null and leaves
    // its box as it was.
    window->orgClientShown->setText(QStringLiteral("kept"));
    // Emitting the signal stands in for the mouse, so the window need not be shown.
    emit window->tradeGrid->cellClicked(0, kClient);
    EXPECT_EQ(window->userIdShown->text(), "U7");
    EXPECT_EQ(window->orgClientShown->text(), "kept");
    // A client typed into a new line and left: the preset, and the cursor in its contract.
    window->tradeGrid->setCurrentIndex(grid().index(2, kClient));
    grid().setText(2, kClient, QStringLiteral("Z9"));
    window->tradeGrid->setCurrentIndex(grid().index(2, kClientName));
    // The jump to the contract happens after the cell change and not within it, so pending events
    // must run before the cursor is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->tradeGrid->currentIndex(), grid().index(2, kContract));
    EXPECT_EQ(grid().text(2, kOptionType), "FX");
    grid().setText(2, kContract, QStringLiteral("FUTIDXNIFTY28JUL2022"));
    // A negative quantity is a sale and is stored with its sign. The price below is also keyed
    // negative, but is stored as 101.5: there the sign is dropped.
    grid().setText(2, kQty, QStringLiteral("-25"));
    grid().setText(2, kTradePrice, QStringLiteral("-101.5"));
    grid().setText(2, kBrokerage, QStringLiteral("0"));
    grid().setText(0, kQty, QStringLiteral("75"));
    // B2 marked for deletion.
    window->tradeGrid->setCurrentIndex(grid().index(1, kClient));
    // The button acts on the line the cursor is in. It puts the trade on the delete list and
    // leaves the stored row alone until Save.
    window->deleteButton->click();
    EXPECT_EQ(window->deleteList->count(), 1);
    messages.answers = {msg::Answer::Ok};
    window->saveButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"Save These Entries?"});
    // One save did three things: A1 went from 50 to 75 in place, B2 was deleted, and Z9 was
    // inserted, so it comes last.
    EXPECT_EQ(stored(), (QStringList{"A1|75|100", "Z9|-25|101.5"}));
    // A successful save leaves a blank grid of ten lines and an empty delete list, ready for the
    // next listing.
    EXPECT_EQ(grid().rowCount(), 10);
    EXPECT_TRUE(grid().isEmpty(0, kClient));
    EXPECT_EQ(window->deleteList->count(), 0);
}

// A contract listed or keyed longer than the designed column shows whole: the identifier columns
// widen to their widest value.
TEST_P(TradeEditWindowTest, AContractShowsWhole) {
    const QString contract = QStringLiteral("OPTSTKAXISBANK31DEC2026");
    db().exec(QStringLiteral("update sysadm.fotrnmast set securityname = :s where clientcode = 'A1'"),
              {{":s", QStringLiteral("OPTSTKBANKNIFTY28JUL2022")}});
    window->resize(1366, 768);
    showActive();
    // Qt's item views draw cell text inside this margin on both sides, so the width a text needs
    // is its advance plus twice the margin.
    const int margin =
        window->tradeGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, window->tradeGrid) + 1;
    const auto needed = [&](const QString& text) {
        return QFontMetrics(window->tradeGrid->font()).horizontalAdvance(text) + 2 * margin;
    };
    // Guards the test itself: if the designed width already held the contract, the later checks
    // would pass without any widening.
    EXPECT_LT(window->tradeGrid->columnWidth(kContract), needed(contract)) << "the designed width cut it";
    listDay();
    // The column is measured after pending events have run, so a widening done through the event
    // loop is counted.
    QCoreApplication::processEvents();
    EXPECT_GE(window->tradeGrid->columnWidth(kContract), needed(QStringLiteral("OPTSTKBANKNIFTY28JUL2022")));
    // The same rule for a value set in a new line rather than listed from the database.
    grid().setText(2, kContract, contract);
    QCoreApplication::processEvents();
    EXPECT_GE(window->tradeGrid->columnWidth(kContract), needed(contract));
}

// At the display's size the boxes beside the client codes show a client's name whole: the name
// of the client the list is narrowed to, and of the code that replaces another.
TEST_P(TradeEditWindowTest, ClientNamesShowWhole) {
    const QString name = QStringLiteral("CLIENT LONGID20 SHARE AND STOCK BROKERS");
    db().exec(QStringLiteral("insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('LONGID20', :n)"),
              {{":n", name}});
    window->resize(1366, 768);
    showActive();
    // Both pairs follow one pattern: a code is typed, the box is left, and the name appears beside
    // it.
    const std::pair<QLineEdit*, QLineEdit*> boxes[] = {{window->clientBox, window->clientNameBox},
                                                       {window->replacementBox, window->replacementNameBox}};
    for (const auto& [codeBox, nameBox] : boxes) {
        SCOPED_TRACE(nameBox->objectName().toStdString());
        codeBox->setFocus();
        QTest::keyClicks(codeBox, QStringLiteral("LONGID20"));
        window->searchBox->setFocus();  // the code box left
        // The name and the layout must come to rest before the text and width are read.
        testsupport::settle();
        // Stops the test here if the name did not arrive, since a width check on other text would
        // prove nothing.
        ASSERT_EQ(nameBox->text(), name);
        EXPECT_TRUE(testsupport::showsWholeText(*nameBox)) << nameBox->width();
    }
}

// Contrasts two ways a save can end without writing. Cancel discards the edits and the delete list
// along with the grid; a failed write keeps both, so that the user can try again.
TEST_P(TradeEditWindowTest, CancelWritesNothingAndAFailureKeepsTheGrid) {
    listDay();
    grid().setText(0, kQty, QStringLiteral("75"));
    window->tradeGrid->setCurrentIndex(grid().index(1, kClient));
    window->deleteButton->click();
    messages.answers = {msg::Answer::Cancel};
    window->saveButton->click();
    // Neither the quantity of 75 nor the deletion of B2 reached the table.
    EXPECT_EQ(stored(), (QStringList{"A1|50|100", "B2|50|100"}));
    EXPECT_TRUE(grid().isEmpty(0, kClient));
    EXPECT_EQ(window->deleteList->count(), 0);

    listDay();
    grid().setText(0, kQty, QStringLiteral("75"));
    window->tradeGrid->setCurrentIndex(grid().index(1, kClient));
    window->deleteButton->click();
    // Together with the new line keyed below, this lets the save pass its checks and the question
    // and then fail while writing.
    db().exec(QStringLiteral("update sysadm.para set NSETRDID = null"));
    grid().setText(5, kClient, QStringLiteral("Z9"));
    grid().setText(5, kContract, QStringLiteral("FUTIDXNIFTY28JUL2022"));
    grid().setText(5, kQty, QStringLiteral("5"));
    grid().setText(5, kTradePrice, QStringLiteral("5"));
    grid().setText(5, kBrokerage, QStringLiteral("0"));
    messages.clear();
    window->saveButton->click();
    // The question comes first and the error second. The size is asserted because the next line
    // indexes the second message.
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[1].title, "Error");
    // The write is all or nothing: the change to A1 and the deletion of B2 were part of the same
    // save and are not stored either.
    EXPECT_EQ(stored(), (QStringList{"A1|50|100", "B2|50|100"}));
    EXPECT_EQ(grid().text(0, kQty), "75");
    EXPECT_EQ(window->deleteList->count(), 1);
}

// The re-code writes to the database on its own, without the save button or its question, and
// reports how many trades it changed.
TEST_P(TradeEditWindowTest, UpdateRecodesTheListedTrades) {
    listDay();
    window->recodeButton->click();  // no code: nothing
    EXPECT_TRUE(messages.texts().isEmpty());
    window->replacementBox->setText(QStringLiteral("Z9"));
    window->recodeButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"2 Codes Updated!"});
    EXPECT_EQ(messages.messages[0].title, "Message");
    // Distinct codes collapse to one row only if both trades now carry Z9.
    EXPECT_EQ(testsupport::rows(db(), "select distinct clientcode from sysadm.fotrnmast"), QStringList{"Z9"});
    EXPECT_TRUE(window->replacementBox->text().isEmpty());
    messages.clear();
    window->replacementBox->setText(QStringLiteral("Z9"));
    window->recodeButton->click();  // new lines only
    EXPECT_EQ(messages.texts(), QStringList{"0 Codes Updated!"});
}

// Each case makes one thing wrong on a listed day and presses one button. The one expected message
// shows that the save question was not reached.
TEST_P(TradeEditWindowTest, BadInputIsRefusedBeforeAnythingRuns) {
    struct Case {
        const char* name;
        std::function<void(TradeEditWindow&)> set;
        // A pointer to member, so that the table can name the button to press and the loop can
        // apply it to the fixture's window.
        QPushButton* TradeEditWindow::*button;
        QString message;
    };
    const QList<Case> cases = {
        {"date", [](TradeEditWindow& w) { w.tradeDateBox->setText("32-07-2022"); },
         &TradeEditWindow::showButton, "Invalid Date"},
        {"qty search",
         [](TradeEditWindow& w) {
             w.searchList->setCurrentText("Qty");
             w.searchBox->setText("abc");
         },
         &TradeEditWindow::showButton, "Enter a number to search by Qty."},
        {"blank qty",
         [](TradeEditWindow& w) {
             w.tradeGrid->grid()->setText(3, kClient, "A1");
             w.tradeGrid->grid()->setText(3, kContract, "FUTIDXNIFTY28JUL2022");
         },
         &TradeEditWindow::saveButton, "Blank Qty in Line:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listDay();
        // Drops whatever the listing said, for instance about search text left by the previous
        // case, so that the message compared below comes from this case's click.
        messages.clear();
        c.set(*window);
        (window.get()->*c.button)->click();
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(stored(), (QStringList{"A1|50|100", "B2|50|100"}));
    }
}

// The same check guards four routes: the Alt+U shortcut, a mouse click, leaving the box with Tab,
// and a valid code in small letters. An unknown code must be reported exactly once on each of the
// first three.
TEST_P(TradeEditWindowTest, UpdateChecksTheCodeHoweverItIsStarted) {
    showActive();
    listDay();
    const QStringList before = stored();
    // Alt+U with an unknown code still in the box.
    window->replacementBox->setFocus();
    QTest::keyClicks(window->replacementBox, QStringLiteral("zz9"));
    // A shortcut presses the button with a short animation, so clicked arrives after the key event
    // has returned. The test waits on this spy before it reads the messages.
    QSignalSpy pressed(window->recodeButton, &QPushButton::clicked);
    QTest::keyClick(window->replacementBox, Qt::Key_U, Qt::AltModifier);
    ASSERT_TRUE(pressed.wait());
    EXPECT_EQ(messages.texts(), QStringList{"Client Code does not Exist!"});
    EXPECT_EQ(messages.messages[0].title, "Validate");
    EXPECT_EQ(stored(), before);
    // The cursor is put back in the box, so the wrong code can be corrected at once.
    EXPECT_TRUE(window->replacementBox->hasFocus());
    // A click on "&Update" from the box: said once, by the update.
    messages.clear();
    // A click could both leave the box and start the update, and each of these checks the code.
    // Comparing with a list of one message catches a doubled report.
    QTest::mouseClick(window->recodeButton, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), QStringList{"Client Code does not Exist!"});
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(window->replacementBox->hasFocus());
    // Leaving the box for another control says it too.
    messages.clear();
    QTest::keyClick(window->replacementBox, Qt::Key_Tab);
    EXPECT_EQ(messages.texts(), QStringList{"Client Code does not Exist!"});
    // A known code typed in small letters.
    messages.clear();
    window->replacementBox->clear();
    QTest::keyClicks(window->replacementBox, QStringLiteral("z9"));
    QTest::keyClick(window->replacementBox, Qt::Key_U, Qt::AltModifier);
    // The spy has already recorded earlier clicks, but wait returns true only for a new one, so
    // this belongs to the second Alt+U.
    ASSERT_TRUE(pressed.wait());
    EXPECT_EQ(messages.texts(), QStringList{"2 Codes Updated!"});
    // The code typed as z9 is matched and stored as Z9.
    EXPECT_EQ(testsupport::rows(db(), "select distinct clientcode from sysadm.fotrnmast"), QStringList{"Z9"});
}

TEST_P(TradeEditWindowTest, KeyCellsAndBoxesTakeCapitalsTypedOrPasted) {
    showActive();
    listDay();
    keyNewLine();
    // Closes any open edit before the next cell is typed into.
    window->tradeGrid->commitEdit();
    typeIntoCell(2, kContract, QStringLiteral("Futidxnifty28jul2022"));
    window->tradeGrid->commitEdit();
    EXPECT_EQ(grid().text(2, kContract), "FUTIDXNIFTY28JUL2022");
    QGuiApplication::clipboard()->setText(QStringLiteral("org9"));
    window->tradeGrid->setCurrentIndex(grid().index(2, kOrgClient));
    // The editor is opened explicitly because the paste has to go to it; the next line finds it as
    // the focus widget.
    window->tradeGrid->edit(grid().index(2, kOrgClient));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    window->tradeGrid->commitEdit();
    EXPECT_EQ(grid().text(2, kOrgClient), "ORG9");
    for (QLineEdit* box : {window->searchBox, window->userIdBox, window->symbolBox}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setFocus();
        // Typing and pasting are tried separately: u7 is typed and becomes U7, then the box is
        // cleared and the clipboard's org9 becomes ORG9.
        QTest::keyClicks(box, QStringLiteral("u7"));
        EXPECT_EQ(box->text(), "U7");
        box->clear();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), "ORG9");
    }
    messages.answers = {msg::Answer::Ok};
    window->saveButton->click();
    // The capitals are in the stored row too and not just on the screen. No symbol was keyed:
    // NIFTY comes from the contract.
    EXPECT_EQ(testsupport::rows(db(),
                                "select securityname, symbol, orgclientid from sysadm.fotrnmast where "
                                "clientcode = 'Z9'"),
              QStringList{"FUTIDXNIFTY28JUL2022|NIFTY|ORG9"});
}

TEST_P(TradeEditWindowTest, SaveLeavesTheCellBeingTypedFirst) {
    showActive();
    listDay();
    keyNewLine();
    // Emptied so that the price can come only from the editor. If Save read the grid without
    // closing the editor first, it would find no trade price.
    grid().setText(2, kTradePrice, QString());
    QWidget* editor = typeIntoCell(2, kTradePrice, QStringLiteral("101.5"));
    messages.answers = {msg::Answer::Ok};
    // F9 goes to the open editor, so the save starts while the cell is still being typed.
    QTest::keyClick(editor, Qt::Key_F9);
    EXPECT_EQ(messages.texts(), QStringList{"Save These Entries?"});
    // Leaving the cell also ran its rule: the net price took the typed 101.5.
    EXPECT_EQ(
        testsupport::rows(db(), "select tradeprice, netprice from sysadm.fotrnmast where clientcode = 'Z9'"),
        QStringList{"101.5|101.5"});
}

TEST_P(TradeEditWindowTest, BothTotalsFollowTheQuantityBeingTyped) {
    showActive();
    listDay();
    EXPECT_EQ(window->buyTotalBox->text(), "100");
    QWidget* editor = typeIntoCell(0, kQty, QStringLiteral("75"));
    // 75 being typed for A1 plus 50 for B2, while the editor is still open and the grid still
    // holds the old quantity.
    EXPECT_EQ(window->buyTotalBox->text(), "125");
    EXPECT_EQ(window->saleTotalBox->text(), "0");
    // Selects the 75 so that -40 replaces it instead of being added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("-40"));
    // A1 has moved to the sale side, which leaves B2's 50 as the buy total. While typing, the sale
    // total shows 40 without a sign.
    EXPECT_EQ(window->buyTotalBox->text(), "50");
    EXPECT_EQ(window->saleTotalBox->text(), "40");
    window->tradeGrid->commitEdit();
    window->tradeGrid->setCurrentIndex(grid().index(1, kQty));
    EXPECT_EQ(window->buyTotalBox->text(), "50");
    // Once the cell is committed and left, the sale total carries the sign of its quantities, so
    // the same sale reads -40. The buy total is the same both times.
    EXPECT_EQ(window->saleTotalBox->text(), "-40");
}

// Covers Enter in the boxes and lists, then in the grid both with and without an open editor.
TEST_P(TradeEditWindowTest, EnterMovesOnAsTabDoesAndToTheNextCellInTheGrid) {
    showActive();
    for (QWidget* from :
         QList<QWidget*>{window->replacementBox, window->clientBox, window->searchBox, window->tradeDateBox,
                         window->searchList, window->orderList, window->instrumentList}) {
        SCOPED_TRACE(from->objectName().toStdString());
        testsupport::expectEnterMovesOnAsTab(from);
    }
    window->tradeGrid->setFocus();
    window->tradeGrid->setCurrentIndex(grid().index(0, kQty));
    QTest::keyClick(window->tradeGrid, Qt::Key_Return);
    // No editor was open, so Return only moved the cursor one cell on.
    EXPECT_EQ(window->tradeGrid->currentIndex(), grid().index(0, kTradeType));
    QWidget* editor = typeIntoCell(0, kTradePrice, QStringLiteral("7"));
    QTest::keyClick(editor, Qt::Key_Return);
    // With an editor open, Return first takes the typed text into the cell and then moves.
    EXPECT_EQ(grid().text(0, kTradePrice), "7");
    EXPECT_EQ(window->tradeGrid->currentIndex(), grid().index(0, kBrokerage));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_P(TradeEditWindowTest, FiguresTheTradeReaderRefusesAreRefusedWithNothingWritten) {
    struct Case {
        const char* name;
        int row;
        int column;
        QString text;
        QString message;
        int cursorColumn = -1;  // the column the cursor goes to: the column typed into unless given
    };
    // Zero lies outside the range on purpose: it is written as two stretches, one on each side of
    // zero.
    const QString range = QStringLiteral("(-999999999999.99 to -0.01 or 0.01 to 999999999999.99)");
    // Cases spoil one figure in a listed trade (row 0) or a new one (row 2). In the last, each
    // figure is allowed alone, but 50 x 20000000000 is 1000000000000, just over the limit of
    // 999999999999.99. Its message names two columns, and the cursor goes to the first, Qty.
    const QList<Case> cases = {
        {"listed qty with letters", 0, kQty, "12abc", "Line 1, column Qty: \"12abc\" is not a whole number."},
        {"new qty with exponent", 2, kQty, "1e30", "Line 3, column Qty: \"1e30\" is not a whole number."},
        {"new qty of fifteen digits", 2, kQty, "123456789012345",
         "Line 3, column Qty: \"123456789012345\" is out of range (-9999999999 to -1 or 1 to 9999999999)."},
        {"price not a number", 2, kTradePrice, "NaN", "Line 3, column Trade Price: \"NaN\" is not a number."},
        {"listed price of twenty digits", 0, kTradePrice, "12345678901234567890",
         "Line 1, column Trade Price: \"12345678901234567890\" is out of range " + range + "."},
        {"strike", 2, kStrikePrice, "1e5", "Line 3, column StrikePrice: \"1e5\" is not a number."},
        {"brokerage", 2, kBrokerage, "x", "Line 3, column Brokerage: \"x\" is not a number."},
        {"value", 0, kTradePrice, "20000000000",
         "Line 1, columns Qty x Trade Price: 50 x 20000000000 is out of range (-999999999999.99 to "
         "999999999999.99).",
         kQty},
    };
    const QStringList before = stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listDay();
        // The new line is complete and valid, so the one figure changed next is the sole reason
        // for a refusal.
        keyNewLine();
        // Set on the model, which passes over the length limit of the cell's editor. That is how
        // fifteen digits get as far as the save check.
        grid().setText(c.row, c.column, c.text);
        messages.clear();
        window->saveButton->click();
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(messages.messages[0].title, "Validate");
        EXPECT_EQ(stored(), before);
        // The refusal also leads the user to the faulty cell, in the line and column the message
        // names.
        EXPECT_EQ(window->tradeGrid->currentIndex(),
                  grid().index(c.row, c.cursorColumn < 0 ? c.column : c.cursorColumn));
    }
    // A cell takes no more than its column's figures: a quantity of ten digits and its sign.
    showActive();
    // Here the keys go through the editor, which stops after the sign and ten digits and ignores
    // the remaining five.
    typeIntoCell(2, kQty, QStringLiteral("-123456789012345"));
    window->tradeGrid->commitEdit();
    EXPECT_EQ(grid().text(2, kQty), "-1234567890");
}

// A listed trade whose stored figures a line typed here could not hold (a quantity of 0) blocks
// no save while it is left as listed: it is written back with them. Once one of its cells is
// changed, its figures are checked as a typed line's.
TEST_P(TradeEditWindowTest, ATradeLeftAsListedIsWrittenBackWithTheFiguresItIsStoredWith) {
    // The net price of 100.5 and brokerage of 1.25 differ from what the other trades hold, so a
    // save that recalculated them instead of writing them back would show.
    db().exec(
        QStringLiteral("insert into sysadm.fotrnmast (trade_date, clientcode, symbol, securityname, "
                       "optiontype, trade_time, trn_qty, tradestatus, tradeno, orderno, userid, "
                       "tradeprice, netprice, trn_brok, instrument_type, expirydate) values (:d, 'C3', "
                       "'NIFTY', 'FUTIDXNIFTY28JUL2022', 'FX', '09:03', 0, '11', '73', '83', 'U7', 100, "
                       "100.5, 1.25, 'FUTIDX', :e)"),
        {{":d", QDate(2022, 7, 14)}, {":e", QDate(2022, 7, 28)}});
    const auto written = [this] {
        return testsupport::rows(db(),
                                 "select clientcode, trn_qty, tradeprice, netprice, trn_brok, openclosflag "
                                 "from sysadm.fotrnmast order by ROW_ID");
    };
    // B2 marked for deletion: the save deletes it and writes C3 back as stored.
    listDay();
    ASSERT_EQ(grid().text(2, kQty), "0");
    window->tradeGrid->setCurrentIndex(grid().index(1, kClient));
    window->deleteButton->click();
    messages.answers = {msg::Answer::Ok};
    window->saveButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"Save These Entries?"});
    // B2 is gone, and C3 keeps its quantity of 0 and its own net price and brokerage.
    EXPECT_EQ(written(), (QStringList{"A1|50|100|100|1|OPEN", "C3|0|100|100.5|1.25|OPEN"}));

    // C3's brokerage changed: its quantity is refused, and nothing is written or deleted.
    listDay();
    // C3 moved up to row 1 when B2 was deleted. Changing its brokerage alone is enough to have its
    // quantity checked as well.
    grid().setText(1, kBrokerage, QStringLiteral("2"));
    window->tradeGrid->setCurrentIndex(grid().index(0, kClient));
    window->deleteButton->click();
    messages.clear();
    window->saveButton->click();
    EXPECT_EQ(
        messages.texts(),
        QStringList{"Line 1, column Qty: \"0\" is out of range (-9999999999 to -1 or 1 to 9999999999)."});
    // The refusal held back the deletion of A1 too, although nothing was wrong with that part.
    EXPECT_EQ(written(), (QStringList{"A1|50|100|100|1|OPEN", "C3|0|100|100.5|1.25|OPEN"}));
}

// The cursor resting on a listed trade's Trade Price at Save runs no rule of leaving it: a trade
// whose net price is 0 or empty is written back as it is stored, whatever its quantity (a
// quantity of 0 blocks no save). A trade price typed there and not yet left is left first, and
// the net price follows it.
TEST_P(TradeEditWindowTest, SaveWithTheCursorOnAnUntouchedTradeWritesItBackAsStored) {
    const auto written = [this] {
        return testsupport::rows(db(),
                                 "select clientcode, trn_qty, tradeprice, netprice from sysadm.fotrnmast "
                                 "where clientcode = 'C3'");
    };
    struct Case {
        const char* name;
        int qty;
        QVariant netPrice;  // null: NULL
        QString typed;      // typed into the trade price and not left; empty: nothing typed
        QString after;
    };
    // The first three cases store a net price of 0 or NULL (read back as a dash) and expect it
    // unchanged after the save. In the last, typing 101 changes the trade price, and the net price
    // goes from 0 to 101 with it.
    const QList<Case> cases = {
        {"quantity 50, net price 0", 50, 0, {}, "C3|50|100|0"},
        {"quantity 0, net price 0", 0, 0, {}, "C3|0|100|0"},
        {"quantity 50, net price empty", 50, QVariant(), {}, "C3|50|100|-"},
        {"quantity 50, net price 0, trade price typed", 50, 0, "101", "C3|50|101|101"},
    };
    showActive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass puts in its own C3, so the one from the previous pass is removed; on the first
        // pass there is none to remove.
        db().exec(QStringLiteral("delete from sysadm.fotrnmast where clientcode = 'C3'"));
        db().exec(
            QStringLiteral(
                "insert into sysadm.fotrnmast (trade_date, clientcode, symbol, securityname, optiontype, "
                "trade_time, trn_qty, tradestatus, tradeno, orderno, userid, tradeprice, netprice, "
                "trn_brok, instrument_type, expirydate) values (:d, 'C3', 'NIFTY', "
                "'FUTIDXNIFTY28JUL2022', 'FX', '09:03', :q, '11', '73', '83', 'U7', 100, :n, 1, "
                "'FUTIDX', :e)"),
            {{":d", QDate(2022, 7, 14)},
             {":q", c.qty},
             {":n", c.netPrice.isNull() ? QVariant(QMetaType::fromType<double>()) : c.netPrice},
             {":e", QDate(2022, 7, 28)}});
        listDay();
        ASSERT_EQ(grid().text(2, kClient), "C3");
        messages.clear();
        messages.answers = {msg::Answer::Ok};
        if (c.typed.isEmpty()) {
            // The cursor rests on the cell but no editor is opened. Calling click on the button
            // does not move the focus, so the save finds the cursor still there.
            window->tradeGrid->setFocus();
            window->tradeGrid->setCurrentIndex(grid().index(2, kTradePrice));
            window->saveButton->click();
        } else {
            // The editor is still open when F9 arrives, so the save has to take in the typed price
            // first.
            QTest::keyClick(typeIntoCell(2, kTradePrice, c.typed), Qt::Key_F9);
        }
        EXPECT_EQ(messages.texts(), QStringList{"Save These Entries?"});
        EXPECT_EQ(written(), QStringList{c.after});
    }
}

// More matching trades than the list holds: the first ones are listed, each with its client's
// one name (the client master holding a code twice doubles no trade), and a titled box says so.
TEST_P(TradeEditWindowTest, MoreTradesThanTheListHoldsAreCutAndATitledBoxSaysSo) {
    // A second name for A1. A plain join on the code would list each of its trades twice.
    db().exec(QStringLiteral(
        "insert into sysadm.partymst (PAR_CODE, PAR_NAME) values ('A1', 'Alpha Traders Pvt')"));
    // The recursive query counts from 1 to 10000 and inserts one trade for each number. With the
    // two seeded trades 10002 match, two more than the list holds. Their time of 10:00 places them
    // after A1 and B2.
    db().exec(
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) "
            "insert into sysadm.fotrnmast (trade_date, clientcode, symbol, securityname, optiontype, "
            "trade_time, trn_qty, tradestatus, tradeno, orderno, userid, tradeprice, netprice, trn_brok, "
            "instrument_type, expirydate) select :d, 'A1', 'NIFTY', 'FUTIDXNIFTY28JUL2022', 'FX', '10:00', "
            "50, '11', '72', '82', 'U7', 100, 100, 1, 'FUTIDX', :e from n"),
        {{":d", QDate(2022, 7, 14)}, {":e", QDate(2022, 7, 28)}});
    listDay();
    // One message in total, and it is asserted first because the next lines index it.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "More than 10,000 trades match: narrow the filters");
    EXPECT_EQ(messages.messages[0].title, "Message");
    // The 10000 trades that fit, plus one blank line for keying.
    EXPECT_EQ(grid().rowCount(), 10000 + 1);
    EXPECT_EQ(grid().text(0, kClientName), "Alpha Traders Pvt") << "the greatest of the code's names";
    // Had the double name doubled A1's first trade, row 1 would hold A1 again instead of B2.
    EXPECT_EQ(grid().text(1, kClient), "B2");
    // A code with no entry in the client master is still listed, with its name left blank.
    EXPECT_EQ(grid().text(1, kClientName), "");
    EXPECT_EQ(grid().text(2, kClientName), "Alpha Traders Pvt");
}

// Tests written with TEST_P run only once their suite is instantiated with parameters, so without
// this line none of the above would run.
BRENIT_DATABASE_TEST_SUITE(TradeEditWindowTest);

}  // namespace
