/*
 * Runs a window's brief jobs and turns the way they end into messages, either on the calling
 * thread or on a thread of their own while a local event loop keeps the window's thread going.
 * Both ways pass the work through outcomeOf, which catches a std::exception and has failureOutcome
 * word it. Both show the messages only after the scope holding the busy state has closed. On the
 * aside path the two threads share the progress object under its mutex, while the outcome and the
 * flag are read only after the thread has been waited for.
 */
#include "core/ui/shortwork.h"

#include <QEventLoop>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>

#include "core/base/messagesink.h"
#include "core/busycursor.h"
#include "core/db/dberror.h"
#include "core/ui/inputblock.h"

namespace ui {

bool runShortWork(const std::function<core::Outcome()>& work, const FailureMessage& failure) {
    core::Outcome outcome;
    bool ranToEnd = false;
    {
        const core::BusyCursor busy;
        outcome = outcomeOf(work, failure, &ranToEnd);
    }
    // A failure takes every hourglass down before its message, as the common error display does.
    if (!ranToEnd) core::BusyCursor::resetAll();
    core::showMessages(outcome);
    return ranToEnd;
}

namespace {

// The progress of work running aside, read by the window's thread now and then.
class AsideProgress final : public core::Progress {
public:
    void setStatus(const QString& text) override {
        const QMutexLocker lock(&mutex_);
        status_ = text;
    }
    void setValue(qint64 done, qint64 total) override {
        const QMutexLocker lock(&mutex_);
        done_ = done;
        total_ = total;
    }
    // "Writing REPORT.CSV: 120000 of 573000"; empty before the work says anything.
    QString text() const {
        const QMutexLocker lock(&mutex_);
        // done_ stays -1 until the first setValue, so until then the status stands alone. With
        // done_ at 120000 and total_ still -1 the count is just "120000", without " of ".
        if (done_ < 0) return status_;
        QString count = QString::number(done_);
        if (total_ >= 0) count += QStringLiteral(" of ") + QString::number(total_);
        return status_.isEmpty() ? count : status_ + QStringLiteral(": ") + count;
    }

private:
    mutable QMutex mutex_;
    QString status_;
    qint64 done_ = -1;
    qint64 total_ = -1;
};

}  // namespace

bool runShortWorkAside(QWidget& window, const std::function<core::Outcome(core::Progress&)>& work,
                       const std::function<void(const QString& progress)>& shown,
                       const FailureMessage& failure) {
    core::Outcome outcome;
    bool ranToEnd = false;
    {
        const BusyWindow busy(window);
        AsideProgress progress;
        // The thread's function holds these locals by reference, so wait() must come before the
        // scope ends.
        std::unique_ptr<QThread> thread(QThread::create(
            [&] { outcome = outcomeOf([&] { return work(progress); }, failure, &ranToEnd); }));
        QEventLoop loop;
        // The loop belongs to this thread, so the quit is queued to it: a finish that falls
        // between the isFinished() check and exec() still ends the loop.
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        QTimer tell;
        tell.setInterval(200);
        QObject::connect(&tell, &QTimer::timeout, &loop, [&] {
            if (shown) shown(progress.text());
        });
        thread->start();
        tell.start();
        // Returns at once while the program quits: then the work is waited for, never cut off.
        if (!thread->isFinished()) loop.exec();
        thread->wait();
        tell.stop();
        if (shown) shown({});
    }
    if (!ranToEnd) core::BusyCursor::resetAll();
    core::showMessages(outcome);
    return ranToEnd;
}

core::Outcome outcomeOf(const std::function<core::Outcome()>& work, const FailureMessage& failure,
                        bool* ranToEnd) {
    *ranToEnd = false;
    try {
        // The flag turns true only after work() has returned, so a throw leaves it false and the
        // callers take their failure path.
        core::Outcome outcome = work();
        *ranToEnd = true;
        return outcome;
    } catch (const std::exception& e) {
        return failureOutcome(e, failure);
    }
}

core::Outcome failureOutcome(const std::exception& error, const FailureMessage& failure) {
    // The cast gives null for an exception of another kind, which then keeps its what() text.
    const auto* dbError = dynamic_cast<const db::DbError*>(&error);
    QString text = QString::fromUtf8(error.what());
    if (dbError != nullptr) text = failure.withStatement ? dbError->message() : dbError->driverText();
    core::Outcome outcome;
    outcome.addMessage(text, QStringLiteral("Error"), failure.icon);
    return outcome;
}

}  // namespace ui
