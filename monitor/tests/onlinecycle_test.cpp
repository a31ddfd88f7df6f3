#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <stdexcept>

#include "core/db/catalogue.h"
#include "core/globals.h"
#include "core/jobguard.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "monitor/onlinecycle.h"
#include "testsupport/casename.h"
#include "testsupport/databasetest.h"
#include "testsupport/messagerecorder.h"
#include "testsupport/restore.h"

using core::JobGuard;
using monitor::OnlineCycle;
using monitor::RateImportVariant;
using monitor::TradeImportVariant;

namespace {

using Timer = OnlineCycle::Timer;

// Records the jobs the cycle runs; a job may run extra code while it "lets events run", and the
// job named by `failing` ("trade", "rate", "refresh", "sms") throws.
class RecordingJobs : public monitor::OnlineJobs {
public:
    void runTradeImport(TradeImportVariant variant) override {
        calls << QStringLiteral("trade:%1").arg(static_cast<int>(variant));
        if (during) during();
        failIf(QStringLiteral("trade"));
    }
    void runRateImport(RateImportVariant variant) override {
        calls << QStringLiteral("rate:%1").arg(static_cast<int>(variant));
        failIf(QStringLiteral("rate"));
    }
    void runRefresh() override {
        calls << QStringLiteral("refresh");
        failIf(QStringLiteral("refresh"));
    }
    void sendTradeSms() override {
        calls << QStringLiteral("sms");
        failIf(QStringLiteral("sms"));
    }

    QStringList calls;
    std::function<void()> during;
    QString failing;

private:
    void failIf(const QString& job) const {
        if (failing == job) throw std::runtime_error((job + QStringLiteral(" job failed")).toStdString());
    }
};

class OnlineCycleTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        functions::ResetGlobals();
        testsupport::createTables(db(), {schema::parameterTable(), schema::fodailypriceTable()});
        db().exec(QStringLiteral(
            "insert into sysadm.parameter (TRADEFILE, TRADETIME, RATEFILE, RATETIME, PROCODE, REFTIME)"
            " values ('c:\\trade.txt', 1, 'c:\\rate.txt', 1, 'PRO', 2)"));
        functions::gTradeCountdown = 60;
        functions::gRateCountdown = 60;
        functions::gRefreshCountdown = 120;
        functions::gSmsCountdown = 300;
        functions::gTradeLoaderImp = QStringLiteral("N");
        functions::gRateLoaderImp = QStringLiteral("N");
        functions::gBrRate = QStringLiteral("N");
        cycle = std::make_unique<OnlineCycle>(db(), jobs);
        cycle->start();
    }
    void TearDown() override {
        cycle.reset();
        DatabaseTest::TearDown();
    }
    void ticks(int n, core::Outcome (OnlineCycle::*tick)()) {
        for (int i = 0; i < n; ++i) (cycle.get()->*tick)();
    }

    testsupport::RestoreGlobals globals;
    RecordingJobs jobs;
    std::unique_ptr<OnlineCycle> cycle;
    testsupport::MessageRecorder messages;
};

TEST_P(OnlineCycleTest, StartLabelsComeFromTheLoadedCountdowns) {
    EXPECT_EQ(cycle->label(Timer::Trade), QStringLiteral("Next Import will start in: 60"));
    EXPECT_EQ(cycle->label(Timer::Rate), QStringLiteral("Next Import will start in: 60"));
    EXPECT_EQ(cycle->label(Timer::Data), QStringLiteral("Next Data Refresh will start in: 120"));
}

TEST_P(OnlineCycleTest, ShortRefreshIntervalCountsDownAndRunsAtTheSixthTick) {
    db().exec(QStringLiteral("update sysadm.parameter set REFTIME = 0.1"));
    functions::gRefreshCountdown = 6;
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        cycle->tickData();
        seen << cycle->label(Timer::Data);
    }
    EXPECT_EQ(seen.last(), QStringLiteral("Next Data Refresh will start in: 1"));
    EXPECT_TRUE(jobs.calls.isEmpty());
    cycle->tickData();
    EXPECT_EQ(jobs.calls, QStringList{QStringLiteral("refresh")});
    EXPECT_EQ(functions::gRefreshCountdown, 6);
    EXPECT_EQ(cycle->label(Timer::Data), QStringLiteral("Data Refresh in: 6"));
}

TEST_P(OnlineCycleTest, SavedDataShortensTheRefreshReloadToThirtySeconds) {
    functions::gRefreshCountdown = 1;
    cycle->setShowSavedData(true);
    cycle->tickData();
    EXPECT_EQ(functions::gRefreshCountdown, 30);
    cycle->setShowSavedData(false);
    ticks(30, &OnlineCycle::tickData);
    EXPECT_EQ(functions::gRefreshCountdown, 120) << "unticked again, the reload takes REFTIME";
    EXPECT_EQ(jobs.calls.size(), 2);
}

TEST_P(OnlineCycleTest, TradeTimerRunsItsImportAndReloadsFromTheSettingsRow) {
    db().exec(QStringLiteral("update sysadm.parameter set TRADETIME = 0.5"));
    ticks(60, &OnlineCycle::tickTrade);
    EXPECT_EQ(jobs.calls,
              QStringList{QStringLiteral("trade:%1").arg(static_cast<int>(TradeImportVariant::LineByLine))});
    EXPECT_EQ(functions::gTradeCountdown, 30);
    EXPECT_EQ(cycle->label(Timer::Trade), QStringLiteral("Next Import will start in: 30"));
}

TEST_P(OnlineCycleTest, PauseStopsTheCountAndResumeGoesOn) {
    cycle->togglePause(Timer::Trade);
    EXPECT_EQ(cycle->pauseCaption(Timer::Trade), QStringLiteral("Resume"));
    EXPECT_FALSE(cycle->isEnabled(Timer::Trade));
    ticks(3, &OnlineCycle::tickTrade);
    EXPECT_EQ(functions::gTradeCountdown, 60);
    cycle->togglePause(Timer::Trade);
    EXPECT_EQ(cycle->pauseCaption(Timer::Trade), QStringLiteral("Pause"));
    cycle->tickTrade();
    EXPECT_EQ(functions::gTradeCountdown, 59);

    cycle->togglePause(Timer::Data);
    EXPECT_EQ(cycle->pauseCaption(Timer::Data), QStringLiteral("Resume Timer"));
    cycle->togglePause(Timer::Data);
    EXPECT_EQ(cycle->pauseCaption(Timer::Data), QStringLiteral("Pause Timer"));
}

TEST_P(OnlineCycleTest, ImportButtonRunsAndRestartsAPausedTimer) {
    cycle->togglePause(Timer::Trade);
    cycle->importTradeNow();
    EXPECT_EQ(jobs.calls.size(), 1);
    EXPECT_TRUE(cycle->isEnabled(Timer::Trade));
    EXPECT_EQ(cycle->pauseCaption(Timer::Trade), QStringLiteral("Resume"))
        << "the caption still reads Resume";
    EXPECT_EQ(functions::gTradeCountdown, 60) << "a button job leaves the countdown alone";
}

TEST_P(OnlineCycleTest, UpdateRateFreezesTheRateCountAndTheButtonOnlyRestartsTheTimer) {
    cycle->setUpdateRate(true);
    ticks(5, &OnlineCycle::tickRate);
    EXPECT_EQ(functions::gRateCountdown, 60);
    EXPECT_EQ(cycle->label(Timer::Rate), QStringLiteral("Next Import will start in: 60"));
    cycle->importRateNow();
    EXPECT_TRUE(jobs.calls.isEmpty());
    EXPECT_TRUE(cycle->isEnabled(Timer::Rate));
    cycle->setUpdateRate(false);
    cycle->tickRate();
    EXPECT_EQ(functions::gRateCountdown, 59);
}

TEST_P(OnlineCycleTest, AJobDueDuringAnotherWaitsForItsEnd) {
    functions::gTradeCountdown = 1;
    functions::gRefreshCountdown = 2;
    // The trade import lets events run: two refresh ticks come in meanwhile.
    jobs.during = [this] { ticks(2, &OnlineCycle::tickData); };
    cycle->tickTrade();
    EXPECT_EQ(jobs.calls.size(), 1) << "the refresh did not start inside the import";
    cycle->tickData();
    EXPECT_EQ(jobs.calls.last(), QStringLiteral("refresh"));
    EXPECT_EQ(functions::gRefreshCountdown, 120);
}

TEST_P(OnlineCycleTest, NoJobStartsWhileAnotherHoldsTheGuard) {
    functions::gTradeCountdown = 1;
    {
        JobGuard other(QStringLiteral("Another window's import"));
        cycle->tickTrade();
        cycle->importTradeNow();
        EXPECT_TRUE(jobs.calls.isEmpty());
    }
    cycle->tickTrade();
    EXPECT_EQ(jobs.calls.size(), 1);
}

TEST_P(OnlineCycleTest, ZeroIntervalStopsTheJob) {
    db().exec(QStringLiteral("update sysadm.parameter set TRADETIME = 0"));
    functions::gTradeCountdown = 1;
    cycle->tickTrade();
    EXPECT_EQ(jobs.calls.size(), 1);
    EXPECT_EQ(functions::gTradeCountdown, 0);
    ticks(5, &OnlineCycle::tickTrade);
    EXPECT_EQ(jobs.calls.size(), 1) << "the count went below zero and never meets it again";
}

struct SmsCase {
    const char* name;
    const char* company;
    bool visible;
    bool sendsByTimer;
    bool sendsByButton;
};

TEST_P(OnlineCycleTest, SmsLabelShowsMinutesToTwoDecimals) {
    cycle->tickSms();
    EXPECT_EQ(cycle->label(Timer::Sms), QStringLiteral("SMS will be send in 4.98 Min "));
    functions::gSmsCountdown = 31;
    cycle->tickSms();
    EXPECT_EQ(cycle->label(Timer::Sms), QStringLiteral("SMS will be send in 0.5 Min "));
}

TEST_P(OnlineCycleTest, SmsTimerSendsForOneFirmOnly) {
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
        EXPECT_EQ(functions::gSmsCountdown, 300);
        jobs.calls.clear();
        cycle->sendSmsNow();
        EXPECT_EQ(jobs.calls.contains(QStringLiteral("sms")), c.sendsByButton);
        EXPECT_TRUE(cycle->isEnabled(Timer::Data));
    }
}

TEST_P(OnlineCycleTest, SmsCountOfAFirmThatDoesNotSendRestartsEvenWhileAnotherJobRuns) {
    functions::gCompanyName = QStringLiteral("KORVANTA SECURITIES");
    functions::gSmsCountdown = 1;
    int deferred = 0;
    QObject::connect(cycle.get(), &OnlineCycle::jobDeferred, [&deferred] { ++deferred; });
    {
        JobGuard other(QStringLiteral("Another window's import"));
        cycle->tickSms();
    }
    EXPECT_EQ(functions::gSmsCountdown, 300);
    EXPECT_EQ(deferred, 0) << "nothing waits: this firm sends by the button only";
    EXPECT_TRUE(jobs.calls.isEmpty());

    functions::gCompanyName = QStringLiteral("BELMIRACO LTD");
    functions::gSmsCountdown = 1;
    {
        JobGuard other(QStringLiteral("Another window's import"));
        cycle->tickSms();
    }
    EXPECT_EQ(deferred, 1);
    EXPECT_TRUE(jobs.calls.isEmpty()) << "the SMS waits for the other job";
    cycle->tickSms();
    EXPECT_EQ(jobs.calls, QStringList{QStringLiteral("sms")});
    EXPECT_EQ(functions::gSmsCountdown, 300);
}

TEST_P(OnlineCycleTest, SendSmsLeavesAPausedRefreshPaused) {
    functions::gCompanyName = QStringLiteral("KORVANTA SECURITIES");
    cycle->togglePause(Timer::Data);
    cycle->sendSmsNow();
    EXPECT_FALSE(cycle->isEnabled(Timer::Data));
}

TEST_P(OnlineCycleTest, ErrorsComeBackInOrderAndTheCycleGoesOn) {
    // Each case: what breaks, the step that meets it, and the messages that step returns.
    struct Case {
        const char* name;
        const char* failingJob;
        const char* droppedTable;  // the table a statement of the step needs
        std::function<core::Outcome(OnlineCycle&)> step;
        QStringList expected;  // each message's text contains this (any case)
        QStringList calls;     // the jobs that ran
    };
    const QString trade = QStringLiteral("trade:%1").arg(static_cast<int>(TradeImportVariant::LineByLine));
    const QString rate = QStringLiteral("rate:%1").arg(static_cast<int>(RateImportVariant::LineByLine));
    const Case cases[] = {
        {"TradeJobThrows",
         "trade",
         nullptr,
         [](OnlineCycle& c) { return c.tickTrade(); },
         {QStringLiteral("trade job failed")},
         {trade}},
        {"ReloadFails",
         nullptr,
         "parameter",
         [](OnlineCycle& c) { return c.tickTrade(); },
         {QStringLiteral("parameter")},
         {trade}},
        {"JobThenReload",
         "refresh",
         "parameter",
         [](OnlineCycle& c) { return c.tickData(); },
         {QStringLiteral("refresh job failed"), QStringLiteral("parameter")},
         {QStringLiteral("refresh")}},
        {"RateImportThenRepairs",
         "rate",
         "fodailyprice",
         [](OnlineCycle& c) { return c.importRateNow(); },
         {QStringLiteral("rate job failed"), QStringLiteral("fodailyprice")},
         {rate}},
        {"ButtonImportThrows",
         "trade",
         nullptr,
         [](OnlineCycle& c) { return c.importTradeNow(); },
         {QStringLiteral("trade job failed")},
         {trade}},
        {"NothingFails", nullptr, nullptr, [](OnlineCycle& c) { return c.tickTrade(); }, {}, {trade}},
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
        if (c.droppedTable != nullptr)
            db().exec(QStringLiteral("DROP TABLE sysadm.%1").arg(QLatin1String(c.droppedTable)));
        jobs.calls.clear();
        jobs.failing = c.failingJob != nullptr ? QString::fromLatin1(c.failingJob) : QString();
        functions::gTradeCountdown = 1;
        functions::gRefreshCountdown = 1;

        const core::Outcome outcome = c.step(*cycle);

        EXPECT_EQ(jobs.calls, c.calls);
        ASSERT_EQ(outcome.messages.size(), c.expected.size());
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            const msg::Message& m = outcome.messages[i];
            EXPECT_TRUE(m.text.contains(c.expected[i], Qt::CaseInsensitive)) << m.text.toStdString();
            EXPECT_EQ(m.title, QStringLiteral("Error"));
            EXPECT_EQ(m.icon, msg::Icon::Information);
        }
        EXPECT_TRUE(messages.messages.empty()) << "the cycle opens no box";
        EXPECT_FALSE(JobGuard::busy()) << "the guard is given back after a failure";
        EXPECT_FALSE(db().inTransaction());
    }
    // The cycle goes on: the next due job runs.
    jobs.failing.clear();
    jobs.calls.clear();
    functions::gTradeCountdown = 1;
    EXPECT_TRUE(cycle->tickTrade().messages.empty());
    EXPECT_EQ(jobs.calls.size(), 1);
}

BRENIT_DATABASE_TEST_SUITE(OnlineCycleTest);

struct VariantCase {
    const char* name;
    const char* tradeLoader;
    const char* company;
    TradeImportVariant timer;
    TradeImportVariant button;
};

class ImportVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(ImportVariantTest, TimerAndButtonChooseTheirOwnWay) {
    const VariantCase& c = GetParam();
    const testsupport::Restore tradeLoader(functions::gTradeLoaderImp, QString::fromLatin1(c.tradeLoader));
    const testsupport::Restore company(functions::gCompanyName, QString::fromLatin1(c.company));
    EXPECT_EQ(OnlineCycle::timerTradeVariant(), c.timer);
    EXPECT_EQ(OnlineCycle::buttonTradeVariant(), c.button);
}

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
    functions::gBrRate = QStringLiteral("N");
    EXPECT_EQ(OnlineCycle::rateVariant(), RateImportVariant::LineByLine);
    functions::gRateLoaderImp = QStringLiteral("x");
    EXPECT_EQ(OnlineCycle::rateVariant(), RateImportVariant::Loader);
}

}  // namespace
