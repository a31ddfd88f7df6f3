/*
 * Drives the position import window through its boxes, buttons and keys, then checks the messages
 * it raises and the opening positions left in the database. The fixture prepares a temporary
 * folder, a table holding one older row, a fixed clock and a recorder that also supplies the
 * answers to questions. A test puts its settings in place, calls open(), fills the boxes and
 * presses F9 or a button. The settings file and the file chooser are set on the window class, not
 * on an object, so they outlive a window and are cleared after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/appsettings.h"
#include "core/db/schemaeditor.h"
#include "core/globals.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/ui/openingpositionimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"

namespace {

using positions::OpeningPositionImportWindow;

// The members are constructed before SetUpDatabase runs, so the clock and the two globals already
// hold their test values when open() builds the window. The window itself is created only by
// open(), which lets a test write link profiles first.
class PS03Imp1Test : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::fotrnmastTable()});
        db::SchemaEditor(db()).createSequence();
        // Opening positions are the rows with TRADESTATUS '13'. OLD, dated a day before the date
        // imported from a file, must survive a file import but vanish when the back office's
        // positions replace everything.
        db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, CLIENTCODE, TRN_QTY)"
                                 " VALUES (:d, '13', 'OLD', 1)"),
                  {{":d", QDate(2022, 7, 26)}});
        OpeningPositionImportWindow::setSettingsFile(dir.filePath(QStringLiteral("brenit.ini")));
    }

    // The QPointer does not own the window; it turns null by itself when the window is destroyed.
    // A failed ASSERT here leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void open() {
        window = new OpeningPositionImportWindow(db());
        window->setStartValues();
        window->show();
        QApplication::setActiveWindow(window);
        // Qt fires keyboard shortcuts only in an active window, so a key sent before this wait
        // ends could go unanswered.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // The window goes first because it was built on db(), which the base class tears down last.
    // After a test in which Esc destroyed the window the pointer is null, and deleting null does
    // nothing.
    void TearDown() override {
        delete window;
        OpeningPositionImportWindow::setFileChooser({});
        OpeningPositionImportWindow::setSettingsFile({});
        testsupport::DatabaseTest::TearDown();
    }

    // Every call writes the same talwen.csv, and WriteOnly truncates it, so the earlier content is
    // gone. A failed or short write returns an empty name.
    QString write(const QByteArray& data) {
        const QString path = dir.filePath(QStringLiteral("talwen.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return {};
        return path;
    }

    QStringList openingRows() {
        return testsupport::rows(db(),
                                 QStringLiteral("SELECT TRADE_DATE, CLIENTCODE, TRN_QTY FROM sysadm.fotrnmast"
                                                " WHERE TRADESTATUS = '13' ORDER BY TRADE_DATE, CLIENTCODE"));
    }

    // The clock says 26-07-2022 while gCurDate says 27-07-2022. The different days show which
    // source a date came from: the date box opens on the clock's day.
    testsupport::FixedClock clock{QDateTime(QDate(2022, 7, 26), QTime(18, 30))};
    testsupport::MessageRecorder messages;
    testsupport::Restore<QString> curDate{functions::gCurDate, QStringLiteral("27-07-2022")};
    testsupport::Restore<QString> link{functions::gNseLink, QStringLiteral("NSELINK")};
    QTemporaryDir dir;
    QPointer<OpeningPositionImportWindow> window;
};

TEST_P(PS03Imp1Test, OpensWithItsControlsAndEscExits) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Position File Import"));
    EXPECT_EQ(window->tradeDateBox->text(), QStringLiteral("26-07-2022"));
    EXPECT_EQ(window->browseButton->toolTip(), QStringLiteral("File To Import"));
    EXPECT_EQ(window->fileTypeFrame->title(), QStringLiteral("File Type"));
    const QList<std::pair<QAbstractButton*, const char*>> captions{
        {window->talwenOption, "Talwen"},
        {window->norvathOption, "Norvath"},
        {window->otherOption, "Other"},
        {window->deleteOnlyCheck, "Delete Only"},
        {window->appendOnlyCheck, "Append Only"},
        {window->includeOrgClientIdCheck, "Include OrgClientId"},
        {window->backOfficeLinkCheck, "BackOffice Link"},
        {window->importButton, "Import(F9)"},
        {window->exitButton, "Exit(Esc)"},
    };
    for (const auto& [button, caption] : captions) {
        EXPECT_EQ(button->text(), QString::fromLatin1(caption));
        // Of all the buttons only Talwen may start checked; a plain push button cannot be checked
        // and reports false.
        EXPECT_EQ(button->isChecked(), button == window->talwenOption) << caption;
    }
    for (const char* label : {"Date", "File", "Records", "Ignore Clients", "List Separate by Comma"}) {
        bool found = false;
        for (const QLabel* l : window->findChildren<QLabel*>())
            found = found || l->text() == QLatin1String(label);
        EXPECT_TRUE(found) << label;
    }
    for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Command1", "Command2", "Command3", "Frame1",
                             "Option1", "Option2", "Option3", "Check1", "Check2", "Check3", "Check4"})
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;

    QString title;
    QString filter;
    // The lambda refers to title and filter, which die with the test body, so it must not stay
    // installed; TearDown replaces it. No real dialog opens.
    OpeningPositionImportWindow::setFileChooser([&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return dir.filePath(QStringLiteral("chosen.csv"));
    });
    window->browseButton->click();
    EXPECT_EQ(title, QStringLiteral("Open File To Import"));
    EXPECT_EQ(filter, QStringLiteral("CSV Files (*.csv);;All Files (*.*)"));
    EXPECT_EQ(window->fileNameBox->text(), dir.filePath(QStringLiteral("chosen.csv")));

    // BRENIT_SHOTS names a folder for a picture of the window.
    if (const QString shots = qEnvironmentVariable("BRENIT_SHOTS"); isSqlite() && !shots.isEmpty()) {
        window->fileNameBox->setText(QStringLiteral("/data/positions/talwen.csv"));
        window->ignoredClientsBox->setText(QStringLiteral("A1,B2"));
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir(shots).filePath(QStringLiteral("position-file-import-talwen.png"))));
    }

    QTest::keyClick(window, Qt::Key_Escape);
    // No event loop runs here, so a deferred deletion would stay queued; delivering it by hand
    // lets the QPointer show that Esc destroyed the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// F9 imports the date's file; importing the date again asks first, and No changes nothing and
// says nothing more; a missing file is refused alone.
TEST_P(PS03Imp1Test, ImportsOnF9AndAsksBeforeImportingADateAgain) {
    ASSERT_NO_FATAL_FAILURE(open());
    window->tradeDateBox->setText(QStringLiteral("27-07-2022"));
    // The ninth field is the quantity expected in TRN_QTY: 50 for C1 and -25 for C2. Both rows
    // join OLD, whose date is not the one imported.
    window->fileNameBox->setText(
        write("C1,FUTIDX,NIFTY,FUTIDXNIFTY28JUL2022,28-07-22,FX,0,100,50,C1\n"
              "C2,FUTIDX,NIFTY,FUTIDXNIFTY28JUL2022,28-07-22,FX,0,100,-25,C2\n"));
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_EQ(messages.texts(), QStringList{"Position File Imported Successfully"});
    EXPECT_EQ(window->recordsLabel->text(), QStringLiteral("2"));
    const QStringList imported{"2022-07-26|OLD|1", "2022-07-27|C1|50", "2022-07-27|C2|-25"};
    EXPECT_EQ(openingRows(), imported);

    messages.clear();
    // The queued No answers the question. The new file holds C3 with 5, so a load despite the No
    // would show up in the rows.
    messages.answers = {msg::Answer::No};
    window->fileNameBox->setText(write("C3,FUTIDX,NIFTY,FUTIDXNIFTY28JUL2022,28-07-22,FX,0,100,5,C3\n"));
    window->importButton->click();
    // ASSERT, because the next lines index the first message and need it to exist.
    ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Position File Already Imported for this Date!"));
    EXPECT_EQ(messages.messages[0].buttons, msg::Buttons::YesNo);
    EXPECT_EQ(messages.messages[0].icon, msg::Icon::None);
    EXPECT_TRUE(messages.messages[0].title.isEmpty());
    EXPECT_EQ(openingRows(), imported);

    messages.clear();
    messages.answers = {msg::Answer::Yes};
    // Yes is followed by a file that does not exist. The refusal comes after the question, and the
    // date's stored rows must still be there.
    window->fileNameBox->setText(dir.filePath(QStringLiteral("none.csv")));
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_EQ(messages.texts(),
              (QStringList{"Position File Already Imported for this Date!", "Invalid or Missing File!"}));
    EXPECT_EQ(openingRows(), imported);
}

// With "BackOffice Link" ticked the back office's positions replace every opening position,
// whatever the file type and file say.
TEST_P(PS03Imp1Test, BackOfficeLinkReadsTheBackOfficeWhateverTheFileType) {
    db::ConnectionSettings backOfficeSettings;
    backOfficeSettings.backend = db::Backend::Sqlite;
    backOfficeSettings.dataDir = dir.filePath(QStringLiteral("backoffice"));
    {
        const auto backOffice = db::Database::open(backOfficeSettings, QStringLiteral("backoffice_seed"));
        testsupport::createTables(*backOffice, {schema::fotrnmastTable(), schema::fodailypriceTable(),
                                                schema::paraTable(), schema::partyMasterTable()});
        backOffice->exec(
            QStringLiteral("INSERT INTO sysadm.para (FOCMID, NSETRDID) VALUES ('CM01', 'TRD01')"));
        backOffice->exec(QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE) VALUES ('B2')"));
        backOffice->exec(
            QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE)"
                           " VALUES (:d, 'FUTIDXNIFTY28JUL2022', 0, 16500)"),
            {{":d", QDate(2022, 7, 26)}});
        // This trade of 30 for B2, with TRADESTATUS '11', is the only source of the opening row
        // expected at the end.
        backOffice->exec(
            QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, CLIENTCODE, SECURITYNAME,"
                           " EXPIRYDATE, OPTIONTYPE, STRIKEPRICE, TRN_QTY) VALUES (:d, '11', 'B2',"
                           " 'FUTIDXNIFTY28JUL2022', :e, 'FX', 0, 30)"),
            {{":d", QDate(2022, 7, 26)}, {":e", QDate(2022, 7, 28)}});
    }
    // Written to the same brenit.ini that SetUpDatabase gave the window class, so the window finds
    // the profile there.
    core::AppSettings(dir.filePath(QStringLiteral("brenit.ini")))
        .setLinkProfile(QStringLiteral("NSELINK"), backOfficeSettings);

    ASSERT_NO_FATAL_FAILURE(open());
    window->norvathOption->setChecked(true);
    window->fileNameBox->setText(dir.filePath(QStringLiteral("none.csv")));
    window->backOfficeLinkCheck->setChecked(true);
    // The trailing comma leaves an empty last entry, which must not cause B2 to be ignored.
    window->ignoredClientsBox->setText(QStringLiteral("A1,"));
    // Changed after the window was opened, so the link name must be read when the import runs. No
    // profile has this name, and the refusal leaves OLD in place.
    functions::gNseLink = QStringLiteral("ELSEWHERE");
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_EQ(messages.texts(),
              QStringList{"The back-office database (link profile ELSEWHERE) is not configured."});
    EXPECT_EQ(openingRows(), QStringList{"2022-07-26|OLD|1"});

    messages.clear();
    functions::gNseLink = QStringLiteral("NSELINK");
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_EQ(messages.texts(), QStringList{"Successfully Updated"});
    EXPECT_EQ(window->recordsLabel->text(), QStringLiteral("1"));
    // OLD is gone and B2's row carries gCurDate, 27-07-2022, though the trade and the date box are
    // of 26-07-2022.
    EXPECT_EQ(openingRows(), QStringList{"2022-07-27|B2|30"});
}

// TEST_P bodies run only for a suite that has been instantiated with parameters, so this line is
// what makes the tests above run.
BRENIT_DATABASE_TEST_SUITE(PS03Imp1Test);

}  // namespace
