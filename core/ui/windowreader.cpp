#include "core/ui/windowreader.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <exception>

#include "core/base/messagesink.h"
#include "core/base/progress.h"
#include "core/busycursor.h"
#include "core/db/database.h"
#include "core/jobqueue.h"
#include "core/jobrunner.h"
#include "core/ui/inputblock.h"

namespace ui {

// One read: where it stands, and what its work handed back (written on the reader's thread
// before the runner hands the outcome back, read on the window's thread after).
struct WindowReader::Read {
    QString key;
    bool started = false;
    bool ended = false;
    bool dropped = false;
    bool ranToEnd = false;
    core::Outcome outcome;
    QEventLoop* loop = nullptr;

    void stopWaiting() const {
        if (loop != nullptr) loop->quit();
    }
};

WindowReader::WindowReader(QWidget& window, db::ConnectionSettings settings, db::Database::Schemas schemas)
    : window_(window), settings_(std::move(settings)), schemas_(schemas) {}

WindowReader::~WindowReader() {
    if (runner_) core::JobQueue::instance().cancelOn(*runner_);
}

void WindowReader::setWaitTold(std::function<void(const QString&)> told) {
    told_ = std::move(told);
}

void WindowReader::setStaysBusy(std::function<bool()> staysBusy) {
    staysBusy_ = std::move(staysBusy);
}

core::JobThread& WindowReader::runner() {
    if (!runner_) {
        runner_ = std::make_unique<core::JobThread>(settings_, schemas_);
        // Only SQLite's lock keeps a read out while a job writes.
        runner_->setUsesProgramGuard(settings_.backend == db::Backend::Sqlite);
    }
    return *runner_;
}

void WindowReader::showWaiting(const QString& runningJob) {
    if (told_) told_(runningJob);
}

bool WindowReader::dropWaiting() {
    if (waitingKeys_.isEmpty()) return false;
    // Each told as it goes, which takes its key out.
    const QStringList keys = waitingKeys_;
    for (const QString& key : keys) core::JobQueue::instance().cancel(&window_, key);
    return true;
}

bool WindowReader::run(const QString& name, const Work& work, const FailureMessage& failure) {
    auto read = std::make_shared<Read>();
    read->key = QStringLiteral("read %1").arg(++serial_);
    {
        BusyWindow busy(window_);
        waitingKeys_ << read->key;

        core::JobQueue::Waiting waiting;
        waiting.owner = &window_;
        waiting.key = read->key;
        waiting.job = name;
        waiting.runner = &runner();
        waiting.start = [this, read, name, &work, failure] {
            read->started = true;
            waitingKeys_.removeOne(read->key);
            ++running_;
            const auto onThread = [read, &work, failure](db::Database& db, core::Progress&) {
                read->outcome = outcomeOf([&] { return work(db); }, failure, &read->ranToEnd);
                return read->outcome;
            };
            // The outcome handed back: the work's, or why the reader's connection did not open.
            const auto ended = [this, read](const core::Outcome& outcome) {
                read->outcome = outcome;
                read->ended = true;
                --running_;
                read->stopWaiting();
            };
            // The queue starts it only once nothing keeps it from starting.
            if (!runner_->start(name, onThread, ended)) ended(core::Outcome());
        };
        waiting.told = [this](const QString& running) { showWaiting(running); };
        waiting.dropped = [this, read] {
            if (read->started || read->dropped) return;
            read->dropped = true;
            waitingKeys_.removeOne(read->key);
            showWaiting({});
            read->stopWaiting();
        };
        core::JobQueue::instance().run(std::move(waiting));

        QEventLoop loop;
        read->loop = &loop;
        while (!read->ended && !read->dropped) {
            loop.exec();
            if (read->ended || read->dropped) break;
            // The program is quitting, and its event loops return at once: a read that waits is
            // dropped; one that runs is waited for by ending its thread (the work is never cut
            // off, and what it fills is the caller's until run() returns).
            if (!read->started) {
                core::JobQueue::instance().cancel(&window_, read->key);
                read->dropped = true;
                waitingKeys_.removeOne(read->key);
            } else {
                runner_.reset();
                read->ended = true;
                --running_;
            }
        }
        read->loop = nullptr;
        if (staysBusy_ && staysBusy_()) busy.keepPointer();
    }
    if (read->dropped) return false;
    // A failure takes every hourglass down before its message, as the common error display does.
    if (!read->ranToEnd) core::BusyCursor::resetAll();
    core::showMessages(read->outcome);
    return read->ranToEnd;
}

}  // namespace ui
