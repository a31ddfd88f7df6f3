/*
 * Checks the exposure margin percentage window: what it lists for a symbol, and what its add,
 * delete and save steps leave in the table. The fixture stores three rows before it creates the
 * window, and the tests then edit the window's grid model directly and call its methods. Changing
 * the symbol lists the rows again, while queued deletions wait in the window until a save carries
 * them out. The stored table is read back separately from the grid, so rows hidden by the symbol
 * are checked too.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "imports/market/ui/exposurepercentagewindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using market::ExposurePercentageWindow;

class ExpoMgnPerTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fomtmperTable()});
        db().exec(
            QStringLiteral("INSERT INTO sysadm.FOMTMPER (INSTRUMENT, LOTSIZE, MTMVALPER, OTM) VALUES"
                           " ('NIFTY', 50, 3, 1), ('BANKNIFTY', 25, 5, 2), ('ACC', 250, 7.5, 0)"));
        // The window is created after the rows are stored, so they are already there for its first
        // list.
        window = new ExposurePercentageWindow(db());
        window->show();
    }
    void TearDown() override {
        // The window was built on the test's database, so it is deleted before the base class
        // cleans up.
        delete window;
        testsupport::DatabaseTest::TearDown();
    }
    QStringList table() {
        return testsupport::rows(db(), QStringLiteral("SELECT INSTRUMENT, LOTSIZE, MTMVALPER, OTM FROM "
                                                      "sysadm.FOMTMPER ORDER BY INSTRUMENT"));
    }
    // Reads the first column of the grid as it stands, including rows added but not yet saved. The
    // order is the grid's own, unlike table(), which sorts by instrument.
    QStringList instruments() {
        QStringList shown;
        const ui::GridModel& grid = *window->percentGrid->grid();
        for (int r = 0; r < grid.rowCount(); ++r) shown << grid.text(r, 0);
        return shown;
    }

    testsupport::MessageRecorder messages;
    QPointer<ExposurePercentageWindow> window;
};

TEST_P(ExpoMgnPerTest, ShowsItsControlsAndListsByTheSymbolTyped) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Exposure Margin Percentage  Entry/Edit"));
    EXPECT_EQ(window->saveButton->text(), QStringLiteral("Save(F9)"));
    EXPECT_EQ(window->exitButton->text(), QStringLiteral("Exit(Esc)"));
    EXPECT_EQ(window->addRowButton->text(), QStringLiteral("Add Row"));
    EXPECT_EQ(window->deleteButton->text(), QStringLiteral("Delete Row"));
    // A child of a hidden window is invisible anyway, so this check has meaning because the window
    // is shown in SetUpDatabase().
    EXPECT_FALSE(window->deletedRowIds->isVisible());
    const ui::GridModel& grid = *window->percentGrid->grid();
    EXPECT_EQ(grid.column(0).caption, QStringLiteral("Instrument"));
    EXPECT_EQ(grid.column(2).caption, QStringLiteral("MTM(%)"));
    // The hidden column lies between the two percentages, so OTM(%) is column 4 and not 3. Code
    // that fills cells by number has to allow for it.
    EXPECT_TRUE(grid.column(3).hidden);
    EXPECT_EQ(grid.column(4).caption, QStringLiteral("OTM(%)"));
    EXPECT_EQ(instruments(), (QStringList{"NIFTY", "BANKNIFTY", "ACC"}));
    window->symbolBox->setFocus();
    // Typed in small letters on purpose: the box turns them into capitals, and the list follows
    // the typing without a further click.
    QTest::keyClicks(window->symbolBox, QStringLiteral("ba"));
    EXPECT_EQ(window->symbolBox->text(), QStringLiteral("BA"));
    EXPECT_EQ(instruments(), QStringList{"BANKNIFTY"});
}

// A NUL pasted into the symbol box is refused by the box: it never reaches the list's statement
// (on PostgreSQL the driver would fail on it).
TEST_P(ExpoMgnPerTest, ANulPastedIntoTheSymbolNeverReachesTheList) {
    // The whole insertion is refused, not just the NUL, so the box stays empty and the list
    // complete. The plain "BA" that follows shows that the box still accepts text.
    window->symbolBox->insert(QStringLiteral("BA") + QChar(0));
    EXPECT_TRUE(window->symbolBox->text().isEmpty());
    EXPECT_EQ(instruments(), (QStringList{"NIFTY", "BANKNIFTY", "ACC"}));
    window->symbolBox->insert(QStringLiteral("BA"));
    EXPECT_EQ(instruments(), QStringList{"BANKNIFTY"});
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('|').toStdString();
}

// Delete Row queues the ROW_ID, a re-list keeps the queue, and Save deletes it, inserts the added
// row and lists again, so a second Save inserts nothing.
TEST_P(ExpoMgnPerTest, DeleteReAddAndSaveTwiceKeepOneRowEach) {
    // The reference is kept across the lists and saves below, which relies on the window refilling
    // one model and not replacing it.
    ui::GridModel& grid = *window->percentGrid->grid();
    window->percentGrid->setCurrentIndex(grid.index(0, 0));
    window->deletePercentageRow();
    EXPECT_EQ(window->queuedDeletes().size(), 1);
    EXPECT_EQ(instruments(), (QStringList{"BANKNIFTY", "ACC"}));
    // Two changes of the symbol list the rows twice and bring the deleted NIFTY back into the
    // grid, because it is still stored. The queue must still hold its one id.
    window->symbolBox->setText(QStringLiteral("A"));
    window->symbolBox->clear();
    EXPECT_EQ(window->queuedDeletes().size(), 1);
    window->addPercentageRow();
    const int added = grid.rowCount() - 1;
    grid.setText(added, 0, QStringLiteral("NIFTY"));
    grid.setText(added, 1, QStringLiteral("75"));
    // The OTM cell, column 4, is left empty and is stored as 0, which gives NIFTY|75|4|0.
    grid.setText(added, 2, QStringLiteral("4"));
    // The listed NIFTY row came back with the re-list; it is still only deleted.
    window->savePercentageRows();
    EXPECT_EQ(messages.texts(), QStringList{"Exposure Margin % Successfully Saved"});
    EXPECT_TRUE(window->queuedDeletes().isEmpty());
    EXPECT_EQ(table(), (QStringList{"ACC|250|7.5|0", "BANKNIFTY|25|5|2", "NIFTY|75|4|0"}));
    window->savePercentageRows();
    EXPECT_EQ(table(), (QStringList{"ACC|250|7.5|0", "BANKNIFTY|25|5|2", "NIFTY|75|4|0"}));
}

TEST_P(ExpoMgnPerTest, AddedRowForAFilteredOutInstrumentIsRefused) {
    // setText() does not emit textEdited, so listing again must not depend on typing alone. NIFTY
    // is then hidden, and the added row can be refused only by looking in the table and not in the
    // grid.
    window->symbolBox->setText(QStringLiteral("ACC"));
    window->addPercentageRow();
    ui::GridModel& grid = *window->percentGrid->grid();
    grid.setText(grid.rowCount() - 1, 0, QStringLiteral("NIFTY"));
    window->savePercentageRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("NIFTY has an exposure margin row")));
    EXPECT_EQ(table(), (QStringList{"ACC|250|7.5|0", "BANKNIFTY|25|5|2", "NIFTY|50|3|1"}));
}

// A listed row is saved by its ROW_ID: renamed onto an instrument the symbol hides it is refused
// with both rows named and nothing written; renamed to a new instrument it renames its own row.
TEST_P(ExpoMgnPerTest, ARenamedRowChangesItsOwnRowOnly) {
    window->symbolBox->setText(QStringLiteral("BA"));
    ui::GridModel& grid = *window->percentGrid->grid();
    ASSERT_EQ(instruments(), QStringList{"BANKNIFTY"});
    grid.setText(0, 0, QStringLiteral("NIFTY"));
    // A second changed cell shows that the refusal covers the row as a whole: the stored lot size
    // of BANKNIFTY must stay 25.
    grid.setText(0, 1, QStringLiteral("1"));
    window->savePercentageRows();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(messages.messages[0].text.startsWith(QStringLiteral(
        "Row 1: BANKNIFTY cannot be renamed NIFTY, the instrument of a row the symbol filter hides")))
        << messages.messages[0].text.toStdString();
    EXPECT_EQ(table(), (QStringList{"ACC|250|7.5|0", "BANKNIFTY|25|5|2", "NIFTY|50|3|1"}));

    messages.clear();
    // Just the instrument is changed this time. The lot size of 1 typed before the refusal has to
    // be in the grid still, since the row is expected as BANKEX|1|5|2; a refused save therefore
    // must not list the rows again and lose the user's edits.
    grid.setText(0, 0, QStringLiteral("BANKEX"));
    window->savePercentageRows();
    EXPECT_EQ(messages.texts(), QStringList{"Exposure Margin % Successfully Saved"});
    EXPECT_EQ(table(), (QStringList{"ACC|250|7.5|0", "BANKEX|1|5|2", "NIFTY|50|3|1"}));
}

BRENIT_DATABASE_TEST_SUITE(ExpoMgnPerTest);

}  // namespace
