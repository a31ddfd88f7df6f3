/*
 * Drives the balance import window through its own widgets: a test fills in fields, clicks Proceed
 * and checks the recorded messages and the rows written. The recorder keeps the messages in order,
 * so one test can click several times and check them all at the end. The tables exist before the
 * window is opened, and the window is deleted before the base class tears down, because it works
 * on the fixture's database.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "core/dates.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "imports/market/ui/balanceimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"

namespace {

using market::BalanceImportWindow;

class FinImpTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::partytrnTable(), schema::partyMasterTable()});
        window = new BalanceImportWindow(db());
        // Points the window at a file in the temporary folder, so settings kept elsewhere do not
        // decide the result.
        window->setSettingsFile(dir.filePath(QStringLiteral("brenit.ini")));
        window->show();
    }
    void TearDown() override {
        // Goes before the base teardown, while the database still exists. If the window has
        // already been destroyed, the QPointer is null and the delete does nothing.
        delete window;
        testsupport::DatabaseTest::TearDown();
    }
    // Every call uses the same name, so a second file in one test would overwrite the first.
    QString write(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("balances.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // A member of the fixture, so it exists before SetUpDatabase creates the window.
    testsupport::MessageRecorder messages;
    QTemporaryDir dir;
    QPointer<BalanceImportWindow> window;
};

TEST_P(FinImpTest, OpensOnTodayWithTalwenAndMarginChosen) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Financial Balance Opening File Import"));
    EXPECT_EQ(window->dateBox->text(), dates::toText(QDate::currentDate()));
    EXPECT_TRUE(window->talwenOption->isChecked());
    EXPECT_FALSE(window->norvathOption->isChecked());
    EXPECT_FALSE(window->backOfficeLinkCheck->isChecked());
    EXPECT_TRUE(window->includeMarginCheck->isChecked());
    EXPECT_FALSE(window->appendOnlyCheck->isChecked());
    EXPECT_EQ(window->proceedButton->text(), QStringLiteral("Proceed(F9)"));
    // The menu action is found by its object name; its shortcut has to agree with the F9 in the
    // button's caption.
    const QAction* proceed = window->findChild<QAction*>(QStringLiteral("m_proceed"));
    ASSERT_NE(proceed, nullptr);
    EXPECT_EQ(proceed->shortcut(), QKeySequence(Qt::Key_F9));
    ASSERT_NE(window->findChild<QAction*>(QStringLiteral("m_exit")), nullptr);
}

// Unless linked: the date, then the file name; linked, neither is asked for, and a link profile
// not set is said.
TEST_P(FinImpTest, ChecksTheDateAndFileUnlessLinked) {
    // Three clicks, one message each: the first has no date, the second has a date but no file
    // name, and the third is linked and has neither, yet complains only of the link.
    window->dateBox->clear();
    window->proceedButton->click();
    window->dateBox->setText(QStringLiteral("15-12-2026"));
    window->proceedButton->click();
    window->backOfficeLinkCheck->setChecked(true);
    window->dateBox->clear();
    const testsupport::Restore link(functions::gNseLink, QString());
    const testsupport::Restore day(functions::gCurDate, QStringLiteral("15-12-2026"));
    window->proceedButton->click();
    // Asserted, not merely expected, because the checks below index the first three messages.
    ASSERT_EQ(messages.messages.size(), 3u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Please Specify Date"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_EQ(messages.messages[1].text, QStringLiteral("File Name Can't Blank"));
    EXPECT_EQ(messages.messages[2].title, QStringLiteral("Error"));
    EXPECT_TRUE(messages.messages[2].text.contains(QStringLiteral("back-office database")));
}

TEST_P(FinImpTest, ImportsANorvathFileWithItsCount) {
    window->dateBox->setText(QStringLiteral("15-12-2026"));
    window->fileNameBox->setText(write("A1|x|y|-10.5\nB2|x|y|0\n"));
    window->norvathOption->setChecked(true);
    window->proceedButton->click();
    EXPECT_EQ(messages.texts(), QStringList{"File Successfully Updated"});
    // The file has two lines, but the zero balance of B2 makes no entry and is not counted. The
    // -10.5 of A1 arrives as a debit of 10.5.
    EXPECT_EQ(window->recordsLabel->text(), QStringLiteral("1"));
    EXPECT_EQ(testsupport::rows(
                  db(), QStringLiteral("SELECT PARTY_CD, CREDIT, DEBIT, TRN_TYPE FROM sysadm.partytrn")),
              QStringList{"A1|0|10.5|O"});
}

BRENIT_DATABASE_TEST_SUITE(FinImpTest);

}  // namespace
