#pragma once

#include <QString>

namespace core {

// One job at a time: the timer jobs, the import buttons and the long work of every window take
// the guard while they run, so no job starts inside another (a job that lets pending events run
// would otherwise let a timer start a second one) or while a transaction is open. A job that finds
// the guard held waits its turn in the JobQueue, which starts it once the guard is given back.
class JobGuard {
public:
    // Takes the guard when it is free; isHeld() tells whether it did.
    explicit JobGuard(const QString& job);
    ~JobGuard();
    JobGuard(const JobGuard&) = delete;
    JobGuard& operator=(const JobGuard&) = delete;

    bool isHeld() const { return held_; }

    // True while some job holds the guard.
    static bool busy();
    // The job that holds it, empty when none does.
    static QString currentJob();

private:
    bool held_ = false;
};

}  // namespace core
