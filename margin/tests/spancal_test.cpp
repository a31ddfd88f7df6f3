/*
 * Drives the margin calculator window from outside, through its boxes, buttons, grid cells and
 * lookups, against a small database. The fixture stores risk parameters and two opposite NIFTY
 * futures trades for one client. Show nets such trades into grid rows, cells are checked as the
 * cursor leaves them, and Calculate turns the rows into a span and an exposure margin. Each test
 * builds its own window, calls Form_Load, shows it and waits until it is active, since the checks
 * hang on focus. A message recorder created before the window collects what would otherwise be
 * message boxes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "core/db/schemaeditor.h"
#include "core/gui/gridmodel.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "core/ui/datebox.h"
#include "core/ui/gridview.h"
#include "core/ui/lookupdialog.h"
#include "margin/ui/margincalculatorwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/whenshown.h"

namespace {

using margincalc::MarginCalculatorWindow;

// Holds the data from which the figures of 27000.00 and 2980.00 follow. A change to a rate, price
// or quantity here means working both out again.
class SpanCalWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(
            db(), {schema::margincalTable(), schema::repcatParamFileTable(), schema::fomtmperTable(),
                   schema::fotrnmastTable(), schema::contractsTable()});
        db::SchemaEditor(db()).createSequence();
        // With the "All" entry these two symbols make the three entries expected in the symbol
        // box.
        db().exec(QStringLiteral("INSERT INTO sysadm.contracts (SYMBOL) VALUES ('NIFTY'), ('ACC')"));
        // NIFTY: a short near future and a long next one; scenario losses +300 / -300 a unit,
        // spread rate 250, exposure 5% at prices 990 and 1000.
        for (const QDate& e : {QDate(2022, 7, 28), QDate(2022, 8, 25)}) {
            // Each expiry gets two rows: this one with price 0 carries the delta and the sixteen
            // scenario values, the next one carries the price.
            QString columns = QStringLiteral("SYMBOL, INDEXTYPE, EXPDATE, PRICE, STRIKEPRICE, DELTA");
            QString values = QStringLiteral("'NIFTY', 'FUT', :e, 0, 0, 1");
            // The number is padded to two digits, giving PARA01 to PARA16. Odd scenarios hold 300
            // and even ones -300, so the worst loss is the same size whether the net position is
            // long or short.
            for (int i = 1; i <= 16; ++i) {
                columns += QStringLiteral(", PARA%1").arg(i, 2, 10, QLatin1Char('0'));
                values += i % 2 == 1 ? QStringLiteral(", 300") : QStringLiteral(", -300");
            }
            db().exec(
                QStringLiteral("INSERT INTO system.repcat$_param_file (%1) VALUES (%2)").arg(columns, values),
                {{QStringLiteral(":e"), e}});
            // The July expiry is priced at 990 and the August one at 1000, so the exposure figure
            // shows which price was applied to which leg.
            db().exec(
                QStringLiteral("INSERT INTO system.repcat$_param_file (INSTRUMENT_TYPE, SYMBOL, INDEXTYPE,"
                               " EXPDATE, PRICE) VALUES ('C', 'NIFTY', 'FUT', :e, :p)"),
                {{QStringLiteral(":e"), e}, {QStringLiteral(":p"), e.month() == 7 ? 990 : 1000}});
        }
        // The spread rate sits in a row of its own that names no expiry.
        db().exec(
            QStringLiteral("INSERT INTO system.repcat$_param_file (SYMBOL, INDEXTYPE, SPREADVAL)"
                           " VALUES ('NIFTY', 'OPT', 250)"));
        db().exec(QStringLiteral("INSERT INTO sysadm.FOMTMPER (INSTRUMENT, MTMVALPER) VALUES ('NIFTY', 5)"));
        // Sells are passed as negative quantities. The trade date is 1 July 2022, the very date
        // the tests enter as the position date, so the limit has to include that day.
        const auto trade = [this](const QDate& expiry, int qty) {
            db().exec(QStringLiteral(
                          "INSERT INTO sysadm.fotrnmast (CLIENTCODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE,"
                          " OPTIONTYPE, TRN_QTY, TRADE_DATE, TRADESTATUS)"
                          " VALUES ('C1', 'FUTIDX', 'NIFTY', :e, 'XX', :q, :d, '11')"),
                      {{QStringLiteral(":e"), expiry},
                       {QStringLiteral(":q"), qty},
                       {QStringLiteral(":d"), QDate(2022, 7, 1)}});
        };
        // Short 100 against long 60: 60 units pair up as a spread between the expiries and 40
        // short units of July stay open.
        trade(QDate(2022, 7, 28), -100);
        trade(QDate(2022, 8, 25), 60);
    }
};

TEST_P(SpanCalWindowTest, ShowEditAndCalculate) {
    testsupport::MessageRecorder messages;
    // A QPointer turns null if the window is destroyed elsewhere, which makes the delete in the
    // guard below harmless.
    QPointer<MarginCalculatorWindow> window = new MarginCalculatorWindow(db());
    window->Form_Load();
    // A failed ASSERT returns from the test at once; the guard deletes the window on that path
    // too. Being declared after the recorder, it runs before the recorder goes away.
    const auto cleanup = qScopeGuard([&] { delete window; });
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Margin Calculator"));
    EXPECT_EQ(window->symbolBox->currentText(), QStringLiteral("All"));
    EXPECT_EQ(window->symbolBox->count(), 3);
    EXPECT_EQ(window->showButton->text(), QStringLiteral("Show(F8)"));
    EXPECT_EQ(window->calculateButton->text(), QStringLiteral("Calculate(F9)"));
    EXPECT_EQ(window->instrumentHelpLabel->text(), QStringLiteral("Press F3 for Instrument Help"));
    EXPECT_FALSE(window->sequenceBox->text().isEmpty());
    ui::GridModel* grid = window->positionGrid->grid();
    EXPECT_EQ(grid->rowCount(), 30);
    EXPECT_EQ(grid->columnCount(), 7);
    EXPECT_EQ(grid->column(0).choices, (QStringList{"FUTURE", "OPTION"}));

    // Keys are upper-cased; the date box takes ddmmyy.
    window->clientBox->setFocus();
    QTest::keyClicks(window->clientBox, QStringLiteral("c1"));
    EXPECT_EQ(window->clientBox->text(), QStringLiteral("C1"));
    window->positionUptoBox->setText(QStringLiteral("010722"));
    // The date is checked when its box loses the focus, so the box must first gain it and then
    // pass it on.
    window->positionUptoBox->setFocus();
    window->clientBox->setFocus();
    QCoreApplication::processEvents();  // the check runs once the focus has moved
    EXPECT_EQ(window->positionUptoBox->text(), QStringLiteral("01-07-2022"));

    window->showButton->click();
    // Loading two positions does not shrink the grid; the rows from index 2 on stay blank and are
    // typed into below.
    EXPECT_EQ(grid->rowCount(), 30);
    // Stored with option type XX, the future reads FUT here. The July position is in row 0 and the
    // August one in row 1.
    EXPECT_EQ(grid->text(0, 4), QStringLiteral("FUT"));
    EXPECT_EQ(grid->text(1, 5), QStringLiteral("60"));

    // Leaving a cell: a loaded "FUT" passes, "CA" is refused and the cell keeps the focus; an
    // expiry typed as ddmmyy is normalised, a non-date is cleared.
    window->positionGrid->setCurrentIndex(grid->index(0, 4));
    window->positionGrid->setCurrentIndex(grid->index(0, 5));
    EXPECT_TRUE(messages.messages.empty());
    grid->setText(2, 4, QStringLiteral("CA"));
    window->positionGrid->setCurrentIndex(grid->index(2, 4));
    window->positionGrid->setCurrentIndex(grid->index(2, 5));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Invalid Value for Option Type"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(grid->text(2, 4).isEmpty());
    // The cursor had already moved to column 5, so the refusal has to bring it back.
    EXPECT_EQ(window->positionGrid->currentIndex(), grid->index(2, 4));
    grid->setText(2, 2, QStringLiteral("250822"));
    window->positionGrid->setCurrentIndex(grid->index(2, 2));
    window->positionGrid->setCurrentIndex(grid->index(2, 3));
    EXPECT_EQ(grid->text(2, 2), QStringLiteral("25-08-2022"));
    grid->setText(3, 2, QStringLiteral("99-99-2022"));
    window->positionGrid->setCurrentIndex(grid->index(3, 2));
    window->positionGrid->setCurrentIndex(grid->index(3, 3));
    EXPECT_TRUE(grid->text(3, 2).isEmpty());
    EXPECT_EQ(messages.messages.back().text, QStringLiteral("Invalid Date"));
    // Cleared so that the check after Calculate sees only messages of its own.
    messages.clear();

    window->calculateButton->click();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The 40 open units lose 40 x 300 = 12000 in the worst scenario, and the 60 spread units cost
    // 60 x 250 = 15000. Row 2 still holds the lone expiry typed above and adds nothing.
    EXPECT_EQ(window->spanMarginBox->text(), QStringLiteral("27000.00"));
    // 5% of the open 40 x 990 = 39600 is 1980. The other 1000 is 5% of 20000, a third of the
    // spread's August leg of 60 x 1000.
    EXPECT_EQ(window->exposureMarginBox->text(), QStringLiteral("2980.00"));
    EXPECT_FALSE(window->shortOptionMinimumFlag());

    if (isSqlite()) {
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir::temp().filePath(QStringLiteral("spancal-window.png"))));
    }

    // An empty client code is refused and the figures stay.
    window->clientBox->clear();
    window->calculateButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    // The refusal comes before the boxes are touched: the earlier figure is still there.
    EXPECT_EQ(window->spanMarginBox->text(), QStringLiteral("27000.00"));

    // F8 and F9 are not bound.
    messages.clear();
    window->spanMarginBox->clear();
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_TRUE(window->spanMarginBox->text().isEmpty());
}

// Calculate checks every cell as leaving it would: a bad cell typed last, which the button click
// never leaves, is refused with the same message, cleared and made current, and nothing is
// stored or shown.
// Show reads positions up to the date: without one it asks for it instead of showing nothing.
TEST_P(SpanCalWindowTest, ShowWithoutThePositionDateAsksForIt) {
    testsupport::MessageRecorder messages;
    QPointer<MarginCalculatorWindow> window = new MarginCalculatorWindow(db());
    window->Form_Load();
    const auto cleanup = qScopeGuard([&] { delete window; });
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->clientBox->setText(QStringLiteral("C1"));
    window->positionUptoBox->clear();
    // Puts the focus on another box, so that finding it on the date box later proves that the
    // window moved it.
    window->clientBox->setFocus();
    window->showPositions();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Position Upto Date is Missing!"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    // Lets pending events run before the focus is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->positionUptoBox->hasFocus());
    // With a date, row 0 would read FUT in this column.
    EXPECT_TRUE(window->positionGrid->grid()->text(0, 4).isEmpty()) << "nothing read";
}

// Types into an open cell editor and clicks Calculate while the text is still in it. The click has
// to take in that text, check it and stop before anything is worked out or stored.
TEST_P(SpanCalWindowTest, CalculateChecksTheCellTypedLastAsLeavingItWould) {
    struct Case {
        const char* name;
        int row;
        int column;
        const char* typed;
        const char* message;
    };
    // Rows 0 and 1 are loaded by Show and row 2 is typed by the test. The date 31-02-2022 has the
    // right form but is no calendar day.
    const Case cases[] = {
        {"option type of a loaded row", 1, margincalc::OptionType, "CA", "Invalid Value for Option Type"},
        {"option type of a new row", 2, margincalc::OptionType, "XY", "Invalid Value for Option Type"},
        {"expiry of a loaded row", 0, margincalc::ExpiryDate, "31-02-2022", "Invalid Date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder and window for each case, so the message count starts at zero and no
        // figures are left over.
        testsupport::MessageRecorder messages;
        QPointer<MarginCalculatorWindow> window = new MarginCalculatorWindow(db());
        window->Form_Load();
        const auto cleanup = qScopeGuard([&] { delete window; });
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->clientBox->setText(QStringLiteral("C1"));
        window->positionUptoBox->setText(QStringLiteral("01-07-2022"));
        window->showButton->click();
        ui::GridModel* grid = window->positionGrid->grid();
        // Makes sure that both positions were loaded; otherwise the cases on loaded rows would be
        // typing into blank ones.
        ASSERT_EQ(grid->text(1, margincalc::NetPos), QStringLiteral("60"));
        // A new row: every cell but the one typed last.
        const QStringList newRow{"OPTION", "NIFTY", "25-08-2022", "1000", "CE", "10", ""};
        // The list must have an entry for each grid column, as at() does not allow an index past
        // the end. In the two cases on loaded rows, row 2 is left without an option type, and
        // still the only message expected is the one for the typed cell.
        for (int column = 0; column < margincalc::GridColumns; ++column)
            if (column != margincalc::OptionType) grid->setText(2, column, newRow.at(column));

        window->positionGrid->setFocus();
        const QModelIndex cell = grid->index(c.row, c.column);
        window->positionGrid->setCurrentIndex(cell);
        window->positionGrid->edit(cell);
        // Opening the editor gives it the focus, which is how the test gets hold of it. The two
        // checks below rule out that no editor opened and the grid kept the focus.
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor, window->positionGrid);
        // Selects the old text, so that typing replaces it instead of adding to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        // click() does not move the focus as a mouse press could, so the editor is still open when
        // Calculate starts.
        window->calculateButton->click();

        EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.message)});
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
        EXPECT_TRUE(grid->text(c.row, c.column).isEmpty());
        EXPECT_EQ(window->positionGrid->currentIndex(), cell);
        EXPECT_TRUE(window->spanMarginBox->text().isEmpty());
        EXPECT_TRUE(window->exposureMarginBox->text().isEmpty());
        // The refused run must leave no row behind in the table either.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.margincal")).toInt(), 0);
    }
}

// Entering the grid from the box before it, by Tab or by Enter, opens row 1, column 1 for typing
// wherever the cursor was.
TEST_P(SpanCalWindowTest, EnteringTheGridEditsRowOneColumnOne) {
    // A new window for each key, so the second round does not start from the cell the first one
    // reached.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        testsupport::MessageRecorder messages;
        QPointer<MarginCalculatorWindow> window = new MarginCalculatorWindow(db());
        window->Form_Load();
        const auto cleanup = qScopeGuard([&] { delete window; });
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ui::GridModel* grid = window->positionGrid->grid();
        // Leaves the cursor well away from the first cell; otherwise arriving there would prove
        // nothing.
        window->positionGrid->setCurrentIndex(grid->index(5, 3));

        window->nonSpreadExpiryBox->setFocus();
        QTest::keyClick(window->nonSpreadExpiryBox, key);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->positionGrid->currentIndex(), grid->index(0, 0));
        // The cell's editor has the focus.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // A cell editor is a child of the grid's viewport. The grid itself is not, so this fails
        // if the cell is merely current and not open for typing.
        EXPECT_TRUE(window->positionGrid->viewport()->isAncestorOf(focus));
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    }
}

// The client list fills the client's code and name; closed without a pick, it empties the code
// and leaves the name. The symbol lookup (F3 in the grid) fills the row's instrument type and
// symbol; closed without a pick, it leaves the row.
TEST_P(SpanCalWindowTest, LookupsFillTheWindowFromThePickedRow) {
    // Only the lookups need these two tables, so they are created here and not in the fixture.
    testsupport::createTables(db(), {schema::partyMasterTable(), schema::foinstrumentsTable()});
    db().exec(
        QStringLiteral("INSERT INTO sysadm.partymst (par_code, par_name) VALUES ('C1', 'First Client')"));
    db().exec(
        QStringLiteral("INSERT INTO sysadm.FOINSTRUMENTS (instrument_type, instrument)"
                       " VALUES ('OPTIDX', 'NIFTY')"));
    testsupport::MessageRecorder messages;
    QPointer<MarginCalculatorWindow> window = new MarginCalculatorWindow(db());
    window->Form_Load();
    const auto cleanup = qScopeGuard([&] { delete window; });
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // Runs `action` on the lookup of that name once it is shown (modally) by `open`.
    const auto withLookup = [](const QString& name, const std::function<void(ui::LookupDialog*)>& action,
                               const std::function<void()>& open) {
        // The lookup is modal, so open() does not return until it is closed. The action therefore
        // has to be in place beforehand, and it is picked out by the dialog's object name.
        const testsupport::WhenShown<ui::LookupDialog> shown(
            [&name](ui::LookupDialog* lookup) { return lookup->objectName() == name; }, action);
        open();
        // Without this check, a lookup that never opened would pass unnoticed wherever the row is
        // expected to stay as it was.
        EXPECT_TRUE(shown.acted()) << name.toStdString();
    };
    const auto pickFirst = [](ui::LookupDialog* lookup) { lookup->pickRow(0); };
    const auto closeIt = [](ui::LookupDialog* lookup) { lookup->closeButton->click(); };
    const auto clientList = [&] { window->clientListButton->click(); };

    withLookup(QStringLiteral("clienthelp"), pickFirst, clientList);
    EXPECT_EQ(window->clientBox->text(), QStringLiteral("C1"));
    EXPECT_EQ(window->clientNameBox->text(), QStringLiteral("First Client"));
    withLookup(QStringLiteral("clienthelp"), closeIt, clientList);
    // Closing empties the code that the pick before had filled, while the name from that pick
    // stays.
    EXPECT_EQ(window->clientBox->text(), QString());
    EXPECT_EQ(window->clientNameBox->text(), QStringLiteral("First Client"));

    ui::GridModel* grid = window->positionGrid->grid();
    // The lookup writes to the row of the current cell, so the cursor is placed first.
    window->positionGrid->setCurrentIndex(grid->index(1, 0));
    const auto symbolHelp = [&] { window->lookUpSymbol(); };
    withLookup(QStringLiteral("symbolhelp"), pickFirst, symbolHelp);
    // The stored type OPTIDX is turned into OPTION, one of the two choices this column offers.
    EXPECT_EQ(grid->text(1, 0), QStringLiteral("OPTION"));
    EXPECT_EQ(grid->text(1, 1), QStringLiteral("NIFTY"));
    // Moves to a blank row, where anything written by a lookup closed without a pick would show.
    window->positionGrid->setCurrentIndex(grid->index(2, 0));
    withLookup(QStringLiteral("symbolhelp"), closeIt, symbolHelp);
    EXPECT_EQ(grid->text(2, 0), QString());
    EXPECT_EQ(grid->text(2, 1), QString());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

BRENIT_DATABASE_TEST_SUITE(SpanCalWindowTest);

}  // namespace
