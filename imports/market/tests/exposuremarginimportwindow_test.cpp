/*
 * Drives the exposure margin import window through its own widgets and checks what reaches the
 * database, the message boxes and the two result labels. A test first calls open(), which creates
 * the window, has it prepare its tables and waits until it is active. It then types or chooses a
 * file name, sets the two format boxes and clicks Proceed. The recorder keeps the messages, so a
 * test that runs several imports clears it in between to see one run at a time.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/db/catalogue.h"
#include "core/db/schemaeditor.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "core/ui/form.h"
#include "imports/market/tests/exposuretestdata.h"
#include "imports/market/ui/exposuremarginimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using exposuretest::kRealFile;

// The window pointer is null until open() has run, so a test must call open() before it touches a
// widget.
class ExpoMgnImpTest : public testsupport::DatabaseTest {
protected:
    // A database of the back office's first shape: the percentage table without OTM, no series.
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        db::TableDef older = schema::fomtmperTable();
        // The dropped last column is OTM. With it left in, the first test's check for that column
        // would pass without ensureTables() adding anything.
        older.columns.removeLast();
        db::SchemaEditor(db()).createTable(older);
    }

    // The window as the menu opens it, shown and active.
    void open() {
        window = new market::ExposureMarginImportWindow(db());
        window->ensureTables();
        window->show();
        QApplication::setActiveWindow(window);
        // A failed ASSERT leaves open() but not its caller, which is why the tests wrap the call
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override {
        // The pointer is null if the window was destroyed during the test, and deleting null does
        // nothing. The window goes before the base class cleans up because it was built on the
        // test's database.
        delete window;
        // The chooser is set through a static function and would outlive the test. The one
        // installed by the first test captures local strings by reference, so it must not remain
        // once they are gone.
        ui::Form::setFileChooser({});
        testsupport::DatabaseTest::TearDown();
    }

    void typeFileName(const QString& name) {
        window->fileNameBox->setFocus();
        window->fileNameBox->clear();
        QTest::keyClicks(window->fileNameBox, name);
    }

    int count(const char* table) {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.%1").arg(QLatin1String(table)))
            .toInt();
    }

    testsupport::MessageRecorder messages;
    QTemporaryDir dir;
    QPointer<market::ExposureMarginImportWindow> window;
};

TEST_P(ExpoMgnImpTest, OpensWithItsControlsAndImportsTheNewFormatByDefault) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_TRUE(db::sysadmColumnExists(db(), QStringLiteral("FOMTMPER"), QStringLiteral("OTM")));
    EXPECT_TRUE(db::sysadmTableExists(db(), QStringLiteral("OTM_POSITION")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Exposure Margin % Import"));
    EXPECT_EQ(window->newFormatCheck->text(), QStringLiteral("New Format"));
    EXPECT_TRUE(window->newFormatCheck->isChecked());
    EXPECT_EQ(window->optionSeriesCheck->text(), QStringLiteral("Option "));
    EXPECT_FALSE(window->optionSeriesCheck->isChecked());
    EXPECT_EQ(window->proceedButton->text(), QStringLiteral("Proceed(F9)"));
    EXPECT_EQ(window->exitButton->text(), QStringLiteral("Exit(Esc)"));
    QStringList captions;
    // A buddy marks a label as the caption of another widget. Labels without one, whatever text
    // they show, are left out.
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() != nullptr) captions << label->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("File Name")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Records")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Status")));

    // The browse button's dialog.
    QString title;
    QString filter;
    ui::Form::setFileChooser([&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return kRealFile;
    });
    window->browseButton->click();
    EXPECT_EQ(title, QStringLiteral("Open File To Import"));
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Text Files (*.txt);;All Files")));
    EXPECT_EQ(window->fileNameBox->text(), kRealFile);

    if (isSqlite()) {
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir::temp().filePath(QStringLiteral("expo-window.png"))));
    }

    // F9 stands in the caption only.
    QTest::keyClick(window, Qt::Key_F9);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(count("FOMTMPER"), 0);

    window->proceedButton->click();
    ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QString done = QStringLiteral(
        "Data Import Complete. 207 new symbols added to the exposure margin list at the file's percentages.");
    EXPECT_EQ(messages.messages[0].text, done);
    EXPECT_TRUE(messages.messages[0].title.isEmpty());
    // The label counts 414 records while the message counts 207 symbols, so the two numbers are
    // not interchangeable.
    EXPECT_EQ(window->recordsLabel->text(), QStringLiteral("414"));
    EXPECT_EQ(window->statusLabel->text(), done) << "the end, not the last stage";
    EXPECT_EQ(testsupport::rows(db(), QStringLiteral("SELECT MTMVALPER, OTM FROM SYSADM.FOMTMPER"
                                                     " WHERE INSTRUMENT = 'ABCAPITAL'")),
              QStringList{"18.5|20.25"});

    QTest::keyClick(window, Qt::Key_Escape);
    // A deletion posted with deleteLater() waits for an event loop the test does not return to, so
    // it is delivered by hand. Without this the pointer could still be set after the window
    // closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "Esc presses Exit, which closes the window";
}

// The boxes choose the file: "Option " the series file whatever "New Format" says, neither the
// old percentage file. A blank name is refused before anything is read.
TEST_P(ExpoMgnImpTest, BoxesChooseTheFileAndABlankNameIsRefused) {
    ASSERT_NO_FATAL_FAILURE(open());
    // Three blanks rather than an empty box, so the check has to ignore blanks to refuse the name.
    typeFileName(QStringLiteral("   "));
    window->proceedButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("File Name Can't Blank"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));

    const QString seriesFile = dir.filePath(QStringLiteral("series.csv"));
    QFile file(seriesFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One heading line and one series record of seven fields. The same bytes serve both runs: read
    // as a series file they give one record, and read as the old layout they fail at the fifth
    // field, "CE".
    file.write("h\nOPTSTK,ABB,26-Feb-2026,5100,CE,x,7.25\n");
    file.close();
    typeFileName(seriesFile);
    window->optionSeriesCheck->click();  // both ticked
    messages.clear();
    window->proceedButton->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Data Import Complete.")});
    EXPECT_EQ(count("OTM_POSITION"), 1);
    EXPECT_EQ(count("FOMTMPER"), 0);
    EXPECT_EQ(window->recordsLabel->text(), QStringLiteral("1"));
    EXPECT_EQ(window->statusLabel->text(), QStringLiteral("Data Import Complete."));

    // Neither ticked: the same file read as the old layout, whose percentage is its fifth field.
    window->newFormatCheck->click();
    window->optionSeriesCheck->click();
    messages.clear();
    window->proceedButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith(
        QStringLiteral("Line 2, field 5 (percentage): \"CE\" is not a number.")))
        << messages.messages[0].text.toStdString();
    // The run before left "1" and its closing text in these labels. Finding them empty shows that
    // a refused import clears old results instead of leaving them to look like its own.
    EXPECT_TRUE(window->recordsLabel->text().isEmpty());
    EXPECT_TRUE(window->statusLabel->text().isEmpty());
    EXPECT_EQ(count("FOMTMPER"), 0);
}

// The exchange's file in the new layout with "New Format" cleared: its heading names the layout,
// and the refusal says to tick the box, by the box's own caption. Nothing is stored.
TEST_P(ExpoMgnImpTest, NewLayoutWithNewFormatClearedSaysToTickTheBox) {
    ASSERT_NO_FATAL_FAILURE(open());
    typeFileName(kRealFile);
    window->newFormatCheck->click();
    ASSERT_FALSE(window->newFormatCheck->isChecked());
    window->proceedButton->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(messages.messages[0].text.contains(
        QStringLiteral("tick \"%1\" and import again.").arg(window->newFormatCheck->text())))
        << messages.messages[0].text.toStdString();
    EXPECT_EQ(count("FOMTMPER"), 0);
    EXPECT_TRUE(window->recordsLabel->text().isEmpty());
    EXPECT_TRUE(window->statusLabel->text().isEmpty());
}

BRENIT_DATABASE_TEST_SUITE(ExpoMgnImpTest);

}  // namespace
