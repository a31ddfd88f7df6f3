#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/globals.h"
#include "monitor/refresh/changedclients.h"
#include "monitor/refresh/clientlivemargin.h"

namespace span {
struct Position;  // margin/span/livemargin.h
}

namespace monitor {

struct TradeFigures;
struct TradeTally;         // monitor/refresh/tradepass.h
class KeptTradeSums;       // monitor/refresh/tradepass.h
class RiskParameterCache;  // monitor/refresh/spanmargin.h
class LeftOutClients;      // monitor/refresh/leftoutclients.h
class KeptRefreshInputs;   // monitor/refresh/refreshinputs.h
class KeptBasketInputs;    // monitor/refresh/crossmarginbenefit.h

// The live margin refresh (MainWindow::refreshLiveMargin): one pass over the database that rebuilds the
// live margin tables stage by stage and shows the result on the main window.
//
//   open positions            SYSADM.MARGIN_TRN                          (OpenPositions)
//                             and the client live margin's trade figures
//   SPAN and exposure margin  Text6/Text26/Text27, SYSADM.FOMARG,
//                             sysadm.symbolmargin, SYSADM.FOMARG1,
//                             sysadm.FOMARG1_PRV                          (SpanMarginStage)
//   cross-margin benefit      SYSADM.SYMBOLMARGIN_BEN                     RefreshStages
//   client live margin        SYSADM.LIVEMARGIN1, sysadm.livemargin       RefreshStages
//   margin log and peak       SYSADM.LIVEMARGINLOG, SYSADM.MARGIN_MAX     RefreshStages
//   grid, totals, summary     Grid1, GridTotal, the status and summary boxes  RefreshStages
//
// The trades are read once per run: the open positions stage sums them into the positions and,
// when the client live margin is plugged in, into its trade figures too, which reach that stage
// in the RefreshContext (a "P/L Only" run has no positions stage; the client live margin then
// reads the trades itself). An incremental run (RefreshRequest::incremental) reads only the
// trades added since the last run and adds them to the sums that run kept, where nothing else
// they depend on changed (KeptTradeSums says what is watched), and revalues the kept quantities
// of a contract whose price moved. It replaces only the SYSADM.MARGIN_TRN rows of the codes the
// added trades reached, and names in RefreshContext::changed those codes and the holders of a
// moved contract; a stage may then compute only them (one that does not computes everyone).
// A run margin stages do not start ("P/L Only", "SHOW SAVED DATA") names no one: a whole run.
//
// The whole run up to the filled grid is one transaction: a failing statement rolls it back,
// so the margin tables keep what the last good refresh left and no other connection ever sees
// one of them half rebuilt.
//
// One client's figures never fail the run for everyone: a client with a figure too large for
// the column it goes to (or beyond 38 digits) is left out of every margin table the run
// rebuilds, and so of every total, while every other client is refreshed; the result names the
// clients left out, in its report (monitor/refresh/leftoutclients.h).

// Which stages run ("All", "P/L Only", "Margin Only": Option4, Option5, Option6).
enum class RefreshScope { All, ProfitLossOnly, MarginOnly };
// Whose trades make the open positions ("C", "P", "All": Option1, Option2, Option3).
enum class ClientSelection { Clients, Pro, All };

// What the refresh reads from the main window and the program-wide settings.
struct RefreshRequest {
    bool showSavedData = false;                        // Check6 "SHOW SAVED DATA"
    RefreshScope scope = RefreshScope::All;            // Option4 / Option5 / Option6
    QString clientCode;                                // Text2, as typed; empty: every client
    ClientSelection selection = ClientSelection::All;  // Option1 / Option2 / Option3
    bool tradingCodeBasis = false;                     // Check10 "Calc Mgn on Trading Code Basis (Show Sep.)"
    bool allCodesAsPro = false;                        // Check11 "Compulsory Consider all Code as PRO"
    bool saveForComparison = false;                    // Check14 "Save for Comparison"
    bool calcOptionValue = false;                      // Check4 "Calc Option Value"
    // The program-wide settings, taken when the request is made: the refresh may run on the
    // job thread while the settings window reloads them.
    QString businessDate = functions::gCurDate;         // "dd-MM-yyyy"
    QString memberId = functions::gMemberId;            // the own trading member id
    QString previousCloseDate = functions::gPClosDate;  // "dd-MM-yyyy", may be empty
    QString optPl = functions::gOptPl;
    QString optPlClient = functions::gOptPlClient;
    QString companyName = functions::gCompanyName;
    // The refresh keeps the sums of the trades it read for the next run, which then reads only
    // the trades added since (KeptTradeSums); off, nothing is kept and every run reads every
    // trade. The window takes it from the settings file (refresh/incremental).
    bool incremental = false;

    bool runsMarginStages() const { return scope != RefreshScope::ProfitLossOnly; }
};

// The three near NIFTY expiries as the boxes show them ("dd-MM-yyyy", empty when none).
struct NearExpiryTexts {
    QString text6;   // near month
    QString text26;  // second month
    QString text27;  // third month
};

// What the window shows while the refresh runs.
class RefreshStatus {
public:
    virtual ~RefreshStatus() = default;
    // Label15: "Refreshing...." at the start, the empty text at the end.
    virtual void setRefreshLabel(const QString& text) = 0;
    // SMSTimer: off while the refresh runs, on again at its end.
    virtual void setSmsTimerEnabled(bool enabled) = 0;
    // Grid1 repainted at the end of the run.
    virtual void repaintGrid() = 0;
};

// What a later stage gets.
struct RefreshContext {
    db::Database& db;
    const RefreshRequest& request;
    QDate businessDate;
    // The run's one reading of the clock, to the second as the tables keep times: every stage's
    // "now" (the near expiries, the margin log's times) and every comparison of the run with a
    // stored time take it, so the clock moving on while the run goes never leaves one stage
    // before a stored time and another after it. (The timing rows read the clock as they go.)
    QDateTime now{};
    // The client live margin's trade figures from the open positions stage's read of the
    // trades; null when that stage did not run (for clientLiveMarginParams(*this)).
    const TradeFigures* tradeFigures = nullptr;
    // The clients this run leaves out (a figure too large to store): the stages write no row
    // of theirs and record those they find. Null outside a refresh run.
    LeftOutClients* leftOut = nullptr;
    // The clients this run computes again; every other client's rows stand as the last
    // committed run left them. Null, or everyone(): a whole run.
    const ChangedClients* changed = nullptr;
    // The rows of SYSADM.MARGIN_TRN, where the run still holds them (after the SPAN stage): of
    // every client after a SPAN stage that computed everyone; else of at least the clients whose
    // SPAN rows it wrote again (`marginsRewritten`: the clients whose positions changed, and
    // the `changed` clients left out now or by the last committed run), the only clients a
    // later stage computes from them. Null otherwise.
    const std::vector<span::Position>* positions = nullptr;
    // What the client live margin keeps between runs; null outside an incremental refresh.
    KeptLiveMarginInputs* keptLiveMargin = nullptr;
    // The clients whose sysadm.symbolmargin rows this run's SPAN stage wrote again, when it
    // computed some clients only; null otherwise.
    const ChangedClients* marginsRewritten = nullptr;
    // What the benefit read of its baskets in the last committed run, for a run that computes
    // only some clients again; null outside a refresh run.
    KeptBasketInputs* keptBaskets = nullptr;
    // The clients whose day's peak the margin log weighs again: those of `changed`, or every
    // client where the clock has reached, since the last committed run, a stored peak time later
    // than that run's clock (KeptRefreshInputs::peakPassed: a rise kept behind it may stand now).
    // Null, or everyone(): every client.
    const ChangedClients* peakClients = nullptr;
    // The rows the client live margin wrote to sysadm.livemargin in this run, for the margin
    // log's peaks; left empty when that stage did not run. Null outside a refresh run.
    std::optional<std::vector<LiveMarginFigures>>* liveMarginWritten = nullptr;
    // The status boxes' trade count and latest trade time, as a run that is not incremental
    // counted them in its read of the trades (SQLite); null where it did not.
    const TradeTally* tradeTally = nullptr;
};

// The client live margin's options in a refresh: the request's boxes and option settings.
ClientLiveMarginParams clientLiveMarginParams(const RefreshContext& context);

// The stages built beside the frame, plugged in by the window. An empty stage is passed over
// together with its timing rows.
struct RefreshStages {
    using Stage = std::function<void(const RefreshContext&)>;
    // Margin runs only, between "MARGINBEN_START:" and "MARGINBEN_END:".
    Stage crossMarginBenefit;
    // Every run that computes, between "LIVEMARGIN_START:" and "LIVEMARGIN_END:".
    Stage clientLiveMargin;
    // Every run that computes, after "LIVEMARGIN_END:".
    Stage marginLogAndPeak;
    // Every run: after SHOWONLY_START, fills Grid1 inside the transaction (the run commits after it).
    Stage fillGrid;
    // After the commit: prepares the grid for sorting; SHOWONLY_END follows.
    Stage sortGrid;
    // The totals row and the status fields (trades, last trade time, last live rate).
    Stage showGridTotals;
    // The exchange margin summary and the window caption.
    Stage exchangeSummary;
    // The client live margin stage takes its trade figures from the open positions stage's read
    // of the trades (RefreshContext::tradeFigures), which then computes them too: set by
    // computingStages, whose client live margin does so.
    bool liveMarginFromPositionsRead = false;
    // The settings the stages were built with beyond the request (computingStages: the
    // benefit's clients, the client left out of the peak): other settings make a whole run.
    QStringList settings;
};

// The computing stages that follow the SPAN stage, as the window plugs them in: the
// cross-margin benefit of `benefitClients`, the client live margin of the request's options and
// the program-wide option settings, and the margin log with the day's peaks (leaving out the
// member id and `peakExcludedClient`). The grid stages stay empty.
RefreshStages computingStages(const QStringList& benefitClients, const QString& peakExcludedClient);

enum class RefreshOutcome {
    Done,    // every stage ran
    Busy,    // another job holds the job guard (or a transaction is open): nothing ran
    Failed,  // a stage failed: the result carries the error; before the commit nothing stays
};

struct RefreshResult {
    RefreshOutcome outcome = RefreshOutcome::Done;
    // The near expiries found by a margin run, for Text6, Text26 and Text27 (the boxes keep
    // their dates when the margin stages did not run or the run failed).
    std::optional<NearExpiryTexts> nearExpiries;
    QString error;  // why the run failed
    // The clients the run left out (a figure too large to store), sorted.
    QStringList leftOut;
    // What the window shows after the run: a failed run's error as the common error box; the
    // clients left out by a run that did not fail, as an alert.
    core::Outcome report;

    static RefreshResult busy();
};

// The refresh frame.
class LiveMarginRefresh {
public:
    LiveMarginRefresh(db::Database& db, RefreshStatus& status, RefreshStages stages = {});
    ~LiveMarginRefresh();

    void setStages(RefreshStages stages) { stages_ = std::move(stages); }
    void setStatus(RefreshStatus& status) { status_ = &status; }

    // Runs the refresh under the job guard: it takes the guard when it is free ("Show"), runs
    // inside it when the online cycle holds it for its refresh job (the guard's job is
    // kDataRefreshJob), and does not run (Busy) while another job holds it. Errors come back in
    // the result, never thrown; the refresh opens no box.
    RefreshResult run(const RefreshRequest& request);

    // The trade sums kept between incremental runs.
    const KeptTradeSums& keptTradeSums() const { return *keptTrades_; }
    // What the last committed run's results depend on besides the trades and prices.
    const KeptRefreshInputs& keptInputs() const { return *keptInputs_; }

    // MainWindow::followTradingCodeBasis: Check11 is enabled exactly while Check10 is ticked.
    static bool check11Enabled(bool check10Ticked) { return check10Ticked; }

private:
    // A table the margin stages fill per client, and its client column.
    struct ClientTable {
        QString table;
        QString column;
    };
    // The tables the SPAN stage rebuilds.
    static std::vector<ClientTable> spanTables(bool saveForComparison);
    // Deletes the clients' rows from the tables.
    void removeRows(const std::vector<ClientTable>& tables, const std::vector<std::string>& clients);
    RefreshResult runGuarded(const RefreshRequest& request);
    void runStage(const RefreshStages::Stage& stage, const RefreshContext& context, const char* startTag,
                  const char* endTag);

    db::Database& db_;
    RefreshStatus* status_;
    RefreshStages stages_;
    // The risk parameters the SPAN stage read in the last committed run, kept while
    // system.repcat$_param_file is unchanged (it changes about once a day, the refresh runs
    // every few minutes).
    std::unique_ptr<RiskParameterCache> riskParameters_;
    // The sums of the trades the last committed incremental run read.
    std::unique_ptr<KeptTradeSums> keptTrades_;
    // What the results depend on besides the trades and prices, as the last committed run found it.
    std::unique_ptr<KeptRefreshInputs> keptInputs_;
    // What the last committed run's client live margin read (balances, limits, SPAN sums).
    std::unique_ptr<KeptLiveMarginInputs> keptLiveMargin_;
    // The benefit's baskets as the last committed run read them.
    std::unique_ptr<KeptBasketInputs> keptBaskets_;
    // The clients the last committed run that computed left out: a run that computes only some
    // clients reports every other one as that run did.
    std::unique_ptr<LeftOutClients> keptLeftOut_;
};

// The timing log sysadm.performance: one row of a tag and the time it was written (the clock's
// "now"). The tags are stored as given, a trailing colon included.
namespace performancelog {
void write(db::Database& db, const QString& tag);
}

}  // namespace monitor
