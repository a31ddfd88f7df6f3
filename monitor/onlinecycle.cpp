/*
 * Counts down the trade, rate, data and SMS timers tick by tick and turns a count that has run out
 * into a job. A tick passes the count's end to runOrWait, which gives the shared job queue a
 * request; when its turn comes, startJob starts it on the runner, and the job's end reloads the
 * count. The buttons take the same road under wait keys of their own and rest a timer meanwhile.
 * The counts are globals in functions, while the flags, label and last interval sit in one State
 * per timer. start() comes before the first tick, because it takes the intervals from those
 * globals.
 */
#include "monitor/onlinecycle.h"

#include <algorithm>
#include <exception>

#include "core/base/rounding.h"
#include "core/companypattern.h"
#include "core/db/dberror.h"
#include "core/globals.h"
#include "core/jobqueue.h"
#include "core/programsettings.h"
#include "monitor/rates/pricerepairs.h"

namespace monitor {

namespace {

const QString kImportPrefix = QStringLiteral("Next Import will start in: ");
const QString kRefreshPrefix = QStringLiteral("Next Data Refresh will start in: ");
// Shown from a reload until the next tick, which writes the longer kRefreshPrefix text again.
const QString kRefreshReloadPrefix = QStringLiteral("Data Refresh in: ");
constexpr qint16 kSmsSeconds = 300;
// Stands in for the stored refresh interval while showSavedData_ is set; see reload.
constexpr qint32 kSavedDataSeconds = 30;

QString smsLabel(qint16 seconds) {
    // Minutes to two decimals, halves to the even digit, without trailing zeros: 299 -> 4.98.
    const double minutes = core::roundHalfEven(seconds / 60.0, 2);
    // Format 'g' with 15 digits drops the trailing zeros and hides binary noise: 270 seconds gives
    // 4.5 and 300 gives 5.
    return QStringLiteral("SMS will be send in ") + QString::number(minutes, 'g', 15) +
           QStringLiteral(" Min ");
}

// Decides whether the SMS controls show and whether the SMS button sends. The timer's own sending
// is narrower: tickSms tests for one of these two firms.
bool smsCompany() {
    return functions::CompanyLike(functions::gCompanyName, functions::kKorvanta) ||
           functions::CompanyLike(functions::gCompanyName, functions::kBelmiraco);
}

// Runs a step; what it throws becomes the common error box of the outcome (the database's
// message for a database error).
template <class Step>
void guarded(core::Outcome& outcome, Step&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        // The cast on a pointer yields null for other exceptions instead of throwing, so what()
        // serves as the fallback text. The caller carries on after a failed step.
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        outcome.addMessage(dbError != nullptr ? dbError->message() : QString::fromUtf8(e.what()),
                           QStringLiteral("Error"), msg::Icon::Information);
    }
}

}  // namespace

OnlineCycle::OnlineCycle(db::Database& db, OnlineJobs& jobs, core::JobRunner& runner, QObject* parent)
    : QObject(parent), db_(db), jobs_(jobs), runner_(runner) {
    // The captions are more than text: togglePause and sendSmsNow compare them to learn whether
    // the user has paused a timer, so the words here and there must stay the same.
    trade_.caption = QStringLiteral("Pause");
    rate_.caption = QStringLiteral("Pause");
    data_.caption = QStringLiteral("Pause Timer");
    sms_.label = QStringLiteral("-");
}

void OnlineCycle::start() {
    for (Timer timer : {Timer::Trade, Timer::Rate, Timer::Data}) {
        // A negative count becomes 0, which countDown reads as "do not run". The clamped count is
        // also kept as the interval, the value to fall back on until a reload has read the
        // setting.
        count(timer) = std::max<qint32>(count(timer), 0);
        state(timer).interval = count(timer);
    }
    setLabel(Timer::Trade, kImportPrefix + QString::number(functions::gTradeCountdown));
    setLabel(Timer::Rate, kImportPrefix + QString::number(functions::gRateCountdown));
    setLabel(Timer::Data, kRefreshPrefix + QString::number(functions::gRefreshCountdown));
}

OnlineCycle::State& OnlineCycle::state(Timer timer) {
    switch (timer) {
        case Timer::Trade:
            return trade_;
        case Timer::Rate:
            return rate_;
        case Timer::Data:
            return data_;
        case Timer::Sms:
            break;
    }
    return sms_;
}

const OnlineCycle::State& OnlineCycle::state(Timer timer) const {
    // Reuses the one switch above; the cast does no harm because that overload changes nothing.
    return const_cast<OnlineCycle*>(this)->state(timer);
}

bool OnlineCycle::isEnabled(Timer timer) const {
    return state(timer).enabled;
}
QString OnlineCycle::label(Timer timer) const {
    return state(timer).label;
}
QString OnlineCycle::pauseCaption(Timer timer) const {
    return state(timer).caption;
}

void OnlineCycle::setLabel(Timer timer, const QString& text) {
    state(timer).label = text;
    emit labelChanged(timer, text);
}

void OnlineCycle::setEnabled(Timer timer, bool enabled) {
    // Listeners hear of real changes only, so callers may set the same value again. Switching a
    // timer off leaves its count alone: it goes on from the same number later.
    if (state(timer).enabled == enabled) return;
    state(timer).enabled = enabled;
    emit enabledChanged(timer, enabled);
}

void OnlineCycle::setCaption(Timer timer, const QString& caption) {
    state(timer).caption = caption;
    emit pauseCaptionChanged(timer, caption);
}

// Returns a reference into the globals, so writing through it changes the count for all code that
// reads them. Passing Timer::Sms is undefined behaviour; reload therefore handles that timer
// before it gets here.
qint32& OnlineCycle::count(Timer timer) {
    switch (timer) {
        case Timer::Trade:
            return functions::gTradeCountdown;
        case Timer::Rate:
            return functions::gRateCountdown;
        case Timer::Data:
            return functions::gRefreshCountdown;
        case Timer::Sms:
            break;
    }
    // The SMS count is a 16-bit count of its own (tickSms); it never comes here.
    Q_UNREACHABLE();
}

QString OnlineCycle::waitKey(const QString& job, bool fromButton) {
    // The prefix keeps a timer's request apart from a button's for the same job, so that pausing
    // the timer cancels its own request and leaves the button's waiting.
    return (fromButton ? QStringLiteral("button: ") : QStringLiteral("timer: ")) + job;
}

bool OnlineCycle::waitsItsTurn(const QString& job) {
    core::JobQueue& queue = core::JobQueue::instance();
    if (!queue.isWaiting(this, waitKey(job, false))) return false;
    // The tick doubles as a nudge to the queue. The answer is true even if the job has just
    // started, so this tick counts nothing.
    queue.startReady();
    return true;
}

bool OnlineCycle::sameKindBusy(const QString& job) const {
    return core::JobQueue::blockingJob(runner_) == job || core::JobQueue::instance().isWaitingFor(job);
}

// True means the caller should hand over the job on this tick. With a count of 2, the first tick
// shows 1 and returns false; the second shows 0, sets due and goes on to the check for a job of
// the same kind.
bool OnlineCycle::countDown(Timer timer, const QString& job, const QString& prefix) {
    State& s = state(timer);
    if (s.running || waitsItsTurn(job)) return false;
    qint32& left = count(timer);
    // due tells a count that has run down to 0 from an interval of 0. Without it, a job cancelled
    // by a pause would be taken for one that must not run, and the timer would stay still after
    // Resume.
    if (!s.due) {
        if (left <= 0) return false;  // an interval of 0 or less: never
        --left;
        setLabel(timer, prefix + QString::number(left));
        if (left > 0) return false;
        s.due = true;
    }
    if (!sameKindBusy(job)) return true;
    // That job does this one's work: the count starts again.
    restartCount(timer, prefix);
    return false;
}

void OnlineCycle::restartCount(Timer timer, const QString& prefix) {
    State& s = state(timer);
    s.due = false;
    qint32& left = count(timer);
    // Uses the interval already known and does not touch the database, unlike reload. due is
    // cleared above, or the next tick would offer the job again at once.
    left = std::max<qint32>(s.interval, 0);
    setLabel(timer, prefix + QString::number(left));
}

bool OnlineCycle::fileUnset(Timer timer) {
    switch (timer) {
        case Timer::Trade:
            return functions::gTradeFile.isEmpty();
        case Timer::Rate:
            // The broadcast rates come from the receiver's table, not from a file.
            return rateVariant() != RateImportVariant::Broadcast && functions::gRateFile.isEmpty();
        case Timer::Data:
        case Timer::Sms:
            break;
    }
    return false;
}

QString OnlineCycle::unsetFilesNote() {
    const bool trade = fileUnset(Timer::Trade);
    const bool rate = fileUnset(Timer::Rate);
    // Both missing is tested first, since either single test would also match and name just one
    // file. An empty string means there is nothing to tell.
    if (trade && rate)
        return QStringLiteral("The trade and rate files are not set: set them in Master > Parameters.");
    if (trade) return unsetFileText(Timer::Trade);
    if (rate) return unsetFileText(Timer::Rate);
    return {};
}

QString OnlineCycle::unsetFileText(Timer timer) {
    return timer == Timer::Trade ? QStringLiteral("The trade file is not set: set it in Master > Parameters.")
                                 : QStringLiteral("The rate file is not set: set it in Master > Parameters.");
}

// Returns true when the job was started or put in the queue, false when one of its name already
// waits. After false, the given after step will not run, so a caller that switched a timer off
// must switch it on again itself.
bool OnlineCycle::runOrWait(Timer timer, const QString& name, std::function<CycleJob()> make, bool fromButton,
                            std::function<void(core::Outcome&)> after) {
    core::JobQueue& queue = core::JobQueue::instance();
    if (queue.isWaitingFor(name)) return false;  // one job of each kind waits
    core::JobQueue::Waiting waiting;
    waiting.owner = this;
    waiting.key = waitKey(name, fromButton);
    waiting.job = name;
    waiting.runner = &runner_;
    // Never inside an open transaction of the window's connection: its commit is not ours.
    waiting.alsoBlockedBy = [this] { return db_.inTransaction() ? QStringLiteral("A save") : QString(); };
    // make() is called when the job starts, not when it is queued, so the import variant and the
    // settings are those in force at that moment, however long the wait was.
    waiting.start = [this, timer, name, make = std::move(make), fromButton, after = std::move(after)] {
        startJob(timer, name, make(), fromButton, after);
    };
    waiting.told = [this, timer, name](const QString& running) {
        if (!running.isEmpty()) emit jobWaiting(timer, name, running);
    };
    return queue.run(std::move(waiting)) != core::JobQueue::Turn::AlreadyWaits;
}

void OnlineCycle::startJob(Timer timer, const QString& name, CycleJob job, bool fromButton,
                           std::function<void(core::Outcome&)> after) {
    State& s = state(timer);
    // Set before the runner is called, so that an end reported during start() could not be
    // overwritten. While it is set, the timer's ticks count nothing.
    s.running = true;
    if (!fromButton) s.due = false;
    const bool started = runner_.start(name, std::move(job.work),
                                       [this, timer, fromButton, shown = std::move(job.shown),
                                        after = std::move(after)](const core::Outcome& ended) {
                                           // A copy, because shown and after may add messages to
                                           // it. The signal goes out last and so carries those
                                           // too, such as a failed interval read in reload.
                                           core::Outcome outcome = ended;
                                           state(timer).running = false;
                                           if (shown) shown(outcome);
                                           if (after) after(outcome);
                                           emit jobReported(timer, fromButton, outcome);
                                       });
    // The queue starts a job only when nothing keeps it from starting, so the runner takes it.
    if (!started) s.running = false;
}

TradeImportVariant OnlineCycle::timerTradeVariant() {
    // Any value but "N" selects the loader here, an empty one included, while the button asks for
    // exactly "Y". With an empty setting the timer uses the loader and the button goes line by
    // line.
    return functions::gTradeLoaderImp != QLatin1String("N") ? TradeImportVariant::Loader
                                                            : TradeImportVariant::LineByLine;
}

TradeImportVariant OnlineCycle::buttonTradeVariant() {
    if (functions::gTradeLoaderImp != QLatin1String("Y")) return TradeImportVariant::LineByLine;
    return functions::CompanyLike(functions::gCompanyName, functions::kQuental)
               ? TradeImportVariant::LoaderQuental
               : TradeImportVariant::Loader;
}

RateImportVariant OnlineCycle::rateVariant() {
    // Broadcast outranks the loader setting, and fileUnset relies on that: with broadcast on, an
    // empty rate file name does not stop the import.
    if (functions::gBrRate == QLatin1String("Y")) return RateImportVariant::Broadcast;
    return functions::gRateLoaderImp != QLatin1String("N") ? RateImportVariant::Loader
                                                           : RateImportVariant::LineByLine;
}

void OnlineCycle::reload(Timer timer, core::Outcome& outcome) {
    // The SMS count has a fixed length and no stored setting, so it returns before state and count
    // are used.
    if (timer == Timer::Sms) {
        functions::gSmsCountdown = kSmsSeconds;
        return;
    }
    State& s = state(timer);
    const functions::IntervalSetting setting = timer == Timer::Trade  ? functions::IntervalSetting::TradeTime
                                               : timer == Timer::Rate ? functions::IntervalSetting::RateTime
                                                                      : functions::IntervalSetting::RefTime;
    guarded(outcome, [&] {
        db_.reconnectIfLost();
        // The assignment happens after the read has succeeded; if the reconnect or the read
        // throws, s.interval is untouched and the error joins the job's own messages.
        s.interval = timer == Timer::Data && showSavedData_ ? kSavedDataSeconds
                                                            : functions::ReadIntervalSeconds(db_, setting);
    });
    // A reload that failed keeps the last interval; one of 0 or less stops the timer's job.
    qint32& left = count(timer);
    left = std::max<qint32>(s.interval, 0);
    setLabel(timer, (timer == Timer::Data ? kRefreshReloadPrefix : kImportPrefix) + QString::number(left));
}

void OnlineCycle::tickTrade() {
    if (!trade_.enabled) return;
    const QString job = kTradeImportJob.toString();
    if (!countDown(Timer::Trade, job, kImportPrefix)) return;
    // With no file there is nothing to import, so the count begins again without a job or a
    // message.
    if (fileUnset(Timer::Trade)) {
        restartCount(Timer::Trade, kImportPrefix);
        return;
    }
    runOrWait(
        Timer::Trade, job, [this] { return jobs_.tradeImport(timerTradeVariant()); }, false,
        [this](core::Outcome& outcome) { reload(Timer::Trade, outcome); });
}

CycleJob OnlineCycle::rateJob(PriceRepairForm form) {
    // The timer with no rate file to read runs only the repairs; the button runs the import,
    // which says the file is missing.
    const bool unset = form == PriceRepairForm::Timer && fileUnset(Timer::Rate);
    // An empty CycleJob has no work function, which the test of import below turns into a run of
    // the repairs alone.
    CycleJob job = unset ? CycleJob{} : jobs_.rateImport(rateVariant());
    // The repairs' dates and options as they stand when the job starts.
    const QString businessDate = functions::gCurDate;
    const QString previousCloseDate = functions::gPClosDate;
    const bool repairOptions = repairOptions_;
    job.work = [import = std::move(job.work), businessDate, previousCloseDate, repairOptions, form](
                   db::Database& db, core::Progress& progress) {
        core::Outcome outcome;
        // Import and repairs are guarded separately: a failed import still lets the repairs run,
        // and both errors reach the same outcome.
        if (import) guarded(outcome, [&] { outcome.append(import(db, progress)); });
        guarded(outcome, [&] { PriceRepairs(db).run(businessDate, previousCloseDate, repairOptions, form); });
        return outcome;
    };
    return job;
}

void OnlineCycle::tickRate() {
    // While updateRate_ is set the count stands still and keeps its number.
    if (!rate_.enabled || updateRate_) return;
    const QString job = kRateImportJob.toString();
    if (!countDown(Timer::Rate, job, kImportPrefix)) return;
    runOrWait(
        Timer::Rate, job, [this] { return rateJob(PriceRepairForm::Timer); }, false,
        [this](core::Outcome& outcome) { reload(Timer::Rate, outcome); });
}

void OnlineCycle::tickData() {
    if (!data_.enabled) return;
    const QString job = kDataRefreshJob.toString();
    if (!countDown(Timer::Data, job, kRefreshPrefix)) return;
    runOrWait(
        Timer::Data, job, [this] { return jobs_.refresh(); }, false,
        [this](core::Outcome& outcome) { reload(Timer::Data, outcome); });
}

void OnlineCycle::tickSms() {
    if (!sms_.enabled) return;
    const bool visible = smsCompany();
    // Checked on each tick of the enabled timer, so a change of company name reaches the controls
    // without a restart; the signal is sent on a change only.
    if (visible != smsControlsVisible_) {
        smsControlsVisible_ = visible;
        emit smsControlsVisibleChanged(visible);
    }
    const QString job = kTradeSmsJob.toString();
    // Must precede the decrement: while the SMS job runs or waits, the count stays where it was
    // until reload sets it to 300.
    if (sms_.running || waitsItsTurn(job)) return;
    --functions::gSmsCountdown;
    setLabel(Timer::Sms, smsLabel(functions::gSmsCountdown));
    if (functions::gSmsCountdown > 0) return;
    // Only one client firm sends on the timer; for every other the count just starts again
    // (nothing to wait for when another job runs). Nor does it send while the button's SMS runs
    // or waits.
    if (!functions::CompanyLike(functions::gCompanyName, functions::kBelmiraco) || sameKindBusy(job)) {
        functions::gSmsCountdown = kSmsSeconds;
        return;
    }
    runOrWait(
        Timer::Sms, job, [this] { return jobs_.tradeSms(); }, false,
        [this](core::Outcome& outcome) { reload(Timer::Sms, outcome); });
}

void OnlineCycle::togglePause(Timer timer) {
    if (timer == Timer::Sms) return;
    const bool refresh = timer == Timer::Data;
    const QString pause = refresh ? QStringLiteral("Pause Timer") : QStringLiteral("Pause");
    const QString resume = refresh ? QStringLiteral("Resume Timer") : QStringLiteral("Resume");
    // The caption holds the user's choice. The enabled flag would not do, as it also drops while a
    // button's job rests the timer.
    if (state(timer).caption != pause) {
        setEnabled(timer, true);
        setCaption(timer, pause);
    } else {
        setEnabled(timer, false);
        setCaption(timer, resume);
        // A paused timer starts nothing: its due job waits again from the first tick after Resume.
        const QString job = timer == Timer::Trade  ? kTradeImportJob.toString()
                            : timer == Timer::Rate ? kRateImportJob.toString()
                                                   : kDataRefreshJob.toString();
        core::JobQueue::instance().cancel(this, waitKey(job, false));
    }
}

// The buttons' timers rest while the button's job runs or waits its turn; pressed while a job of
// its kind waits, a button adds nothing.
void OnlineCycle::importTradeNow() {
    // Has to come before the timer is touched. Otherwise a second press would get false from
    // runOrWait and wake the timer while the first press's job still waits.
    if (core::JobQueue::instance().isWaitingFor(kTradeImportJob.toString())) return;
    setEnabled(Timer::Trade, false);
    if (!runOrWait(
            Timer::Trade, kTradeImportJob.toString(),
            [this] { return jobs_.tradeImport(buttonTradeVariant()); }, true,
            [this](core::Outcome&) { setEnabled(Timer::Trade, true); }))
        setEnabled(Timer::Trade, true);
}

void OnlineCycle::importRateNow() {
    if (core::JobQueue::instance().isWaitingFor(kRateImportJob.toString())) return;
    setEnabled(Timer::Rate, false);
    // With "Update Rate" ticked the button only stops and restarts the rate timer.
    if (updateRate_ ||
        !runOrWait(
            Timer::Rate, kRateImportJob.toString(), [this] { return rateJob(PriceRepairForm::Button); }, true,
            [this](core::Outcome&) { setEnabled(Timer::Rate, true); }))
        setEnabled(Timer::Rate, true);
}

void OnlineCycle::sendSmsNow() {
    // Leaves the data timer off if the user has paused it, which its caption shows. The job's end
    // callback takes a copy of this lambda, since the local one is gone by the time a queued job
    // ends.
    auto restart = [this] {
        if (data_.caption == QLatin1String("Pause Timer")) setEnabled(Timer::Data, true);
    };
    if (core::JobQueue::instance().isWaitingFor(kTradeSmsJob.toString())) return;
    // The button rests the data timer, not the SMS timer; the latter stands still by itself
    // through its running flag once the job has started.
    setEnabled(Timer::Data, false);
    if (!smsCompany() || !runOrWait(
                             Timer::Sms, kTradeSmsJob.toString(), [this] { return jobs_.tradeSms(); }, true,
                             [restart](core::Outcome&) { restart(); }))
        restart();
}

}  // namespace monitor
