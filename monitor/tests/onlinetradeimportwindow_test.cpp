/*
 * Drives the online trade import window on a test database, with a fixed clock and recorded
 * messages, and checks what it displays, posts and reports. A test that needs a saved 'TRADE'
 * setting stores it and the trade file first, because open() loads the settings right after
 * building the window. The test then clicks buttons or calls tick(), and compares the labels, the
 * recorded messages and the rows of fotrnmast.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/db/catalogue.h"
#include "core/db/schemaeditor.h"
#include "core/schema/backofficetables.h"
#include "core/ui/statuslabel.h"
#include "monitor/ui/onlinetradeimportwindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/rows.h"
#include "testsupport/tradeline.h"

namespace {

using monitor::OnlineTradeImportWindow;
using testsupport::TradeLine;

class OnlineTradeImportWindowTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        // impfiles is not in this list, so a test that skips setTrade() opens the window on a
        // database without its settings table.
        testsupport::createTables(db(), {schema::fotrnmastTable(), schema::fobranchfileTable(),
                                         schema::fodailypriceTable(), schema::paraTable()});
        db::SchemaEditor(db()).createSequence();
        db().exec(QStringLiteral("INSERT INTO sysadm.para (COMPANY, FOCMID) VALUES ('X', 'NSE')"));
    }

    void TearDown() override {
        // The window was built on the test database, so it goes before the base class tears that
        // down. The QPointer is null once a test has deleted the window itself, and deleting null
        // does nothing.
        delete window;
        testsupport::DatabaseTest::TearDown();
    }

    // The 'TRADE' setting, the only row (the table made first when it is missing).
    void setTrade(const QString& path, int minutes) {
        if (!db::Catalogue(db()).tableExists(QStringLiteral("impfiles"), db::SchemaScope::Sysadm))
            testsupport::createTables(db(), {schema::impfilesTable()});
        // Emptying the table keeps it at one row when a test calls this again with other minutes.
        db().exec(QStringLiteral("DELETE FROM sysadm.impfiles"));
        db().exec(
            QStringLiteral("INSERT INTO sysadm.impfiles (FILETYPE, PATH, TIME) VALUES ('TRADE', :p, :t)"),
            {{QStringLiteral(":p"), path}, {QStringLiteral(":t"), minutes}});
    }

    QString writeFile(const QList<TradeLine>& lines) {
        // The name is the same on each call, so Truncate is needed to drop the trades of an
        // earlier file. The QFile destructor flushes and closes the file on return, before a
        // window reads it.
        const QString path = dir.filePath(QStringLiteral("trades.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(testsupport::tradeFile(lines));
        return path;
    }

    // A failed ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test too.
    void open() {
        window = new OnlineTradeImportWindow(db());
        window->loadSettings();
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    QStringList posted() {
        return testsupport::rows(
            db(),
            QStringLiteral("SELECT TRADENO, CLIENTCODE, TRN_QTY FROM sysadm.fotrnmast ORDER BY TRN_SLNO"));
    }

    testsupport::FixedClock clock{QDateTime(QDate(2022, 7, 28), QTime(9, 30))};
    testsupport::MessageRecorder messages;
    QTemporaryDir dir;
    QPointer<OnlineTradeImportWindow> window;
};

TEST_P(OnlineTradeImportWindowTest, OpensWithTheSettingsAndMakesTheirTableWhenMissing) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Online Trade Import"));
    EXPECT_EQ(window->tradeDateBox->text(), QStringLiteral("28-07-2022"));
    EXPECT_EQ(window->exchangeCodeBox->text(), QStringLiteral("NSE"));
    EXPECT_TRUE(window->tradeFileBox->text().isEmpty());
    // Without a saved setting the countdown starts at 300, the same as for an interval of 5
    // minutes.
    EXPECT_EQ(window->countdownLabel->text(), QStringLiteral("300"));
    EXPECT_TRUE(db::Catalogue(db()).tableExists(QStringLiteral("impfiles"), db::SchemaScope::Sysadm));
    EXPECT_TRUE(window->shortOption->isChecked());
    EXPECT_TRUE(window->brokerageCheck->isChecked());
    EXPECT_EQ(window->browseButton->toolTip(), QStringLiteral("Click to Browse the file"));
    EXPECT_TRUE(window->importTimer->isActive());
    EXPECT_EQ(window->importTimer->interval(), 1000);

    // One button stops and restarts the timer, and its text names what the next click will do.
    window->timerButton->click();
    EXPECT_FALSE(window->importTimer->isActive());
    EXPECT_EQ(window->timerButton->text(), QStringLiteral("&Start Timer"));
    window->timerButton->click();
    EXPECT_TRUE(window->importTimer->isActive());
    EXPECT_EQ(window->timerButton->text(), QStringLiteral("&Stop Timer"));

    const QString shots = qEnvironmentVariable("BRENIT_SHOT_DIR");
    if (!shots.isEmpty()) window->grab().toImage().save(shots + QStringLiteral("/TrdImpOnline.png"));
}

TEST_P(OnlineTradeImportWindowTest, ProceedPostsTheFileAndEmptiesTheCounts) {
    setTrade(writeFile({TradeLine().tradeNo("1"), TradeLine().tradeNo("2").buySell("2")}), 5);
    ASSERT_NO_FATAL_FAILURE(open());
    QTest::keyClicks(window->proCodeBox, QStringLiteral("pro1"));
    EXPECT_EQ(window->proCodeBox->text(), QStringLiteral("PRO1"));
    window->proceedButton->click();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // Each trade of the file posts two rows: the client's, then one of opposite sign under NSE.
    // The sale of 50 gives -50 for CL001 and 50 for NSE.
    EXPECT_EQ(posted(), (QStringList{"1|CL001|50", "2|CL001|-50", "1|NSE|-50", "2|NSE|50"}));
    EXPECT_TRUE(window->importedLabel->text().isEmpty());
    EXPECT_TRUE(window->rejectedLabel->text().isEmpty());
    EXPECT_TRUE(window->statusLabel->text().isEmpty());
    EXPECT_EQ(window->countdownLabel->text(), QStringLiteral("300")) << "a Proceed leaves the countdown";
}

TEST_P(OnlineTradeImportWindowTest, TheCountdownProceedsAtZeroUnlessItsIntervalIsZero) {
    struct Case {
        int minutes;
        int ticks;
        QStringList shown;
        QString left;
    };
    // One minute starts the countdown at 60, so 120 ticks reach zero twice. Each time Proceed
    // stops at the empty Pro Code box with one message and the countdown is back at 60. With 0
    // minutes it runs from 0 to -5 and does not proceed.
    for (const Case& c :
         {Case{1, 120, {"Pro Code is Missing!", "Pro Code is Missing!"}, "60"}, Case{0, 5, {}, "-5"}}) {
        setTrade(writeFile({TradeLine()}), c.minutes);
        ASSERT_NO_FATAL_FAILURE(open());
        // The recorder lives as long as the fixture, so without this the second case would also
        // see the messages of the first.
        messages.clear();
        for (int i = 0; i < c.ticks; ++i) window->tick();
        EXPECT_EQ(messages.texts(), c.shown) << c.minutes;
        EXPECT_EQ(window->countdownLabel->text(), c.left);
        EXPECT_TRUE(posted().isEmpty());
        // Deleted here because open() overwrites the pointer in the next round, which would leak
        // this window.
        delete window;
    }
}

BRENIT_DATABASE_TEST_SUITE(OnlineTradeImportWindowTest);

}  // namespace
