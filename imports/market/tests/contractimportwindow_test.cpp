/*
 * Works the contract import window as a user would, with keys, clicks and the file dialog, and
 * checks the captions, the messages and the rows stored. The company name has to be set before
 * open() builds the window, since it decides whether the security master is ticked at the start.
 * The message recorder and a replaced file chooser stand in for the dialogs, so nothing waits for
 * a person. One test goes from a blank name to a finished import and closing by Esc, the other
 * covers the firms that start on the security master.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/schema/backofficetables.h"
#include "core/ui/form.h"
#include "imports/market/tests/contractlines.h"
#include "imports/market/ui/contractimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"

namespace {

// Creates just the trade and price tables; the contract tables come from the window's own
// ensureTables().
class ContractImpTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::fodailypriceTable()});
    }

    // Not part of the setup, because a test must set the company name first. An ASSERT in here
    // leaves this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test
    // as well.
    void open() {
        window = new market::ContractImportWindow(db());
        window->ensureTables();
        window->show();
        // A shortcut such as F9 is delivered just to an active window, so the keys sent later
        // depend on this wait.
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // The window goes first because it works on the test's database. If it has already closed and
    // deleted itself, the pointer is null and the delete does nothing. The chooser is cleared
    // since its lambda refers to locals of a finished test.
    void TearDown() override {
        delete window;
        ui::Form::setFileChooser({});
        testsupport::DatabaseTest::TearDown();
    }

    // One fixed name, so a second call in a test would overwrite the first file.
    QString write(const QByteArray& text) {
        const QString name = dir.filePath(QStringLiteral("contract.txt"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return name;
    }

    testsupport::MessageRecorder messages;
    QTemporaryDir dir;
    // A QPointer turns null when the window is destroyed, which the Esc check and TearDown both
    // rely on.
    QPointer<market::ContractImportWindow> window;
};

TEST_P(ContractImpTest, OpensWithItsControlsAndF9ProceedsThroughItsMenu) {
    // A name outside the special firms, so the box starts unticked and the import below goes to
    // the token list.
    const testsupport::Restore company(functions::gCompanyName, QStringLiteral("ACME BROKING"));
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Contract File Import"));
    EXPECT_EQ(window->securityMasterCheck->objectName(), QStringLiteral("Check1"));
    EXPECT_EQ(window->securityMasterCheck->text(), QStringLiteral("NEW"));
    EXPECT_FALSE(window->securityMasterCheck->isChecked());
    EXPECT_EQ(window->proceedButton->text(), QStringLiteral("Proceed(F9)"));
    EXPECT_EQ(window->exitButton->text(), QStringLiteral("Exit(Esc)"));
    auto* menu = window->findChild<QMenu*>(QStringLiteral("m_option"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("&Options"));
    EXPECT_EQ(window->proceedEntry->text(), QStringLiteral("Proceed"));
    EXPECT_EQ(window->proceedEntry->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(window->exitEntry->text(), QStringLiteral("Exit"));
    EXPECT_EQ(window->objectName(), QStringLiteral("ContractImp"));
    const std::pair<const char*, const char*> captions[] = {
        {"Label2", "File Name"}, {"Label3", "Records"}, {"Label4", "Status"}};
    for (const auto& [name, caption] : captions) {
        const auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromLatin1(caption));
    }

    // A blank name is refused before anything is read.
    QTest::keyClick(window, Qt::Key_F9);
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("File Name Can't Blank")});
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    // Cleared so that the next check sees the import's message alone.
    messages.clear();

    const QString file = write(contracttest::file({contracttest::ContractLine(), contracttest::future()}));
    QString title;
    QString filter;
    // One answer for each click on Browse. A third click would take from an empty list.
    QStringList chosen{QString(), file};  // cancelled first
    ui::Form::setFileChooser([&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return chosen.takeFirst();
    });
    // A name typed by hand, to show that a cancelled dialog does not wipe it.
    window->fileNameBox->setText(QStringLiteral("/typed/by/hand.txt"));
    window->browseButton->click();
    EXPECT_EQ(window->fileNameBox->text(), QStringLiteral("/typed/by/hand.txt")) << "cancelled: kept";
    window->browseButton->click();
    EXPECT_EQ(title, QStringLiteral("Open File To Import"));
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Text Files (*.txt);;All Files"))) << filter.toStdString();
    EXPECT_EQ(window->fileNameBox->text(), file);

    QTest::keyClick(window, Qt::Key_F9);
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("File Successfully Updated")});
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
    // One option and one future, both stored.
    EXPECT_EQ(window->recordsLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(window->statusLabel->text(), QString());
    EXPECT_EQ(testsupport::sortedRows(db(), QStringLiteral("SELECT TOKEN FROM sysadm.FO_TOKENS")),
              (QStringList{"35001", "35002"}));
    // A picture of the window when one is asked for.
    if (const QString shots = qEnvironmentVariable("BRENIT_SCREENSHOT_DIR"); isSqlite() && !shots.isEmpty()) {
        EXPECT_TRUE(window->grab().save(QDir(shots).filePath(QStringLiteral("contract-import.png"))));
    }

    QTest::keyClick(window, Qt::Key_Escape);
    // Closing only schedules the deletion, and no event loop runs here to carry it out, so the
    // pending delete events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "Esc presses Exit, which closes the window";
}

// For the firms whose company name begins "TIBORNE" the window opens on the security master.
TEST_P(ContractImpTest, TiborneFirmsOpenOnTheSecurityMaster) {
    // Set before open(), as the box gets its state when the window opens.
    const testsupport::Restore company(functions::gCompanyName, QStringLiteral("TIBORNE SECURITIES"));
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(window->securityMasterCheck->isChecked());
    window->fileNameBox->setText(write(contracttest::file({contracttest::ContractLine()})));
    // Uses the button this time, the other way to start the same import.
    window->proceedButton->click();
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("File Successfully Updated")});
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT TOKEN FROM sysadm.SECUFNO")),
              QStringList{"35001"});
    // The count can be read because ensureTables() creates both tables; 0 shows that the ticked
    // box kept the import away from the token list.
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT COUNT(*) FROM sysadm.FO_TOKENS")),
              QStringList{"0"});
}

BRENIT_DATABASE_TEST_SUITE(ContractImpTest);

}  // namespace
