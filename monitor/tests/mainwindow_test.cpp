/*
 * Runs the desk's main window on a test database and follows the work it starts: imports,
 * refreshes, SMS runs, menu commands and the windows they open. Most tests seed rows through db(),
 * call start(), which moves that database into the window, and then use
 * MainWindow::sharedConnection(). Jobs run on a job thread, so a test waits for the job runner
 * before it reads results. Modal windows are closed from callbacks set up beforehand, since the
 * opening call returns only after the close. Later sections cover failed connections, the receiver
 * program and the window's size on a small screen.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "core/db/catalogue.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/schema/schemaupgrade.h"
#include "core/ui/aboutwindow.h"
#include "core/ui/datebox.h"
#include "core/ui/gridview.h"
#include "core/ui/importsettingswindow.h"
#include "core/ui/loginwindow.h"
#include "core/ui/parameterwindow.h"
#include "core/ui/querybuilderwindow.h"
#include "core/ui/showtimesettingswindow.h"
#include "imports/market/ui/balanceimportwindow.h"
#include "imports/market/ui/closingpriceimportwindow.h"
#include "imports/market/ui/commoditycontractimportwindow.h"
#include "imports/market/ui/depositreportwindow.h"
#include "imports/market/ui/exposuremarginimportwindow.h"
#include "imports/market/ui/exposurepercentagewindow.h"
#include "imports/market/ui/holdingimportwindow.h"
#include "imports/market/ui/indexbasketwindow.h"
#include "imports/market/ui/riskparameterimportwindow.h"
#include "imports/positions/ui/bfexportwindow.h"
#include "imports/positions/ui/bfimportwindow.h"
#include "imports/positions/ui/clientexportwindow.h"
#include "imports/positions/ui/clientimportwindow.h"
#include "imports/positions/ui/openingpositionimportwindow.h"
#include "imports/positions/ui/positionfileimportwindow.h"
#include "imports/positions/ui/useridfileimportwindow.h"
#include "imports/positions/ui/useridmaintenancewindow.h"
#include "margin/ui/comparativepositionswindow.h"
#include "margin/ui/compmarginwindow.h"
#include "margin/ui/margincalculatorwindow.h"
#include "margin/ui/marginfileimportwindow.h"
#include "margin/ui/margintrackerwindow.h"
#include "margin/ui/maxmargindetailwindow.h"
#include "margin/ui/mpltrackerwindow.h"
#include "margin/ui/obligation.h"
#include "margin/ui/spanperlotwindow.h"
#include "margin/ui/symbolclientmarginwindow.h"
#include "monitor/mainstore.h"
#include "monitor/rates/liverates.h"
#include "monitor/ui/clientdetailwindow.h"
#include "monitor/ui/datatuningwindow.h"
#include "monitor/ui/mainmenu.h"
#include "monitor/ui/mainwindow.h"
#include "monitor/ui/onlinetradeimportwindow.h"
#include "monitor/ui/transactiondeletionwindow.h"
#include "positions/ui/clientnetpositionwindow.h"
#include "positions/ui/mtmsummarywindow.h"
#include "positions/ui/openpositionwindow.h"
#include "positions/ui/optiongreekswindow.h"
#include "positions/ui/scripwisenetpositionwindow.h"
#include "scenarios/ui/expirynetpositionwindow.h"
#include "sms/gatewaystore.h"
#include "sms/ui/smsgatewaysettingswindow.h"
#include "testsupport/databasetest.h"
#include "testsupport/fakegateway.h"
#include "testsupport/fixedclock.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"
#include "testsupport/rows.h"
#include "testsupport/whenshown.h"
#include "testsupport/wholetext.h"
#include "trades/ui/brokerageslabswindow.h"
#include "trades/ui/modifiedtradeswindow.h"
#include "trades/ui/tradeeditwindow.h"
#include "trades/ui/tradeexportwindow.h"
#include "trades/ui/turnoverbrokeragewindow.h"

using monitor::ClientDetailWindow;
using monitor::MainWindow;
using monitor::receiverProgramPath;
using monitor::startReceiver;
using ui::ParameterWindow;
namespace mainmenu = monitor::mainmenu;

namespace {

class MainWindowTest : public testsupport::DatabaseTest {
protected:
    // Clears the program globals before the test's own settings are read, so that a countdown or
    // path left by an earlier test cannot leak in.
    void SetUpDatabase() override { functions::ResetGlobals(); }
    void TearDown() override {
        // The window has to go before the base class takes the database fixture down.
        window.reset();
        DatabaseTest::TearDown();
    }
    // Starts the main window on the test database.
    bool start() {
        window = std::make_unique<MainWindow>();
        // The database moves into the window here, so db() must not be used afterwards. Whatever
        // the start should read has to be written before this call.
        return window->startUp(std::move(database_));
    }
    // Creates the schema early, for tests that change settings or add rows before the window loads
    // them. Without it the start builds the schema itself.
    void prepare() { schema::PrepareDatabase(db()); }
    // A button press whose job runs on the job thread, and the job's end.
    void click(QAbstractButton* button) {
        // The press returns while the job may still be running. Without the wait the test would
        // read labels and tables too early. Do not use this helper while another job is held back
        // on purpose, since the wait would not end.
        button->click();
        window->jobRunner().waitForIdle();
    }

    // Members are destroyed in reverse order, so the window goes first and the saved globals are
    // put back last, once nothing uses them.
    testsupport::RestoreGlobals globals;
    // The business date of the tests. Trade lines, expiries, price dates and the day table
    // FO28072022 all depend on it.
    testsupport::FixedClock clock{QDateTime(QDate(2022, 7, 28), QTime(23, 59))};
    // Takes the message boxes, so no test stops at one. answers supplies replies in advance, and
    // whileShown runs code while a box counts as open.
    testsupport::MessageRecorder messages;
    std::unique_ptr<MainWindow> window;
};

TEST_P(MainWindowTest, StartsOnANewDatabase) {
    // Starts on an empty database, so the figures below are the defaults that the start itself has
    // written.
    ASSERT_TRUE(start());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brenit"));
    EXPECT_EQ(functions::gCompanyName, QString());
    EXPECT_EQ(functions::gCurDate, QStringLiteral("28-07-2022"));
    EXPECT_EQ(window->tradeCountdownLabel->text(), QStringLiteral("Next Import will start in: 60"));
    EXPECT_EQ(window->rateCountdownLabel->text(), QStringLiteral("Next Import will start in: 60"));
    EXPECT_EQ(window->refreshCountdownLabel->text(), QStringLiteral("Next Data Refresh will start in: 120"));
    EXPECT_EQ(window->depositBox->text(), QStringLiteral("1.00"));
    EXPECT_EQ(window->totalMarginBox->text(), QStringLiteral("0"));
    EXPECT_EQ(functions::gSmsCountdown, 300);
    // Both accessors have to give the same object; the tests use them interchangeably for queries
    // and for the check that the connection is closed.
    EXPECT_EQ(&MainWindow::sharedConnection(), db::Database::shared());
    EXPECT_TRUE(window->tradeTimer->isActive());
    EXPECT_TRUE(window->smsTimer->isActive());
    // The imports' files are unset on a new desk: said once, in the status line.
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("The trade and rate files are not set: set them in Master > Parameters."));

    // The design of the window.
    EXPECT_TRUE(window->allAccountsOption->isChecked());
    EXPECT_TRUE(window->allFiguresOption->isChecked());
    EXPECT_TRUE(window->workingClientsOnlyCheck->isChecked());
    EXPECT_TRUE(window->repairOptionRatesCheck->isChecked());
    EXPECT_FALSE(window->allCodesAsProCheck->isEnabled());
    EXPECT_EQ(window->exposureBodBox->text(), QStringLiteral("0"));
    EXPECT_EQ(window->tradeStatusLabel->text(), QStringLiteral("Idle"));
    EXPECT_EQ(window->refreshStatusLabel->text(), QStringLiteral("Refreshing...."));
    EXPECT_EQ(window->marginGrid->model()->columnCount(), 18);
    EXPECT_EQ(window->marginGrid->model()->rowCount(), 15);
    EXPECT_EQ(window->totalsGrid->model()->rowCount(), 1);
    // Visibility can be judged only once the window is shown, because a child of a hidden window
    // reports itself as not visible.
    window->show();
    EXPECT_FALSE(window->secondExpiryBox->isVisible());
    EXPECT_FALSE(window->thirdExpiryBox->isVisible());
    EXPECT_FALSE(window->newCheck->isVisible());
    EXPECT_TRUE(window->sendSmsButton->isVisible()) << "until the first SMS tick";
    // One tick by hand takes the countdown from 300 to 299 and applies the rule that a desk
    // without a company name has no SMS controls.
    window->cycle()->tickSms();
    EXPECT_FALSE(window->sendSmsButton->isVisible()) << "no company: no SMS";
    EXPECT_FALSE(window->smsCountdownLabel->isVisible());
    EXPECT_EQ(functions::gSmsCountdown, 299);
}

TEST_P(MainWindowTest, CaptionNamesTheCompanyAndSettingsReachTheControls) {
    prepare();
    db().exec(QStringLiteral("insert into sysadm.para (COMPANY) values ('KORVANTA SECURITIES')"));
    // The refresh time is in minutes: 0.1 x 60 gives the 6 seconds on the label. Both file paths
    // are filled in, so the hint about unset files must stay away.
    db().exec(QStringLiteral(
        "update sysadm.parameter set FO_DEPOSIT = NULL, USERIDIMP = 'Y', OPT_PREM = 'Y', REFTIME = 0.1,"
        " TRADEFILE = 'c:\\trade.txt', RATEFILE = 'c:\\rate.txt'"));
    ASSERT_TRUE(start());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("BRENIT ver 05.03.18 ( KORVANTA SECURITIES )"));
    EXPECT_EQ(functions::gCompanyName, QStringLiteral("KORVANTA SECURITIES"));
    EXPECT_EQ(window->depositBox->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(window->userIdImportCheck->isChecked());
    EXPECT_TRUE(window->calcOptionValueCheck->isChecked());
    EXPECT_EQ(window->refreshCountdownLabel->text(), QStringLiteral("Next Data Refresh will start in: 6"));
    EXPECT_EQ(window->statusBar()->currentMessage(), QString()) << "a desk whose files are set";
}

TEST_P(MainWindowTest, MissingSettingsRowStopsTheStartWithOneMessage) {
    prepare();
    // The table remains but has no row, which is a failed start and not a reason to go on with
    // defaults.
    db().exec(QStringLiteral("delete from sysadm.parameter"));
    EXPECT_FALSE(start());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("sysadm.parameter")));
    // After a failed start no connection may stay shared and no timer may run, or the timers' jobs
    // would work on a desk that is not set up.
    EXPECT_EQ(db::Database::shared(), nullptr);
    EXPECT_FALSE(window->tradeTimer->isActive());
}

TEST_P(MainWindowTest, LogoutQuestionDecidesTheClose) {
    ASSERT_TRUE(start());
    window->show();
    // Supplies the reply to the LOGOUT question. No has to leave the window open with its trade
    // timer running; Yes also closes the shared connection.
    messages.answers = {msg::Answer::No};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->tradeTimer->isActive());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("LOGOUT"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(messages.messages[0].buttons, msg::Buttons::YesNo);

    messages.answers = {msg::Answer::Yes};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(db::Database::shared(), nullptr) << "the connection is closed";
}

TEST_P(MainWindowTest, PauseButtonsStopTheirTimersAndTradingCodeEnablesItsOption) {
    ASSERT_TRUE(start());
    // The caption names the next action, so it reads "Resume" while the timer is stopped and
    // "Pause" again after the second press.
    window->pauseTradeButton->click();
    EXPECT_EQ(window->pauseTradeButton->text(), QStringLiteral("Resume"));
    EXPECT_FALSE(window->tradeTimer->isActive());
    window->pauseRefreshButton->click();
    EXPECT_EQ(window->pauseRefreshButton->text(), QStringLiteral("Resume Timer"));
    EXPECT_FALSE(window->dataTimer->isActive());
    window->pauseTradeButton->click();
    EXPECT_EQ(window->pauseTradeButton->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(window->tradeTimer->isActive());

    // The dependent option follows the box: enabled while it is checked, disabled again by the
    // second click.
    window->tradingCodeBasisCheck->click();
    EXPECT_TRUE(window->allCodesAsProCheck->isEnabled());
    window->tradingCodeBasisCheck->click();
    EXPECT_FALSE(window->allCodesAsProCheck->isEnabled());
}

// The deposit is checked when Save is pressed, never while it is typed: a refresh meanwhile
// shows no box. Digit groups are read as the desk writes them.
TEST_P(MainWindowTest, DepositIsCheckedOnSaveOnly) {
    ASSERT_TRUE(start());
    window->depositBox->clear();
    // Types an unfinished figure. With its trailing comma it is not a number, so a check made
    // during typing or by the refresh would bring up a box here.
    QTest::keyClicks(window->depositBox, QStringLiteral("1,00,"));
    click(window->showButton);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    struct Case {
        const char* typed;
        bool saved;
        double stored;
    };
    // The order matters: the refused "12a" expects the 1250000.5 that the case before it has
    // saved, which shows that a refusal leaves the stored deposit alone.
    for (const Case& c : {Case{"12,50,000", true, 1250000.0}, Case{"1250000.50", true, 1250000.5},
                          Case{"12a", false, 1250000.5}}) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        window->depositBox->setText(QString::fromLatin1(c.typed));
        window->saveDepositButton->click();
        ASSERT_EQ(messages.messages.size(), 1u);
        // One box comes up either way, and its title tells the confirmation from the refusal.
        EXPECT_EQ(messages.messages[0].title, c.saved ? QStringLiteral("Alert") : QStringLiteral("Validate"));
        if (c.saved) {
            EXPECT_EQ(messages.messages[0].text, QStringLiteral("Deposit Update"));
        }
        EXPECT_EQ(MainWindow::sharedConnection()
                      .scalar(QStringLiteral("select FO_DEPOSIT from sysadm.parameter"))
                      .toDouble(),
                  c.stored);
    }
}

// A box left open stops neither the timers nor their jobs: the job's guard is given back before
// its messages are shown, and the timer jobs report in their status labels, not in boxes.
TEST_P(MainWindowTest, ABoxLeftOpenHoldsNoTimerJob) {
    ASSERT_TRUE(start());
    // The test ticks the timers itself: a timer's own tick in a job's event loop, once a run took
    // over a second, would count a timer down past what this test checks.
    for (QTimer* timer : {window->tradeTimer, window->rateTimer, window->dataTimer, window->smsTimer})
        timer->stop();
    // With no trade file the pressed import ends in a box. That box is the one held open while the
    // timer jobs run.
    functions::gTradeFile.clear();
    functions::gRateFile = QStringLiteral("c:\\rate.txt");  // not there: the timer's rate import fails
    // The callback could be called again if a timer job opened a box of its own. The flag keeps
    // the ticks to the first box, so the callback cannot nest.
    bool ticked = false;
    messages.whileShown = [&](const msg::Message&) {
        if (std::exchange(ticked, true)) return;
        // A countdown at 1 reaches zero on the next tick, so each tick below starts its job at
        // once.
        functions::gRefreshCountdown = 1;
        functions::gRateCountdown = 1;
        window->cycle()->tickData();
        // The refresh has to end before the rate tick; otherwise the rate import would find a job
        // running and would wait instead.
        window->jobRunner().waitForIdle();
        window->cycle()->tickRate();
        window->jobRunner().waitForIdle();
    };
    // Returns only after the box, and with it both timer jobs started from inside the box, is
    // done.
    click(window->importTradeButton);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Trade File Path is Missing or Invalid!")})
        << "the timer jobs opened no box";
    // A finished refresh logs the tag SHOWONLY_END, so one such row means that exactly one refresh
    // ran to its end.
    EXPECT_EQ(MainWindow::sharedConnection()
                  .scalar(QStringLiteral(
                      "select count(*) from sysadm.performance where SOFT_OPTION = 'SHOWONLY_END'"))
                  .toInt(),
              1)
        << "the refresh ran while the box was open";
    // The failed rate import has to be told here, in its label, since it may open no box.
    EXPECT_EQ(window->rateStatusLabel->text(), QStringLiteral("File Name is Missing or Invalid!"));
    // The refresh that ran has set its countdown back to the full 120 seconds.
    EXPECT_EQ(window->refreshCountdownLabel->text(), QStringLiteral("Data Refresh in: 120"));
}

// A timer job due while another job runs waits without a box, says so in its status label and
// runs at the next tick after that job; a timer job that fails tells its status label every
// time and the status bar once per distinct error.
TEST_P(MainWindowTest, TimerJobsWaitAndReportWithoutBoxes) {
    ASSERT_TRUE(start());
    // Set by the test and read on the job thread, hence atomic. The job holds a reference to it,
    // so the job must have ended before this variable goes out of scope.
    std::atomic<bool> release = false;
    // A job that lasts as long as the test wants, which makes "another job is running" a certain
    // state and not a matter of timing.
    ASSERT_TRUE(window->jobRunner().start(QStringLiteral("Risk Parametes Import"),
                                          [&](db::Database&, core::Progress&) {
                                              while (!release) QThread::msleep(1);
                                              return core::Outcome();
                                          }));
    // A trade file that is not there: the import fails on every tick.
    const QTemporaryDir folder;
    // The folder exists but the file does not, so the import gets as far as opening it and fails
    // with a message that contains the path.
    functions::gTradeFile = folder.filePath(QStringLiteral("trade.txt"));
    functions::gTradeCountdown = 1;
    window->cycle()->tickTrade();
    EXPECT_EQ(window->tradeStatusLabel->text(),
              QStringLiteral("Trade import waits for Risk Parametes Import to end."));
    // The blocked job is still the one running: the tick has neither started a second job nor
    // stopped the first.
    EXPECT_TRUE(window->jobRunner().isRunning());
    release = true;
    // Lets the blocking job end before the ticks below, which would otherwise find it and wait
    // again.
    window->jobRunner().waitForIdle();

    QString failure;
    // The first round leaves the countdown as it is: a job that had to wait is still due, so the
    // next tick starts it. The second round makes the import due again by hand.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Emptied before each round, so an empty line after the second round proves that the same
        // error was not written again.
        window->statusBar()->clearMessage();
        if (run == 1) functions::gTradeCountdown = 1;
        window->cycle()->tickTrade();
        window->jobRunner().waitForIdle();
        // Keeps the first failure's text. The second round has to show the same text in the label,
        // though the status bar stays silent.
        if (run == 0) failure = window->tradeStatusLabel->text();
        EXPECT_TRUE(failure.contains(functions::gTradeFile)) << failure.toStdString();
        EXPECT_EQ(window->tradeStatusLabel->text(), failure);
        EXPECT_EQ(window->statusBar()->currentMessage(), run == 0 ? failure : QString())
            << "the same error is not repeated on the status bar";
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// "Show" and the trade frame's "Import" pressed while another job runs wait their turn without a
// box, the status saying what they wait for, and run one after the other once that job has ended.
TEST_P(MainWindowTest, ButtonsPressedDuringAnotherJobWaitTheirTurn) {
    ASSERT_TRUE(start());
    // Counts finished refreshes by the tag that each one logs at its end.
    const auto refreshes = [] {
        return MainWindow::sharedConnection()
            .scalar(
                QStringLiteral("select count(*) from sysadm.performance where SOFT_OPTION = 'SHOWONLY_END'"))
            .toInt();
    };
    // The count before the presses; the check at the end is on the difference.
    const int before = refreshes();
    // Without a path the import ends with one box, which later serves as proof that the waiting
    // import did run.
    functions::gTradeFile.clear();
    std::atomic<bool> release = false;
    ASSERT_TRUE(window->jobRunner().start(QStringLiteral("Risk Parametes Import"),
                                          [&](db::Database&, core::Progress&) {
                                              while (!release) QThread::msleep(1);
                                              return core::Outcome();
                                          }));
    // A plain press and not the click() helper: the helper would wait for a job that cannot end
    // until release is set.
    window->showButton->click();
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("Show waits for Risk Parametes Import to end."));
    // A second press while the first still waits must not queue a second refresh; the count at the
    // end shows one.
    window->showButton->click();  // pressed again while it waits
    window->importTradeButton->click();
    EXPECT_EQ(window->tradeStatusLabel->text(),
              QStringLiteral("Trade import waits for Risk Parametes Import to end."));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "no busy pointer while they wait";
    EXPECT_TRUE(messages.messages.empty());

    release = true;
    // The first wait ends when the blocking job does. By then the next request in line has been
    // started, so the waits below take the queued jobs one by one.
    window->jobRunner().waitForIdle();
    EXPECT_EQ(window->jobRunner().currentJob(), monitor::kDataRefreshJob.toString()) << "Show went first";
    EXPECT_NE(window->statusBar()->currentMessage(),
              QStringLiteral("Show waits for Risk Parametes Import to end."));
    window->jobRunner().waitForIdle();
    // The import starts only after the refresh has ended, in the order in which the buttons were
    // pressed.
    EXPECT_EQ(window->jobRunner().currentJob(), monitor::kTradeImportJob.toString());
    // The third wait covers the import, after which nothing is left in the queue.
    window->jobRunner().waitForIdle();
    EXPECT_FALSE(window->jobRunner().isRunning());
    EXPECT_EQ(refreshes(), before + 1) << "one refresh for the two presses";
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Trade File Path is Missing or Invalid!")})
        << "the import's own message, after it ran";
}

// Leaving the program while a job runs asks the job to stop and waits for its end.
TEST_P(MainWindowTest, ExitWaitsForTheRunningJob) {
    ASSERT_TRUE(start());
    // Written on the job thread as the job's last act, so finding it true after exitProgram()
    // shows that the exit waited for the end.
    std::atomic<bool> ended = false;
    // The job ends only when it sees the cancel request. An exit that waited without asking would
    // hang here.
    ASSERT_TRUE(window->jobRunner().start(QStringLiteral("Risk Parametes Import"),
                                          [&](db::Database&, core::Progress& p) {
                                              while (!p.isCancelled()) QThread::msleep(1);
                                              ended = true;
                                              return core::Outcome();
                                          }));
    window->exitProgram();
    EXPECT_TRUE(ended);
    // The connection may be closed only after the job is over, because the job works on the
    // database too.
    EXPECT_EQ(db::Database::shared(), nullptr);
}

// A filter that matches no client leaves no stale figure beside the empty grid.
TEST_P(MainWindowTest, AFilterThatMatchesNoClientClearsTheSummary) {
    ASSERT_TRUE(start());
    // Kept to show that a filter without a match leaves the caption as it was.
    const QString caption = window->windowTitle();
    // Plants figures that no refresh has produced. They must be gone afterwards, since they would
    // describe a client that is not in the grid.
    window->usedPercentBox->setText(QStringLiteral("269.54"));
    window->mtmBox->setText(QStringLiteral("-1000"));
    // A code that no client has, so the refresh succeeds with an empty result, which is not an
    // error and brings no box.
    window->clientCodeBox->setText(QStringLiteral("NOSUCH"));
    click(window->showButton);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->detailHintLabel->text(), QStringLiteral("No client matches"));
    // isHidden() and not isVisible(): the main window is not shown in this test, so every child
    // would count as not visible.
    EXPECT_FALSE(window->detailHintLabel->isHidden());
    EXPECT_EQ(window->usedPercentBox->text(), QString());
    EXPECT_EQ(window->mtmBox->text(), QString());
    EXPECT_EQ(window->windowTitle(), caption);
    // Without the filter the hint has to change, so it does not stick after one empty result.
    window->clientCodeBox->clear();
    click(window->showButton);
    EXPECT_NE(window->detailHintLabel->text(), QStringLiteral("No client matches"));
}

TEST_P(MainWindowTest, MenuOpensOneSettingsWindowAndUnbuiltCommandsAreUnavailable) {
    ASSERT_TRUE(start());
    window->openParameters();
    // The registry looks windows up by a key made from their class, so a class can have one open
    // window under its key.
    QWidget* first = window->windows().find(ui::WindowRegistry::keyOf<ParameterWindow>());
    ASSERT_NE(first, nullptr);
    window->openParameters();
    // The same pointer, and below it a single child of this class, show that the second call
    // brought the open window forward.
    EXPECT_EQ(window->windows().find(ui::WindowRegistry::keyOf<ParameterWindow>()), first);
    EXPECT_EQ(window->findChildren<ParameterWindow*>().size(), 1);

    QStringList bar;
    for (QAction* action : window->menuBar()->actions()) bar << action->text();
    // Texts and order are compared together; the tests further down go through the entries inside
    // the menus.
    EXPECT_EQ(
        bar,
        (QStringList{
            QStringLiteral("&Master"), QStringLiteral("&Imports"), QStringLiteral("&Process"),
            QStringLiteral("&Reports"), QStringLiteral("Data Refresh"), QStringLiteral("Margin Calc"),
            QStringLiteral("Obligation"), QStringLiteral("Missing Rate"), QStringLiteral("Database Backup"),
            QStringLiteral("&Query"), QStringLiteral("&Net Position on Expiry"),
            QStringLiteral("Obligation Fut/Opt"), QStringLiteral("Trade Detail"), QStringLiteral("&Exit")}));
    for (QAction* action : window->reportsMenu->actions()) {
        if (action->text() == QLatin1String("Watch Window")) {
            EXPECT_FALSE(action->isEnabled());
        }
        if (action->text() == QLatin1String("Option Greak")) {
            EXPECT_TRUE(action->isEnabled());
        }
    }
}

// A trade file of two NIFTY futures trades of the business date for client CL001: a buy of 50
// and a sale of 25.
QString writeTradeFile(const QTemporaryDir& folder) {
    const QString path = folder.filePath(QStringLiteral("trade.txt"));
    QFile file(path);
    // An empty path tells that the file could not be created. The callers do not check it, so the
    // import would then fail.
    if (!file.open(QIODevice::WriteOnly)) return {};
    // The 14th field is the side, 1 for buy and 2 for sell, followed by quantity and price; the
    // 18th is the client. The expiry equals the fixed clock's date.
    file.write(
        "5000001,11,FUTIDX,NIFTY,28JUL2022,,XX,,,,,20011,,1,50,16500.25,,CL001,08756,,,"
        "28 Jul 2022 09:15:01,28 Jul 2022 09:15:02,1100000000000001,,28 Jul 2022 09:15:01,0\r\n"
        "5000002,11,FUTIDX,NIFTY,28JUL2022,,XX,,,,,20011,,2,25,16510,,CL001,08756,,,"
        "28 Jul 2022 09:16:01,28 Jul 2022 09:16:02,1100000000000002,,28 Jul 2022 09:16:01,0\r\n");
    return path;
}

TEST_P(MainWindowTest, ImportButtonImportsTheTradeFileOfTheSettings) {
    QTemporaryDir folder;
    const QString path = writeTradeFile(folder);
    prepare();
    // Has to come before start(), which loads the path into the globals that the import reads.
    db().exec(QStringLiteral("update sysadm.parameter set TRADEFILE = :f"), {{QStringLiteral(":f"), path}});
    ASSERT_TRUE(start());
    click(window->importTradeButton);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The import makes a table for the trade day, named FO and the date as ddmmyyyy, and the
    // window remembers that name.
    EXPECT_EQ(window->tradeDayTable, QStringLiteral("FO28072022"));
    EXPECT_EQ(window->tradeStatusLabel->text(), QStringLiteral("Idle"));
    // The sale is stored as a negative quantity: 50 - 25 = 25.
    EXPECT_EQ(
        MainWindow::sharedConnection()
            .scalar(QStringLiteral("select sum(TRN_QTY) from sysadm.fotrnmast where CLIENTCODE = 'CL001'"))
            .toDouble(),
        25.0);
    EXPECT_TRUE(window->tradeTimer->isActive());
}

// With "Trade Import using Loader" set, the trade button and the trade timer import through the
// loader: a '16' line stays out, and only the button of the firm with a loader of its own reads
// a single quote as a blank. "Update Rate" adds the price rows.
TEST_P(MainWindowTest, LoaderSettingImportsThroughTheLoader) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("trade.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two lines for one contract whose symbol contains a quote. Their second fields are 11 and
        // 16, so 50 and not 25 remains as the quantity after an import that leaves the 16 line
        // out.
        file.write(
            "5000001,11,FUTIDX,NIF'TY,28JUL2022,,XX,,,,,20011,,1,50,16500.25,,CL001,08756,,,"
            "28 Jul 2022 09:15:01,28 Jul 2022 09:15:02,1100000000000001,,28 Jul 2022 09:15:01,0\r\n"
            "5000002,16,FUTIDX,NIF'TY,28JUL2022,,XX,,,,,20011,,2,25,16510,,CL001,08756,,,"
            "28 Jul 2022 09:16:01,28 Jul 2022 09:16:02,1100000000000002,,28 Jul 2022 09:16:01,0\r\n");
    }
    prepare();
    db().exec(QStringLiteral("update sysadm.parameter set TRADEFILE = :f, TRADELOADERIMP = 'Y'"),
              {{QStringLiteral(":f"), path}});
    // The quote is kept in some cases and turned into a blank in others. Both spellings get token
    // 35001, so the price row is found either way.
    for (const char* symbol : {"NIF'TY", "NIF TY"})
        db().exec(QStringLiteral(
                      "insert into sysadm.FO_TOKENS (TOKEN, CONT_NAME, OPTIONTYPE) values (35001, :n, 'FX')"),
                  {{QStringLiteral(":n"),
                    QStringLiteral("FUTIDX") + QLatin1String(symbol) + QStringLiteral("28JUL2022")}});
    ASSERT_TRUE(start());
    // With this box checked the import also writes the trade price as a price row, which the last
    // check of the loop reads.
    window->updateRateCheck->setChecked(true);
    struct Case {
        const char* name;
        const char* company;
        bool timer;
        QString symbol;
    };
    // The quote becomes a blank only when the firm and the button come together. The first case
    // changes the firm and the third the way of starting, so each condition is tested alone.
    const QList<Case> cases = {
        {"button", "ACME BROKING", false, QStringLiteral("NIF'TY")},
        {"button of the firm", "QUENTAL CAPITAL", false, QStringLiteral("NIF TY")},
        {"timer of the firm", "QUENTAL CAPITAL", true, QStringLiteral("NIF'TY")},
    };
    db::Database& con = MainWindow::sharedConnection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case imports the same file, so trades and prices are removed first; otherwise rows
        // from the round before would mix with the new ones.
        con.exec(QStringLiteral("delete from sysadm.fotrnmast"));
        con.exec(QStringLiteral("delete from sysadm.fodailyprice"));
        // The window has no day table until its first import, so in the first round there is
        // nothing to drop.
        if (!window->tradeDayTable.isEmpty()) con.exec(QStringLiteral("drop table sysadm.FO28072022"));
        // Set directly in the global and not in the database, because the window is already
        // running and the import looks here for the firm.
        functions::gCompanyName = QString::fromLatin1(c.company);
        messages.clear();
        if (c.timer) {
            // At 1 the next tick starts the import, just as the running timer would.
            functions::gTradeCountdown = 1;
            window->cycle()->tickTrade();
            window->jobRunner().waitForIdle();
        } else {
            click(window->importTradeButton);
        }
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(window->tradeDayTable, QStringLiteral("FO28072022"));
        EXPECT_EQ(window->tradeStatusLabel->text(), QStringLiteral("Idle"));
        db::Query trades(con, QStringLiteral("select SYMBOL, TRN_QTY from sysadm.fotrnmast"));
        trades.exec();
        QStringList got;
        while (trades.next())
            got << trades.text(0) + QLatin1Char('|') + QString::number(trades.value(1).toDouble());
        // One row of quantity 50: the 16 line is out, and the spelling of the symbol tells which
        // treatment the quote had.
        EXPECT_EQ(got, QStringList{c.symbol + QStringLiteral("|50")});
        // The row's code is the token found for the contract name, and the price is that of the
        // imported line.
        EXPECT_EQ(con.scalar(QStringLiteral("select CLOSPRICE from sysadm.fodailyprice where CODE = 35001"))
                      .toDouble(),
                  16500.25);
    }
}

// The terminal is still writing the file's last line: it waits for the next import, and the
// trade frame says so without a box.
TEST_P(MainWindowTest, AnUnfinishedLastLineIsShownInTheTradeFrame) {
    QTemporaryDir folder;
    const QString path = writeTradeFile(folder);
    {
        // Appends to the file of two complete lines, so that only its end is unfinished.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Stops in the middle of the client code and has no line end, which is how a line still
        // being written looks.
        file.write("5000003,11,FUTIDX,NIFTY,28JUL2022,,XX,,,,,20011,,1,50,16500.25,,CL0");
    }
    prepare();
    db().exec(QStringLiteral("update sysadm.parameter set TRADEFILE = :f"), {{QStringLiteral(":f"), path}});
    ASSERT_TRUE(start());
    click(window->importTradeButton);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->tradeStatusLabel->text(),
              QStringLiteral("Idle (1 unfinished line left for the next import)"));
    // The two complete lines are imported, and the cut one is left for a later import instead of
    // being stored with a wrong client.
    EXPECT_EQ(MainWindow::sharedConnection()
                  .scalar(QStringLiteral("select count(*) from sysadm.fotrnmast"))
                  .toInt(),
              2);
}

TEST_P(MainWindowTest, ShowRefreshesTheLiveMarginsAfterATradeImport) {
    QTemporaryDir folder;
    const QString path = writeTradeFile(folder);
    prepare();
    db().exec(QStringLiteral("update sysadm.parameter set TRADEFILE = :f"), {{QStringLiteral(":f"), path}});
    ASSERT_TRUE(start());
    // The refresh works on stored trades, so the import must have ended before Show is pressed.
    click(window->importTradeButton);
    // The refresh runs on the job thread while the user sorts and scrolls the grid.
    window->showButton->click();
    // Sorting and scrolling while the job may still be running shows that using the grid does not
    // disturb the refresh, nor the refresh the grid.
    window->marginGrid->grid()->sort(1, Qt::DescendingOrder);
    QTest::keyClick(window->marginGrid, Qt::Key_PageDown);
    window->jobRunner().waitForIdle();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    db::Database& db = MainWindow::sharedConnection();
    // The refresh copies the net position of the client, 50 - 25 = 25, into the margin work table.
    EXPECT_EQ(db.scalar(QStringLiteral("select TRN_QTY from sysadm.MARGIN_TRN where CLIENTCODE = 'CL001'"))
                  .toDouble(),
              25.0);
    EXPECT_EQ(
        db.scalar(QStringLiteral("select count(*) from sysadm.livemargin where CLIENTCD = 'CL001'")).toInt(),
        1);
    // Column 1 holds the client code, and the client with trades stands in the first row although
    // the user has sorted the grid meanwhile.
    EXPECT_EQ(window->marginGrid->grid()->text(0, 1), QStringLiteral("CL001"));
    EXPECT_EQ(window->refreshStatusLabel->text(), QString()) << "the status is cleared at the end";
    EXPECT_TRUE(window->smsTimer->isActive());
    QStringList tags;
    // The stages of the refresh log these tags; the list reaches from the first stage to
    // SHOWONLY_END, so a run that stopped halfway is noticed.
    db::Query q(db, QStringLiteral("select SOFT_OPTION from sysadm.performance"));
    q.exec();
    while (q.next()) tags << q.text(0);
    for (const char* tag :
         {"MARGINTRN_START", "MARGINCAL_END", "MARGINBEN_START:", "LIVEMARGIN_END:", "SHOWONLY_END"})
        EXPECT_TRUE(tags.contains(QString::fromLatin1(tag))) << tag;
}

// The logic the window calls returns its messages; the window shows them once the call has
// returned, in order, with their titles. One window goes through the steps in turn.
TEST_P(MainWindowTest, ShowsTheMessagesTheLogicReturns) {
    QTemporaryDir folder;
    const QString rejecting = folder.filePath(QStringLiteral("rejecting.txt"));
    {
        QFile file(rejecting);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The quote inside the trade number makes the line one that the import rejects, and the
        // step below expects a report of exactly one such line.
        file.write(
            "5000009',11,FUTIDX,NIFTY,28JUL2022,,XX,,,,,20011,,1,50,16500.25,,CL001,08756,,,"
            "28 Jul 2022 09:15:01,28 Jul 2022 09:15:02,1100000000000009,,28 Jul 2022 09:15:01,0\r\n");
    }
    ASSERT_TRUE(start());
    // Titles are compared exactly, while the text need only contain the given part, without regard
    // to case, because it can hold details of the backend's own error.
    struct Box {
        QString title;
        QString contains;
    };
    struct Step {
        const char* name;
        std::function<void(MainWindow&)> run;
        QList<Box> boxes;
    };
    // The order is part of the test. The imports come while the schema is whole; each of the last
    // three steps drops a table that its command needs, and the tables are not created again.
    const Step steps[] = {
        {"ImportWithoutTradeFile",
         [](MainWindow& w) {
             // No path at all gives an information box, unlike the next step, where a path that
             // cannot be opened gives an error.
             functions::gTradeFile.clear();
             w.importTradeButton->click();
         },
         {{QStringLiteral("Information"), QStringLiteral("Trade File Path is Missing or Invalid!")}}},
        {"ImportOfAFileThatIsNotThere",
         [](MainWindow& w) {
             functions::gTradeFile = QStringLiteral("c:\\trade.txt");
             w.importTradeButton->click();
         },
         {{QStringLiteral("Error"), QStringLiteral("trade.txt")}}},
        {"ImportWithARejectedLine",
         [&rejecting](MainWindow& w) {
             functions::gTradeFile = rejecting;
             w.importTradeButton->click();
         },
         {{QStringLiteral("Alert"), QStringLiteral("1 line of the trade file was not imported:")}}},
        {"UpdateFails",
         [](MainWindow& w) {
             // Takes away a table that the update uses, so the update has to end in a database
             // error naming it.
             MainWindow::sharedConnection().exec(QStringLiteral("DROP TABLE sysadm.FOBRANCHFILE"));
             w.startUpdate();
         },
         {{QStringLiteral("Error"), QStringLiteral("FOBRANCHFILE")}}},
        {"RefreshFails",
         [](MainWindow& w) {
             // The refresh reads the trades from this table, so it fails on the job thread and its
             // message has to find its way back to the window.
             MainWindow::sharedConnection().exec(QStringLiteral("DROP TABLE sysadm.fotrnmast"));
             w.showButton->click();
         },
         {{QStringLiteral("Error"), QStringLiteral("fotrnmast")}}},
        {"RateButtonThenItsRepairsFail",
         [](MainWindow& w) {
             // Two things go wrong in one press: no rate file is set, and the repairs that follow
             // the import miss their table. Both messages have to appear, in that order.
             MainWindow::sharedConnection().exec(QStringLiteral("DROP TABLE sysadm.fodailyprice"));
             w.importRateButton->click();
         },
         {{QStringLiteral("Validate"), QStringLiteral("File Name is Missing or Invalid!")},
          {QStringLiteral("Error"), QStringLiteral("fodailyprice")}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        messages.clear();
        step.run(*window);
        // A step may have started a job; its boxes come up only once the job is over.
        window->jobRunner().waitForIdle();
        // ASSERT stops the test on a wrong count, so the loop below cannot read past the end of
        // the recorded messages.
        ASSERT_EQ(messages.messages.size(), static_cast<std::size_t>(step.boxes.size()))
            << messages.texts().join(QLatin1Char('|')).toStdString();
        for (qsizetype i = 0; i < step.boxes.size(); ++i) {
            EXPECT_EQ(messages.messages[static_cast<std::size_t>(i)].title, step.boxes[i].title);
            EXPECT_TRUE(messages.messages[static_cast<std::size_t>(i)].text.contains(step.boxes[i].contains,
                                                                                     Qt::CaseInsensitive))
                << messages.messages[static_cast<std::size_t>(i)].text.toStdString();
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr)
            << "the hourglass is down once the step is over";
        // A failed step must have closed its transaction, because the next step uses the same
        // connection.
        EXPECT_FALSE(MainWindow::sharedConnection().inTransaction());
    }
    EXPECT_EQ(window->tradeStatusLabel->text(), QStringLiteral("Idle"));
    EXPECT_EQ(window->refreshStatusLabel->text(), QString())
        << "the refresh status is cleared after a failure too";
    // Failures must not stop the regular work: both timers are still running after six steps.
    EXPECT_TRUE(window->tradeTimer->isActive());
    EXPECT_TRUE(window->smsTimer->isActive());
}

TEST_P(MainWindowTest, StartUpdateReportsCompletion) {
    ASSERT_TRUE(start());
    // The update runs within the call, so its message can be read at once, with no wait for the
    // job runner.
    window->startUpdate();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Updation Completed..."));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Message"));
}

TEST_P(MainWindowTest, ShowsEveryControl) {
    ASSERT_TRUE(start());
    window->resize(1360, 860);
    window->show();
    // The picture and the heights are taken once the window is really on the screen, after its
    // layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The backend's name keeps the pictures of the runs on different backends apart.
    const QString path = QDir::temp().filePath(
        QStringLiteral("brenit-main-%1.png")
            .arg(testsupport::backendTestName(::testing::TestParamInfo<db::Backend>(GetParam(), 0)).c_str()));
    shot.save(path);
    // Every named control of the design is on the window.
    for (const char* name :
         {"Text2",     "Frame3",   "Frame4",   "Frame1",   "Label10",  "Command2", "Command5",
          "Frame2",    "Command3", "Command6", "Check10",  "Check11",  "Check13",  "Command1",
          "Command4",  "Label14",  "Label15",  "Command8", "Text7",    "Text25",   "Grid1",
          "GridTotal", "Label4",   "Frame5",   "Text18",   "Command9", "Text24"})
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_GT(window->marginGrid->height(), window->totalsGrid->height() * 4)
        << "the grid takes the free space";
}

// The menu bar is built from the rows of mainmenu::menus(): each row's caption, its action
// (named after its handler) and whether it can be chosen, in order.
TEST_P(MainWindowTest, MenuBarHoldsEveryCommandInOrder) {
    ASSERT_TRUE(start());
    // The bar is read once, and the loop walks it alongside the rows of mainmenu::menus().
    const QList<QAction*> bar = window->menuBar()->actions();
    // The next entry of the bar that no row has claimed yet. It has to end at the size of the bar,
    // or the bar holds more than the rows describe.
    qsizetype at = 0;
    QStringList available;
    qsizetype commands = 0;
    for (const mainmenu::Menu& menu : mainmenu::menus()) {
        SCOPED_TRACE(menu.caption.toStdString());
        QList<QAction*> actions;
        // A row with a caption is a drop-down menu and takes one place on the bar.
        if (!menu.caption.isEmpty()) {
            ASSERT_LT(at, bar.size());
            EXPECT_EQ(bar[at]->text(), menu.caption);
            ASSERT_NE(bar[at]->menu(), nullptr);
            EXPECT_EQ(bar[at]->menu()->objectName(), menu.name);
            actions = bar[at]->menu()->actions();
            ++at;
        } else {
            // A row without a caption puts its commands straight on the bar. It claims what is
            // left, so such a row has to come last.
            actions = bar.mid(at);
            at = bar.size();
        }
        // Compared before the inner loop, so that actions[i] exists for every command of the row.
        ASSERT_EQ(actions.size(), menu.commands.size());
        for (qsizetype i = 0; i < menu.commands.size(); ++i) {
            const mainmenu::Command& c = menu.commands[i];
            SCOPED_TRACE(c.caption.toStdString());
            const QAction* action = actions[i];
            EXPECT_EQ(action->text(), c.caption);
            EXPECT_EQ(action->objectName(), c.name);
            // A command without a run function is shown but disabled, so filling in run is what
            // makes an entry available.
            EXPECT_EQ(action->isEnabled(), bool(c.run));
            EXPECT_FALSE(action->isCheckable());
            EXPECT_TRUE(action->shortcut().isEmpty()) << "the menu has no shortcuts";
            // Collects the names of the commands that can be chosen. The list below has to be
            // changed together with the menu rows.
            if (c.run) available << c.name;
            ++commands;
        }
    }
    EXPECT_EQ(at, bar.size());
    // clang-format off
    EXPECT_EQ(available, (QStringList{
        QStringLiteral("m_parameters"),
        QStringLiteral("m_clientmaster"),
        QStringLiteral("m_cruser"),
        QStringLiteral("m_indexlist"),
        QStringLiteral("m_Expomgn"),
        QStringLiteral("m_smssett"),
        QStringLiteral("m_UserImp"),
        QStringLiteral("m_bhavcopy"),
        QStringLiteral("m_frmmargin"),
        QStringLiteral("m_posimp"),
        QStringLiteral("m_positionImp"),
        QStringLiteral("m_riskparam"),
        QStringLiteral("m_finimp"),
        QStringLiteral("m_holdvalimp"),
        QStringLiteral("m_clos_imp"),
        QStringLiteral("m_Expomgnimp"),
        QStringLiteral("mnucontractimp"),
        QStringLiteral("FrmMplImport"),
        QStringLiteral("m_bansym"),
        QStringLiteral("m_tradeedit"),
        QStringLiteral("m_tradeexp"),
        QStringLiteral("m_update"),
        QStringLiteral("analys"),
        QStringLiteral("m_fonetpos"),
        QStringLiteral("m_span_per"),
        QStringLiteral("m_compmargin"),
        QStringLiteral("m_symbolwisemargin"),
        QStringLiteral("m_Margin_log"),
        QStringLiteral("trnbrok"),
        QStringLiteral("m_scripnetpos"),
        QStringLiteral("m_comp_position"),
        QStringLiteral("m_Modified_Trades"),
        QStringLiteral("mplt"),
        QStringLiteral("MAXMR"),
        QStringLiteral("m_optgreak"),
        QStringLiteral("m_dataref"),
        QStringLiteral("m_spancal"),
        QStringLiteral("m_obligation"),
        QStringLiteral("m_missrate"),
        QStringLiteral("mnudatabasebackup"),
        QStringLiteral("m_querybld"),
        QStringLiteral("npoe"),
        QStringLiteral("m_futopt"),
        QStringLiteral("m_trddetail"),
        QStringLiteral("m_exit")}));
    // clang-format on
    EXPECT_EQ(window->masterMenu->title(), QStringLiteral("&Master"));
    EXPECT_EQ(window->importsMenu->title(), QStringLiteral("&Imports"));
    EXPECT_EQ(window->processMenu->title(), QStringLiteral("&Process"));
    EXPECT_EQ(window->reportsMenu->title(), QStringLiteral("&Reports"));
}

// The menu command of that name, from the bar or one of its menus.
QAction* menuCommand(MainWindow& window, const QString& name) {
    // Searches by object name through the whole bar, menus included. The result is null for an
    // unknown name.
    return window.menuBar()->findChild<QAction*>(name);
}

TEST_P(MainWindowTest, WindowCommandsOpenTheirWindowOnceAndBringItForward) {
    ASSERT_TRUE(start());
    // The count is taken by class, because the caption is not enough: two commands open different
    // windows that are both titled "Position File Import".
    struct Case {
        const char* command;
        const char* caption;
        std::function<qsizetype(MainWindow&)> count;
    };
    const Case cases[] = {
        {"m_parameters", "Parameters",
         [](MainWindow& w) { return w.findChildren<ParameterWindow*>().size(); }},
        {"m_riskparam", "Risk Parameter File Import",
         [](MainWindow& w) { return w.findChildren<market::RiskParameterImportWindow*>().size(); }},
        {"m_querybld", "Query Builder",
         [](MainWindow& w) { return w.findChildren<ui::QueryBuilderWindow*>().size(); }},
        {"m_bhavcopy", "Bhav Copy From NSE",
         [](MainWindow& w) { return w.findChildren<market::ClosingPriceImportWindow*>().size(); }},
        {"m_Expomgnimp", "Exposure Margin % Import",
         [](MainWindow& w) { return w.findChildren<market::ExposureMarginImportWindow*>().size(); }},
        {"m_Expomgn", "Exposure Margin Percentage  Entry/Edit",
         [](MainWindow& w) { return w.findChildren<market::ExposurePercentageWindow*>().size(); }},
        {"m_finimp", "Financial Balance Opening File Import",
         [](MainWindow& w) { return w.findChildren<market::BalanceImportWindow*>().size(); }},
        {"m_holdvalimp", "Stock File Import",
         [](MainWindow& w) { return w.findChildren<market::HoldingImportWindow*>().size(); }},
        {"m_indexlist", "Index List",
         [](MainWindow& w) { return w.findChildren<market::IndexBasketWindow*>().size(); }},
        {"m_frmmargin", "Margin File Import",
         [](MainWindow& w) { return w.findChildren<margin::MarginFileImportWindow*>().size(); }},
        {"m_posimp", "Position File Import",
         [](MainWindow& w) { return w.findChildren<positions::PositionFileImportWindow*>().size(); }},
        {"m_cruser", "UserID Maintenance",
         [](MainWindow& w) { return w.findChildren<positions::UserIdMaintenanceWindow*>().size(); }},
        {"m_UserImp", "Branch File Import",
         [](MainWindow& w) { return w.findChildren<positions::UserIdFileImportWindow*>().size(); }},
        {"m_positionImp", "Position File Import",
         [](MainWindow& w) { return w.findChildren<positions::OpeningPositionImportWindow*>().size(); }},
        {"m_spancal", "Margin Calculator",
         [](MainWindow& w) { return w.findChildren<margincalc::MarginCalculatorWindow*>().size(); }},
        {"npoe", "Position - Multi Exchange",
         [](MainWindow& w) { return w.findChildren<scenarios::ExpiryNetPositionWindow*>().size(); }},
        {"m_optgreak", "Option Greeks.",
         [](MainWindow& w) { return w.findChildren<positions::OptionGreeksWindow*>().size(); }},
        {"m_fonetpos", "Clientwise Net Position",
         [](MainWindow& w) { return w.findChildren<positions::ClientNetPositionWindow*>().size(); }},
        {"m_compmargin", "Comparative Margin",
         [](MainWindow& w) { return w.findChildren<margin::CompMarginWindow*>().size(); }},
        {"MAXMR", "Max Margin Detail",
         [](MainWindow& w) { return w.findChildren<margin::MaxMarginDetailWindow*>().size(); }},
        {"m_Margin_log", "Margin Tracker",
         [](MainWindow& w) { return w.findChildren<margin::MarginTrackerWindow*>().size(); }},
        {"m_comp_position", "Comparative Positions",
         [](MainWindow& w) { return w.findChildren<margin::ComparativePositionsWindow*>().size(); }},
        {"m_scripnetpos", "Scripwise Net Position",
         [](MainWindow& w) { return w.findChildren<positions::ScripwiseNetPositionWindow*>().size(); }},
        {"m_span_per", "Symbol Wise Margin (Per Lot)",
         [](MainWindow& w) { return w.findChildren<margin::SpanPerLotWindow*>().size(); }},
        {"m_symbolwisemargin", "Symbol/Clientwise Margin",
         [](MainWindow& w) { return w.findChildren<margin::SymbolClientMarginWindow*>().size(); }},
        {"mplt", "MPL Traker",
         [](MainWindow& w) { return w.findChildren<margin::MplTrackerWindow*>().size(); }},
        {"m_smssett", "SMS Gateway Setting",
         [](MainWindow& w) { return w.findChildren<sms::SmsGatewaySettingsWindow*>().size(); }},
        {"m_tradeedit", "Trade Edit After Transfer(New)",
         [](MainWindow& w) { return w.findChildren<trades::TradeEditWindow*>().size(); }},
        {"m_Modified_Trades", "Modified Trades List",
         [](MainWindow& w) { return w.findChildren<trades::ModifiedTradesWindow*>().size(); }},
        {"m_tradeexp", "Trade File Export",
         [](MainWindow& w) { return w.findChildren<trades::TradeExportWindow*>().size(); }},
        {"trnbrok", "Turnover Brokerage Report",
         [](MainWindow& w) { return w.findChildren<trades::TurnoverBrokerageWindow*>().size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QAction* action = menuCommand(*window, QString::fromLatin1(c.command));
        ASSERT_NE(action, nullptr);
        action->trigger();
        // ASSERT, since the search for the open window below has no meaning unless exactly one was
        // made.
        ASSERT_EQ(c.count(*window), 1);
        QWidget* opened = nullptr;
        // The opened windows are children of the main window and still top-level windows of their
        // own, so the search goes through the application's list and not the main window's layout.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QLatin1String(c.caption)) opened = w;
        ASSERT_NE(opened, nullptr) << "shown beside the main window";
        EXPECT_FALSE(opened->isModal());
        // The second choice must find the window through the registry. The count stays 1, and the
        // window is still visible.
        action->trigger();
        EXPECT_EQ(c.count(*window), 1) << "the same window comes forward";
        EXPECT_TRUE(opened->isVisible());
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// The SMS timer (for its one client firm) and "Send SMS" send the pending trades' summaries through
// the default gateway, here a gateway on the loopback address, and mark the trades sent. The
// button's status comes as a box after the run, the timer's on the status bar.
TEST_P(MainWindowTest, SmsTimerAndSendSmsReachTheGatewayAndMarkTheTrades) {
    QTemporaryDir secrets;
    ASSERT_TRUE(secrets.isValid());
    // Passwords go to a file in a temporary folder, so the test does not touch the secrets of
    // whoever runs it.
    core::SecretStore::setDefaultFilePath(secrets.filePath(QStringLiteral("brenit.ini")));
    // Owns nothing. The pointer only has to be non-null so that the deleter runs at the end of the
    // scope and restores the default path, also when an ASSERT leaves the test early.
    const std::unique_ptr<void, void (*)(void*)> resetSecrets(
        &secrets, [](void*) { core::SecretStore::setDefaultFilePath({}); });
    testsupport::FakeGateway gateway;
    // Every request is answered with status 200 and the text "Queued", which is the text the
    // window is expected to report.
    gateway.setDefaultReply({200, "Queued", testsupport::FakeGateway::Fault::None});
    prepare();
    // Uses db() and so has to stand before start(), which takes the database away from the
    // fixture.
    sms::GatewayStore store(db(), sms::gatewayPasswords());
    store.prepareTable();
    store.save({QStringLiteral("SMS2"),
                QStringLiteral("BRNT"),
                {},
                QStringLiteral("desk"),
                gateway.address(),
                QStringLiteral("pw")},
               false);
    // Points the settings at the gateway saved above; the sending looks for its gateway by this
    // code.
    db().exec(QStringLiteral("UPDATE SYSADM.PARAMETER SET DEFAULT_GATEWAY = 'SMS2'"));
    db().exec(
        QStringLiteral("INSERT INTO SYSADM.PARTYMST (PAR_CODE, PAR_NAME, MOBILENOS, SMS_ENABLE)"
                       " VALUES ('A', 'A', '9811111111', 'Y'), ('B', 'B', '9822222222', 'Y')"));
    // Adds a trade without naming SMS_SEND. The column stays NULL, which is how a trade counts as
    // not yet sent. The connection is a parameter because the helper is used both before and after
    // start().
    auto trade = [](db::Database& d, const char* client) {
        d.exec(
            QStringLiteral("INSERT INTO SYSADM.FOTRNMAST (CLIENTCODE, SYMBOL, EXPIRYDATE, OPTIONTYPE,"
                           " STRIKEPRICE, TRN_QTY, TRADEPRICE, TRADESTATUS) VALUES (:c, 'NIFTY', :e, 'FX', 0,"
                           " 50, 100, '11')"),
            {{QStringLiteral(":c"), QString::fromLatin1(client)},
             {QStringLiteral(":e"), QDate(2022, 7, 28)}});
    };
    trade(db(), "A");
    trade(db(), "B");
    ASSERT_TRUE(start());
    const QString pending = QStringLiteral("SELECT COUNT(*) FROM SYSADM.FOTRNMAST WHERE SMS_SEND IS NULL");

    functions::gCompanyName = QStringLiteral("KORVANTA SECURITIES");
    click(window->sendSmsButton);
    // One message per client with pending trades, so two requests for A and B.
    EXPECT_EQ(gateway.requests().size(), 2);
    EXPECT_EQ(MainWindow::sharedConnection().scalar(pending).toInt(), 0);
    // Two requests but a single box: the run reports the status of one of them, not one box per
    // message.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Queued")}) << "A's status, after the run";

    messages.clear();
    // Makes both clients pending again, B by a new trade and A by clearing its mark, so the second
    // run sends two more and the total becomes 4.
    trade(MainWindow::sharedConnection(), "B");
    MainWindow::sharedConnection().exec(
        QStringLiteral("UPDATE SYSADM.FOTRNMAST SET SMS_SEND = NULL WHERE CLIENTCODE = 'A'"));
    // The timer sends for one firm alone, so the name is changed before the tick. The button
    // worked under the other name.
    functions::gCompanyName = QStringLiteral("BELMIRACO LTD");
    // At 1 the next tick is the one that starts the sending.
    functions::gSmsCountdown = 1;
    window->cycle()->tickSms();
    window->jobRunner().waitForIdle();
    EXPECT_EQ(gateway.requests().size(), 4);
    EXPECT_EQ(MainWindow::sharedConnection().scalar(pending).toInt(), 0);
    EXPECT_TRUE(messages.messages.empty()) << "a timer's run opens no box";
    // A timer's run has nobody waiting for it, so its status goes to the status bar and not into a
    // box.
    EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Queued"));
}

// "Obligation" runs Show before it shows the window beside the main window; chosen again, it
// runs Show on the open window, for the client still typed there.
TEST_P(MainWindowTest, ObligationShowsItsGridFilledAndRunsShowAgainWhenChosenAgain) {
    ASSERT_TRUE(start());
    // Two clients with the same figures, so that the grid can show both and later be narrowed to
    // one.
    for (const char* client : {"OB1", "OB2"})
        MainWindow::sharedConnection().exec(
            QStringLiteral("insert into sysadm.livemargin (CLIENTCD, SPAN, MTMVALUE, FINBAL, PL, OPT_PREM) "
                           "values (:c, 10, 5, 100, 1, 2)"),
            {{QStringLiteral(":c"), QString::fromLatin1(client)}});
    QAction* action = menuCommand(*window, QStringLiteral("m_obligation"));
    ASSERT_NE(action, nullptr);
    // The window is modeless, so the command returns with it open and its grid already filled.
    action->trigger();
    auto* obligation = qobject_cast<margin::Obligation*>(
        window->windows().find(ui::WindowRegistry::keyOf<margin::Obligation>()));
    ASSERT_NE(obligation, nullptr);
    EXPECT_TRUE(obligation->isVisible());
    EXPECT_FALSE(obligation->isModal());
    EXPECT_EQ(obligation->windowTitle(), QStringLiteral("Obligation Report"));
    QStringList codes;
    for (int r = 0; r < 2; ++r) codes << obligation->reportGrid->grid()->text(r, 0);
    // Sorted before comparing, because the order of the rows in the grid is not what this test
    // checks.
    codes.sort();
    EXPECT_EQ(codes, (QStringList{QStringLiteral("OB1"), QStringLiteral("OB2")}));

    // Typed into the open window. Choosing the command again has to run Show with this client and
    // must not reset the box or open a second window.
    obligation->clientBox->setText(QStringLiteral("OB2"));
    action->trigger();
    EXPECT_EQ(window->findChildren<margin::Obligation*>().size(), 1);
    EXPECT_EQ(obligation->reportGrid->grid()->text(0, 0), QStringLiteral("OB2"));
    // An empty second row shows that the grid was filled anew and that the earlier two rows did
    // not stay behind.
    EXPECT_TRUE(obligation->reportGrid->grid()->isEmpty(1, 0));
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// A click in the live grid's first column opens the client detail of that row, modally; a
// click in another column opens nothing.
TEST_P(MainWindowTest, FirstColumnOfTheLiveGridOpensTheClientDetailModally) {
    ASSERT_TRUE(start());
    // Makes sure that row 0 exists before text is written to it.
    window->marginGrid->grid()->setRowCount(std::max(1, window->marginGrid->grid()->rowCount()));
    // The window takes the client from column 1 of the clicked row, so a code in that cell is
    // enough and no refresh is needed.
    window->marginGrid->grid()->setText(0, 1, QStringLiteral("CL001"));
    QStringList shown;
    // Set up before the click, because the modal window keeps the click from returning until this
    // callback has closed it. Its texts are recorded only if it really is the active modal window.
    const testsupport::WhenShown<ClientDetailWindow> closeWhenOpen([&](ClientDetailWindow* open) {
        if (QApplication::activeModalWidget() == open)
            shown << open->windowTitle() << open->client << open->positionCaption->text();
        open->close();
    });
    emit window->marginGrid->cellClicked(0, 1);
    // Gives a window that was opened by mistake the chance to appear before the check that none
    // did.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isEmpty()) << "only the first column opens it";
    emit window->marginGrid->cellClicked(0, 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Client Position & Margin Detail"), QStringLiteral("CL001"),
                                  QStringLiteral(" Client Position: CL001")}));
    // The window is gone after closing, so the next click builds a new one with the figures of
    // that moment.
    EXPECT_EQ(window->findChildren<ClientDetailWindow*>().size(), 0) << "loaded afresh on every opening";
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// A margin row of a symbol in the client's detail opens the margin calculator over it, filled
// with the symbol, the client and the clock's date, its Show and Calculate run.
TEST_P(MainWindowTest, AMarginRowOfTheClientDetailOpensTheCalculatorOverIt) {
    ASSERT_TRUE(start());
    window->marginGrid->grid()->setRowCount(std::max(1, window->marginGrid->grid()->rowCount()));
    window->marginGrid->grid()->setText(0, 1, QStringLiteral("CL001"));
    QStringList calculator;
    // Two modal windows stand on top of each other here. This callback closes the inner one, which
    // lets marginRowClicked() return inside the other callback; that one then closes the client
    // detail.
    const testsupport::WhenShown<margincalc::MarginCalculatorWindow> closeCalculator(
        [&](margincalc::MarginCalculatorWindow* open) {
            if (QApplication::activeModalWidget() == open)
                calculator << open->symbolBox->currentText() << open->clientBox->text()
                           << open->positionUptoBox->text() << open->spanMarginBox->text()
                           << open->exposureMarginBox->text();
            open->close();
        });
    const testsupport::WhenShown<ClientDetailWindow> openCalculator([&](ClientDetailWindow* detail) {
        EXPECT_EQ(QApplication::activeModalWidget(), detail);
        // A symbol in the first column is what makes this a margin row of a symbol; the calculator
        // takes it over from there.
        detail->marginGrid->grid()->setText(0, 0, QStringLiteral("NIFTY"));
        detail->marginRowClicked(0, 0);
        detail->close();
    });
    // Returns only when both windows have been closed, so the recorded texts can be compared right
    // after it.
    emit window->marginGrid->cellClicked(0, 0);
    // Symbol and client come from the clicked rows and the date from the fixed clock. The margins
    // read 0.00, since the new database holds no position for this client.
    EXPECT_EQ(calculator,
              (QStringList{QStringLiteral("NIFTY"), QStringLiteral("CL001"), QStringLiteral("28-07-2022"),
                           QStringLiteral("0.00"), QStringLiteral("0.00")}));
    EXPECT_EQ(window->findChildren<margincalc::MarginCalculatorWindow*>().size(), 0);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

TEST_P(MainWindowTest, MaintenanceCommandsOpenTheirWindowModally) {
    ASSERT_TRUE(start());
    const struct {
        const char* command;
        const char* caption;
    } cases[] = {{"m_dataref", "Data Refresh"},
                 {"mnudatabasebackup", "Backup of Database"},
                 {"m_clientmaster", "Client Master"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        QAction* action = menuCommand(*window, QString::fromLatin1(c.command));
        ASSERT_NE(action, nullptr);
        // Filled from inside the modal window. If no window opens they keep these values, and the
        // checks below fail instead of passing unnoticed.
        QString shown;
        bool modal = false;
        // The command returns only once its window has closed: the window is closed from inside.
        const testsupport::WhenShown<QWidget> closeIt([](QWidget* open) { return open->isModal(); },
                                                      [&](QWidget* open) {
                                                          shown = open->windowTitle();
                                                          modal = QApplication::activeModalWidget() == open;
                                                          open->close();
                                                      });
        // Blocks until the callback has closed the window.
        action->trigger();
        EXPECT_EQ(shown, QString::fromLatin1(c.caption));
        EXPECT_TRUE(modal);
    }
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// Every window the registry opens carries its desk name as its object name, each its own: the
// windows of every menu command (a modal one seen while it is open), the client detail of the
// live grid, and the windows no menu opens, opened through the same registry here.
TEST_P(MainWindowTest, EveryRegisteredWindowCarriesItsOwnDeskName) {
    ASSERT_TRUE(start());
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    // Some windows take the path of a settings file. A temporary one keeps them away from the real
    // settings.
    const QString settingsFile = settings.filePath(QStringLiteral("brenit.ini"));
    // Keyed by class, so opening a window of a class seen before does not make the map grow. The
    // checks on its size rely on this.
    QHash<QString, QString> names;  // class -> object name, of every window seen open
    // Notes the windows that the registry has open at this moment. It can be called repeatedly,
    // because the same class only overwrites its own entry.
    const auto see = [&] {
        for (QWidget* open : window->windows().openWindows())
            names.insert(QString::fromLatin1(open->metaObject()->className()), open->objectName());
    };
    // A modal window returns once it has closed: it is seen, then closed from inside once shown
    // (its opening reads run the desk's events before it is there).
    const auto run = [&](const std::function<void()>& open) {
        // Serves modal and modeless windows alike: a modal one is noted and closed in the
        // callback, while a modeless one stays open and is noted after open() returns.
        const testsupport::WhenShown<QWidget> closeModal([](QWidget* shown) { return shown->isModal(); },
                                                         [&](QWidget* modal) {
                                                             see();
                                                             modal->close();
                                                         });
        open();
        see();
        QCoreApplication::processEvents();
    };
    qsizetype commands = 0;
    for (const mainmenu::Menu& menu : mainmenu::menus()) {
        for (const mainmenu::Command& command : menu.commands) {
            // Start Update and Exit open no window; an unbuilt command has no action.
            if (!command.run || command.name == QLatin1String("m_update") ||
                command.name == QLatin1String("m_exit"))
                continue;
            SCOPED_TRACE(command.name.toStdString());
            // The number of classes seen so far. One more after the command means that its window
            // has a class no earlier command has used.
            const qsizetype before = names.size();
            run([&] { command.run(*window); });
            EXPECT_EQ(names.size(), before + 1) << "the command opens a window of its own";
            ++commands;
        }
    }
    // Guards against a loop that skipped nearly everything. The menu test lists 45 available
    // commands, and without the two that open no window 43 remain.
    EXPECT_GE(commands, 40);
    db::Database& db = MainWindow::sharedConnection();
    ui::WindowRegistry& registry = window->windows();
    MainWindow* main = window.get();
    // Opened straight through the registry, with false for a modeless window, except the client
    // detail, which the main window opens itself.
    const std::function<void()> others[] = {
        [&] { main->openClientDetail(QStringLiteral("CL001")); },
        [&] { registry.open<monitor::OnlineTradeImportWindow>(false, db, main); },
        [&] { registry.open<monitor::TransactionDeletionWindow>(false, db, main); },
        [&] { registry.open<positions::BfExportWindow>(false, db, settingsFile, main); },
        [&] { registry.open<positions::BfImportWindow>(false, db, main); },
        [&] { registry.open<positions::ClientExportWindow>(false, db, settingsFile, main); },
        [&] { registry.open<positions::ClientImportWindow>(false, db, main); },
        [&] { registry.open<market::CommodityContractImportWindow>(false, db, main); },
        [&] { registry.open<market::DepositReportWindow>(false, db, main); },
        [&] { registry.open<positions::MtmSummaryWindow>(false, db, main); },
        [&] { registry.open<positions::OpenPositionWindow>(false, db, main); },
        [&] { registry.open<trades::BrokerageSlabsWindow>(false, db, main); },
        [&] { registry.open<ui::ImportSettingsWindow>(false, db, main); },
        [&] { registry.open<ui::ShowTimeSettingsWindow>(false, db, main); },
        [&] { registry.open<ui::AboutWindow>(false, db, main); },
        [&] { registry.open<ui::LoginWindow>(false, main); },
    };
    for (const std::function<void()>& open : others) {
        const qsizetype before = names.size();
        run(open);
        EXPECT_EQ(names.size(), before + 1);
    }

    // The same pairs turned round, to find two classes that share one object name.
    QHash<QString, QString> owners;  // object name -> class
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString() << " has no object name";
        if (it.value().isEmpty()) continue;
        const auto other = owners.constFind(it.value());
        // The names after << are read only if the comparison fails, which is when other points to
        // a real entry, so reading through it is valid.
        EXPECT_EQ(other, owners.cend()) << it.key().toStdString() << " and " << other->toStdString()
                                        << " are both " << it.value().toStdString();
        owners.insert(it.value(), it.key());
    }
}

// "Import" in the rate frame fills today's prices by the variant the settings choose.
TEST_P(MainWindowTest, RateImportFillsTodaysPricesUnderEachSetting) {
    ASSERT_TRUE(start());
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("rates.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A rate line has 37 fields. Zeros fill the ones that do not matter here, and the others are
    // set by their index from 0.
    QList<QByteArray> fields(37, QByteArray("0"));
    fields[0] = "09:15:00";
    fields[1] = "FUTIDX";
    fields[2] = "NIFTY";
    fields[3] = "28JUL2022";
    fields[4] = fields[5] = "XX";
    // The price of the file. It differs from the 16999.75 in SECUFNO below, so the stored price
    // tells where it came from.
    fields[12] = "17000.5";
    // The first line holds the column headings. One price row is expected later, so the import
    // must not take it for a rate.
    file.write("TimeOfLogging,Instrument\r\n" + fields.join(',') + "\r\n");
    file.close();
    // Creates SECUFNO, which the row below goes into and which the import reads when gBrRate is
    // "Y".
    monitor::LiveRateObjects(MainWindow::sharedConnection()).createObjects(monitor::RateProcedures::Old);
    MainWindow::sharedConnection().exec(
        QStringLiteral("INSERT INTO sysadm.SECUFNO (TOKEN, INSTRUMENT, SYMBF, EXPDATE, STRIKE, CALLPUT,"
                       " RATE) VALUES (1, 'FUTIDX', 'NIFTY', :e, 0, 'XX', 16999.75)"),
        {{QStringLiteral(":e"), QDate(2022, 7, 28)}});
    struct Case {
        const char* brRate;
        const char* loader;
        const char* row;
    };
    // Three ways to the same contract. The plain import takes 17000.5 from the file and sets the
    // flag O; the loader takes the same price with no flag; gBrRate "Y" ignores the file's price
    // and takes 16999.75 from SECUFNO. In each case the XX of the source is stored as FX.
    for (const Case& c : {Case{"N", "N", "FUTIDXNIFTY28JUL2022|0|FX|17000.5|O"},
                          Case{"N", "Y", "FUTIDXNIFTY28JUL2022|0|FX|17000.5|-"},
                          Case{"Y", "N", "FUTIDXNIFTY28JUL2022|0|FX|16999.75|-"}}) {
        SCOPED_TRACE(c.row);
        // Emptied before each round, together with the import's work table, so that the one row
        // found was made by this setting.
        MainWindow::sharedConnection().exec(QStringLiteral("DELETE FROM sysadm.fodailyprice"));
        MainWindow::sharedConnection().exec(QStringLiteral("DELETE FROM sysadm.CLOS_IMP"));
        functions::gRateFile = file.fileName();
        functions::gBrRate = QString::fromLatin1(c.brRate);
        functions::gRateLoaderImp = QString::fromLatin1(c.loader);
        messages.clear();
        click(window->importRateButton);
        EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(testsupport::rows(MainWindow::sharedConnection(),
                                    QStringLiteral("SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, FLAG"
                                                   " FROM sysadm.fodailyprice WHERE WDATE = :d"),
                                    {{QStringLiteral(":d"), QDate(2022, 7, 28)}}),
                  QStringList{QString::fromLatin1(c.row)});
        EXPECT_EQ(window->rateStatusLabel->text(), QStringLiteral("Idle"));
        // The line counter is cleared at the end, so a number left there would mean an import
        // still under way.
        EXPECT_EQ(window->rateLinesBox->text(), QString());
    }
}

// "Analyze Tables" opens "Data Analyze" modally; its Proceed makes the live-rate objects.
TEST_P(MainWindowTest, AnalyzeTablesOpensDataAnalyzeModally) {
    ASSERT_TRUE(start());
    window->show();
    bool seen = false;
    // Queued before the command is chosen. It fires inside the event loop of the modal window, the
    // only place where the test can act before trigger() returns.
    QTimer::singleShot(0, window.get(), [&] {
        auto* tuning = window->findChild<monitor::DataTuningWindow*>();
        if (tuning == nullptr) {
            // Whatever opened must close, or the command never returns.
            if (QWidget* open = QApplication::activeModalWidget()) open->close();
            // Leaves seen at false, so the test fails after the command has returned instead of
            // hanging in it.
            return;
        }
        seen = true;
        EXPECT_TRUE(tuning->isModal());
        EXPECT_EQ(tuning->windowTitle(), QStringLiteral("Data Analyze"));
        EXPECT_TRUE(tuning->oldProceduresOption->isChecked());
        EXPECT_EQ(tuning->newProceduresOption->text(), QStringLiteral("New Procudure Rate"));
        EXPECT_EQ(tuning->proceedButton->text(), QStringLiteral("Proceed(F9)"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tuning));
        const QImage shot = tuning->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        shot.save(QDir::temp().filePath(
            QStringLiteral("brenit-datatuning-%1.png")
                .arg(testsupport::backendTestName(::testing::TestParamInfo<db::Backend>(GetParam(), 0))
                         .c_str())));
        // The caption of the button mentions F9, but the key is expected to do nothing. The wait
        // gives a job that was started by mistake time to show a message.
        QTest::keyClick(tuning, Qt::Key_F9);
        window->jobRunner().waitForIdle();
        EXPECT_TRUE(messages.messages.empty()) << "F9 is not bound";
        // Chosen before the objects are created, because the form of the rate procedures is fixed
        // at that moment. The last check depends on this choice.
        tuning->newProceduresOption->setChecked(true);
        tuning->createObjectsButton->click();
        window->jobRunner().waitForIdle();
        // Esc may close and delete the window; the guarded pointer then becomes null instead of
        // pointing to a deleted object.
        const QPointer<monitor::DataTuningWindow> open(tuning);
        QTest::keyClick(tuning, Qt::Key_Escape);
        if (open && open->isVisible()) {
            ADD_FAILURE() << "Esc leaves Data Analyze open";
            // Closes the window by hand after recording the failure, since trigger() would not
            // return with it open.
            open->close();
        }
    });
    // Blocks until the callback above has closed the window, so the database can be checked right
    // after it.
    menuCommand(*window, QStringLiteral("analys"))->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(db::sysadmPackageExists(MainWindow::sharedConnection(), QStringLiteral("RMSPKG")));
    EXPECT_TRUE(db::sysadmTableExists(MainWindow::sharedConnection(), QStringLiteral("SECUIDX")));
    // turnover and quantityTraded stay unset, so this is the nine-argument call, which the New
    // form refuses with a DbError.
    monitor::LiveRateStore::SecurityRate nine;
    nine.exch = QStringLiteral("F");
    EXPECT_THROW(monitor::LiveRateStore(MainWindow::sharedConnection()).UPD_LRATE(nine), db::DbError)
        << "the new form was chosen";
}

TEST_P(MainWindowTest, SettingsSavedAndLeftWithExitReachTheMainWindow) {
    prepare();
    // Gives the desk a member id to start with, so the test can see what happens when the box is
    // emptied later.
    db().exec(QStringLiteral("update sysadm.parameter set MEMBERID = '90001'"));
    ASSERT_TRUE(start());
    ASSERT_EQ(functions::gMemberId, QStringLiteral("90001"));
    EXPECT_FALSE(window->userIdImportCheck->isChecked());

    menuCommand(*window, QStringLiteral("m_parameters"))->trigger();
    auto* settings =
        qobject_cast<ParameterWindow*>(window->windows().find(ui::WindowRegistry::keyOf<ParameterWindow>()));
    ASSERT_NE(settings, nullptr);
    settings->tradeFileBox->setText(QStringLiteral("D:\\FEED\\TRADE.TXT"));
    settings->rateFileBox->setText(QStringLiteral("D:\\FEED\\RATE.TXT"));
    // Intervals are in minutes and the countdowns in seconds: 0.1 gives 6 for the trades, and the
    // 5 chosen below gives 300 for the refresh.
    settings->tradeIntervalList->setCurrentIndex(
        settings->tradeIntervalList->findText(QStringLiteral("0.1")));
    settings->refreshIntervalList->setCurrentIndex(
        settings->refreshIntervalList->findText(QStringLiteral("5")));
    settings->userIdImportList->setCurrentIndex(settings->userIdImportList->findText(QStringLiteral("Y")));
    settings->optionPremiumList->setCurrentIndex(settings->optionPremiumList->findText(QStringLiteral("Y")));
    settings->memberIdBox->clear();
    settings->marginLimitBox->setText(QStringLiteral("25"));
    // Writes the settings to the database and nothing more. The running window takes them over in
    // exitAndReload(), so the two have to be called in this order.
    settings->saveSettings();
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Parameters Updated Successfully")});
    EXPECT_FALSE(window->userIdImportCheck->isChecked()) << "Save alone changes nothing on the main window";

    // Loads the stored settings into the globals and the controls of the main window, then closes
    // the settings window.
    settings->exitAndReload();
    EXPECT_TRUE(window->userIdImportCheck->isChecked());
    EXPECT_TRUE(window->calcOptionValueCheck->isChecked());
    EXPECT_EQ(window->totalMarginBox->text(), QStringLiteral("25"));
    EXPECT_EQ(functions::gTradeFile, QStringLiteral("D:\\FEED\\TRADE.TXT"));
    EXPECT_EQ(functions::gRateFile, QStringLiteral("D:\\FEED\\RATE.TXT"));
    // The countdown in memory has changed already, while the label keeps its old text until a tick
    // writes it again.
    EXPECT_EQ(functions::gTradeCountdown, 6);
    EXPECT_EQ(functions::gRefreshCountdown, 300);
    EXPECT_EQ(functions::gMemberId, QStringLiteral("90001")) << "a cleared member id keeps the one in force";
    EXPECT_EQ(window->tradeCountdownLabel->text(), QStringLiteral("Next Import will start in: 60"))
        << "the labels follow at the next tick";
    // Takes the countdown from 6 to 5 and brings the label up to date.
    window->cycle()->tickTrade();
    EXPECT_EQ(window->tradeCountdownLabel->text(), QStringLiteral("Next Import will start in: 5"));

    // The closed window is removed through a deferred delete. Sending that event here makes sure
    // it is gone, and out of the registry, before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->windows().find(ui::WindowRegistry::keyOf<ParameterWindow>()), nullptr)
        << "Exit closes the window";
    menuCommand(*window, QStringLiteral("m_parameters"))->trigger();
    // A new window that reads the database, which shows that the values were stored and not just
    // held in the first window.
    auto* reopened =
        qobject_cast<ParameterWindow*>(window->windows().find(ui::WindowRegistry::keyOf<ParameterWindow>()));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->tradeFileBox->text(), QStringLiteral("D:\\FEED\\TRADE.TXT"));
    EXPECT_EQ(reopened->tradeIntervalList->currentText(), QStringLiteral("0.1"));
    EXPECT_EQ(reopened->refreshIntervalList->currentText(), QStringLiteral("5"));
    // The empty member id was saved as typed, although the program goes on with the earlier one.
    EXPECT_EQ(reopened->memberIdBox->text(), QString());
    EXPECT_EQ(reopened->marginLimitBox->text(), QStringLiteral("25"));
}

TEST_P(MainWindowTest, ExitEndsWithoutAsking) {
    ASSERT_TRUE(start());
    window->show();
    // Exit takes a path of its own, without the question that closing the window asks, but it has
    // to clean up just the same: connection closed, window hidden, timer stopped.
    menuCommand(*window, QStringLiteral("m_exit"))->trigger();
    EXPECT_TRUE(messages.messages.empty()) << "no LOGOUT question";
    EXPECT_EQ(db::Database::shared(), nullptr) << "the connection is closed";
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->tradeTimer->isActive());
}

TEST_P(MainWindowTest, RateImportWithoutItsFileSaysSoAndClaimsNothing) {
    ASSERT_TRUE(start());
    // No rate file is set on a new desk, so the press ends in a refusal; the label has to return
    // to "Idle" and may not report an import.
    click(window->importRateButton);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("File Name is Missing or Invalid!"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Validate"));
    EXPECT_TRUE(window->rateTimer->isActive());
    EXPECT_EQ(window->rateStatusLabel->text(), QStringLiteral("Idle"));
}

BRENIT_DATABASE_TEST_SUITE(MainWindowTest);

TEST(MainStartUp, ConnectionThatCannotOpenIsReportedOnceWithoutThePassword) {
    QTemporaryDir folder;
    // A plain file where the data path expects a folder, so that nothing can be created beneath
    // it.
    QFile blocker(folder.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    db::ConnectionSettings sqlite;
    // This path leads through the file made above, so the database file cannot be opened.
    sqlite.dataDir = blocker.fileName() + QStringLiteral("/data");
    db::ConnectionSettings postgres;
    postgres.backend = db::Backend::Postgres;
    // libpq takes a host that begins with a slash as a socket folder. This one does not exist, so
    // the connection fails at once and without the network.
    postgres.host = folder.filePath(QStringLiteral("no-server"));
    postgres.port = 1;
    // Has to be recognisable, since the test searches the error text for it.
    postgres.password = QStringLiteral("s3cr3t-pw");
    for (const db::ConnectionSettings& settings : {sqlite, postgres}) {
        SCOPED_TRACE(settings.describe().toStdString());
        testsupport::MessageRecorder messages;
        // A new window for each kind of connection, so the second start does not meet leftovers of
        // the first. It is declared after the recorder and so is gone before it.
        MainWindow window;
        EXPECT_FALSE(window.startUp(settings));
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
        EXPECT_FALSE(messages.messages[0].text.contains(QStringLiteral("s3cr3t-pw")));
        // A failed connection must leave nothing behind that other code could take for an open
        // desk.
        EXPECT_EQ(db::Database::shared(), nullptr);
        EXPECT_FALSE(window.tradeTimer->isActive());
        EXPECT_FALSE(window.isVisible());
    }
}

TEST(BStart, ReceiverProgramPathIsTakenFromTheProgramFolderWhenRelative) {
    // A bare name is looked for in the program's folder, an absolute path is kept as it is, and an
    // empty name stays empty instead of becoming the folder itself.
    EXPECT_EQ(receiverProgramPath(QStringLiteral("Tickwell.exe"), QStringLiteral("/opt/brenit")),
              QStringLiteral("/opt/brenit/Tickwell.exe"));
    EXPECT_EQ(receiverProgramPath(QStringLiteral("/usr/local/bin/tickwell"), QStringLiteral("/opt/brenit")),
              QStringLiteral("/usr/local/bin/tickwell"));
    EXPECT_EQ(receiverProgramPath(QString(), QStringLiteral("/opt/brenit")), QString());
}

TEST(BStart, StartsTheReceiverWithTheAliasAsItsOnlyArgument) {
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("tickwell"));
    // The script leaves what it received in this file, which is how the test sees the command line
    // from outside.
    const QString seen = folder.filePath(QStringLiteral("arguments.txt"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Writes its argument count and arguments, one a line, then renames the file into place.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                     .arg(seen)
                     .toUtf8());
    // Closed before it is run, so that the text is on disk and the file is not still open for
    // writing when the system starts it.
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // A missing program and an empty path have to be reported as false, so the caller can tell
    // that nothing was started.
    EXPECT_FALSE(startReceiver(folder.filePath(QStringLiteral("missing")), QStringLiteral("brenit")));
    EXPECT_FALSE(startReceiver(QString(), QStringLiteral("brenit")));
    // The alias contains blanks and a semicolon. Through a shell it would be split into two
    // commands; here it has to arrive as it is.
    ASSERT_TRUE(startReceiver(program, QStringLiteral("brenit; rm -rf x")));
    // The receiver runs on its own, so the test has to wait for its file. The script renames the
    // finished file into place, so once it exists it is complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(seen); }, 20000));
    QFile result(seen);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The first line is the argument count, 1, and the second the alias, unchanged.
    EXPECT_EQ(QString::fromUtf8(result.readAll()), QStringLiteral("1\nbrenit; rm -rf x\n"))
        << "one argument, never a shell command line";
}

}  // namespace

namespace {

// --- the window on the desk's laptop -------------------------------------------------------------

class MainWindowLayoutTest : public MainWindowTest {
protected:
    // Lets the layouts take the requests a change has posted (each level posts the next).
    static void settle() {
        // Several rounds, because one pass over the events can post new layout requests, which
        // need a pass of their own.
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    void showAt(const QSize& size) {
        window->resize(size);
        window->show();
        // An ASSERT in a helper leaves only the helper. The test goes on after it, though the
        // failure is recorded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
};

using testsupport::showsWholeText;

// A 1366 x 768 screen less a taskbar and the window's frame.
constexpr QSize kLaptop(1366, 768);
// 1366 - 16 and 768 - 48: the screen less the frame that the opening test below allows for.
constexpr QSize kRoomOnLaptop(1350, 720);

TEST_P(MainWindowLayoutTest, FitsALaptopScreenAndShowsEveryFigureWhole) {
    ASSERT_TRUE(start());
    // Checked before any figure is set, and again in the loop with the long figures in their
    // boxes, because those may make the window need more room.
    EXPECT_LE(window->minimumSizeHint().width(), kRoomOnLaptop.width());
    EXPECT_LE(window->minimumSizeHint().height(), kRoomOnLaptop.height());

    struct Figure {
        // Pointers to members, so that one table can name the boxes and the loops can apply them
        // to the window of the running test.
        QLineEdit* MainWindow::*box;
        const char* caption;
        const char* text;
    };
    // Long texts on purpose: signs, digit groups, dates with times. A box that shows these whole
    // has room for the usual shorter figures.
    const Figure figures[] = {
        {&MainWindow::totalMarginBox, "Total Margin", "125000000000"},
        {&MainWindow::usedPercentBox, "Used %", "-269.54"},
        {&MainWindow::usedSpanPercentBox, "Used SPAN%", "-12.5"},
        {&MainWindow::exposurePercentBox, "Expo%", "101086.42"},
        {&MainWindow::initialAndPreviousPercentBox, "Init+Prev Mgn%", "1234.56"},
        {&MainWindow::tradeCountBox, "No Of Trades", "1234567"},
        {&MainWindow::lastTradeTimeBox, "Last Trade Time", "28-07-2022 15:29:59"},
        {&MainWindow::lastCloseTimeBox, "Last Close Time (BroadCast)", "28-07-2022 15:30:00"},
        {&MainWindow::depositBox, "Deposit", "-98765432109876.50"},
        {&MainWindow::availableDepositBox, "Available(Dep.-Init.)", "-9,87,65,43,21,09,876.50"},
        {&MainWindow::usedInitialOfDepositBox, "Used Init %", "-101086.42"},
        {&MainWindow::mtmBox, "MTM", "-1,23,45,67,890.25"},
    };
    for (const Figure& f : figures) (window.get()->*f.box)->setText(QString::fromLatin1(f.text));

    struct Size {
        const char* name;
        QSize size;
    };
    // The laptop's screen, and the least the window lets itself be shrunk to.
    for (const Size& at : {Size{"Laptop", kLaptop}, Size{"Smallest", QSize(1, 1)}}) {
        // At a requested size of 1 x 1 the window stops at its own minimum, so this round tests
        // the tightest layout it allows.
        SCOPED_TRACE(at.name);
        showAt(at.size);
        const QSize least = window->minimumSizeHint();
        EXPECT_LE(least.width(), kRoomOnLaptop.width()) << "with the figures shown";
        EXPECT_LE(least.height(), kRoomOnLaptop.height());
        EXPECT_LE(window->width(), kLaptop.width());
        EXPECT_LE(window->height(), kLaptop.height());
        for (const Figure& f : figures) {
            SCOPED_TRACE(f.caption);
            QLineEdit* box = window.get()->*f.box;
            // The frame on both sides is taken out of the text's room, so the box has to be wider
            // than the bare text.
            const int frame = 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
            EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + frame);
            EXPECT_TRUE(showsWholeText(*box))
                << box->text().toStdString() << " in " << box->width() << " pixels";
            // The visible region shrinks when a parent clips the box. Equal rectangles mean that
            // the box is not cut off at the window's edge.
            EXPECT_EQ(box->visibleRegion().boundingRect(), box->rect()) << "inside the window";
            EXPECT_TRUE(box->toolTip().contains(box->text())) << box->toolTip().toStdString();
        }
    }
    // This box has a tip of its own, which the figure is added to and must not replace.
    EXPECT_TRUE(
        window->usedInitialOfDepositBox->toolTip().startsWith(QStringLiteral("Init/(Deposit-Exp.)*100")))
        << "the box's own tip stays first";

    // Back from the smallest size, to see that the window grows again and gives the extra height
    // to the grid.
    showAt(kLaptop);
    EXPECT_EQ(window->size(), kLaptop) << "the window takes the whole screen it is given";
    EXPECT_GT(window->marginGrid->height(), window->totalsGrid->height() * 4)
        << "the grid takes the free space";
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_LE(shot.width(), kLaptop.width());
    EXPECT_LE(shot.height(), kLaptop.height());
    // The picture goes into a folder that is deleted with the test; only the saving itself is
    // checked.
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(shot.save(folder.filePath(QStringLiteral("main-1366x768.png"))));
}

// A long message in a status (a trade import's error naming a long path) is cut to its box, whole
// in the tool tip: the window keeps its size and its least size.
TEST_P(MainWindowLayoutTest, ALongStatusLeavesTheWindowItsSize) {
    ASSERT_TRUE(start());
    showAt(kLaptop);
    // Taken while the statuses are short. It is compared again with the long texts in place, so a
    // label that asks for more width is noticed.
    const QSize least = window->minimumSizeHint();
    // Built up to more than 10240 characters, far wider than the screen.
    QString longText;
    while (longText.size() < 10 * 1024)
        longText += QStringLiteral("Trade File /home/desk/feed/%1/Trades.txt is Missing or Invalid! ")
                        .arg(longText.size());
    struct Case {
        const char* name;
        ui::StatusLabel* MainWindow::*label;
    };
    for (const Case& c :
         {Case{"Trade", &MainWindow::tradeStatusLabel}, Case{"Rate", &MainWindow::rateStatusLabel},
          Case{"Refresh", &MainWindow::refreshStatusLabel}}) {
        SCOPED_TRACE(c.name);
        ui::StatusLabel* label = window.get()->*c.label;
        label->setText(longText);
        // The status bar cuts its text separately from the label, so it is given the same message.
        window->showStatusMessage(longText);
        settle();
        EXPECT_EQ(window->minimumSizeHint(), least);
        EXPECT_EQ(window->size(), kLaptop);
        EXPECT_EQ(label->toolTip(), longText);
        // The bar is expected to hold the text already cut to its width, ending in an ellipsis,
        // with the whole message in its tool tip.
        const QString shown = window->statusBar()->currentMessage();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "cut with an ellipsis";
        EXPECT_LE(window->statusBar()->fontMetrics().horizontalAdvance(shown), window->statusBar()->width());
        EXPECT_EQ(window->statusBar()->toolTip(), longText);
        // The label may take at most half of the window's width, however long its text is.
        EXPECT_LE(label->width(), window->width() / 2);
        EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << "inside the window";
    }
    // Pictures are kept only when this variable names a folder, and from the SQLite run alone, so
    // two backends do not write the same file.
    const QString folder = qEnvironmentVariable("BRENIT_SCREENSHOT_DIR");
    if (!folder.isEmpty() && isSqlite())
        window->grab().save(QDir(folder).filePath(QStringLiteral("main-long-error-1366x768.png")));
}

// The window opens inside the screen it is shown on, its title bar and borders included.
TEST(MainWindowOpening, OpensInsideTheScreenWithItsFrame) {
    // The room taken by borders and title bar, which the opening size has to leave free.
    const QSize frame(16, 48);
    struct Case {
        const char* name;
        QSize available;
        QSize opening;
    };
    // The first two screens are smaller than the preferred size, so the frame is subtracted: 1366
    // - 16 = 1350, 768 - 48 = 720, 728 - 48 = 680. The large screen would leave 1904 x 992, and
    // there the window stays at 1360 x 860.
    const Case cases[] = {
        {"Laptop", QSize(1366, 768), QSize(1350, 720)},
        {"LaptopWithTaskbar", QSize(1366, 728), QSize(1350, 680)},
        {"Large", QSize(1920, 1040), QSize(1360, 860)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called on the class with a given screen area, so screens of these sizes need not be
        // present.
        const QSize opening = MainWindow::openingSize(c.available);
        EXPECT_EQ(opening, c.opening);
        EXPECT_LE(opening.width() + frame.width(), c.available.width());
        EXPECT_LE(opening.height() + frame.height(), c.available.height());
    }
}

TEST_P(MainWindowLayoutTest, GridCellTooNarrowForItsTextShowsItWholeInItsToolTip) {
    ASSERT_TRUE(start());
    showAt(kLaptop);
    ui::GridView& view = *window->marginGrid;
    ui::GridModel& grid = *view.grid();
    ASSERT_TRUE(grid.setValue(0, 1, QStringLiteral("CLIENT000000015")));
    // Stored as a number and not as text, so that the tool tip has to show it as the grid formats
    // it.
    ASSERT_TRUE(grid.setValue(0, 3, -123456789012.25));
    for (int column : {1, 3}) {
        SCOPED_TRACE(column);
        // 30 pixels are too few for either text, and that is the condition under which the tool
        // tip is wanted.
        view.setColumnWidth(column, 30);
        const QString whole = grid.text(0, column);
        const QModelIndex cell = grid.index(0, column);
        EXPECT_EQ(grid.data(cell, Qt::ToolTipRole).toString(), whole);
        // The view shows it when the pointer rests on the cell.
        const QPoint at = view.visualRect(cell).center();
        // The event carries the point twice, within the viewport and on the screen: the view finds
        // the cell by the first, and the tip is placed by the second.
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &help);
        EXPECT_EQ(QToolTip::text(), whole);
        // Removes the tip before the next column; otherwise its text could be mistaken for that of
        // the next cell.
        QToolTip::hideText();
    }
    // Digit groups as the desk writes them: three digits before the point and pairs to the left of
    // them, so 123456789012.25 becomes 1,23,45,67,89,012.25.
    EXPECT_EQ(grid.text(0, 3), QStringLiteral("-1,23,45,67,89,012.25"));
    EXPECT_FALSE(grid.data(grid.index(1, 3), Qt::ToolTipRole).isValid()) << "an empty cell has none";
}

// The derived fixture needs an instantiation of its own; the one for MainWindowTest does not cover
// its tests.
BRENIT_DATABASE_TEST_SUITE(MainWindowLayoutTest);

}  // namespace
