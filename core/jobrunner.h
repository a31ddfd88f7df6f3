#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "core/base/outcome.h"
#include "core/base/progress.h"
#include "core/db/connectionsettings.h"
#include "core/db/database.h"

namespace db {
class Database;
}

namespace core {

class JobGuard;

// Runs the program's long jobs (the online cycle's imports and refresh, the import windows'
// imports) one at a time. A job is work on a connection; what it does not store it hands back in
// its outcome. The runner takes the program-wide job guard (JobGuard) under the job's name when
// the job starts and gives it back when the job has ended, before it calls the job's `done`: so
// the messages `done` shows never hold the guard, and a message box left open never keeps the
// next job from starting. Once `done` has returned and jobEnded() has been told, the jobs that
// wait their turn in the JobQueue start (a click pressed while this job ran).
//
// Progress: the work reports to the Progress it is given; the runner passes it on as
// statusChanged() and valueChanged(), which the windows show. Both signals, jobStarted() and
// jobEnded() arrive on the thread that owns the runner (the window's).
//
// An exception from the work becomes one "Error" message of the outcome (the database's message
// for a database error) and a count of 0; the work's own transaction has rolled back by then.
class JobRunner : public QObject {
    Q_OBJECT
public:
    using Work = std::function<Outcome(db::Database& db, Progress& progress)>;
    using Done = std::function<void(const Outcome& outcome)>;

    using QObject::QObject;
    ~JobRunner() override;

    // Starts `work` as the job `name` when no job holds the guard; false (and nothing runs) when
    // one does (a caller that should wait its turn goes through the JobQueue). `done` runs on the runner's
    // thread after the job has ended and the guard is free.
    virtual bool start(const QString& name, Work work, Done done = {}) = 0;
    // True from start() until the job has ended and given the guard back (before its `done`).
    bool isRunning() const { return running_; }
    // The name of the running job, empty when none runs.
    QString currentJob() const { return current_; }
    // Asks the running job to stop at its next step (Progress::isCancelled()).
    void cancel() { cancelled_ = true; }
    bool cancelRequested() const { return cancelled_; }
    // Lets events run until the running job has ended and its `done` has returned.
    void waitForIdle();

    // Whether the jobs take the program-wide job guard (the default). A runner whose jobs only
    // read, on a connection of their own (the query builder's), neither waits for the program's
    // jobs nor holds them up; its own jobs still run one at a time.
    bool usesProgramGuard() const { return usesProgramGuard_; }
    void setUsesProgramGuard(bool uses) { usesProgramGuard_ = uses; }

    // The runner of the running program (the main window's), or none.
    static JobRunner* shared();
    static void setShared(JobRunner* runner);

signals:
    void jobStarted(const QString& job);
    void statusChanged(const QString& job, const QString& text);
    // done < 0: the count is cleared.
    void valueChanged(const QString& job, qint64 done, qint64 total);
    // The job has ended and its `done` has returned.
    void jobEnded(const QString& job, const core::Outcome& outcome);

protected:
    // Takes the guard and marks the job running; false when the guard is held.
    bool begin(const QString& name);
    // Gives the guard back and marks the runner idle, calls `done`, then tells jobEnded().
    void end(const Outcome& outcome, const Done& done);
    // Runs the work, turning what it throws into the outcome's error message.
    static Outcome runWork(const Work& work, db::Database& db, Progress& progress);

private:
    std::unique_ptr<JobGuard> guard_;
    QString current_;
    bool running_ = false;
    bool usesProgramGuard_ = true;
    std::atomic<bool> cancelled_ = false;
};

// Runs each job at once on the calling thread and the given connection; start() returns when
// the job's `done` has. For tools and windows tested without the program's job thread.
class InlineJobRunner final : public JobRunner {
    Q_OBJECT
public:
    explicit InlineJobRunner(db::Database& db, QObject* parent = nullptr);
    bool start(const QString& name, Work work, Done done = {}) override;

private:
    db::Database& db_;
};

// Runs the jobs on a thread of their own, on a connection of their own (opened from `settings`
// by the first job and kept for the next ones), so the window stays responsive while a job runs.
// Destroying the runner lets a running job end (it is asked to cancel first), then closes the
// connection on its thread: a job is never cut off inside its transaction.
class JobThread final : public JobRunner {
    Q_OBJECT
public:
    explicit JobThread(db::ConnectionSettings settings, QObject* parent = nullptr);
    // The connection opened as db::Database::open opens it with `schemas`: a second connection
    // of a desk whose own skipped the preparation skips it too.
    JobThread(db::ConnectionSettings settings, db::Database::Schemas schemas, QObject* parent = nullptr);
    ~JobThread() override;

    bool start(const QString& name, Work work, Done done = {}) override;

private:
    class Worker;
    class ThreadProgress;
    QThread thread_;
    Worker* worker_ = nullptr;  // lives on thread_
};

}  // namespace core
