#include "monitor/onlinecycle.h"

#include <exception>

#include "core/companypattern.h"
#include "core/db/dberror.h"
#include "core/globals.h"
#include "core/jobguard.h"
#include "core/programsettings.h"
#include "core/rounding.h"
#include "monitor/pricerepairs.h"

namespace monitor {

namespace {

const QString kImportPrefix = QStringLiteral("Next Import will start in: ");
const QString kRefreshPrefix = QStringLiteral("Next Data Refresh will start in: ");
const QString kRefreshReloadPrefix = QStringLiteral("Data Refresh in: ");
const QString kTradeImportJob = QStringLiteral("Trade import");
const QString kRateImportJob = QStringLiteral("Rate import");
const QString kTradeSmsJob = QStringLiteral("Trade SMS");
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

// Runs a job; what it throws becomes the common error box of the outcome (the database's
// message for a database error).
template <class Job>
void guarded(core::Outcome& outcome, Job&& job) {
    try {
        job();
    } catch (const std::exception& e) {
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        outcome.addMessage(dbError != nullptr ? dbError->message() : QString::fromUtf8(e.what()),
                           QStringLiteral("Error"), msg::Icon::Information);
    }
}

}  // namespace

OnlineCycle::OnlineCycle(db::Database& db, OnlineJobs& jobs, QObject* parent)
    : QObject(parent), db_(db), jobs_(jobs) {
    trade_.caption = QStringLiteral("Pause");
    rate_.caption = QStringLiteral("Pause");
    data_.caption = QStringLiteral("Pause Timer");
    sms_.label = QStringLiteral("-");
}

void OnlineCycle::start() {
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

bool OnlineCycle::canRunJob() const {
    return !jobRunning_ && !core::JobGuard::busy() && !db_.inTransaction();
}

bool OnlineCycle::mayStart(const QString& job) {
    if (canRunJob()) return true;
    emit jobDeferred(job);
    return false;
}

bool OnlineCycle::takeDueJob(State& timer, bool countRanOut, const QString& job) {
    if (countRanOut) timer.pending = true;
    if (!timer.pending || !mayStart(job)) return false;
    timer.pending = false;
    return true;
}

void OnlineCycle::runJob(const QString& job, core::Outcome& outcome, const std::function<void()>& work) {
    core::JobGuard guard(job);
    jobRunning_ = true;
    guarded(outcome, work);
    jobRunning_ = false;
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
    guarded(outcome, [&] {
        switch (timer) {
            case Timer::Trade:
                functions::gTradeCountdown =
                    functions::ReadIntervalSeconds(db_, functions::IntervalSetting::TradeTime);
                setLabel(Timer::Trade, kImportPrefix + QString::number(functions::gTradeCountdown));
                break;
            case Timer::Rate:
                functions::gRateCountdown =
                    functions::ReadIntervalSeconds(db_, functions::IntervalSetting::RateTime);
                setLabel(Timer::Rate, kImportPrefix + QString::number(functions::gRateCountdown));
                break;
            case Timer::Data:
                functions::gRefreshCountdown =
                    showSavedData_ ? kSavedDataSeconds
                                   : functions::ReadIntervalSeconds(db_, functions::IntervalSetting::RefTime);
                setLabel(Timer::Data, kRefreshReloadPrefix + QString::number(functions::gRefreshCountdown));
                break;
            case Timer::Sms:
                functions::gSmsCountdown = kSmsSeconds;
                break;
        }
    });
}

core::Outcome OnlineCycle::tickTrade() {
    core::Outcome outcome;
    if (!trade_.enabled) return outcome;
    --functions::gTradeCountdown;
    setLabel(Timer::Trade, kImportPrefix + QString::number(functions::gTradeCountdown));
    if (!takeDueJob(trade_, functions::gTradeCountdown == 0, kTradeImportJob)) return outcome;
    runJob(kTradeImportJob, outcome, [&] { jobs_.runTradeImport(timerTradeVariant()); });
    reload(Timer::Trade, outcome);
    return outcome;
}

void OnlineCycle::runRateJob(PriceRepairForm form, core::Outcome& outcome) {
    guarded(outcome, [&] { jobs_.runRateImport(rateVariant()); });
    guarded(outcome, [&] {
        PriceRepairs repairs(db_);
        repairs.run(functions::gCurDate, functions::gPClosDate, repairOptions_, form);
    });
}

core::Outcome OnlineCycle::tickRate() {
    core::Outcome outcome;
    if (!rate_.enabled || updateRate_) return outcome;
    --functions::gRateCountdown;
    setLabel(Timer::Rate, kImportPrefix + QString::number(functions::gRateCountdown));
    if (!takeDueJob(rate_, functions::gRateCountdown == 0, kRateImportJob)) return outcome;
    runJob(kRateImportJob, outcome, [&] { runRateJob(PriceRepairForm::Timer, outcome); });
    reload(Timer::Rate, outcome);
    return outcome;
}

core::Outcome OnlineCycle::tickData() {
    core::Outcome outcome;
    if (!data_.enabled) return outcome;
    --functions::gRefreshCountdown;
    setLabel(Timer::Data, kRefreshPrefix + QString::number(functions::gRefreshCountdown));
    const QString job = kDataRefreshJob.toString();
    if (!takeDueJob(data_, functions::gRefreshCountdown == 0, job)) return outcome;
    runJob(job, outcome, [&] { jobs_.runRefresh(); });
    reload(Timer::Data, outcome);
    return outcome;
}

core::Outcome OnlineCycle::tickSms() {
    core::Outcome outcome;
    if (!sms_.enabled) return outcome;
    const bool visible = smsCompany();
    if (visible != smsControlsVisible_) {
        smsControlsVisible_ = visible;
        emit smsControlsVisibleChanged(visible);
    }
    --functions::gSmsCountdown;
    setLabel(Timer::Sms, smsLabel(functions::gSmsCountdown));
    // Only one client firm sends on the timer; for every other the count just starts again
    // (nothing to wait for when another job runs).
    if (!functions::CompanyLike(functions::gCompanyName, functions::kBelmiraco)) {
        if (functions::gSmsCountdown == 0) reload(Timer::Sms, outcome);
        return outcome;
    }
    if (!takeDueJob(sms_, functions::gSmsCountdown == 0, kTradeSmsJob)) return outcome;
    runJob(kTradeSmsJob, outcome, [&] { jobs_.sendTradeSms(); });
    reload(Timer::Sms, outcome);
    return outcome;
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

core::Outcome OnlineCycle::importTradeNow() {
    core::Outcome outcome;
    if (!mayStart(kTradeImportJob)) return outcome;
    setEnabled(Timer::Trade, false);
    runJob(kTradeImportJob, outcome, [&] { jobs_.runTradeImport(buttonTradeVariant()); });
    setEnabled(Timer::Trade, true);
    return outcome;
}

core::Outcome OnlineCycle::importRateNow() {
    core::Outcome outcome;
    if (!mayStart(kRateImportJob)) return outcome;
    setEnabled(Timer::Rate, false);
    if (!updateRate_) runJob(kRateImportJob, outcome, [&] { runRateJob(PriceRepairForm::Button, outcome); });
    setEnabled(Timer::Rate, true);
    return outcome;
}

core::Outcome OnlineCycle::sendSmsNow() {
    core::Outcome outcome;
    if (!mayStart(kTradeSmsJob)) return outcome;
    setEnabled(Timer::Data, false);
    if (smsCompany()) runJob(kTradeSmsJob, outcome, [&] { jobs_.sendTradeSms(); });
    if (data_.caption == QLatin1String("Pause Timer")) setEnabled(Timer::Data, true);
    return outcome;
}

}  // namespace monitor
