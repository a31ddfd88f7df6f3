#include "core/jobrunner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <exception>

#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/jobguard.h"
#include "core/jobqueue.h"

namespace core {

namespace {
JobRunner* g_shared = nullptr;
}  // namespace

JobRunner::~JobRunner() {
    if (g_shared == this) g_shared = nullptr;
}

JobRunner* JobRunner::shared() {
    return g_shared;
}

void JobRunner::setShared(JobRunner* runner) {
    g_shared = runner;
}

bool JobRunner::begin(const QString& name) {
    if (running_) return false;
    if (usesProgramGuard_) {
        auto guard = std::make_unique<JobGuard>(name);
        if (!guard->isHeld()) return false;
        guard_ = std::move(guard);
    }
    current_ = name;
    running_ = true;
    cancelled_ = false;
    emit jobStarted(name);
    return true;
}

void JobRunner::end(const Outcome& outcome, const Done& done) {
    const QString job = current_;
    guard_.reset();
    current_.clear();
    running_ = false;
    if (done) done(outcome);
    emit jobEnded(job, outcome);
    JobQueue::jobEnded();  // the jobs waiting for this one start now, in the order they came
}

Outcome JobRunner::runWork(const Work& work, db::Database& db, Progress& progress) {
    try {
        return work(db, progress);
    } catch (const std::exception& e) {
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        Outcome outcome;
        outcome.records = 0;  // a job that failed stored nothing
        outcome.addMessage(dbError != nullptr ? dbError->message() : QString::fromUtf8(e.what()),
                           QStringLiteral("Error"), msg::Icon::Information);
        return outcome;
    }
}

void JobRunner::waitForIdle() {
    if (!running_) return;
    QEventLoop loop;
    connect(this, &JobRunner::jobEnded, &loop, &QEventLoop::quit);
    loop.exec();
}

// --- on the calling thread -------------------------------------------------------------------

namespace {

// The progress of a job run on the window's own thread: passed on at once.
class DirectProgress final : public Progress {
public:
    DirectProgress(JobRunner& runner, QString job) : runner_(runner), job_(std::move(job)) {}
    void setStatus(const QString& text) override { emit runner_.statusChanged(job_, text); }
    void setValue(qint64 done, qint64 total) override { emit runner_.valueChanged(job_, done, total); }
    bool isCancelled() const override { return runner_.cancelRequested(); }

private:
    JobRunner& runner_;
    QString job_;
};

}  // namespace

InlineJobRunner::InlineJobRunner(db::Database& db, QObject* parent) : JobRunner(parent), db_(db) {}

bool InlineJobRunner::start(const QString& name, Work work, Done done) {
    if (!begin(name)) return false;
    DirectProgress progress(*this, name);
    const Outcome outcome = runWork(work, db_, progress);
    end(outcome, done);
    return true;
}

// --- on the job thread -----------------------------------------------------------------------

// Owns the job connection; lives on the job thread.
class JobThread::Worker final : public QObject {
public:
    Worker(db::ConnectionSettings settings, db::Database::Schemas schemas)
        : settings_(std::move(settings)), schemas_(schemas) {}

    // The job connection, opened by the first job (throws DbError when it cannot open).
    // A connection lost since the last job (a server restart) is opened again first.
    db::Database& database() {
        if (!db_)
            db_ = db::Database::open(settings_, {}, schemas_);
        else
            db_->reconnectIfLost();
        return *db_;
    }
    void close() { db_.reset(); }

private:
    db::ConnectionSettings settings_;
    db::Database::Schemas schemas_;
    std::unique_ptr<db::Database> db_;
};

// The progress of a job on the job thread: the status at once, the count at most every 50 ms
// (an import counts every line; the window needs no more than it can show) and its last value
// before the job ends.
class JobThread::ThreadProgress final : public Progress {
public:
    ThreadProgress(JobThread& runner, QString job) : runner_(runner), job_(std::move(job)) { sent_.start(); }
    ~ThreadProgress() override { flush(); }

    void setStatus(const QString& text) override { emit runner_.statusChanged(job_, text); }
    void setValue(qint64 done, qint64 total) override {
        done_ = done;
        total_ = total;
        pending_ = true;
        if (done < 0 || sent_.elapsed() >= 50) flush();
    }
    bool isCancelled() const override { return runner_.cancelRequested(); }

    void flush() {
        if (!pending_) return;
        pending_ = false;
        sent_.restart();
        emit runner_.valueChanged(job_, done_, total_);
    }

private:
    JobThread& runner_;
    QString job_;
    QElapsedTimer sent_;
    qint64 done_ = 0;
    qint64 total_ = -1;
    bool pending_ = false;
};

JobThread::JobThread(db::ConnectionSettings settings, QObject* parent)
    : JobThread(std::move(settings), db::Database::Schemas::Prepare, parent) {}

JobThread::JobThread(db::ConnectionSettings settings, db::Database::Schemas schemas, QObject* parent)
    : JobRunner(parent) {
    thread_.setObjectName(QStringLiteral("jobs"));
    worker_ = new Worker(std::move(settings), schemas);
    worker_->moveToThread(&thread_);
    thread_.start();
}

JobThread::~JobThread() {
    cancel();
    // Queued behind a running job, so that job ends first; the connection closes on its thread.
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker_, [worker] {
        worker->close();
        QThread::currentThread()->quit();
    });
    thread_.wait();
    delete worker_;  // its thread has ended
}

bool JobThread::start(const QString& name, Work work, Done done) {
    if (!begin(name)) return false;
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker_, [this, worker, name, work = std::move(work), done = std::move(done)] {
        Outcome outcome;
        {
            ThreadProgress progress(*this, name);
            db::Database* db = nullptr;
            try {
                db = &worker->database();
            } catch (const db::DbError& e) {
                outcome.addMessage(e.message(), QStringLiteral("Error"), msg::Icon::Information);
            }
            if (db != nullptr) outcome = runWork(work, *db, progress);
        }
        QMetaObject::invokeMethod(
            this, [this, outcome, done] { end(outcome, done); }, Qt::QueuedConnection);
    });
    return true;
}

}  // namespace core
