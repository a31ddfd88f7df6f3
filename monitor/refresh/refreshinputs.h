#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/db/database.h"
#include "monitor/refresh/refresh.h"

namespace monitor {

// What the live refresh's results depend on besides the trades and the day's prices, as the last
// committed run found it. An incremental run computes again only the clients that new trades and
// moved prices reach (the trade read decides which); every other client's rows stand as that run
// left them. That holds only while nothing else they were computed from has changed. Any change
// here makes the run a whole one for every stage (RefreshContext::changed everyone):
//
//   - the tables the stages read, other than the trades (sysadm.fotrnmast, watched by the trade
//     sums' own stamp) and the prices (sysadm.fodailyprice, compared by the trade read), through
//     their change stamp (core/schema/inputchanges.h, every connection and program alike; on
//     SQLite the risk parameters' rows added or removed show in that table's state instead):
//       open positions   only the trades and prices;
//       SPAN, exposure   system.repcat$_param_file (the risk parameters: a new file counts here,
//                        the SPAN stage's own row-kind change does not), sysadm.FOMTMPER (exposure
//                        percentages), sysadm.OTM_POSITION, sysadm.CONTRACTS (near expiries);
//       the benefit      sysadm.crossmargin, system.repcat$_param_file, sysadm.FOMTMPER;
//       client figures   sysadm.partytrn (ledger), sysadm.PARTYMST (client master, limits);
//       grid             sysadm.PARTYMST (branch, group), sysadm.holding (holdings);
//     the margin tables (MARGIN_TRN, FOMARG, symbolmargin, SYMBOLMARGIN_BEN, LIVEMARGIN,
//     MARGIN_MAX and the rest) are the refresh's own, written by it in every run. The deposits
//     are read by no stage. The status boxes and the exchange summary (sysadm.SECUFNO, FOMARGIN)
//     are read whole every run and need no watch;
//   - a stamp that is missing (the counters or a trigger missing: the start-up makes them);
//   - the request's options and settings: every box, the business date, the previous close, the
//     member id, the option P/L settings, the company name ("SHOW SAVED DATA" runs compute
//     nothing and leave this alone);
//   - the settings the stages were built with (RefreshStages::settings: the benefit's clients,
//     the client left out of the peak);
//   - the day the near expiries are counted from (the clock's day, as the SPAN stage takes it):
//     an expiry passing makes the next run a whole one;
//   - another connection: the kept results belong to one database.
//
// It keeps too the clock of the last committed run (RefreshContext::now), for the day's peaks: a
// code of SYSADM.MARGIN_MAX keeps only its rows of the latest time, so a client's peak that rose
// behind a row of its code later than the run's clock (a clock set back, another desk's clock
// ahead) was not kept, and its client, unchanged since, is not computed again. peakPassed() says
// whether the clock has since reached such a time; the margin log then weighs every client's peak
// (RefreshContext::peakClients), while the other stages still compute only what changed. A clock
// set back reaches no such time: the rises kept back stay behind the same rows.
//
// Kept only once the run's transaction has committed; a run that fails keeps nothing, and the
// run after it is a whole one. Used on the refresh's connection and thread only.
class KeptRefreshInputs {
public:
    KeptRefreshInputs();
    ~KeptRefreshInputs();
    KeptRefreshInputs(const KeptRefreshInputs&) = delete;
    KeptRefreshInputs& operator=(const KeptRefreshInputs&) = delete;

    // Reads what the run depends on (inside the run's transaction, before any stage reads) and
    // keeps it pending, with `now`, the run's clock; true when it differs from what the last
    // committed run kept, or nothing was kept: the run must be a whole one. Throws db::DbError.
    bool changedSince(db::Database& db, const RefreshRequest& request, const QStringList& stageSettings,
                      const QDateTime& now);
    // After changedSince() found no change: whether SYSADM.MARGIN_MAX holds a time after the last
    // committed run's clock and not after `now` (as the table compares them).
    bool peakPassed() const { return peakPassed_; }
    // The run's transaction has committed: what it read is kept.
    void commit();
    // Forgets everything: the next run is a whole one.
    void clear();
    bool holdsInputs() const { return kept_ != nullptr; }
    // How many runs found a change (or nothing kept), and how many found none.
    int changedRuns() const { return changedRuns_; }
    int unchangedRuns() const { return unchangedRuns_; }

    struct Inputs;

private:
    std::unique_ptr<Inputs> kept_;
    std::unique_ptr<Inputs> pending_;
    bool peakPassed_ = false;
    int changedRuns_ = 0;
    int unchangedRuns_ = 0;
};

}  // namespace monitor
