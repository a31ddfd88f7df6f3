#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <functional>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/jobrunner.h"

namespace monitor {

// The names of the online cycle's jobs (the names the job guard holds). The refresh started by
// the cycle or the "Show" button runs as kDataRefreshJob.
inline constexpr QStringView kDataRefreshJob = u"Data refresh";
inline constexpr QStringView kTradeImportJob = u"Trade import";
inline constexpr QStringView kRateImportJob = u"Rate import";
inline constexpr QStringView kTradeSmsJob = u"Trade SMS";

// Which trade import runs: line by line, through the bulk loader, or the bulk loader of the one
// client firm that has its own.
enum class TradeImportVariant { LineByLine, Loader, LoaderQuental };
// Which rate import runs: line by line, through the bulk loader, or from the broadcast feed.
enum class RateImportVariant { LineByLine, Loader, Broadcast };

// A job the cycle starts: its work on the job runner's connection (it reads what it needs from
// the window when it is made, on the window's thread), and what the window shows of it on its
// own thread once it has ended.
struct CycleJob {
    core::JobRunner::Work work;
    std::function<void(const core::Outcome&)> shown;
};

// The jobs the online cycle runs; the main window makes them.
class OnlineJobs {
public:
    virtual ~OnlineJobs() = default;
    virtual CycleJob tradeImport(TradeImportVariant variant) = 0;
    virtual CycleJob rateImport(RateImportVariant variant) = 0;
    virtual CycleJob refresh() = 0;
    virtual CycleJob tradeSms() = 0;
};

enum class PriceRepairForm { Timer, Button };

// The online cycle of the main window: four one-second timers counting down to their jobs (trade
// import; rate import with the price repairs; live margin refresh; trade SMS), their labels, the
// pause buttons and the "run now" buttons. The window owns the QTimers and calls tick*() once a
// second for each running timer; tests call them directly.
//
// The jobs run on the job runner, one at a time: a tick or a button starts one and returns. A
// timer whose count reaches 0, or a button pressed, while another job runs (or a save's
// transaction is open) waits its turn in the program's job queue (core::JobQueue) and says so
// (jobWaiting()); it starts as soon as that job has ended, after the jobs that waited before it.
// A job is made when it starts, from the window as it stands then. One job of each kind waits at
// a time: a tick or a press while its kind waits adds nothing. A timer whose job is due while a
// job of its kind runs or waits (the button's) runs none: that job does its work, and the count
// starts again from the interval. The count stays at 0 while the timer's job waits and while it
// runs, and is reloaded from the settings row when the job has ended. A count never goes below
// 0: an interval of 0 or less means the timer's job never runs.
//
// When a job has ended (its job guard given back), the cycle reports its outcome (jobReported()):
// the job's messages, then those of the price repairs and the reload of the count.
class OnlineCycle : public QObject {
    Q_OBJECT
public:
    enum class Timer { Trade, Rate, Data, Sms };

    // `db` is the window's connection (the reload of the counts); the jobs run on `runner`.
    OnlineCycle(db::Database& db, OnlineJobs& jobs, core::JobRunner& runner, QObject* parent = nullptr);

    // Start-up: the labels from the loaded countdowns.
    void start();

    void tickTrade();
    void tickRate();
    void tickData();
    void tickSms();

    // Pause buttons: "Pause" <-> "Resume" (trade, rate), "Pause Timer" <-> "Resume Timer" (refresh).
    void togglePause(Timer timer);
    // "Import" in the trade frame: the trade import at once.
    void importTradeNow();
    // "Import" in the rate frame: the rate import and the price repairs at once.
    void importRateNow();
    // "Send SMS".
    void sendSmsNow();

    // Check boxes the cycle reads.
    void setShowSavedData(bool on) { showSavedData_ = on; }  // "SHOW SAVED DATA"
    void setUpdateRate(bool on) { updateRate_ = on; }        // "Update Rate"
    void setRepairOptions(bool on) { repairOptions_ = on; }  // "Update Opt Rate = ..."

    bool isEnabled(Timer timer) const;
    QString label(Timer timer) const;
    QString pauseCaption(Timer timer) const;
    bool smsControlsVisible() const { return smsControlsVisible_; }

    // A new desk starts with its imports' files unset. While the trade file is unset the trade
    // timer counts down and starts again without running the import; while the rate file is
    // unset (for a rate import that reads one) the rate timer's job runs only the price repairs.
    // The window says once where to set them (unsetFilesNote); the buttons run their imports,
    // which say that the file is missing.
    static bool fileUnset(Timer timer);
    // Where to set the files that are unset ("The trade and rate files are not set: set them in
    // Master > Parameters."); empty when none is.
    static QString unsetFilesNote();

    // The variants chosen by the timer and by the button (they differ on purpose).
    static TradeImportVariant timerTradeVariant();
    static TradeImportVariant buttonTradeVariant();
    static RateImportVariant rateVariant();

signals:
    void labelChanged(monitor::OnlineCycle::Timer timer, const QString& text);
    void enabledChanged(monitor::OnlineCycle::Timer timer, bool enabled);
    void pauseCaptionChanged(monitor::OnlineCycle::Timer timer, const QString& caption);
    void smsControlsVisibleChanged(bool visible);
    // A timer's or a button's job waits for `runningJob` to end (told again when another job
    // goes first): it starts as soon as that job has ended.
    void jobWaiting(monitor::OnlineCycle::Timer timer, const QString& job, const QString& runningJob);
    // A job has ended; `fromButton` tells a button's job from a timer's.
    void jobReported(monitor::OnlineCycle::Timer timer, bool fromButton, const core::Outcome& outcome);

private:
    struct State {
        bool enabled = true;
        bool due = false;      // its count has reached 0 and its job has not started
        bool running = false;  // its job runs
        qint32 interval = 0;   // seconds, as last read from the settings row
        QString label;
        QString caption;
    };
    State& state(Timer timer);
    const State& state(Timer timer) const;
    qint32& count(Timer timer);
    void setLabel(Timer timer, const QString& text);
    void setEnabled(Timer timer, bool enabled);
    void setCaption(Timer timer, const QString& caption);
    // The key a timer's or a button's job waits under in the job queue.
    static QString waitKey(const QString& job, bool fromButton);
    // True while the timer's job waits its turn; a tick then only lets the queue look again (a
    // save's transaction tells no one when it ends).
    bool waitsItsTurn(const QString& job);
    // True when a job of this kind runs or waits: a due timer then runs none.
    bool sameKindBusy(const QString& job) const;
    // One tick of a timer whose count leads to `job`: counts down and tells whether its job is
    // due.
    bool countDown(Timer timer, const QString& job, const QString& prefix);
    // The count starts again from the timer's interval, its job not run.
    void restartCount(Timer timer, const QString& prefix);
    // "The trade file is not set: ..." (the rate file's for Timer::Rate).
    static QString unsetFileText(Timer timer);
    // Starts the job made by `make` now, or when its turn comes (JobQueue); `after` runs once it
    // has ended, before the report. False when a job of its kind waits already.
    bool runOrWait(Timer timer, const QString& name, std::function<CycleJob()> make, bool fromButton,
                   std::function<void(core::Outcome&)> after);
    void startJob(Timer timer, const QString& name, CycleJob job, bool fromButton,
                  std::function<void(core::Outcome&)> after);
    // The rate import followed by the price repairs, as one job.
    CycleJob rateJob(PriceRepairForm form);
    void reload(Timer timer, core::Outcome& outcome);

    db::Database& db_;
    OnlineJobs& jobs_;
    core::JobRunner& runner_;
    State trade_, rate_, data_, sms_;
    bool showSavedData_ = false;
    bool updateRate_ = false;
    bool repairOptions_ = true;
    bool smsControlsVisible_ = true;
};

}  // namespace monitor
