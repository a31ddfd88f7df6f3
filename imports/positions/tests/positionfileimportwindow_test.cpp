/*
 * Drives the position import window through its widgets, keys and actions, then checks the
 * messages shown and the rows left in the database. The fixture pins the clock, the working dates
 * and the member id, and seeds a member row and a closing price for the contract that a default
 * test line names. Both tests start with open(), because a key press reaches a window's shortcut
 * only while that window is active. Questions and notices go to the message recorder, which also
 * plays back scripted answers, and openingRows() reads what an import built.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/db/schemaeditor.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "imports/positions/tests/ps03testdata.h"
#include "imports/positions/ui/positionfileimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"

namespace {

class PS03ImpTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::positionTable(), schema::fotrnmastTable(),
                                         schema::fodailypriceTable(), schema::parameterTable()});
        db::SchemaEditor(db()).createSequence();
        db().exec(QStringLiteral("INSERT INTO sysadm.parameter (MEMBERID) VALUES ('M01')"));
        // The contract name is what a default ps03test::Line gives: FUTIDX, NIFTY and the expiry
        // 28-JUL-2022 without its dashes. The date is the one in gPClosDate below, so the two must
        // be changed together.
        db().exec(
            QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE, FLAG)"
                           " VALUES (:d, 'FUTIDXNIFTY28JUL2022', 0, 16500, 'C')"),
            {{":d", QDate(2022, 7, 26)}});
    }

    void open() {
        window = new positions::PositionFileImportWindow(db());
        window->setStartValues();
        window->show();
        QApplication::setActiveWindow(window);
        // A fatal assertion leaves only this helper, so callers wrap open() in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override {
        // The window works on db(), so it goes before the base class tears the database down. If
        // the test has already closed it, the QPointer is null and the delete does nothing.
        delete window;
        // The chooser is static and would outlive the test, along with a lambda that refers to the
        // test's local variables.
        positions::PositionFileImportWindow::setFileChooser({});
        testsupport::DatabaseTest::TearDown();
    }

    QStringList openingRows() {
        return testsupport::rows(db(), QStringLiteral("SELECT CLIENTCODE, TRN_QTY FROM sysadm.fotrnmast"
                                                      " WHERE TRADESTATUS = '13' ORDER BY TRN_SLNO"));
    }

    // The three dates differ on purpose of the checks: the clock says the 27th, gCurDate the 28th
    // and gPClosDate the 26th. The window's expected 27-07-2022 therefore cannot be a plain copy
    // of either global.
    testsupport::FixedClock clock{QDateTime(QDate(2022, 7, 27), QTime(18, 30))};
    testsupport::MessageRecorder messages;
    testsupport::Restore<QString> curDate{functions::gCurDate, QStringLiteral("28-07-2022")};
    testsupport::Restore<QString> closingDate{functions::gPClosDate, QStringLiteral("26-07-2022")};
    testsupport::Restore<QString> memberId{functions::gMemberId, QStringLiteral("M01")};
    QTemporaryDir dir;
    QPointer<positions::PositionFileImportWindow> window;
};

TEST_P(PS03ImpTest, OpensWithItsControlsAndEscIsNotBound) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Position File Import"));
    EXPECT_EQ(window->positionDateBox->text(), QStringLiteral("27-07-2022"));
    EXPECT_EQ(window->browseButton->toolTip(), QStringLiteral("File To Import"));
    EXPECT_TRUE(window->proCodeLookupButton->isEnabled());
    EXPECT_EQ(window->deleteOnlyCheck->text(), QStringLiteral("Delete Only"));
    EXPECT_EQ(window->excludeProCheck->text(), QStringLiteral("Exclude PRO"));
    EXPECT_FALSE(window->deleteOnlyCheck->isChecked());
    EXPECT_FALSE(window->excludeProCheck->isChecked());
    EXPECT_EQ(window->importButton->text(), QStringLiteral("Import(F9)"));
    EXPECT_EQ(window->exitButton->text(), QStringLiteral("Exit(Esc)"));
    EXPECT_EQ(window->importAction->shortcut(), QKeySequence(Qt::Key_F9));
    for (const char* label : {"Date", "File", "PRO Code", "Records"}) {
        // The labels are looked up by their exact text among all descendants, so their place in
        // the layout does not matter.
        bool found = false;
        for (const QLabel* l : window->findChildren<QLabel*>())
            found = found || l->text() == QLatin1String(label);
        EXPECT_TRUE(found) << label;
    }

    QString title;
    QString filter;
    // No file of this name is written: choosing one just puts its path in the box.
    positions::PositionFileImportWindow::setFileChooser([&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return dir.filePath(QStringLiteral("chosen.csv"));
    });
    window->browseButton->click();
    EXPECT_EQ(title, QStringLiteral("Open File To Import"));
    EXPECT_EQ(filter, QStringLiteral("CSV Files (*.csv);;All Files (*.*)"));
    EXPECT_EQ(window->fileNameBox->text(), dir.filePath(QStringLiteral("chosen.csv")));

    if (isSqlite()) {
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral("/tmp/ps03-window.png")));
    }

    // A window closed with deleteLater() lives until its deferred delete event is handled, and no
    // event loop runs here. Flushing those events after Escape makes a closed window show as a
    // null QPointer, and the same flush after the exit action proves that this check can tell the
    // difference.
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window.isNull()) << "Esc is not bound";
    window->exitAction->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// F9 imports; the PRO code is asked for first; a second import of the date asks before it
// starts, and No keeps the date's rows while the opening positions are rebuilt.
TEST_P(PS03ImpTest, ImportsOnF9AndAsksBeforeImportingADateAgain) {
    ASSERT_NO_FATAL_FAILURE(open());
    // M01 is the member's own id, as in gMemberId and the parameter row. Its line comes back under
    // the typed PRO code, so the opening rows read PRO1|50, where 50 is 100 long less 50 short.
    ps03test::Line member;
    member.client = QStringLiteral("M01");
    window->fileNameBox->setText(ps03test::writeFile(dir, {ps03test::Line(), member}));
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_EQ(messages.texts(), QStringList{"PRO Code is Missing!"});
    EXPECT_TRUE(openingRows().isEmpty());

    messages.clear();
    QTest::keyClicks(window->proCodeBox, QStringLiteral("PRO1"));
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_EQ(messages.texts(), QStringList{"Position File Imported Successfully"});
    EXPECT_EQ(window->recordsLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(openingRows(), (QStringList{"C001|50", "PRO1|50"}));

    messages.clear();
    messages.answers = {msg::Answer::No};
    // This file has one line where the first had two, so the final count of 2 in the position
    // table shows that nothing was added (3) or replaced (1).
    window->fileNameBox->setText(ps03test::writeFile(dir, {ps03test::Line()}, QStringLiteral("second.csv")));
    window->excludeProCheck->setChecked(true);
    window->importAction->trigger();
    ASSERT_EQ(messages.messages.size(), 2u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Position File Already Imported for this Date!"));
    EXPECT_EQ(messages.messages[0].buttons, msg::Buttons::YesNo);
    EXPECT_EQ(messages.messages[1].text, QStringLiteral("Position File Imported Successfully"));
    EXPECT_EQ(openingRows(), QStringList{"C001|50"}) << "kept rows rebuilt without the member's";
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT count(*) FROM sysadm.position")),
              QStringList{"2"});
}

BRENIT_DATABASE_TEST_SUITE(PS03ImpTest);

}  // namespace
