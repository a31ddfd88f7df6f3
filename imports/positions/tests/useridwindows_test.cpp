/*
 * Drives the user id maintenance and file import windows with key presses, mouse clicks and text
 * set in their boxes, on a database holding the two tables the fixture creates. Each test opens a
 * window, acts on it, then compares the rows of FOBRANCHFILE, the ids in the grid or the messages
 * recorded. Rows that the first listing must show are inserted before the window is opened. The
 * fixture holds the window pointers, so that TearDown can destroy whatever a test leaves open.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/globals.h"
#include "core/gui/gridmodel.h"
#include "core/schema/backofficetables.h"
#include "core/ui/gridview.h"
#include "imports/positions/ui/useridfileimportwindow.h"
#include "imports/positions/ui/useridmaintenancewindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"

namespace {

using positions::UserIdFileImportWindow;
using positions::UserIdMaintenanceWindow;

class UserIdWindowsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::fobranchfileTable(), schema::partyMasterTable()});
    }
    void TearDown() override {
        // A window that has already deleted itself has set its QPointer to null, and deleting null
        // does nothing, so a test may close its window or leave it. Both windows were built on
        // db() and go before the base class tears down.
        delete maintenance;
        delete fileImport;
        // The chooser is static and outlives the test. The export test installs a lambda that
        // refers to its own local variable, which must not be called after that test ends.
        ui::Form::setSaveChooser({});
        testsupport::DatabaseTest::TearDown();
    }

    // Waits until the window is active, because hasFocus() is false for a widget of an inactive
    // window. An ASSERT leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    template <typename W>
    void show(W* window) {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void openMaintenance() {
        maintenance = new UserIdMaintenanceWindow(db());
        // Fills the grid once by hand with the rows present now; rows inserted straight into the
        // table later appear only when the window lists again.
        maintenance->listUserIds();
        show(maintenance.data());
    }
    // Branch codes count up from `first` and client codes from C0, so mappingRows(2) gives 120
    // with C0 and 121 with C1. The remaining columns are not set.
    void mappingRows(int count, const QString& first = QStringLiteral("120")) {
        for (int i = 0; i < count; ++i)
            db().exec(
                QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (BRANCHCODE, CLIENTID) VALUES (:b, :c)"),
                {{QStringLiteral(":b"), QString::number(first.toInt() + i)},
                 {QStringLiteral(":c"), QStringLiteral("C%1").arg(i)}});
    }
    // One string a row, in ROW_ID order, with nulls shown as nothing: a row with only a branch and
    // a client reads "120|C0|||".
    QStringList table() {
        return testsupport::rows(db(),
                                 QStringLiteral("SELECT BRANCHCODE, CLIENTID, PROCLIENT, CTCLID, RECORDTYPE"
                                                " FROM sysadm.FOBRANCHFILE ORDER BY ROW_ID"),
                                 {}, testsupport::Null::Empty);
    }
    // The grid keeps blank rows below the data (14 rows even when nothing is listed), so rows with
    // an empty first column are skipped.
    QStringList listedIds() {
        QStringList ids;
        const ui::GridModel& grid = *maintenance->userIdGrid->grid();
        for (int r = 0; r < grid.rowCount(); ++r)
            if (!grid.text(r, 0).isEmpty()) ids << grid.text(r, 0);
        return ids;
    }

    // Collects messages over the whole test, so a test clears it before a step whose messages it
    // compares alone.
    testsupport::MessageRecorder messages;
    // Holds the global at "1" for the life of the fixture, windows included, since TearDown
    // deletes them before the members are destroyed.
    testsupport::Restore<QString> ctclIdPara{functions::gCtclIdPara, QStringLiteral("1")};
    QTemporaryDir dir;
    QPointer<UserIdMaintenanceWindow> maintenance;
    QPointer<UserIdFileImportWindow> fileImport;
};

TEST_P(UserIdWindowsTest, MaintenanceWindowControls) {
    ASSERT_NO_FATAL_FAILURE(openMaintenance());
    UserIdMaintenanceWindow& w = *maintenance;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("UserID Maintenance"));
    EXPECT_TRUE(w.mappingOption->isChecked());
    EXPECT_TRUE(w.neatIdOption->isChecked());
    EXPECT_TRUE(w.ctclCheck->isChecked());
    for (const char* hidden :
         {"Option2", "Option3", "Option5", "Option9", "Option8", "Option6", "Command6", "Text8"}) {
        auto* control = w.findChild<QWidget*>(QString::fromLatin1(hidden));
        // Stops the test on a missing control before it is dereferenced. The next loop looks up
        // four of these same names and can therefore do without the check.
        ASSERT_NE(control, nullptr) << hidden;
        EXPECT_FALSE(control->isVisible()) << hidden;
    }
    for (const char* disabled : {"Option3", "Option5", "Option8", "Option6"})
        EXPECT_FALSE(w.findChild<QWidget*>(QString::fromLatin1(disabled))->isEnabled()) << disabled;
    EXPECT_EQ(w.exportButton->toolTip(), QStringLiteral("Export to Excel"));
    QStringList menu;
    for (QAction* action : w.findChild<QMenu*>(QStringLiteral("m_option"))->actions())
        menu << action->text() + QLatin1Char('=') + action->shortcut().toString();
    // An action without a shortcut leaves nothing after the equals sign, as "Exit=" does.
    EXPECT_EQ(menu, QStringList({"Client Help=F3", "Save=F9", "Delete=Ctrl+D", "Exit="}));
    EXPECT_EQ(w.userIdGrid->grid()->rowCount(), 14);
    QStringList captions;
    for (const ui::GridColumn& column : w.userIdGrid->grid()->columns()) captions << column.caption;
    EXPECT_EQ(captions, QStringList({"NEAT ID", "CTCL ID", "CLIENT CODE", "PROCODE", "NAME", "", "Prefix"}));

    // Codes in capitals; Enter moves on.
    w.userIdBox->setFocus();
    QTest::keyClicks(w.userIdBox, QStringLiteral("ab1"));
    EXPECT_EQ(w.userIdBox->text(), QStringLiteral("AB1"));
    QTest::keyClick(w.userIdBox, Qt::Key_Return);
    EXPECT_TRUE(w.clientCodeBox->hasFocus());

    // "Valid Code" takes no client codes.
    w.proClientBox->setText(QStringLiteral("P1"));
    w.validCodeOption->click();
    EXPECT_FALSE(w.clientCodeBox->isEnabled());
    EXPECT_FALSE(w.proClientBox->isEnabled());
    EXPECT_TRUE(w.proClientBox->text().isEmpty());
    w.mappingOption->click();
    EXPECT_TRUE(w.proClientBox->isEnabled());

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_P(UserIdWindowsTest, ListFollowsTheSearchText) {
    // Gives ids 120 to 139 with client codes C0 to C19.
    mappingRows(20);
    ASSERT_NO_FATAL_FAILURE(openMaintenance());
    // Twenty ids take 21 rows, one more than the data; the shorter list below falls back to 14.
    EXPECT_EQ(maintenance->userIdGrid->grid()->rowCount(), 21);
    // Each key changes the text and lists again: "1" still matches all twenty ids, "13" leaves the
    // ten from 130 to 139.
    QTest::keyClicks(maintenance->searchBox, QStringLiteral("13"));
    EXPECT_EQ(listedIds(),
              QStringList({"130", "131", "132", "133", "134", "135", "136", "137", "138", "139"}));
    EXPECT_EQ(maintenance->userIdGrid->grid()->rowCount(), 14);
    // Only C13 among the client codes contains "13", so ten ids still listed show that the click
    // itself did not search again.
    maintenance->clientCodeOption->click();
    EXPECT_EQ(listedIds().size(), 10) << "another field lists again at the next change of the text";
    maintenance->searchBox->clear();
    EXPECT_EQ(listedIds().size(), 20);
    // Matches C1 (id 121) and C10 to C19 (ids 130 to 139), eleven in all, although the letter is
    // typed in lower case.
    QTest::keyClicks(maintenance->searchBox, QStringLiteral("c1"));
    EXPECT_EQ(listedIds(),
              QStringList({"121", "130", "131", "132", "133", "134", "135", "136", "137", "138", "139"}));
}

// A NUL pasted into a box is refused by the box: it never reaches a statement (on PostgreSQL the
// driver would fail on it), neither the search's nor the save's.
TEST_P(UserIdWindowsTest, ANulPastedIntoABoxNeverReachesAStatement) {
    mappingRows(2);
    ASSERT_NO_FATAL_FAILURE(openMaintenance());
    UserIdMaintenanceWindow& w = *maintenance;
    w.clientCodeOption->click();
    // The insertion is refused as a whole, not just its NUL: the "C" does not arrive either.
    w.searchBox->insert(QStringLiteral("C") + QChar(0));
    EXPECT_TRUE(w.searchBox->text().isEmpty());
    EXPECT_EQ(listedIds(), (QStringList{"120", "121"}));
    w.userIdBox->setText(QStringLiteral("12"));
    w.clientCodeBox->insert(QStringLiteral("CL") + QChar(0) + QStringLiteral("1"));
    EXPECT_TRUE(w.clientCodeBox->text().isEmpty());
    w.clientCodeBox->insert(QStringLiteral("CL1"));
    QTest::keyClick(&w, Qt::Key_F9);
    EXPECT_EQ(messages.texts(), QStringList{"Branch ID Details Saved Successfully"});
    // The saved row comes last because the order is that of ROW_ID, not of the branch code.
    EXPECT_EQ(table(), (QStringList{"120|C0|||", "121|C1|||", "12|CL1|||"}));
}

TEST_P(UserIdWindowsTest, SaveShowPickDeleteAndExport) {
    db().exec(
        QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, PAR_NAME) VALUES ('CL1', 'Client One')"));
    ASSERT_NO_FATAL_FAILURE(openMaintenance());
    UserIdMaintenanceWindow& w = *maintenance;
    // Without a user id Save says why, writes nothing and puts the cursor in the box.
    w.clientCodeBox->setFocus();
    w.clientCodeBox->setText(QStringLiteral("CL1"));
    QTest::keyClick(&w, Qt::Key_F9);
    EXPECT_EQ(messages.texts(), QStringList{"User Id is Missing!"});
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(table().isEmpty());
    EXPECT_TRUE(w.userIdBox->hasFocus());
    messages.clear();

    w.userIdBox->setText(QStringLiteral("12"));
    w.clientCodeBox->setText(QStringLiteral("CL1"));
    w.ctclIdBox->setText(QStringLiteral("CT1"));
    QTest::keyClick(&w, Qt::Key_F9);
    EXPECT_EQ(messages.texts(), QStringList{"Branch ID Details Saved Successfully"});
    // The empty place between CL1 and CT1 is PROCLIENT, which was not filled in; the last one is
    // RECORDTYPE.
    EXPECT_EQ(table(), QStringList{"12|CL1||CT1|"});
    EXPECT_TRUE(w.userIdBox->text().isEmpty());
    EXPECT_TRUE(w.ctclIdBox->text().isEmpty());
    EXPECT_EQ(listedIds(), QStringList{"12"});

    // Leaving the User Id box shows the id's first row; an id without one empties the boxes.
    w.userIdBox->setFocus();
    w.userIdBox->setText(QStringLiteral("12"));
    w.proClientBox->setFocus();
    EXPECT_EQ(w.clientCodeBox->text(), QStringLiteral("CL1"));
    EXPECT_EQ(w.nameBox->text(), QStringLiteral("Client One"));
    w.userIdBox->setFocus();
    w.userIdBox->setText(QStringLiteral("99"));
    w.proClientBox->setFocus();
    EXPECT_TRUE(w.clientCodeBox->text().isEmpty());

    // A click on the row: the row into the boxes; Save changes that row.
    const QRect cell = w.userIdGrid->visualRect(w.userIdGrid->grid()->index(0, 0));
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // view itself.
    QTest::mouseClick(w.userIdGrid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w.userIdBox->text(), QStringLiteral("12"));
    EXPECT_EQ(w.ctclIdBox->text(), QStringLiteral("CT1"));
    // The click also fills in the row id; the Save that follows changes the existing row, and the
    // table still holds one row afterwards.
    EXPECT_FALSE(w.rowIdBox->text().isEmpty());
    // Unticked first, so that the second click on the row is what ticks it again.
    w.ctclCheck->setChecked(false);
    QTest::mouseClick(w.userIdGrid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(w.ctclCheck->isChecked());
    w.proClientBox->setText(QStringLiteral("PRO1"));
    w.saveButton->click();
    EXPECT_EQ(table(), QStringList{"12|CL1|PRO1|CT1|"});

    // Export: cancelled, then written.
    messages.clear();
    QString chosen;
    // Takes the place of the file dialog. `chosen` is captured by reference: unset at the first
    // export, which counts as cancelled, and a path at the second.
    ui::Form::setSaveChooser([&](QWidget*, const QString& title, const QString&) {
        EXPECT_EQ(title, QStringLiteral("Open File To Export"));
        return chosen;
    });
    w.exportButton->click();
    chosen = dir.filePath(QStringLiteral("users.xls"));
    w.exportButton->click();
    EXPECT_EQ(messages.texts(), QStringList({"Enter Filename to Export", "File Exported Successfully"}));
    // The chosen name ended in .xls, but the file written ends in .xlsx.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("users.xlsx"))));

    // Delete: the CTCL id box ticked and empty deletes nothing; with the row's CTCL id it goes.
    messages.clear();
    w.userIdBox->setText(QStringLiteral("12"));
    w.ctclIdBox->clear();
    w.ctclCheck->setChecked(true);
    QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(table(), QStringList{"12|CL1|PRO1|CT1|"});
    w.userIdBox->setText(QStringLiteral("12"));
    w.ctclIdBox->setText(QStringLiteral("CT1"));
    w.deleteButton->click();
    EXPECT_TRUE(table().isEmpty());
    EXPECT_EQ(messages.texts(), QStringList({"Branch ID Details Deleted Sucessfully",
                                             "Branch ID Details Deleted Sucessfully"}));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Messgae"));
    EXPECT_TRUE(listedIds().isEmpty());
}

TEST_P(UserIdWindowsTest, FileImportWindow) {
    for (const auto& [company, ticked] : {std::pair{"QUENTAL BROKING", true}, std::pair{"quental", false}}) {
        // Set before the window reads its start values, and put back at the end of each pass.
        const testsupport::Restore<QString> name(functions::gCompanyName, QString::fromLatin1(company));
        // May live on the stack because it is never shown or closed here. The window below is made
        // with new, since closing it deletes it.
        UserIdFileImportWindow window(db());
        window.setStartValues();
        EXPECT_EQ(window.ignoreValidCheck->isChecked(), ticked) << company;
    }
    fileImport = new UserIdFileImportWindow(db());
    fileImport->setStartValues();
    ASSERT_NO_FATAL_FAILURE(show(fileImport.data()));
    UserIdFileImportWindow& w = *fileImport;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Branch File Import"));
    EXPECT_FALSE(w.copyButton->isEnabled());
    QTest::keyClicks(w.linkBox, QStringLiteral("N"));
    EXPECT_TRUE(w.copyButton->isEnabled());

    // No file name has been entered yet, which is what makes the import refuse.
    w.importButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"Invalid File"});

    messages.clear();
    const QString path = dir.filePath(QStringLiteral("users.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line has a client, a PROCLIENT in field five and a CTCL id in field six. The
    // second has "V" in its third field and, with the box ticked, is not stored, yet the label
    // counts both lines.
    file.write("12,CL1,,N,P1,CT1\r\nCL1,,V,N,,\r\n");
    // Closing flushes the bytes to disk before the window reads the file by its path.
    file.close();
    w.fileNameBox->setText(path);
    w.ignoreValidCheck->setChecked(true);
    w.importButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"File Successfully Imported"});
    EXPECT_EQ(w.importedLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(table(), QStringList{"12|CL1|P1|CT1|"});

    // A link profile that is not configured: named, nothing changed.
    messages.clear();
    // This settings file was never created in the temporary directory, so no profile can be found
    // in it.
    w.setSettingsFile(dir.filePath(QStringLiteral("brenit.ini")));
    w.linkBox->setText(QStringLiteral("NOSUCH"));
    w.copyButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("NOSUCH")))
        << messages.texts().join(' ').toStdString();
    EXPECT_EQ(table(), QStringList{"12|CL1|P1|CT1|"});

    QTest::keyClick(&w, Qt::Key_Escape);
    // Deletion on close is deferred to the event loop, which does not run here, so the pending
    // events are delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fileImport.isNull());
}

// TEST_P bodies run only once their suite is instantiated with parameters; without this line none
// of the tests above would run.
BRENIT_DATABASE_TEST_SUITE(UserIdWindowsTest);

}  // namespace
