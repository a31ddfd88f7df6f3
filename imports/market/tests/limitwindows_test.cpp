/*
 * Runs the position limit import window and the ban list window from opening to closing with Esc,
 * on a test database and a local fake web server. The fixture prepares download settings; a test
 * completes them, then calls open(), which runs the window's opening step, hands it the settings
 * and makes it active. The tests then work the controls and compare messages, grids and tables.
 * Both also check that F9, though named in a button's caption, does nothing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/db/catalogue.h"
#include "core/schema/backofficetables.h"
#include "core/ui/form.h"
#include "core/ui/gridview.h"
#include "imports/market/ui/banlistwindow.h"
#include "imports/market/ui/mplimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fakegateway.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"
#include "testsupport/selfsignedidentity.h"

namespace {

using testsupport::FakeGateway;

// A picture of the window when one is asked for (BRENIT_SCREENSHOT_DIR).
void picture(QWidget* window, const char* name) {
    const QString shots = qEnvironmentVariable("BRENIT_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // An expectation, not an assertion: a picture that cannot be written fails the test but
        // lets the remaining checks run.
        EXPECT_TRUE(window->grab().save(QDir(shots).filePath(QLatin1String(name))));
    }
}

class LimitWindowsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::fotrnmastTable()});
        downloads.outputFolder = dir.filePath(QStringLiteral("out"));
        downloads.timeoutMs = 5000;
        // The fake server presents this self-signed certificate, which no public authority vouches
        // for, so the download has to be told to accept it.
        downloads.trusted = {identity.certificate};
    }

    void TearDown() override {
        // Null when the test has already closed the window with Esc, and deleting null does
        // nothing.
        delete window;
        // The file chooser is shared by all forms, so one set by a test would otherwise carry over
        // into the next.
        ui::Form::setFileChooser({});
        testsupport::DatabaseTest::TearDown();
    }

    // W is a window class built from a database, with a kOpeningStep that points to one of its
    // member functions and a downloads member.
    template <class W>
    W* open() {
        auto* made = new W(db());
        // Stored before the opening step runs, so that TearDown deletes the window whatever
        // happens afterwards.
        window = made;
        (made->*W::kOpeningStep)();
        // The settings are handed over here, so a test has to fill in its download address before
        // calling open().
        made->downloads = downloads;
        made->show();
        QApplication::setActiveWindow(made);
        // Keyboard focus and the simulated keys depend on the window being active, which the
        // window system may grant only after a while.
        EXPECT_TRUE(QTest::qWaitForWindowActive(made));
        return made;
    }

    void closeWithEsc() {
        QTest::keyClick(window, Qt::Key_Escape);
        // A deferred deletion waits for the event loop, which the test does not run, so it is
        // delivered by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull()) << "Esc presses Exit, which closes the window";
    }

    testsupport::SelfSignedIdentity identity = testsupport::SelfSignedIdentity::make();
    testsupport::MessageRecorder messages;
    QTemporaryDir dir;
    core::DownloadSettings downloads;
    QPointer<QWidget> window;
};

// The window makes its table; F9 stands in the caption only; a fetch puts the fetched copy's path
// into the file-name box.
TEST_P(LimitWindowsTest, MplImportFetchesIntoTheFileNameBox) {
    // Started before the window opens, because its address goes into the settings that open()
    // passes on.
    FakeGateway site(identity.certificate, identity.key);
    downloads.mplSource = site.url(QStringLiteral("/content/nsccl/mpl.csv"));
    auto* mpl = open<market::MplImportWindow>();
    EXPECT_TRUE(db::sysadmTableExists(db(), QStringLiteral("MPL")));
    EXPECT_EQ(mpl->windowTitle(), QStringLiteral("MPL Import"));
    EXPECT_EQ(mpl->fromWebCheck->objectName(), QStringLiteral("Check1"));
    EXPECT_EQ(mpl->fromWebCheck->text(), QStringLiteral("Direct Import From Web"));
    EXPECT_EQ(mpl->proceedButton->text(), QStringLiteral("Proceed(F9)"));
    // A cancelled browse leaves a typed path in the box.
    ui::Form::setFileChooser([](QWidget*, const QString&, const QString&) { return QString(); });
    mpl->fileNameBox->setText(QStringLiteral("/typed/by/hand.txt"));
    // The chooser set above returns an empty path, as a cancelled dialog does, and the box must
    // not be overwritten with it.
    mpl->browseButton->click();
    EXPECT_EQ(mpl->fileNameBox->text(), QStringLiteral("/typed/by/hand.txt"));

    mpl->fileNameBox->setText(QStringLiteral("any"));
    mpl->fromWebCheck->setChecked(true);
    QTest::keyClick(mpl, Qt::Key_F9);
    EXPECT_TRUE(messages.messages.empty());
    // With the web box ticked a run would begin with a download, so no request shows that F9
    // started none.
    EXPECT_TRUE(site.requests().isEmpty());

    // The reply for the coming fetch: a heading and two limits, hence the count of 2 below.
    site.script({{200, "Symbol,MWPL\nACC,10\nABB,20\n"}});
    mpl->proceedButton->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("File Successfully Updated")});
    // The copy is named mpl.csv in the output folder, and its path replaces the "any" typed
    // before.
    EXPECT_EQ(mpl->fileNameBox->text(), QDir(downloads.outputFolder).filePath(QStringLiteral("mpl.csv")));
    EXPECT_EQ(mpl->recordsLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(testsupport::sortedRows(db(), QStringLiteral("SELECT SYMBOL, AMT FROM SYSADM.MPL")),
              (QStringList{"ABB|20", "ACC|10"}));
    // Limited to one database, since each run would write the same picture file.
    if (isSqlite()) picture(mpl, "mpl-import.png");
    closeWithEsc();
}

// The list opens with 500 rows holding the table's symbols; Show All lists the banned symbols'
// trades of the client typed (in capitals) with their net quantity; a click on a symbol lists its
// cash trades and leaves the net quantity; Save writes the list.
TEST_P(LimitWindowsTest, BanListShowsTradesAndSavesTheList) {
    db().exec(QStringLiteral("CREATE TABLE sysadm.SYMBOL_BAN (SYMBOL VARCHAR(10))"));
    db().exec(QStringLiteral("INSERT INTO sysadm.SYMBOL_BAN (SYMBOL) VALUES ('ACC')"));
    // C1's net quantity is 100 - 30 = 70; the 7 of C2 would make it 77 if the client were not
    // filtered.
    for (const auto& [client, qty] : {std::pair{"C1", 100}, std::pair{"C1", -30}, std::pair{"C2", 7}})
        db().exec(QStringLiteral("INSERT INTO sysadm.fotrnmast (CLIENTCODE, SYMBOL, SECURITYNAME, TRN_QTY)"
                                 " VALUES (:c, 'ACC', 'FUTSTKACC28JUL2022', :q)"),
                  {{QStringLiteral(":c"), QString::fromLatin1(client)}, {QStringLiteral(":q"), qty}});
    auto* bans = open<market::BanListWindow>();
    EXPECT_EQ(bans->windowTitle(), QStringLiteral("Symbol in BAN Period"));
    // The fixture created only fotrnmast, so the cash trade table checked here comes from opening
    // the window.
    EXPECT_TRUE(db::sysadmColumnExists(db(), QStringLiteral("TRNMAST"), QStringLiteral("TRN_SYMBOL")));
    const ui::GridModel* list = bans->symbolGrid->grid();
    EXPECT_EQ(list->rowCount(), 500);
    EXPECT_EQ(list->text(0, 0), QStringLiteral("ACC"));
    EXPECT_EQ(bans->tradeGrid->grid()->rowCount(), 15);
    EXPECT_EQ(bans->saveButton->text(), QStringLiteral("Save(F9)"));
    EXPECT_EQ(bans->fromWebCheck->text(), QStringLiteral("Read Direct From Web"));

    bans->clientBox->setFocus();
    // Typed key by key, as a user would, to see the box turn "c1" into "C1".
    QTest::keyClicks(bans->clientBox, QStringLiteral("c1"));
    EXPECT_EQ(bans->clientBox->text(), QStringLiteral("C1"));
    bans->showAllButton->click();
    const ui::GridModel* trades = bans->tradeGrid->grid();
    EXPECT_EQ(trades->rowCount(), 15);
    EXPECT_EQ(trades->text(0, 1), QStringLiteral("FUTSTKACC28JUL2022"));
    EXPECT_EQ(bans->netQtyBox->text(), QStringLiteral("70"));
    if (isSqlite()) picture(bans, "symbol-ban.png");

    // Added after Show All, so C5 can reach the grid only through a new query made by the click.
    db().exec(QStringLiteral(
        "INSERT INTO sysadm.trnmast (TRN_CLIENTCD, TRN_SYMBOL, TRN_QTY) VALUES ('C5', 'ACC', 3)"));
    emit bans->symbolGrid->cellClicked(1, 0);  // an empty row: nothing happens
    EXPECT_EQ(trades->text(0, 0), QStringLiteral("C1"));
    emit bans->symbolGrid->cellClicked(0, 0);
    EXPECT_EQ(trades->text(0, 0), QStringLiteral("C5"));
    // The one cash trade replaces C1's two rows; nothing of the earlier list may remain below it.
    EXPECT_TRUE(trades->text(1, 0).isEmpty());
    // Still the 70 of Show All, although the trade now listed has a quantity of 3.
    EXPECT_EQ(bans->netQtyBox->text(), QStringLiteral("70"));

    // Leaves rows 1 and 2 empty between ACC and the new symbol: Save has to pass over the gap and
    // store XYZ in capitals.
    bans->symbolGrid->grid()->setText(3, 0, QStringLiteral("xyz"));
    QTest::keyClick(bans, Qt::Key_F9);
    EXPECT_TRUE(messages.messages.empty()) << "F9 stands in the caption only";
    bans->saveButton->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Details Updated Successfully")});
    EXPECT_EQ(testsupport::sortedRows(db(), QStringLiteral("SELECT SYMBOL FROM sysadm.SYMBOL_BAN")),
              (QStringList{"ACC", "XYZ"}));
    closeWithEsc();
}

BRENIT_DATABASE_TEST_SUITE(LimitWindowsTest);

}  // namespace
