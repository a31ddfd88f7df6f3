#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <list>

namespace core {

class JobRunner;

// The jobs that wait their turn. A user's button whose job cannot start because another job runs
// (on the same runner, or holding the program's job guard) is never refused: it waits here and
// starts as soon as nothing keeps it from starting, in the order the jobs came. A timer's job
// that is due while another runs waits here the same way.
//
// Each waiting job belongs to an owner (a window, the online cycle) under a key (a button, a
// timer; a window with one job at a time uses one key): an owner and key wait once, so pressing
// again while the job waits queues nothing more. While it waits, the job is told what it waits
// for (and told again when that changes: another job went first); when it starts it is told an
// empty text first. Closing the window cancels its waiting jobs; a deleted owner's jobs are
// dropped unseen, so nothing runs for a window that is gone.
//
// What a job waits for ends with its runner's end (JobRunner calls jobEnded() once the ended
// job's `done` has returned and it has told jobEnded()) or with the guard given back by whoever
// held it (JobGuard calls guardFreed(): the start is posted, so it never runs inside the scope
// that held the guard). The queue lives on the program's main thread.
class JobQueue final : public QObject {
    Q_OBJECT
public:
    struct Waiting {
        QObject* owner = nullptr;
        QString key;
        // The name the job runs under (what the status says waits, and what the cycle asks for).
        QString job;
        // The runner the job starts on; the job is dropped unstarted when the runner goes first.
        JobRunner* runner = nullptr;
        // What else keeps the job from starting (the cycle: a save's open transaction); empty when
        // nothing does. Optional.
        std::function<QString()> alsoBlockedBy;
        // Starts the job; called once, when nothing keeps it from starting.
        std::function<void()> start;
        // Told what the job waits for, each time that changes; an empty text when it starts.
        std::function<void(const QString& runningJob)> told;
        // Told when the job is dropped unstarted (cancelled, its owner or its runner gone).
        // Optional.
        std::function<void()> dropped;
    };

    // The queue of the program.
    static JobQueue& instance();

    // What keeps a job on `runner` from starting now: the runner's own running job, or the job
    // holding the program's guard when the runner takes it; empty when it may start.
    static QString blockingJob(const JobRunner& runner);

    enum class Turn {
        Started,       // nothing kept it from starting: it has started
        Waits,         // it waits at the end of the queue (and has been told for what)
        AlreadyWaits,  // its owner already waits under the key: nothing more is queued
    };
    // Starts the job now when nothing keeps it from starting and no job queued before it may
    // start first (those start first); otherwise queues it.
    Turn run(Waiting waiting);
    // True while the owner waits (under the key; under any key when it is empty).
    bool isWaiting(const QObject* owner, const QString& key = {}) const;
    // True while a job of this name waits, whoever queued it.
    bool isWaitingFor(const QString& job) const;
    // Drops the owner's waiting jobs (under the key; all of them when it is empty); none of them
    // starts, and none is told anything more.
    void cancel(const QObject* owner, const QString& key = {});
    // Drops the jobs waiting for this runner (it is ending).
    void cancelOn(const JobRunner& runner);
    // The number of waiting jobs.
    int size() const { return int(waiting_.size()); }

    // Starts, in queue order, each waiting job that may start now; tells the others what they
    // wait for when that has changed.
    void startReady();

    // A runner's job has ended: starts what may start at once (on the queue's thread; posted from
    // any other).
    static void jobEnded();
    // The program's guard is free again: starts what may start once the caller has returned.
    static void guardFreed();

private:
    JobQueue() = default;
    struct Entry {
        quint64 id = 0;
        Waiting waiting;
        QPointer<QObject> owner;
        QPointer<JobRunner> runner;
        QString waitingFor;
        QMetaObject::Connection ownerGone;
    };
    static QString blockingOf(const Waiting& waiting);
    void post();
    // Drops the entries for which `drop` is true.
    void dropIf(const std::function<bool(const Entry&)>& drop);

    std::list<Entry> waiting_;
    quint64 nextId_ = 1;
    std::atomic<bool> posted_ = false;
    bool starting_ = false;
    bool again_ = false;
};

}  // namespace core
