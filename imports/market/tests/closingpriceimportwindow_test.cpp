/*
 * Drives the import window as a user would, with typed file names, clicks and F9, and checks the
 * message boxes, the database rows and the closing date held in functions::gPClosDate. The fixture
 * fixes the clock at 27 July 2022, records message boxes instead of letting them wait for a user,
 * and starts the global closing date at 26-07-2022. Each test calls open() first, then sets the
 * controls and starts the import. The global date and the one stored in the database are checked
 * separately, because an MD file moves only the first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include "core/db/schemaeditor.h"
#include "core/globals.h"
#include "imports/market/tests/cnpricetestdata.h"
#include "imports/market/ui/closingpriceimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

using cntest::CnLine;

namespace {

// The members are built before SetUp and destroyed after TearDown, so clock, recorder and closing
// date are in place for as long as the window lives.
class BhavcopyClospriceTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        cntest::createTables(db());
    }

    // The window as the menu opens it, shown and active.
    void open() {
        window = new market::ClosingPriceImportWindow(db());
        window->setStartValues();
        window->show();
        // Key clicks and the F9 shortcut need an active window with focus. The ASSERT below leaves
        // only open(), which is why the tests wrap the call in ASSERT_NO_FATAL_FAILURE.
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override {
        // The window was given db(), so it has to go before the base class takes the database
        // down. After Esc the pointer is already null, and deleting null does nothing.
        delete window;
        testsupport::DatabaseTest::TearDown();
    }

    void typeFileName(const QString& name) {
        window->fileNameBox->setFocus();
        // keyClicks adds to the text that is there, so an earlier name has to be cleared first.
        window->fileNameBox->clear();
        QTest::keyClicks(window->fileNameBox, name);
    }

    testsupport::FixedClock clock{QDateTime(cntest::kDay, QTime(18, 30))};
    // Holds the answers for question boxes too; a test has to set them before it starts the
    // import.
    testsupport::MessageRecorder messages;
    testsupport::Restore<QString> closingDate{functions::gPClosDate, QStringLiteral("26-07-2022")};
    QTemporaryDir dir;
    // Becomes null by itself when the window is destroyed, which lets a test see that closing also
    // deleted it.
    QPointer<market::ClosingPriceImportWindow> window;
};

TEST_P(BhavcopyClospriceTest, OpensWithItsControlsAndImportsOnF9) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Bhav Copy From NSE"));
    EXPECT_EQ(window->fileTypeLabel->text(), QStringLiteral("File Type"));
    EXPECT_EQ(window->tradeDateLabel->text(), QStringLiteral("Trade Date"));
    EXPECT_EQ(window->fileNameLabel->text(), QStringLiteral("File Name"));
    EXPECT_EQ(window->counterLabel->text(), QStringLiteral("Records"));
    EXPECT_EQ(window->fileTypeList->currentText(), QStringLiteral("CN File(F&O Mkt)"));
    EXPECT_FALSE(window->fileTypeList->isEditable());
    // Whether a single entry is enabled can be asked only of the item model. The cast gives null
    // if the list uses another kind of model, hence the ASSERT before it is used.
    const auto* model = qobject_cast<QStandardItemModel*>(window->fileTypeList->model());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 4);
    const char* entries[] = {"CN File(F&O Mkt)", "CN File(Cash Mkt)", "PS03 File", "MD File(F&O Mkt)"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model->item(i)->text(), QString::fromUtf8(entries[i]));
        EXPECT_TRUE(model->item(i)->isEnabled()) << "every file type has its reader";
    }
    // The date comes from the fixed clock, not from the day on which the test runs.
    EXPECT_EQ(window->tradeDateBox->text(), cntest::kDayText);
    EXPECT_TRUE(window->usingLoaderCheck->isChecked()) << "Using Loader";
    EXPECT_FALSE(window->deleteForDayCheck->isChecked());
    EXPECT_FALSE(window->openInterestCheck->isChecked());
    EXPECT_TRUE(window->openInterestCheck->isEnabled());
    EXPECT_TRUE(window->counterBox->isReadOnly());
    EXPECT_EQ(window->importButton->text(), QStringLiteral("Import(F9)"));
    EXPECT_EQ(window->exitButton->text(), QStringLiteral("Exit(Esc)"));

    // Saved for one backend only, so that runs on several do not overwrite the picture. It goes to
    // the system's temporary directory because the fixture's own is deleted after the test.
    if (isSqlite()) {
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir::temp().filePath(QStringLiteral("cnprice-window.png"))));
    }

    // The label starts as "Records" and changes only with a click; clearing the box gives "Rec.
    // Imported", not the first text.
    window->deleteForDayCheck->click();
    EXPECT_EQ(window->counterLabel->text(), QStringLiteral("Rec. Deleted"));
    window->deleteForDayCheck->click();
    EXPECT_EQ(window->counterLabel->text(), QStringLiteral("Rec. Imported"));

    CnLine zero;
    zero.close = QStringLiteral("0");
    window->usingLoaderCheck->click();  // line by line
    typeFileName(cntest::writeFile(dir, {CnLine(), zero}));
    QTest::keyClick(window, Qt::Key_F9);

    ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Closing Price Successfully Imported"));
    // Both lines are counted, but the one priced 0 stores no row when read line by line, hence 2
    // here and a single price below.
    EXPECT_EQ(window->counterBox->text(), QStringLiteral("2"));
    EXPECT_EQ(functions::gPClosDate, cntest::kDayText);
    EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-27"});
    EXPECT_EQ(cntest::prices(db()).size(), 1);
    EXPECT_TRUE(window->isEnabled()) << "enabled again after the import";

    QTest::keyClick(window, Qt::Key_Escape);
    // Deferred deletes are handled by a running event loop, and the test has none at this point,
    // so they are sent by hand. Without this the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "Esc closes the window";
}

// With the window's defaults the file goes through the loader: FLAG 'C' prices, the contract rows
// the refresh reads its NIFTY expiries from, the near month's lot sizes, and the counter counts
// the contracts.
TEST_P(BhavcopyClospriceTest, ImportsThroughTheLoaderByDefault) {
    ASSERT_NO_FATAL_FAILURE(open());
    CnLine call;
    call.type = QStringLiteral("OPTIDX");
    call.strike = QStringLiteral("16500.00");
    call.option = QStringLiteral("CE");
    // A second NIFTY future, a month later and with a lot of 75. It must add an expiry to the
    // contracts but leave the lot size at the 50 of the near month.
    CnLine next;
    next.expiry = QStringLiteral("25-Aug-2022");
    next.lot = QStringLiteral("75");
    typeFileName(cntest::writeFile(dir, {CnLine(), call, next}));
    QTest::keyClick(window, Qt::Key_F9);

    ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("Closing Price Successfully Imported\n"
                             "1 new symbol added to the exposure margin list at 10 %."));
    EXPECT_EQ(window->counterBox->text(), QStringLiteral("3"));
    EXPECT_EQ(cntest::prices(db()).size(), 3);
    // "FUTIDXNIFTY" has 11 characters, so the comparison leaves out the call, whose name starts
    // with OPTIDX.
    EXPECT_EQ(
        testsupport::rows(db(), QStringLiteral("SELECT EXPIRYDATE FROM sysadm.CONTRACTS"
                                               " WHERE substr(CONTNAME, 1, 11) = 'FUTIDXNIFTY' ORDER BY 1")),
        (QStringList{"2022-07-28", "2022-08-25"}));
    // NIFTY had no row before: it is the one new symbol of the message, added with the lot of 28
    // July and a margin of 10.
    EXPECT_EQ(cntest::exposureRows(db()), QStringList{"NIFTY|50|10"});
    EXPECT_EQ(functions::gPClosDate, cntest::kDayText);
}

// "Delete For The Day" and a failing import leave the program's closing date where it was; a
// failure shows one error box and gives the window back.
TEST_P(BhavcopyClospriceTest, DeletingOrFailingKeepsTheClosingDate) {
    ASSERT_NO_FATAL_FAILURE(open());
    window->usingLoaderCheck->setChecked(false);
    typeFileName(cntest::writeFile(dir, {CnLine()}));
    window->deleteForDayCheck->setChecked(true);
    // Triggers the action directly, where the other tests press F9. A good file is named in the
    // box, yet nothing of it may be imported while the delete option is ticked.
    window->importAction->trigger();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Closing Price Successfully Deleted"));
    EXPECT_EQ(window->counterBox->text(), QString());
    EXPECT_TRUE(cntest::prices(db()).isEmpty());
    EXPECT_EQ(functions::gPClosDate, QStringLiteral("26-07-2022"));

    // Drops the message of the deletion, so that the count below is that of the failing import
    // alone.
    messages.clear();
    window->deleteForDayCheck->setChecked(false);
    // The import needs this table for the lot sizes, so it fails after it has begun to change
    // prices, and the empty price list at the end shows the rollback.
    db::SchemaEditor(db()).dropTable(QStringLiteral("sysadm"), QStringLiteral("FOMTMPER"));
    QTest::keyClick(window, Qt::Key_F9);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(messages.messages[0].icon, msg::Icon::Information);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(functions::gPClosDate, QStringLiteral("26-07-2022"));
    EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"});
    EXPECT_TRUE(cntest::prices(db()).isEmpty());
}

// The trade date is checked when the import starts: a text that is no date imports nothing.
TEST_P(BhavcopyClospriceTest, DateThatIsNoDateImportsNothing) {
    ASSERT_NO_FATAL_FAILURE(open());
    window->usingLoaderCheck->setChecked(false);
    typeFileName(cntest::writeFile(dir, {CnLine()}));
    // Read as day, month and year this is 31 February. setText puts it in without key presses, so
    // it is left to the import to find it.
    window->tradeDateBox->setText(QStringLiteral("310222"));
    QTest::keyClick(window, Qt::Key_F9);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Invalid Date"));
    EXPECT_TRUE(cntest::prices(db()).isEmpty());
    EXPECT_EQ(functions::gPClosDate, QStringLiteral("26-07-2022"));
}

// An MD file over a date already priced asks before anything is read into the database: No
// keeps the date's prices and moves the program's closing date; Yes replaces the prices.
TEST_P(BhavcopyClospriceTest, MdFileOverAPricedDateAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(open());
    // The row has neither flag nor expiry date; any price of the date is enough to bring up the
    // question.
    db().exec(QStringLiteral("INSERT INTO sysadm.fodailyprice (WDATE, CONTNAME, STRIKEPRICE, CLOSPRICE)"
                             " VALUES (:d, 'OPTSTKINFY28JUL2022', 1500, 12.5)"),
              {{QStringLiteral(":d"), cntest::kDay}});
    const QStringList before = cntest::prices(db());
    window->fileTypeList->setCurrentText(QStringLiteral("MD File(F&O Mkt)"));
    // The closing price is the eleventh field. The line has no market lot, which is why the stored
    // row ends in "-".
    typeFileName(cntest::writeBytes(dir, "1,FUTIDX,NIFTY,28-07-2022,0, ,0,0,0,0,16641.25,0\r\n"));

    // Set before the key press, because the question is asked and answered while F9 is being
    // handled.
    messages.answers = {msg::Answer::No};
    QTest::keyClick(window, Qt::Key_F9);
    ASSERT_EQ(messages.messages.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("Closing Rates Already imported for this date! Want to ReImport?"));
    EXPECT_EQ(messages.messages[0].title, QString());
    EXPECT_EQ(messages.messages[0].icon, msg::Icon::None);
    EXPECT_EQ(messages.messages[0].buttons, msg::Buttons::YesNo);
    EXPECT_EQ(cntest::prices(db()), before);
    EXPECT_EQ(functions::gPClosDate, cntest::kDayText);

    // Set back by hand: the answer No has already moved the date, and without this the check after
    // Yes could not show that Yes moves it too.
    functions::gPClosDate = QStringLiteral("26-07-2022");
    messages.clear();
    messages.answers = {msg::Answer::Yes};
    QTest::keyClick(window, Qt::Key_F9);
    // The question comes first and the success message second, so the latter is messages[1].
    ASSERT_EQ(messages.messages.size(), 2u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.messages[1].text, QStringLiteral("Closing Price Successfully Imported"));
    EXPECT_EQ(cntest::prices(db()), QStringList{"FUTIDXNIFTY28JUL2022|0|FX|16641.25|2022-07-28|C|-"});
    EXPECT_EQ(window->counterBox->text(), QStringLiteral("1"));
    EXPECT_EQ(functions::gPClosDate, cntest::kDayText);
    EXPECT_EQ(cntest::closingDate(db()), QStringList{"2022-07-26"}) << "only the CN F&O file moves PCLOSDATE";
}

// Supplies the database parameter that the TEST_P tests above run with.
BRENIT_DATABASE_TEST_SUITE(BhavcopyClospriceTest);

}  // namespace
