#include "monitor/onlinecycle.h"

#include <algorithm>
#include <exception>

#include "core/companypattern.h"
#include "core/db/dberror.h"
#include "core/globals.h"
#include "core/jobguard.h"
#include "core/programsettings.h"
#include "core/rounding.h"
#include "monitor/rates/pricerepairs.h"

namespace monitor {

namespace {

const QString kImportPrefix = QStringLiteral("Next Import will start in: ");
const QString kRefreshPrefix = QStringLiteral("Next Data Refresh will start in: ");
const QString kRefreshReloadPrefix = QStringLiteral("Data Refresh in: ");
constexpr qint16 kSmsSeconds = 300;
constexpr qint32 kSavedDataSeconds = 30;

QString smsLabel(qint16 seconds) {
    // Minutes to two decimals, halves to the even digit, without trailing zeros: 299 -> 4.98.
    const double minutes = core::roundHalfEven(seconds / 60.0, 2);
    return QStringLiteral("SMS will be send in ") + QString::number(minutes, 'g', 15) +
           QStringLiteral(" Min ");
}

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
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        outcome.addMessage(dbError != nullptr ? dbError->message() : QString::fromUtf8(e.what()),
                           QStringLiteral("Error"), msg::Icon::Information);
    }
}

}  // namespace

OnlineCycle::OnlineCycle(db::Database& db, OnlineJobs& jobs, core::JobRunner& runner, QObject* parent)
    : QObject(parent), db_(db), jobs_(jobs), runner_(runner) {
    trade_.caption = QStringLiteral("Pause");
    rate_.caption = QStringLiteral("Pause");
    data_.caption = QStringLiteral("Pause Timer");
    sms_.label = QStringLiteral("-");
}

void OnlineCycle::start() {
    for (Timer timer : {Timer::Trade, Timer::Rate, Timer::Data}) {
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
    if (state(timer).enabled == enabled) return;
    state(timer).enabled = enabled;
    emit enabledChanged(timer, enabled);
}

void OnlineCycle::setCaption(Timer timer, const QString& caption) {
    state(timer).caption = caption;
    emit pauseCaptionChanged(timer, caption);
}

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

QString OnlineCycle::blockingJob() const {
    if (runner_.isRunning()) return runner_.currentJob();
    if (core::JobGuard::busy()) return core::JobGuard::currentJob();
    // Never inside an open transaction of the window's connection: its commit is not ours.
    if (db_.inTransaction()) return QStringLiteral("A save");
    return {};
}

bool OnlineCycle::countDown(Timer timer, const QString& job, const QString& prefix) {
    State& s = state(timer);
    if (s.running) return false;
    if (!s.pending) {
        qint32& left = count(timer);
        if (left <= 0) return false;  // an interval of 0 or less: never
        --left;
        setLabel(timer, prefix + QString::number(left));
        if (left > 0) return false;
        s.pending = true;
    }
    const QString blocking = blockingJob();
    if (blocking.isEmpty()) return true;
    if (s.waitingFor != blocking) {
        s.waitingFor = blocking;
        emit jobWaiting(timer, job, blocking);
    }
    return false;
}

void OnlineCycle::startJob(Timer timer, const QString& name, CycleJob job, bool fromButton,
                           std::function<void(core::Outcome&)> after) {
    State& s = state(timer);
    s.running = true;
    s.waitingFor.clear();
    const bool started = runner_.start(name, std::move(job.work),
                                       [this, timer, fromButton, shown = std::move(job.shown),
                                        after = std::move(after)](const core::Outcome& ended) {
                                           core::Outcome outcome = ended;
                                           state(timer).running = false;
                                           if (shown) shown(outcome);
                                           if (after) after(outcome);
                                           emit jobReported(timer, fromButton, outcome);
                                       });
    if (!started) {
        s.running = false;
        if (fromButton) emit jobRefused(timer, name, runner_.currentJob());
        return;
    }
    if (!fromButton) s.pending = false;
}

bool OnlineCycle::startFromButton(Timer timer, const QString& name, CycleJob job,
                                  std::function<void(core::Outcome&)> after) {
    const QString blocking = blockingJob();
    if (!blocking.isEmpty()) {
        emit jobRefused(timer, name, blocking);
        return false;
    }
    startJob(timer, name, std::move(job), true, std::move(after));
    return state(timer).running;
}

TradeImportVariant OnlineCycle::timerTradeVariant() {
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
    if (functions::gBrRate == QLatin1String("Y")) return RateImportVariant::Broadcast;
    return functions::gRateLoaderImp != QLatin1String("N") ? RateImportVariant::Loader
                                                           : RateImportVariant::LineByLine;
}

void OnlineCycle::reload(Timer timer, core::Outcome& outcome) {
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
    startJob(Timer::Trade, job, jobs_.tradeImport(timerTradeVariant()), false,
             [this](core::Outcome& outcome) { reload(Timer::Trade, outcome); });
}

CycleJob OnlineCycle::rateJob(PriceRepairForm form) {
    CycleJob job = jobs_.rateImport(rateVariant());
    // The repairs' dates and options as they stand when the job starts.
    const QString businessDate = functions::gCurDate;
    const QString previousCloseDate = functions::gPClosDate;
    const bool repairOptions = repairOptions_;
    job.work = [import = std::move(job.work), businessDate, previousCloseDate, repairOptions, form](
                   db::Database& db, core::Progress& progress) {
        core::Outcome outcome;
        guarded(outcome, [&] { outcome.append(import(db, progress)); });
        guarded(outcome, [&] { PriceRepairs(db).run(businessDate, previousCloseDate, repairOptions, form); });
        return outcome;
    };
    return job;
}

void OnlineCycle::tickRate() {
    if (!rate_.enabled || updateRate_) return;
    const QString job = kRateImportJob.toString();
    if (!countDown(Timer::Rate, job, kImportPrefix)) return;
    startJob(Timer::Rate, job, rateJob(PriceRepairForm::Timer), false,
             [this](core::Outcome& outcome) { reload(Timer::Rate, outcome); });
}

void OnlineCycle::tickData() {
    if (!data_.enabled) return;
    const QString job = kDataRefreshJob.toString();
    if (!countDown(Timer::Data, job, kRefreshPrefix)) return;
    startJob(Timer::Data, job, jobs_.refresh(), false,
             [this](core::Outcome& outcome) { reload(Timer::Data, outcome); });
}

void OnlineCycle::tickSms() {
    if (!sms_.enabled) return;
    const bool visible = smsCompany();
    if (visible != smsControlsVisible_) {
        smsControlsVisible_ = visible;
        emit smsControlsVisibleChanged(visible);
    }
    if (sms_.running) return;
    if (!sms_.pending) {
        --functions::gSmsCountdown;
        setLabel(Timer::Sms, smsLabel(functions::gSmsCountdown));
        if (functions::gSmsCountdown > 0) return;
        // Only one client firm sends on the timer; for every other the count just starts again
        // (nothing to wait for when another job runs).
        if (!functions::CompanyLike(functions::gCompanyName, functions::kBelmiraco)) {
            functions::gSmsCountdown = kSmsSeconds;
            return;
        }
        sms_.pending = true;
    }
    const QString job = kTradeSmsJob.toString();
    const QString blocking = blockingJob();
    if (!blocking.isEmpty()) {
        if (sms_.waitingFor != blocking) {
            sms_.waitingFor = blocking;
            emit jobWaiting(Timer::Sms, job, blocking);
        }
        return;
    }
    startJob(Timer::Sms, job, jobs_.tradeSms(), false,
             [this](core::Outcome& outcome) { reload(Timer::Sms, outcome); });
}

void OnlineCycle::togglePause(Timer timer) {
    if (timer == Timer::Sms) return;
    const bool refresh = timer == Timer::Data;
    const QString pause = refresh ? QStringLiteral("Pause Timer") : QStringLiteral("Pause");
    const QString resume = refresh ? QStringLiteral("Resume Timer") : QStringLiteral("Resume");
    if (state(timer).caption != pause) {
        setEnabled(timer, true);
        setCaption(timer, pause);
    } else {
        setEnabled(timer, false);
        setCaption(timer, resume);
    }
}

void OnlineCycle::importTradeNow() {
    setEnabled(Timer::Trade, false);
    if (!startFromButton(Timer::Trade, kTradeImportJob.toString(), jobs_.tradeImport(buttonTradeVariant()),
                         [this](core::Outcome&) { setEnabled(Timer::Trade, true); }))
        setEnabled(Timer::Trade, true);
}

void OnlineCycle::importRateNow() {
    setEnabled(Timer::Rate, false);
    // With "Update Rate" ticked the button only stops and restarts the rate timer.
    if (updateRate_ ||
        !startFromButton(Timer::Rate, kRateImportJob.toString(), rateJob(PriceRepairForm::Button),
                         [this](core::Outcome&) { setEnabled(Timer::Rate, true); }))
        setEnabled(Timer::Rate, true);
}

void OnlineCycle::sendSmsNow() {
    auto restart = [this] {
        if (data_.caption == QLatin1String("Pause Timer")) setEnabled(Timer::Data, true);
    };
    setEnabled(Timer::Data, false);
    if (!smsCompany() || !startFromButton(Timer::Sms, kTradeSmsJob.toString(), jobs_.tradeSms(),
                                          [restart](core::Outcome&) { restart(); }))
        restart();
}

}  // namespace monitor
