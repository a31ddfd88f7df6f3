#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <optional>
#include <stdexcept>

#include "core/db/transaction.h"
#include "core/jobguard.h"
#include "core/jobrunner.h"
#include "testsupport/databasetest.h"

using core::JobGuard;
using core::JobThread;
using core::Outcome;
using core::Progress;

namespace {

class JobThreadTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { db().exec(QStringLiteral("CREATE TABLE sysadm.jobrows (n INTEGER)")); }
    int rows() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM sysadm.jobrows")).toInt(); }

    // Inserts `count` rows in one transaction on the job's connection.
    static Outcome insertRows(db::Database& jobDb, int count) {
        db::Transaction transaction(jobDb);
        for (int i = 0; i < count; ++i)
            jobDb.exec(QStringLiteral("INSERT INTO sysadm.jobrows (n) VALUES (:n)"),
                       {{QStringLiteral(":n"), i}});
        transaction.commit();
        Outcome outcome;
        outcome.records = count;
        return outcome;
    }
};

// The job runs on its own thread and connection while the window's event loop goes on; its
// commit is seen on the window's connection; progress and the end arrive in order, after the
// guard is given back.
TEST_P(JobThreadTest, RunsBesideTheEventLoopAndReportsInOrder) {
    JobThread jobs(connectionSettings());
    std::atomic<bool> ticked = false;
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, [&] { ticked = true; });
    tick.start(0);

    QStringList seen;
    QObject::connect(&jobs, &core::JobRunner::statusChanged,
                     [&](const QString& job, const QString& text) { seen << job + QLatin1Char(':') + text; });
    QObject::connect(&jobs, &core::JobRunner::valueChanged,
                     [&](const QString&, qint64 done, qint64) { seen << QString::number(done); });
    QObject::connect(&jobs, &core::JobRunner::jobEnded,
                     [&](const QString& job, const Outcome&) { seen << job + QStringLiteral(" ended"); });

    bool otherThread = false;
    bool guardFreeAtDone = false;
    std::optional<Outcome> done;
    ASSERT_TRUE(jobs.start(
        QStringLiteral("Trade import"),
        [&](db::Database& jobDb, Progress& progress) {
            otherThread = QThread::currentThread() != QCoreApplication::instance()->thread();
            progress.setStatus(QStringLiteral("Importing"));
            // Only the window's event loop can set this: the job waits for it.
            while (!ticked) QThread::msleep(1);
            const Outcome outcome = insertRows(jobDb, 3);
            progress.setValue(3);
            return outcome;
        },
        [&](const Outcome& outcome) {
            guardFreeAtDone = !JobGuard::busy();
            done = outcome;
        }));
    EXPECT_TRUE(jobs.isRunning());
    EXPECT_EQ(JobGuard::currentJob(), QStringLiteral("Trade import"));
    EXPECT_FALSE(jobs.start(QStringLiteral("Data refresh"), [](db::Database&, Progress&) {
        return Outcome();
    })) << "one job at a time";
    jobs.waitForIdle();

    EXPECT_TRUE(otherThread);
    EXPECT_TRUE(ticked);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->records, 3);
    EXPECT_TRUE(guardFreeAtDone);
    EXPECT_FALSE(jobs.isRunning());
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Trade import:Importing"), QStringLiteral("3"),
                                 QStringLiteral("Trade import ended")}));
}

// A job that throws: its transaction rolls back, one "Error" message and a count of 0; the next
// job runs on the same connection.
TEST_P(JobThreadTest, AFailedJobRollsBackAndTheNextOneRuns) {
    JobThread jobs(connectionSettings());
    std::optional<Outcome> failed;
    ASSERT_TRUE(jobs.start(
        QStringLiteral("Rate import"),
        [](db::Database& jobDb, Progress&) -> Outcome {
            db::Transaction transaction(jobDb);
            jobDb.exec(QStringLiteral("INSERT INTO sysadm.jobrows (n) VALUES (1)"));
            jobDb.exec(QStringLiteral("INSERT INTO sysadm.no_such_table (n) VALUES (1)"));
            transaction.commit();
            return Outcome();
        },
        [&](const Outcome& outcome) { failed = outcome; }));
    jobs.waitForIdle();
    ASSERT_TRUE(failed.has_value());
    ASSERT_EQ(failed->messages.size(), 1);
    EXPECT_EQ(failed->messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(failed->messages[0].text.contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive));
    EXPECT_EQ(failed->records, 0);
    EXPECT_EQ(rows(), 0);

    std::optional<Outcome> next;
    ASSERT_TRUE(jobs.start(
        QStringLiteral("Rate import"), [](db::Database& jobDb, Progress&) { return insertRows(jobDb, 2); },
        [&](const Outcome& outcome) { next = outcome; }));
    jobs.waitForIdle();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->messages.isEmpty());
    EXPECT_EQ(rows(), 2);
}

// Closing the program while a job runs: the job is asked to cancel, and a job that does not
// look is let run to its commit, never cut off inside its transaction.
TEST_P(JobThreadTest, EndingTheRunnerLetsTheRunningJobFinish) {
    std::atomic<bool> inside = false;
    std::atomic<bool> sawCancel = false;
    {
        JobThread jobs(connectionSettings());
        ASSERT_TRUE(jobs.start(QStringLiteral("Data refresh"), [&](db::Database& jobDb, Progress& progress) {
            db::Transaction transaction(jobDb);
            jobDb.exec(QStringLiteral("INSERT INTO sysadm.jobrows (n) VALUES (1)"));
            inside = true;
            while (!progress.isCancelled()) QThread::msleep(1);
            sawCancel = true;
            jobDb.exec(QStringLiteral("INSERT INTO sysadm.jobrows (n) VALUES (2)"));
            transaction.commit();
            return Outcome();
        }));
        while (!inside) QThread::msleep(1);
    }
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(rows(), 2);
    EXPECT_FALSE(JobGuard::busy());
}

// A runner that keeps out of the program's guard (the query builder's reads): it starts while a
// program job holds the guard, leaves the guard to the program while it runs, and still runs
// its own jobs one at a time.
TEST_P(JobThreadTest, ARunnerOutsideTheProgramGuardNeitherWaitsForNorHoldsItsJobs) {
    JobThread reads(connectionSettings());
    reads.setUsesProgramGuard(false);
    std::optional<JobGuard> programJob(std::in_place, QStringLiteral("Data refresh"));
    ASSERT_TRUE(programJob->isHeld());
    std::atomic<bool> inside = false;
    std::atomic<bool> release = false;
    ASSERT_TRUE(reads.start(QStringLiteral("Query Builder"), [&](db::Database&, Progress&) {
        inside = true;
        while (!release) QThread::msleep(1);
        return Outcome();
    }));
    while (!inside) QThread::msleep(1);
    EXPECT_FALSE(reads.start(QStringLiteral("Query Builder"), [](db::Database&, Progress&) {
        return Outcome();
    })) << "its own jobs wait for each other";
    programJob.reset();
    EXPECT_FALSE(JobGuard::busy()) << "the running read holds no guard";
    release = true;
    reads.waitForIdle();
    EXPECT_FALSE(reads.isRunning());
}

// The server ending the job connection's session (as a restart does): the next job opens it
// again and runs normally.
TEST_P(JobThreadTest, ALostConnectionIsOpenedAgainForTheNextJob) {
    if (isSqlite()) GTEST_SKIP() << "a file connection is not lost";
    JobThread jobs(connectionSettings());
    qint64 firstSession = 0;
    ASSERT_TRUE(jobs.start(QStringLiteral("Trade import"), [&](db::Database& jobDb, Progress&) {
        firstSession = jobDb.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        return Outcome();
    }));
    jobs.waitForIdle();
    ASSERT_NE(firstSession, 0);
    db().scalar(QStringLiteral("SELECT pg_terminate_backend(:pid)"),
                {{QStringLiteral(":pid"), firstSession}});

    std::optional<Outcome> next;
    qint64 nextSession = 0;
    ASSERT_TRUE(jobs.start(
        QStringLiteral("Trade import"),
        [&](db::Database& jobDb, Progress&) {
            nextSession = jobDb.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            return insertRows(jobDb, 1);
        },
        [&](const Outcome& outcome) { next = outcome; }));
    jobs.waitForIdle();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->messages.isEmpty()) << next->messages.value(0).text.toStdString();
    EXPECT_NE(nextSession, firstSession);
    EXPECT_EQ(rows(), 1);
}

// A connection that cannot open is the job's error, not a crash.
TEST(JobThread, AConnectionThatCannotOpenIsTheJobsError) {
    db::ConnectionSettings settings;
    settings.backend = db::Backend::Sqlite;
    settings.dataDir = QStringLiteral("/proc/no-such-folder/data");
    JobThread jobs(settings);
    std::optional<Outcome> done;
    bool ran = false;
    ASSERT_TRUE(jobs.start(
        QStringLiteral("Trade import"),
        [&](db::Database&, Progress&) {
            ran = true;
            return Outcome();
        },
        [&](const Outcome& outcome) { done = outcome; }));
    jobs.waitForIdle();
    EXPECT_FALSE(ran);
    ASSERT_TRUE(done.has_value());
    ASSERT_EQ(done->messages.size(), 1);
    EXPECT_EQ(done->messages[0].title, QStringLiteral("Error"));
}

BRENIT_DATABASE_TEST_SUITE(JobThreadTest);

}  // namespace
