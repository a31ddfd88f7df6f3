#include "core/jobqueue.h"

#include <QCoreApplication>
#include <QThread>
#include <vector>

#include "core/jobguard.h"
#include "core/jobrunner.h"

namespace core {

namespace {
// Set once the queue exists: before that nothing can wait, so an ended job has nothing to start.
std::atomic<JobQueue*> g_queue = nullptr;
}  // namespace

JobQueue& JobQueue::instance() {
    static JobQueue* queue = [] {
        auto* made = new JobQueue;  // lives as long as the program
        if (QCoreApplication* app = QCoreApplication::instance()) made->moveToThread(app->thread());
        g_queue = made;
        return made;
    }();
    return *queue;
}

QString JobQueue::blockingJob(const JobRunner& runner) {
    QString running;
    if (runner.isRunning())
        running = runner.currentJob();
    else if (runner.usesProgramGuard() && JobGuard::busy())
        running = JobGuard::currentJob();
    else
        return {};
    return running.isEmpty() ? QStringLiteral("Another job") : running;
}

QString JobQueue::blockingOf(const Waiting& waiting) {
    QString blocking = blockingJob(*waiting.runner);
    if (blocking.isEmpty() && waiting.alsoBlockedBy) blocking = waiting.alsoBlockedBy();
    return blocking;
}

JobQueue::Turn JobQueue::run(Waiting waiting) {
    Q_ASSERT(waiting.owner != nullptr && waiting.runner != nullptr && waiting.start);
    if (isWaiting(waiting.owner, waiting.key)) return Turn::AlreadyWaits;
    // The jobs that came first and may start, start first.
    startReady();
    const QString blocking = blockingOf(waiting);
    if (blocking.isEmpty()) {
        waiting.start();
        return Turn::Started;
    }
    Entry entry;
    entry.id = nextId_++;
    entry.owner = waiting.owner;
    entry.runner = waiting.runner;
    entry.waitingFor = blocking;
    QObject* owner = waiting.owner;
    entry.ownerGone = connect(owner, &QObject::destroyed, this, [this, owner] {
        dropIf([owner](const Entry& e) { return e.waiting.owner == owner; });
    });
    const auto told = waiting.told;
    entry.waiting = std::move(waiting);
    waiting_.push_back(std::move(entry));
    if (told) told(blocking);
    return Turn::Waits;
}

bool JobQueue::isWaiting(const QObject* owner, const QString& key) const {
    for (const Entry& e : waiting_)
        if (e.waiting.owner == owner && e.owner && (key.isEmpty() || e.waiting.key == key)) return true;
    return false;
}

bool JobQueue::isWaitingFor(const QString& job) const {
    for (const Entry& e : waiting_)
        if (e.owner && e.waiting.job == job) return true;
    return false;
}

void JobQueue::cancel(const QObject* owner, const QString& key) {
    dropIf([owner, &key](const Entry& e) {
        return e.waiting.owner == owner && (key.isEmpty() || e.waiting.key == key);
    });
}

void JobQueue::cancelOn(const JobRunner& runner) {
    dropIf([&runner](const Entry& e) { return e.waiting.runner == &runner; });
}

void JobQueue::dropIf(const std::function<bool(const Entry&)>& drop) {
    std::vector<std::function<void()>> told;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (drop(*it)) {
            disconnect(it->ownerGone);
            if (it->waiting.dropped) told.push_back(std::move(it->waiting.dropped));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    // Told once the queue is whole again: what they do may queue or cancel jobs.
    for (const auto& dropped : told) dropped();
}

void JobQueue::startReady() {
    // A job started here may run at once and end (a runner on the calling thread), which comes
    // back here: the pass that runs goes round again instead.
    if (starting_) {
        again_ = true;
        return;
    }
    starting_ = true;
    do {
        again_ = false;
        // By id: what a job is told or does may cancel waiting jobs meanwhile.
        std::vector<quint64> ids;
        ids.reserve(waiting_.size());
        for (const Entry& e : waiting_) ids.push_back(e.id);
        for (const quint64 id : ids) {
            auto it = waiting_.begin();
            while (it != waiting_.end() && it->id != id) ++it;
            if (it == waiting_.end()) continue;
            if (!it->owner || !it->runner) {
                // Its window or its runner has gone: nothing runs.
                disconnect(it->ownerGone);
                const auto dropped = std::move(it->waiting.dropped);
                waiting_.erase(it);
                if (dropped) dropped();
                continue;
            }
            const QString blocking = blockingOf(it->waiting);
            if (blocking.isEmpty()) {
                Waiting started = std::move(it->waiting);
                disconnect(it->ownerGone);
                waiting_.erase(it);
                if (started.told) started.told({});
                started.start();
                again_ = true;  // the job started may keep the next ones waiting: look again
                break;
            }
            if (it->waitingFor != blocking) {
                it->waitingFor = blocking;
                if (const auto told = it->waiting.told) told(blocking);
            }
        }
    } while (again_);
    starting_ = false;
}

void JobQueue::post() {
    if (posted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            posted_ = false;
            startReady();
        },
        Qt::QueuedConnection);
}

void JobQueue::jobEnded() {
    JobQueue* queue = g_queue;
    if (queue == nullptr) return;
    if (QThread::currentThread() == queue->thread())
        queue->startReady();
    else
        queue->post();
}

void JobQueue::guardFreed() {
    if (JobQueue* queue = g_queue) queue->post();
}

}  // namespace core
