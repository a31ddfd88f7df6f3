#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/base/outcome.h"
#include "core/db/connectionsettings.h"
#include "core/db/database.h"
#include "core/ui/shortwork.h"

namespace db {
class Database;
}

namespace core {
class JobThread;
}

namespace ui {

// The reads and small saves of one window, run off the window's thread so that none freezes the
// desk: each runs on a thread of the window's own with a connection of its own (opened from the
// window's connection settings by the first read and kept for the next ones), while the window's
// thread goes on running its event loop. run() keeps the shape of work done at once: it returns
// once the work has ended, and the work may read and fill what the caller holds.
//
// On SQLite a job that writes holds the database's lock until its transaction ends (the main
// file and the attached ones stay one transaction only in rollback-journal mode), so there a
// read waits its turn as a job does: it takes the program's job guard, waits in the JobQueue while
// another job runs (the window told what it waits for, in the wait line's words), and no job
// starts while it runs. On PostgreSQL a read sees the data as committed when it starts and runs
// at once, beside the program's jobs.
//
// While a read waits or runs, the window shows the busy pointer (the program's pointer for a
// window not yet shown, whose opening reads) and drops what is typed or clicked in it (its menus
// and shortcuts too), so the same read cannot start again under it and the window's controls stay
// as the read found them; the program's other windows work as usual, and a message box or dialog
// stays answerable. The work must touch no widget: the caller reads its controls before and
// fills them after.
class WindowReader final {
public:
    using Work = std::function<core::Outcome(db::Database& db)>;

    // The reads of `window` on the database the settings name.
    // Its connection opens with the settings and schema preparation of the window's own.
    WindowReader(QWidget& window, db::ConnectionSettings settings,
                 db::Database::Schemas schemas = db::Database::Schemas::Prepare);
    ~WindowReader();
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    // Told what a read of the window waits for (the job's name), and an empty text once it waits
    // no more.
    void setWaitTold(std::function<void(const QString& runningJob)> told);
    // Asked once a read has ended whether the window stays busy (its own job runs): the busy
    // pointer stays up then.
    void setStaysBusy(std::function<bool()> staysBusy);

    // Runs `work` as the read `name` and returns once it has ended: its outcome's messages are
    // shown in order after the busy pointer is down; an exception from it becomes one "Error"
    // message as `failure` asks. True when the work ran to its end; false after a failure, or
    // with nothing shown when the read was dropped before it started (dropWaiting()).
    bool run(const QString& name, const Work& work, const FailureMessage& failure = {});

    // True while a read of the window runs (it has started and not yet ended).
    bool isReading() const { return running_ > 0; }
    // True while a read of the window waits its turn.
    bool isWaiting() const { return !waitingKeys_.isEmpty(); }
    // Drops the reads that wait their turn: none of them runs. True when one was dropped.
    bool dropWaiting();

private:
    struct Read;
    core::JobThread& runner();
    void showWaiting(const QString& runningJob);

    QWidget& window_;
    db::ConnectionSettings settings_;
    db::Database::Schemas schemas_;
    std::unique_ptr<core::JobThread> runner_;
    std::function<void(const QString&)> told_;
    std::function<bool()> staysBusy_;
    quint64 serial_ = 0;
    int running_ = 0;
    QStringList waitingKeys_;  // the queue's keys of the reads that wait
};

}  // namespace ui
