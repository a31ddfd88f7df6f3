/*
 * Drives the import cycle by calling its tick methods by hand, so a test decides how many seconds
 * pass. The countdowns are global variables that a tick lowers; at zero the job runs through the
 * inline runner, the interval is read again from the settings row, and one report goes out by
 * signal. If another job holds the guard, the due job waits in a queue and is announced by a
 * second signal. The fixture collects the calls, reports and waiting notices, and the tests
 * compare these with the countdowns and labels.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/db/catalogue.h"
#include "core/globals.h"
#include "core/jobguard.h"
#include "core/jobqueue.h"
#include "core/jobrunner.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/onlinecycle.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

using core::JobGuard;
using monitor::CycleJob;
using monitor::OnlineCycle;
using monitor::RateImportVariant;
using monitor::TradeImportVariant;

namespace {

using Timer = OnlineCycle::Timer;

// Records the jobs the cycle runs; a job may run extra code while it runs (as the window's
// timers would tick meanwhile), and the job named by `failing` ("trade", "rate", "refresh",
// "sms") throws.
class RecordingJobs : public monitor::OnlineJobs {
public:
    // The variant is recorded as the enum's number, so a test can tell which way of importing was
    // chosen and not merely that an import ran.
    CycleJob tradeImport(TradeImportVariant variant) override {
        return job(QStringLiteral("trade:%1").arg(static_cast<int>(variant)), QStringLiteral("trade"));
    }
    CycleJob rateImport(RateImportVariant variant) override {
        return job(QStringLiteral("rate:%1").arg(static_cast<int>(variant)), QStringLiteral("rate"));
    }
    CycleJob refresh() override { return job(QStringLiteral("refresh"), QStringLiteral("refresh")); }
    CycleJob tradeSms() override { return job(QStringLiteral("sms"), QStringLiteral("sms")); }

    QStringList calls;
    // Runs inside the next job and is used up by it; a test has to set it again for another job.
    std::function<void()> during;
    // Holds a kind, such as "trade", and not the full call text with its variant number. It stays
    // set until a test clears it, so a later job of that kind throws too.
    QString failing;

private:
    // Wraps a recording function as a job. The function keeps a pointer to this object, so the
    // recorder must outlive the jobs it hands out.
    CycleJob job(const QString& call, const QString& kind) {
        return CycleJob{
            [this, call, kind](db::Database&, core::Progress&) {
                // Recorded before anything can throw, so a failing job still appears among the
                // calls.
                calls << call;
                // The member is emptied before the code runs. That code may tick timers and so
                // start further jobs, which would otherwise run it again inside itself.
                if (during) std::exchange(during, nullptr)();
                if (failing == kind)
                    throw std::runtime_error((kind + QStringLiteral(" job failed")).toStdString());
                return core::Outcome();
            },
            {}};
    }
};

// The cycle on a runner that runs each job at once, with what it reports.
class OnlineCycleTest : public testsupport::DatabaseTest {
protected:
    // Builds the state of a program that has just loaded its settings. The countdowns are seconds
    // and match the row's minutes: TRADETIME 1 gives 60 and REFTIME 2 gives 120. They must agree
    // here, because the first run of a job replaces the global with the value from the row.
    void SetUpDatabase() override {
        functions::ResetGlobals();
        testsupport::createTables(db(), {schema::parameterTable(), schema::fodailypriceTable()});
        db().exec(QStringLiteral(
            "insert into sysadm.parameter (TRADEFILE, TRADETIME, RATEFILE, RATETIME, PROCODE, REFTIME)"
            " values ('c:\\trade.txt', 1, 'c:\\rate.txt', 1, 'PRO', 2)"));
        functions::gTradeFile = QStringLiteral("c:\\trade.txt");
        functions::gRateFile = QStringLiteral("c:\\rate.txt");
        functions::gTradeCountdown = 60;
        functions::gRateCountdown = 60;
        functions::gRefreshCountdown = 120;
        functions::gSmsCountdown = 300;
        // With these three flags at "N" the imports go line by line, which is the variant that
        // many expected calls spell out.
        functions::gTradeLoaderImp = QStringLiteral("N");
        functions::gRateLoaderImp = QStringLiteral("N");
        functions::gBrRate = QStringLiteral("N");
        // The cycle holds on to the runner it is given, so the runner is made first and released
        // last.
        runner = std::make_unique<core::InlineJobRunner>(db());
        cycle = std::make_unique<OnlineCycle>(db(), jobs, *runner);
        // Both signals are connected before the cycle starts, so nothing it sends can be missed.
        // The timer argument is dropped; tests tell the reports apart by order and by the button
        // flag.
        QObject::connect(cycle.get(), &OnlineCycle::jobReported,
                         [this](Timer, bool fromButton, const core::Outcome& outcome) {
                             reports.push_back(Report{fromButton, outcome});
                         });
        QObject::connect(cycle.get(), &OnlineCycle::jobWaiting,
                         [this](Timer, const QString& job, const QString& running) {
                             waiting << job + QStringLiteral(" after ") + running;
                         });
        cycle->start();
    }
    // Ends the cycle before the runner it uses, and both before the base fixture takes down its
    // own part, as both were built on its database.
    void TearDown() override {
        cycle.reset();
        runner.reset();
        DatabaseTest::TearDown();
    }
    // Takes the tick as a member pointer, so one helper serves every timer. The ticks follow each
    // other directly; a job that falls due runs inside its tick.
    void ticks(int n, void (OnlineCycle::*tick)()) {
        for (int i = 0; i < n; ++i) (cycle.get()->*tick)();
    }

    // One finished job as the cycle reported it: whether a button started it, and the messages it
    // brought back.
    struct Report {
        bool fromButton;
        core::Outcome outcome;
    };

    testsupport::RestoreGlobals globals;
    RecordingJobs jobs;
    std::unique_ptr<core::InlineJobRunner> runner;
    std::unique_ptr<OnlineCycle> cycle;
    // Collects message boxes. Tests check that it stays empty, since the cycle is meant to report
    // by signal and not to stop for an answer.
    testsupport::MessageRecorder messages;
    std::vector<Report> reports;
    QStringList waiting;
};

TEST_P(OnlineCycleTest, StartLabelsComeFromTheLoadedCountdowns) {
    EXPECT_EQ(cycle->label(Timer::Trade), QStringLiteral("Next Import will start in: 60"));
    EXPECT_EQ(cycle->label(Timer::Rate), QStringLiteral("Next Import will start in: 60"));
    EXPECT_EQ(cycle->label(Timer::Data), QStringLiteral("Next Data Refresh will start in: 120"));
}

TEST_P(OnlineCycleTest, ShortRefreshIntervalCountsDownAndRunsAtTheSixthTick) {
    // A tenth of a minute is six seconds, so the interval is no whole number of minutes. The
    // global is set to 6 as well, because the row is not read until the first job has run.
    db().exec(QStringLiteral("update sysadm.parameter set REFTIME = 0.1"));
    functions::gRefreshCountdown = 6;
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        cycle->tickData();
        seen << cycle->label(Timer::Data);
    }
    // Five ticks take 6 down to 1 without a job; the sixth reaches 0, runs the refresh and reloads
    // 0.1 * 60 = 6.
    EXPECT_EQ(seen.last(), QStringLiteral("Next Data Refresh will start in: 1"));
    EXPECT_TRUE(jobs.calls.isEmpty());
    cycle->tickData();
    EXPECT_EQ(jobs.calls, QStringList{QStringLiteral("refresh")});
    EXPECT_EQ(functions::gRefreshCountdown, 6);
    // The wording after a refresh differs from the wording while counting: "Next" and "will start"
    // are gone until the next tick rewrites the label.
    EXPECT_EQ(cycle->label(Timer::Data), QStringLiteral("Data Refresh in: 6"));
}

TEST_P(OnlineCycleTest, SavedDataShortensTheRefreshReloadToThirtySeconds) {
    // A count of 1 makes the next tick the due one, a shortcut used throughout these tests.
    functions::gRefreshCountdown = 1;
    cycle->setShowSavedData(true);
    cycle->tickData();
    EXPECT_EQ(functions::gRefreshCountdown, 30);
    // Clearing the option does not touch the count in progress. The 30 seconds already loaded
    // still run out, and the reload after that second refresh goes back to 2 * 60 = 120.
    cycle->setShowSavedData(false);
    ticks(30, &OnlineCycle::tickData);
    EXPECT_EQ(functions::gRefreshCountdown, 120) << "unticked again, the reload takes REFTIME";
    EXPECT_EQ(jobs.calls.size(), 2);
}

TEST_P(OnlineCycleTest, TradeTimerRunsItsImportAndReloadsFromTheSettingsRow) {
    // Changing the row does not shorten the current count: the full 60 ticks are still needed, and
    // 0.5 * 60 = 30 applies from the reload after the import.
    db().exec(QStringLiteral("update sysadm.parameter set TRADETIME = 0.5"));
    ticks(60, &OnlineCycle::tickTrade);
    EXPECT_EQ(jobs.calls,
              QStringList{QStringLiteral("trade:%1").arg(static_cast<int>(TradeImportVariant::LineByLine))});
    EXPECT_EQ(functions::gTradeCountdown, 30);
    EXPECT_EQ(cycle->label(Timer::Trade), QStringLiteral("Next Import will start in: 30"));
}

// A new desk's imports name no file: the timers run no import and report nothing (the rate
// timer's job keeps its price repairs), the buttons run theirs, and the window's note says where
// the files are set.
TEST_P(OnlineCycleTest, UnsetFilesKeepTheTimersQuiet) {
    // The expected calls are built from the enum values, so renumbering the enum does not break
    // the table below.
    const QString trade = QStringLiteral("trade:%1").arg(static_cast<int>(TradeImportVariant::LineByLine));
    const QString rate = QStringLiteral("rate:%1").arg(static_cast<int>(RateImportVariant::LineByLine));
    const QString broadcast = QStringLiteral("rate:%1").arg(static_cast<int>(RateImportVariant::Broadcast));
    struct Case {
        const char* name;
        const char* tradeFile;
        const char* rateFile;
        const char* broadcastRates;
        QStringList timerCalls;   // a due trade tick, then a due rate tick
        QStringList buttonCalls;  // both Import buttons
        const char* note;
    };
    // The timer list and the button list differ wherever a file is unset: the buttons go ahead
    // regardless, the timers hold back. With broadcast rates on, the rate file is not needed, so
    // the empty name gives neither a note nor a skipped import.
    const Case cases[] = {
        {"BothUnset",
         "",
         "",
         "N",
         {},
         {trade, rate},
         "The trade and rate files are not set: set them in Master > Parameters."},
        {"TradeUnset",
         "",
         "c:\\rate.txt",
         "N",
         {rate},
         {trade, rate},
         "The trade file is not set: set it in Master > Parameters."},
        {"RateUnset",
         "c:\\trade.txt",
         "",
         "N",
         {trade},
         {trade, rate},
         "The rate file is not set: set it in Master > Parameters."},
        {"BroadcastRatesNeedNoFile", "c:\\trade.txt", "", "Y", {trade, broadcast}, {trade, broadcast}, ""},
        {"BothSet", "c:\\trade.txt", "c:\\rate.txt", "N", {trade, rate}, {trade, rate}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        functions::gTradeFile = QString::fromLatin1(c.tradeFile);
        functions::gRateFile = QString::fromLatin1(c.rateFile);
        functions::gBrRate = QString::fromLatin1(c.broadcastRates);
        EXPECT_EQ(OnlineCycle::unsetFilesNote(), QString::fromLatin1(c.note));
        jobs.calls.clear();
        reports.clear();
        // Both counts are one tick from due, so a single tick per timer shows whether its job
        // runs.
        functions::gTradeCountdown = 1;
        functions::gRateCountdown = 1;
        cycle->tickTrade();
        cycle->tickRate();
        EXPECT_EQ(jobs.calls, c.timerCalls);
        // A timer without a file has to stay silent in its report as well: an error message here
        // would come back at every interval on a desk that has not been set up.
        for (const Report& report : reports) EXPECT_TRUE(report.outcome.messages.empty());
        EXPECT_EQ(cycle->label(Timer::Trade), QStringLiteral("Next Import will start in: 60"))
            << "the count starts again";
        // The rate timer's job ran, its repairs at least; the trade timer's only with its file.
        EXPECT_EQ(reports.size(), std::size_t(*c.tradeFile == 0 ? 1 : 2));
        jobs.calls.clear();
        cycle->importTradeNow();
        cycle->importRateNow();
        EXPECT_EQ(jobs.calls, c.buttonCalls);
    }
    EXPECT_TRUE(messages.messages.empty());
}

TEST_P(OnlineCycleTest, PauseStopsTheCountAndResumeGoesOn) {
    // The caption names what the next press will do, so a paused timer reads "Resume". Ticks that
    // arrive during the pause are ignored, and the count goes on from 60 to 59 afterwards without
    // a reload.
    cycle->togglePause(Timer::Trade);
    EXPECT_EQ(cycle->pauseCaption(Timer::Trade), QStringLiteral("Resume"));
    EXPECT_FALSE(cycle->isEnabled(Timer::Trade));
    ticks(3, &OnlineCycle::tickTrade);
    EXPECT_EQ(functions::gTradeCountdown, 60);
    cycle->togglePause(Timer::Trade);
    EXPECT_EQ(cycle->pauseCaption(Timer::Trade), QStringLiteral("Pause"));
    cycle->tickTrade();
    EXPECT_EQ(functions::gTradeCountdown, 59);

    // The refresh has captions of its own, with the word "Timer" added, so the two sets of texts
    // must not be merged.
    cycle->togglePause(Timer::Data);
    EXPECT_EQ(cycle->pauseCaption(Timer::Data), QStringLiteral("Resume Timer"));
    cycle->togglePause(Timer::Data);
    EXPECT_EQ(cycle->pauseCaption(Timer::Data), QStringLiteral("Pause Timer"));
}

TEST_P(OnlineCycleTest, ImportButtonRunsAndRestartsAPausedTimer) {
    cycle->togglePause(Timer::Trade);
    // The import runs at once and the timer is enabled again, yet the caption is left as it was.
    // Code that needs the state should ask isEnabled and not read the caption.
    cycle->importTradeNow();
    EXPECT_EQ(jobs.calls.size(), 1);
    EXPECT_TRUE(cycle->isEnabled(Timer::Trade));
    EXPECT_EQ(cycle->pauseCaption(Timer::Trade), QStringLiteral("Resume"))
        << "the caption still reads Resume";
    EXPECT_EQ(functions::gTradeCountdown, 60) << "a button job leaves the countdown alone";
}

TEST_P(OnlineCycleTest, UpdateRateFreezesTheRateCountAndTheButtonOnlyRestartsTheTimer) {
    // While this option is on, rate ticks change neither the count nor the label, although the
    // timer still counts as enabled.
    cycle->setUpdateRate(true);
    ticks(5, &OnlineCycle::tickRate);
    EXPECT_EQ(functions::gRateCountdown, 60);
    EXPECT_EQ(cycle->label(Timer::Rate), QStringLiteral("Next Import will start in: 60"));
    // The button runs no import while rates are updated by the other way; enabling the timer is
    // its whole effect. Once the option is off, the next tick counts from 60 to 59 as if nothing
    // had happened.
    cycle->importRateNow();
    EXPECT_TRUE(jobs.calls.isEmpty());
    EXPECT_TRUE(cycle->isEnabled(Timer::Rate));
    cycle->setUpdateRate(false);
    cycle->tickRate();
    EXPECT_EQ(functions::gRateCountdown, 59);
}

TEST_P(OnlineCycleTest, AJobDueDuringAnotherWaitsForItsEndWithoutABox) {
    // The counts are chosen so that the import starts on its first tick and the refresh falls due
    // during it: the ticks inside take the refresh from 2 to 1, then to 0, and the third finds it
    // already waiting.
    functions::gTradeCountdown = 1;
    functions::gRefreshCountdown = 2;
    // Three refresh ticks and one of the trade timer come in while the trade import runs.
    QStringList labels;
    QStringList callsInsideImport;
    // Copies the call list from inside the import, which is the one moment that can show whether
    // the refresh started too early.
    jobs.during = [&] {
        for (int i = 0; i < 3; ++i) {
            cycle->tickData();
            labels << cycle->label(Timer::Data);
        }
        cycle->tickTrade();
        callsInsideImport = jobs.calls;
    };
    const QString trade = QStringLiteral("trade:%1").arg(static_cast<int>(TradeImportVariant::LineByLine));
    // This single call runs the import and then the refresh that had been waiting, all before it
    // returns, so no event loop is needed for the checks below.
    cycle->tickTrade();
    EXPECT_EQ(callsInsideImport, QStringList{trade}) << "the refresh did not start inside the import";
    EXPECT_EQ(jobs.calls, (QStringList{trade, QStringLiteral("refresh")})) << "but as soon as it ended";
    EXPECT_EQ(waiting, QStringList{QStringLiteral("Data refresh after Trade import")}) << "said once";
    EXPECT_EQ(labels.last(), QStringLiteral("Next Data Refresh will start in: 0")) << "never below 0";
    EXPECT_EQ(functions::gTradeCountdown, 60) << "the trade timer did not count during its own job";
    EXPECT_TRUE(messages.messages.empty());
    // The refresh reloaded its own interval when it ran, which shows that a job taken from the
    // queue ends like one started by its tick.
    EXPECT_EQ(functions::gRefreshCountdown, 120);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].fromButton);
    // A further tick counts down from 120 and starts nothing, so no second refresh was left in the
    // queue by the two ticks that found it due.
    cycle->tickData();
    EXPECT_EQ(jobs.calls.size(), 2) << "it ran once";
}

// Jobs due or pressed while another holds the guard wait their turn, one of each kind, in the
// order they came, and start once the guard is given back; nothing opens a box.
TEST_P(OnlineCycleTest, JobsWaitWhileAnotherHoldsTheGuardAndStartInTheirOrder) {
    functions::gRefreshCountdown = 1;
    functions::gTradeCountdown = 1;
    {
        // The guard is held for the length of this block and stands for a job of some other
        // window. The three kinds of job come in as refresh, trade, rate, and have to start in
        // that order.
        JobGuard other(QStringLiteral("Another window's import"));
        cycle->tickData();
        cycle->importTradeNow();
        cycle->importTradeNow();  // pressed again while it waits
        cycle->importRateNow();
        EXPECT_TRUE(jobs.calls.isEmpty());
        // A button's import rests its own timer until it has run; the timer is enabled again
        // further down, after the queue has been worked off.
        EXPECT_FALSE(cycle->isEnabled(Timer::Trade)) << "the button's timer rests while its import waits";
    }
    EXPECT_EQ(waiting, (QStringList{QStringLiteral("Data refresh after Another window's import"),
                                    QStringLiteral("Trade import after Another window's import"),
                                    QStringLiteral("Rate import after Another window's import")}));
    // Giving the guard back starts nothing by itself in this case. The queue is served from the
    // event loop, so without this call the jobs would still be waiting at the checks.
    QCoreApplication::processEvents();  // the guard's return is taken up by the program's loop
    EXPECT_EQ(
        jobs.calls,
        (QStringList{QStringLiteral("refresh"),
                     QStringLiteral("trade:%1").arg(static_cast<int>(OnlineCycle::buttonTradeVariant())),
                     QStringLiteral("rate:%1").arg(static_cast<int>(OnlineCycle::rateVariant()))}));
    ASSERT_EQ(reports.size(), 3u);
    // The first report comes from the timer and the second from a button: the origin is kept while
    // a job waits.
    EXPECT_FALSE(reports[0].fromButton);
    EXPECT_TRUE(reports[1].fromButton);
    EXPECT_TRUE(cycle->isEnabled(Timer::Trade));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(JobGuard::busy());
}

// A timer whose job is due while a job of its kind runs (the "Show" refresh) or waits runs none:
// its count starts again from the interval, and nothing more waits.
TEST_P(OnlineCycleTest, ATimerNeverWaitsBehindAJobOfItsKind) {
    functions::gRefreshCountdown = 1;
    functions::gTradeCountdown = 1;
    // Starts a job under the refresh's name directly on the runner, as a window's own button
    // would. It runs inside this call, and it does not pass through the recording jobs, so no
    // "refresh" appears among the calls.
    ASSERT_TRUE(runner->start(monitor::kDataRefreshJob.toString(), [&](db::Database&, core::Progress&) {
        cycle->tickData();
        cycle->tickTrade();  // another kind: waits
        return core::Outcome();
    }));
    const QString trade = QStringLiteral("trade:%1").arg(static_cast<int>(TradeImportVariant::LineByLine));
    EXPECT_EQ(jobs.calls, QStringList{trade}) << "the trade import ran once the refresh had ended";
    EXPECT_EQ(waiting, QStringList{QStringLiteral("Trade import after Data refresh")});
    // The refresh that fell due during the running one was dropped and not queued: its count went
    // straight back to 2 * 60 = 120.
    EXPECT_EQ(functions::gRefreshCountdown, 120);
    EXPECT_EQ(cycle->label(Timer::Data), QStringLiteral("Next Data Refresh will start in: 120"));

    // A refresh that waits its turn (the window's "Show").
    waiting.clear();
    int shown = 0;
    {
        JobGuard other(QStringLiteral("Another window's import"));
        // Declared after the guard and therefore destroyed before it. When the guard comes back
        // the owner is already gone, which is what the last part of this test needs; swapping the
        // two lines would change the case.
        QObject showButton;
        core::JobQueue::Waiting show;
        show.owner = &showButton;
        show.job = monitor::kDataRefreshJob.toString();
        show.runner = runner.get();
        show.start = [&] { ++shown; };
        // The entry has to be waiting before the tick below, since the test is about a timer that
        // meets a waiting job of its own kind.
        ASSERT_EQ(core::JobQueue::instance().run(show), core::JobQueue::Turn::Waits);
        functions::gRefreshCountdown = 1;
        cycle->tickData();
        EXPECT_EQ(functions::gRefreshCountdown, 120);
        // The tick added no entry of its own, so no waiting notice was sent; the entry already
        // there serves for it.
        EXPECT_TRUE(waiting.isEmpty());
    }
    QCoreApplication::processEvents();
    // A waiting entry is tied to its owner. With the owner destroyed, the queue drops the entry
    // and does not call a start function whose window no longer exists.
    EXPECT_EQ(shown, 0) << "its owner has gone";
    EXPECT_EQ(jobs.calls.size(), 1);
}

// Pausing a timer drops its waiting job; after Resume the first tick queues it again.
TEST_P(OnlineCycleTest, PausingATimerDropsItsWaitingJob) {
    functions::gTradeCountdown = 1;
    {
        JobGuard other(QStringLiteral("Another window's import"));
        cycle->tickTrade();
        // The import is due and already waiting at this point, so the pause has to take it out of
        // the queue as well as stop the count.
        cycle->togglePause(Timer::Trade);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(jobs.calls.isEmpty()) << "paused, it starts nothing";
    cycle->togglePause(Timer::Trade);
    // The count stayed at 0 through the pause, so one tick after Resume is enough. The guard is
    // free by now, and the import runs within that tick and reloads 60.
    cycle->tickTrade();
    EXPECT_EQ(jobs.calls.size(), 1) << "due since before the pause";
    EXPECT_EQ(functions::gTradeCountdown, 60);
}

TEST_P(OnlineCycleTest, IntervalOfZeroOrLessMeansNeverAndNeverCountsBelowZero) {
    // The negative value checks that the reload is held at 0 and does not give -1 * 60 = -60,
    // which would show in the label.
    for (const char* minutes : {"0", "-1"}) {
        SCOPED_TRACE(minutes);
        db().exec(QStringLiteral("update sysadm.parameter set TRADETIME = :m"),
                  {{QStringLiteral(":m"), QString::fromLatin1(minutes)}});
        jobs.calls.clear();
        // Set by hand, so the job runs once and the interval is read from the changed row. The
        // second round needs this too, because the first leaves the count at 0, where ticks do
        // nothing.
        functions::gTradeCountdown = 1;
        cycle->tickTrade();
        EXPECT_EQ(jobs.calls.size(), 1);
        ticks(5, &OnlineCycle::tickTrade);
        EXPECT_EQ(jobs.calls.size(), 1) << "the job never runs again";
        EXPECT_EQ(functions::gTradeCountdown, 0);
        EXPECT_EQ(cycle->label(Timer::Trade), QStringLiteral("Next Import will start in: 0"));
    }
}

TEST_P(OnlineCycleTest, AReloadThatFailsKeepsTheLastInterval) {
    // The import itself does not need this table, so it still runs; the one message in the report
    // comes from the failed reload.
    db().exec(QStringLiteral("DROP TABLE sysadm.parameter"));
    functions::gTradeCountdown = 1;
    cycle->tickTrade();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome.messages.size(), 1);
    EXPECT_EQ(functions::gTradeCountdown, 60) << "the interval loaded at start-up";
    // A full interval later the job is due again. Had the failed reload left the count at 0, the
    // timer would have stopped as it does for an interval of zero.
    ticks(60, &OnlineCycle::tickTrade);
    EXPECT_EQ(jobs.calls.size(), 2) << "the timer goes on";
}

// Another program holds the database longer than the cycle's connection waits: the reload
// fails, the count restarts from the last interval with the error reported, and once the lock
// is gone the cycle goes on.
TEST_P(OnlineCycleTest, ALockHeldLongerThanTheWaitDoesNotStallTheCycle) {
    // The lock below is taken on the whole database file, which is how SQLite works, so the test
    // has no meaning on the other backend.
    if (!isSqlite()) GTEST_SKIP() << "a file lock";
    db::ConnectionSettings quick = connectionSettings();
    // The wait is cut to 50 milliseconds on this connection alone, so the test reaches the failure
    // quickly.
    quick.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=50");
    std::unique_ptr<db::Database> cycleDb = db::Database::open(quick);
    // A second cycle on its own connection, sharing the fixture's jobs, runner and global
    // countdowns. It is ticked alone here, so the fixture's cycle does not disturb the count.
    OnlineCycle lockedCycle(*cycleDb, jobs, *runner);
    std::vector<core::Outcome> seen;
    QObject::connect(&lockedCycle, &OnlineCycle::jobReported,
                     [&](Timer, bool, const core::Outcome& outcome) { seen.push_back(outcome); });
    lockedCycle.start();

    // The fixture's own connection plays the other program. While it holds the exclusive lock, the
    // second connection cannot read the settings row, but the recorded job touches no table and
    // still runs.
    db().exec(QStringLiteral("BEGIN EXCLUSIVE"));
    functions::gTradeCountdown = 1;
    lockedCycle.tickTrade();
    db().exec(QStringLiteral("COMMIT"));
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].messages.size(), 1);
    EXPECT_TRUE(seen[0].messages[0].text.contains(QStringLiteral("locked")))
        << seen[0].messages[0].text.toStdString();
    EXPECT_EQ(functions::gTradeCountdown, 60) << "the last good interval";

    // The lock is gone, and the same connection reads the row without being reopened: the failed
    // read left nothing behind that blocks the next one.
    functions::gTradeCountdown = 1;
    lockedCycle.tickTrade();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].messages.isEmpty());
    EXPECT_EQ(functions::gTradeCountdown, 60) << "TRADETIME 1 read again";
    EXPECT_EQ(jobs.calls.size(), 2);
}

// A company name with three separate answers: whether the SMS controls show, whether the timer
// sends, and whether the button sends. They are kept apart because a firm may have the button
// without the timer.
struct SmsCase {
    const char* name;
    const char* company;
    bool visible;
    bool sendsByTimer;
    bool sendsByButton;
};

TEST_P(OnlineCycleTest, SmsLabelShowsMinutesToTwoDecimals) {
    // The first tick takes 300 to 299 seconds, and 299 / 60 = 4.983 is shown as 4.98. In the
    // second part 31 becomes 30, shown as 0.5 and not as 0.50.
    cycle->tickSms();
    EXPECT_EQ(cycle->label(Timer::Sms), QStringLiteral("SMS will be send in 4.98 Min "));
    functions::gSmsCountdown = 31;
    cycle->tickSms();
    EXPECT_EQ(cycle->label(Timer::Sms), QStringLiteral("SMS will be send in 0.5 Min "));
}

TEST_P(OnlineCycleTest, SmsTimerSendsForOneFirmOnly) {
    // The last entry differs from the one before it in letter case alone and gets nothing, so the
    // company name is compared exactly.
    const SmsCase cases[] = {{"Other", "ACME BROKING", false, false, false},
                             {"Korvanta", "KORVANTA SECURITIES", true, false, true},
                             {"Belmiraco", "BELMIRACO LTD", true, true, true},
                             {"WrongCase", "Belmiraco Ltd", false, false, false}};
    for (const SmsCase& c : cases) {
        SCOPED_TRACE(c.name);
        jobs.calls.clear();
        functions::gCompanyName = QString::fromLatin1(c.company);
        functions::gSmsCountdown = 1;
        cycle->tickSms();
        EXPECT_EQ(cycle->smsControlsVisible(), c.visible);
        EXPECT_EQ(jobs.calls.contains(QStringLiteral("sms")), c.sendsByTimer);
        // The count restarts at 300 in all four cases, whether or not an SMS went out, so the
        // label keeps running for firms that do not send.
        EXPECT_EQ(functions::gSmsCountdown, 300);
        jobs.calls.clear();
        cycle->sendSmsNow();
        EXPECT_EQ(jobs.calls.contains(QStringLiteral("sms")), c.sendsByButton);
        EXPECT_TRUE(cycle->isEnabled(Timer::Data));
    }
}

TEST_P(OnlineCycleTest, SmsCountOfAFirmThatDoesNotSendRestartsEvenWhileAnotherJobRuns) {
    // This firm has the button but does not send by timer. Its tick has no job to run, so the held
    // guard does not matter: the count restarts at once and nothing is queued.
    functions::gCompanyName = QStringLiteral("KORVANTA SECURITIES");
    functions::gSmsCountdown = 1;
    {
        JobGuard other(QStringLiteral("Another window's import"));
        cycle->tickSms();
    }
    EXPECT_EQ(functions::gSmsCountdown, 300);
    EXPECT_TRUE(waiting.isEmpty()) << "nothing waits: this firm sends by the button only";
    EXPECT_TRUE(jobs.calls.isEmpty());

    // Now the firm whose timer does send, under the same conditions, so its SMS job is queued
    // behind the guard.
    functions::gCompanyName = QStringLiteral("BELMIRACO LTD");
    functions::gSmsCountdown = 1;
    {
        JobGuard other(QStringLiteral("Another window's import"));
        cycle->tickSms();
    }
    EXPECT_EQ(waiting.size(), 1);
    EXPECT_TRUE(jobs.calls.isEmpty()) << "the SMS waits for the other job";
    // No events are processed between the end of the block and this tick. The tick itself starts
    // the SMS, and a single call shows that the waiting entry did not lead to a second one.
    cycle->tickSms();
    EXPECT_EQ(jobs.calls, QStringList{QStringLiteral("sms")});
    EXPECT_EQ(functions::gSmsCountdown, 300);
}

TEST_P(OnlineCycleTest, SendSmsLeavesAPausedRefreshPaused) {
    functions::gCompanyName = QStringLiteral("KORVANTA SECURITIES");
    cycle->togglePause(Timer::Data);
    // Unlike the import buttons, which enable a paused timer again, sending an SMS must leave the
    // refresh timer as it found it.
    cycle->sendSmsNow();
    EXPECT_FALSE(cycle->isEnabled(Timer::Data));
}

TEST_P(OnlineCycleTest, ErrorsComeBackInOrderAndTheCycleGoesOn) {
    // Each case: what breaks, the step that meets it, and the messages that step returns.
    struct Case {
        const char* name;
        const char* failingJob;
        const char* droppedTable;  // the table a statement of the step needs
        std::function<void(OnlineCycle&)> step;
        QStringList expected;  // each message's text contains this (any case)
        QStringList calls;     // the jobs that ran
    };
    // These two are shared by several cases below; the refresh has no variant, so its call is
    // plain text.
    const QString trade = QStringLiteral("trade:%1").arg(static_cast<int>(TradeImportVariant::LineByLine));
    const QString rate = QStringLiteral("rate:%1").arg(static_cast<int>(RateImportVariant::LineByLine));
    // Two cases fail twice, once in the job and once in the statements that follow it. Both
    // messages are expected in that order, so an error in the job must not keep the reload or the
    // price repairs from being tried.
    const Case cases[] = {
        {"TradeJobThrows",
         "trade",
         nullptr,
         [](OnlineCycle& c) { c.tickTrade(); },
         {QStringLiteral("trade job failed")},
         {trade}},
        {"ReloadFails",
         nullptr,
         "parameter",
         [](OnlineCycle& c) { c.tickTrade(); },
         {QStringLiteral("parameter")},
         {trade}},
        {"JobThenReload",
         "refresh",
         "parameter",
         [](OnlineCycle& c) { c.tickData(); },
         {QStringLiteral("refresh job failed"), QStringLiteral("parameter")},
         {QStringLiteral("refresh")}},
        {"RateImportThenRepairs",
         "rate",
         "fodailyprice",
         [](OnlineCycle& c) { c.importRateNow(); },
         {QStringLiteral("rate job failed"), QStringLiteral("fodailyprice")},
         {rate}},
        {"ButtonImportThrows",
         "trade",
         nullptr,
         [](OnlineCycle& c) { c.importTradeNow(); },
         {QStringLiteral("trade job failed")},
         {trade}},
        {"NothingFails", nullptr, nullptr, [](OnlineCycle& c) { c.tickTrade(); }, {}, {trade}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database of the fixture's tables for each case.
        for (const char* table : {"parameter", "fodailyprice"})
            if (db::Catalogue(db()).tableExists(QString::fromLatin1(table)))
                db().exec(QStringLiteral("DROP TABLE sysadm.%1").arg(QLatin1String(table)));
        testsupport::createTables(db(), {schema::parameterTable(), schema::fodailypriceTable()});
        db().exec(QStringLiteral(
            "insert into sysadm.parameter (TRADEFILE, TRADETIME, RATEFILE, RATETIME, PROCODE, REFTIME)"
            " values ('c:\\trade.txt', 1, 'c:\\rate.txt', 1, 'PRO', 2)"));
        // Dropped after the tables were rebuilt, so one case's missing table does not carry over
        // into the next.
        if (c.droppedTable != nullptr)
            db().exec(QStringLiteral("DROP TABLE sysadm.%1").arg(QLatin1String(c.droppedTable)));
        jobs.calls.clear();
        reports.clear();
        // Assigned for each case, also to an empty string, because the recorder would otherwise go
        // on throwing for the case before.
        jobs.failing = c.failingJob != nullptr ? QString::fromLatin1(c.failingJob) : QString();
        // Both counts are set to due although a step ticks one timer at most; the table can then
        // use either without further set-up.
        functions::gTradeCountdown = 1;
        functions::gRefreshCountdown = 1;

        c.step(*cycle);

        EXPECT_EQ(jobs.calls, c.calls);
        // Two failures still make one report with two messages, and a run without failures reports
        // as well, with an empty list.
        ASSERT_EQ(reports.size(), 1u) << "one report once the job has ended";
        const core::Outcome& outcome = reports[0].outcome;
        ASSERT_EQ(outcome.messages.size(), c.expected.size());
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            const msg::Message& m = outcome.messages[i];
            EXPECT_TRUE(m.text.contains(c.expected[i], Qt::CaseInsensitive)) << m.text.toStdString();
            // Errors carry the title "Error" but the information icon, so code that looks for
            // errors by icon would miss them.
            EXPECT_EQ(m.title, QStringLiteral("Error"));
            EXPECT_EQ(m.icon, msg::Icon::Information);
        }
        EXPECT_TRUE(messages.messages.empty()) << "the cycle opens no box";
        EXPECT_FALSE(JobGuard::busy()) << "the guard is given back after a failure";
        // A failed step must not leave a transaction open, since the next job works on the same
        // connection.
        EXPECT_FALSE(db().inTransaction());
    }
    // The cycle goes on: the next due job runs.
    jobs.failing.clear();
    jobs.calls.clear();
    reports.clear();
    // The last case left its tables in place, so this final tick can reload and its report has to
    // be free of messages.
    functions::gTradeCountdown = 1;
    cycle->tickTrade();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].outcome.messages.empty());
    EXPECT_EQ(jobs.calls.size(), 1);
}

BRENIT_DATABASE_TEST_SUITE(OnlineCycleTest);

// The loader flag and the company name go in, and the expected way of importing comes out
// separately for timer and button.
struct VariantCase {
    const char* name;
    const char* tradeLoader;
    const char* company;
    TradeImportVariant timer;
    TradeImportVariant button;
};

// Needs no database, as the choice is made by static methods that read global settings.
class ImportVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(ImportVariantTest, TimerAndButtonChooseTheirOwnWay) {
    const VariantCase& c = GetParam();
    // Both settings are set through these guard objects, which live until the end of the test body
    // and so cover both checks.
    const testsupport::Restore tradeLoader(functions::gTradeLoaderImp, QString::fromLatin1(c.tradeLoader));
    const testsupport::Restore company(functions::gCompanyName, QString::fromLatin1(c.company));
    EXPECT_EQ(OnlineCycle::timerTradeVariant(), c.timer);
    EXPECT_EQ(OnlineCycle::buttonTradeVariant(), c.button);
}

// The last two cases show where timer and button part: one company's button uses a loader of its
// own while its timer takes the common one, and a lower-case "y" turns the loader on for the timer
// but not for the button.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportVariantTest,
    ::testing::Values(
        VariantCase{"No", "N", "ACME", TradeImportVariant::LineByLine, TradeImportVariant::LineByLine},
        VariantCase{"Yes", "Y", "ACME", TradeImportVariant::Loader, TradeImportVariant::Loader},
        VariantCase{"YesQuental", "Y", "QUENTAL CAPITAL", TradeImportVariant::Loader,
                    TradeImportVariant::LoaderQuental},
        VariantCase{"LowerCase", "y", "ACME", TradeImportVariant::Loader, TradeImportVariant::LineByLine}),
    testsupport::CaseName());

TEST(RateVariant, BroadcastGoesFirst) {
    const testsupport::Restore broadcast(functions::gBrRate, QStringLiteral("Y"));
    const testsupport::Restore loader(functions::gRateLoaderImp, QStringLiteral("N"));
    EXPECT_EQ(OnlineCycle::rateVariant(), RateImportVariant::Broadcast);
    // Assigned directly, as the guard objects above already look after these globals. With
    // broadcast off, the loader flag decides.
    functions::gBrRate = QStringLiteral("N");
    EXPECT_EQ(OnlineCycle::rateVariant(), RateImportVariant::LineByLine);
    // A value that is neither "Y" nor "N" still selects the loader here, unlike the trade button,
    // where a lower-case "y" is not enough.
    functions::gRateLoaderImp = QStringLiteral("x");
    EXPECT_EQ(OnlineCycle::rateVariant(), RateImportVariant::Loader);
}

}  // namespace
