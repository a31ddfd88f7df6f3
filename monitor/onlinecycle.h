#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <functional>

#include "core/db/database.h"
#include "core/outcome.h"

namespace monitor {

// The job the online cycle runs the live margin refresh as (the name the job guard holds). The
// refresh started by the cycle runs inside the cycle's guard because it recognises this name.
inline constexpr QStringView kDataRefreshJob = u"Data refresh";

// Which trade import runs: line by line, through the bulk loader, or the bulk loader of the one
// client firm that has its own.
enum class TradeImportVariant { LineByLine, Loader, LoaderQuental };
// Which rate import runs: line by line, through the bulk loader, or from the broadcast feed.
enum class RateImportVariant { LineByLine, Loader, Broadcast };

// The jobs the online cycle runs; the main window provides them. Each returns when its work is
// done and shows its own messages; what one throws comes back in the cycle's outcome.
class OnlineJobs {
public:
    virtual ~OnlineJobs() = default;
    virtual void runTradeImport(TradeImportVariant variant) = 0;
    virtual void runRateImport(RateImportVariant variant) = 0;
    virtual void runRefresh() = 0;
    virtual void sendTradeSms() = 0;
};

enum class PriceRepairForm { Timer, Button };

// The online cycle of the main window: four one-second timers counting down to their jobs (trade
// import; rate import with the price repairs; live margin refresh; trade SMS), their labels, the
// pause buttons and the "run now" buttons. The window owns the QTimers and calls tick*() once a
// second for each running timer; tests call them directly.
//
// A job whose count reaches 0 while another job runs (a job may let pending events run) waits
// for the first tick after that job has ended; it never runs inside another job or while a
// transaction is open.
//
// The ticks and the buttons return an outcome: the errors of that call (a job that threw, the
// price repairs, the reload of an interval from the settings row), each as the common error
// box, in order. The cycle opens no box; the window shows them.
class OnlineCycle : public QObject {
    Q_OBJECT
public:
    enum class Timer { Trade, Rate, Data, Sms };

    OnlineCycle(db::Database& db, OnlineJobs& jobs, QObject* parent = nullptr);

    // Start-up: the labels from the loaded countdowns.
    void start();

    core::Outcome tickTrade();
    core::Outcome tickRate();
    core::Outcome tickData();
    core::Outcome tickSms();

    // Pause buttons: "Pause" <-> "Resume" (trade, rate), "Pause Timer" <-> "Resume Timer" (refresh).
    void togglePause(Timer timer);
    // "Import" in the trade frame: the trade import at once.
    core::Outcome importTradeNow();
    // "Import" in the rate frame: the rate import and the price repairs at once.
    core::Outcome importRateNow();
    // "Send SMS".
    core::Outcome sendSmsNow();

    // Check boxes the cycle reads.
    void setShowSavedData(bool on) { showSavedData_ = on; }  // "SHOW SAVED DATA"
    void setUpdateRate(bool on) { updateRate_ = on; }        // "Update Rate"
    void setRepairOptions(bool on) { repairOptions_ = on; }  // "Update Opt Rate = ..."

    bool isEnabled(Timer timer) const;
    QString label(Timer timer) const;
    QString pauseCaption(Timer timer) const;
    bool smsControlsVisible() const { return smsControlsVisible_; }

    // The variants chosen by the timer and by the button (they differ on purpose).
    static TradeImportVariant timerTradeVariant();
    static TradeImportVariant buttonTradeVariant();
    static RateImportVariant rateVariant();

signals:
    void labelChanged(monitor::OnlineCycle::Timer timer, const QString& text);
    void enabledChanged(monitor::OnlineCycle::Timer timer, bool enabled);
    void pauseCaptionChanged(monitor::OnlineCycle::Timer timer, const QString& caption);
    void smsControlsVisibleChanged(bool visible);
    // A job could not start because another is running.
    void jobDeferred(const QString& job);

private:
    struct State {
        bool enabled = true;
        bool pending = false;
        QString label;
        QString caption;
    };
    State& state(Timer timer);
    const State& state(Timer timer) const;
    void setLabel(Timer timer, const QString& text);
    void setEnabled(Timer timer, bool enabled);
    void setCaption(Timer timer, const QString& caption);
    bool canRunJob() const;
    // True when the job may start now; otherwise tells that it waits (jobDeferred).
    bool mayStart(const QString& job);
    // After a timer's count: its job becomes due when the count ran out; true when a due job
    // may start now (it is then no longer due).
    bool takeDueJob(State& timer, bool countRanOut, const QString& job);
    // Runs a job under the job guard; what it throws becomes an error of the outcome.
    void runJob(const QString& job, core::Outcome& outcome, const std::function<void()>& work);
    void runRateJob(PriceRepairForm form, core::Outcome& outcome);
    void reload(Timer timer, core::Outcome& outcome);

    db::Database& db_;
    OnlineJobs& jobs_;
    State trade_, rate_, data_, sms_;
    bool showSavedData_ = false;
    bool updateRate_ = false;
    bool repairOptions_ = true;
    bool smsControlsVisible_ = true;
    bool jobRunning_ = false;
};

}  // namespace monitor
