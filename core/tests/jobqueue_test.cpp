#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include "core/jobguard.h"
#include "core/jobqueue.h"
#include "core/jobrunner.h"

using core::JobGuard;
using core::JobQueue;
using core::JobRunner;

namespace {

// A runner whose job runs until the test ends it.
class ManualRunner final : public JobRunner {
public:
    bool start(const QString& name, Work, Done done = {}) override {
        if (!begin(name)) return false;
        done_ = std::move(done);
        return true;
    }
    void finish() { end(core::Outcome(), std::exchange(done_, {})); }

private:
    Done done_;
};

// The waiting jobs of a test, each recording what it was told and when it started.
class JobQueueTest : public ::testing::Test {
public:
    void TearDown() override {
        for (auto& owner : owners) JobQueue::instance().cancel(owner.get());
        EXPECT_EQ(JobQueue::instance().size(), 0);
    }

    QObject* owner(int i) {
        while (int(owners.size()) <= i) owners.push_back(std::make_unique<QObject>());
        return owners[std::size_t(i)].get();
    }

    // Job `name` of owner `i` on `on`; starting it starts `name` on the runner.
    JobQueue::Turn run(int i, const QString& name, JobRunner& on, const QString& key = {}) {
        JobQueue::Waiting waiting;
        waiting.owner = owner(i);
        waiting.key = key;
        waiting.job = name;
        waiting.runner = &on;
        waiting.start = [this, name, &on] {
            events << QStringLiteral("start ") + name;
            EXPECT_TRUE(on.start(name, {}));
        };
        waiting.told = [this, name](const QString& running) {
            if (!running.isEmpty()) events << name + QStringLiteral(" waits for ") + running;
        };
        return JobQueue::instance().run(std::move(waiting));
    }

    std::vector<std::unique_ptr<QObject>> owners;
    QStringList events;
};

TEST_F(JobQueueTest, AJobThatNothingKeepsStartsAtOnce) {
    ManualRunner runner;
    EXPECT_EQ(run(0, QStringLiteral("Show"), runner), JobQueue::Turn::Started);
    EXPECT_EQ(events, QStringList{QStringLiteral("start Show")});
    EXPECT_EQ(JobQueue::blockingJob(runner), QStringLiteral("Show"));
    runner.finish();
    EXPECT_TRUE(JobQueue::blockingJob(runner).isEmpty());
}

// Jobs wait in the order they came and start one after the other as each ends; each is told
// what it waits for, again when another job went first.
TEST_F(JobQueueTest, WaitingJobsStartInTheirOrderAsEachJobEnds) {
    ManualRunner runner;
    ASSERT_EQ(run(0, QStringLiteral("Trade import"), runner), JobQueue::Turn::Started);
    EXPECT_EQ(run(1, QStringLiteral("Show"), runner), JobQueue::Turn::Waits);
    EXPECT_EQ(run(2, QStringLiteral("View"), runner), JobQueue::Turn::Waits);
    EXPECT_TRUE(JobQueue::instance().isWaitingFor(QStringLiteral("View")));
    events.clear();

    runner.finish();
    EXPECT_EQ(events, (QStringList{QStringLiteral("start Show"), QStringLiteral("View waits for Show")}));
    events.clear();
    runner.finish();
    EXPECT_EQ(events, QStringList{QStringLiteral("start View")});
    runner.finish();
    EXPECT_EQ(JobQueue::instance().size(), 0);
}

// One job per owner and key waits; another key of the same owner waits beside it.
TEST_F(JobQueueTest, PressedAgainWhileItWaitsQueuesNothingMore) {
    ManualRunner runner;
    ASSERT_EQ(run(0, QStringLiteral("Trade import"), runner), JobQueue::Turn::Started);
    EXPECT_EQ(run(1, QStringLiteral("Show"), runner), JobQueue::Turn::Waits);
    EXPECT_EQ(run(1, QStringLiteral("Show"), runner), JobQueue::Turn::AlreadyWaits);
    EXPECT_EQ(run(1, QStringLiteral("Print"), runner, QStringLiteral("Command2")), JobQueue::Turn::Waits);
    EXPECT_EQ(JobQueue::instance().size(), 2);
    EXPECT_TRUE(JobQueue::instance().isWaiting(owner(1)));
    EXPECT_TRUE(JobQueue::instance().isWaiting(owner(1), QStringLiteral("Command2")));
    EXPECT_FALSE(JobQueue::instance().isWaiting(owner(0)));
    runner.finish();
    runner.finish();
    runner.finish();
    EXPECT_EQ(events.filter(QStringLiteral("start")),
              (QStringList{QStringLiteral("start Trade import"), QStringLiteral("start Show"),
                           QStringLiteral("start Print")}));
}

// A cancelled job, one whose owner has gone and one whose runner has gone never start.
TEST_F(JobQueueTest, CancelledOrOrphanedJobsNeverStart) {
    struct Case {
        const char* name;
        std::function<void(JobQueueTest&, std::optional<ManualRunner>&)> drop;
    };
    const Case cases[] = {
        {"Cancelled",
         [](JobQueueTest& t, std::optional<ManualRunner>&) { JobQueue::instance().cancel(t.owner(1)); }},
        {"OwnerDeleted", [](JobQueueTest& t, std::optional<ManualRunner>&) { t.owners[1].reset(); }},
        {"RunnerEnding",
         [](JobQueueTest&, std::optional<ManualRunner>& other) { JobQueue::instance().cancelOn(*other); }},
        {"RunnerDeleted", [](JobQueueTest&, std::optional<ManualRunner>& other) { other.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owners.clear();
        events.clear();
        std::optional<ManualRunner> own(std::in_place);
        {
            JobGuard held(QStringLiteral("Rate import"));
            ASSERT_EQ(run(1, QStringLiteral("Show"), *own), JobQueue::Turn::Waits);
            c.drop(*this, own);
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(events.filter(QStringLiteral("start")).isEmpty());
        EXPECT_EQ(JobQueue::instance().size(), 0);
    }
}

// The guard given back by whoever held it starts the waiting job once that scope has returned;
// a save's transaction, which tells no one when it ends, is looked at again when asked.
TEST_F(JobQueueTest, AFreedGuardStartsTheWaitingJobAfterItsHolderHasReturned) {
    ManualRunner runner;
    bool saving = true;
    JobQueue::Waiting waiting;
    waiting.owner = owner(0);
    waiting.job = QStringLiteral("Trade import");
    waiting.runner = &runner;
    waiting.alsoBlockedBy = [&] { return saving ? QStringLiteral("A save") : QString(); };
    waiting.start = [&] { events << QStringLiteral("start"); };
    waiting.told = [&](const QString& running) { events << QStringLiteral("told ") + running; };
    {
        JobGuard held(QStringLiteral("Data refresh"));
        ASSERT_EQ(JobQueue::instance().run(waiting), JobQueue::Turn::Waits);
    }
    EXPECT_EQ(events, QStringList{QStringLiteral("told Data refresh")})
        << "nothing inside the holder's scope";
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (QStringList{QStringLiteral("told Data refresh"), QStringLiteral("told A save")}));
    saving = false;
    JobQueue::instance().startReady();
    EXPECT_EQ(events, (QStringList{QStringLiteral("told Data refresh"), QStringLiteral("told A save"),
                                   QStringLiteral("told "), QStringLiteral("start")}));
}

// A runner that takes no program guard (the query builder's) does not wait for the program's jobs.
TEST_F(JobQueueTest, ARunnerWithoutTheGuardWaitsOnlyForItsOwnJob) {
    ManualRunner reads;
    reads.setUsesProgramGuard(false);
    JobGuard held(QStringLiteral("Trade import"));
    EXPECT_EQ(run(0, QStringLiteral("Query"), reads), JobQueue::Turn::Started);
    EXPECT_EQ(run(1, QStringLiteral("Query 2"), reads), JobQueue::Turn::Waits);
    reads.finish();
    EXPECT_EQ(events.filter(QStringLiteral("start")),
              (QStringList{QStringLiteral("start Query"), QStringLiteral("start Query 2")}));
    reads.finish();
}

}  // namespace
