#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/db/database.h"
#include "monitor/refresh/marginlog.h"

namespace monitor {

// Whose positions the refresh takes: option "C" (clients: every account but the member's own),
// "P" (the member's own account only) or "All".
enum class AccountSelection { Clients, Own, All };

// What the refresh computes: "All", "P/L Only" or "Margin Only".
enum class LiveMarginScope { All, PlOnly, MarginOnly };

// The main window's options and the settings the client live margin reads.
struct ClientLiveMarginParams {
    QDate businessDate;       // gCurDate
    QDate previousCloseDate;  // gPClosDate, the fallback date of prices; invalid when not set
    QString clientCode;       // the client box (Text2), as typed; empty: every client
    AccountSelection accounts = AccountSelection::All;  // Option1 "C", Option2 "P", Option3 "All"
    LiveMarginScope scope = LiveMarginScope::All;  // Option4 "All", Option5 "P/L Only", Option6 "Margin Only"
    bool calcOptionValue = false;                  // Check4 "Calc Option Value": the day's option premium
    QString memberId;                              // gMemberId: the member's own account
    QString optPl;                                 // gOptPl: "SAMEDAY" or "DAILYMTM"
    QString optPlClient;                           // gOptPlClient: "Y" or "N"

    friend bool operator==(const ClientLiveMarginParams&, const ClientLiveMarginParams&) = default;
};

struct TradeFigures;
class LeftOutClients;  // monitor/refresh/leftoutclients.h
class ChangedClients;  // monitor/refresh/changedclients.h

// What the client live margin read from the ledger (sysadm.partytrn) and the client master's
// limits (SYSADM.PARTYMST) in the last committed refresh run, for the options it ran with, and
// the SPAN and exposure it summed from sysadm.symbolmargin. A run that computes only some clients
// is one in which neither the ledger nor the client master changed since that run
// (KeptRefreshInputs makes the run whole otherwise), so it takes their balances and limits from
// here instead of reading the tables again; of sysadm.symbolmargin it reads only the rows the
// SPAN stage wrote again in this run (and those of a client left out since). What a run reads stays pending
// until its transaction has committed; a committed run that did not read (or did not run the stage) leaves
// nothing kept. Used on the refresh's connection and thread only.
class KeptLiveMarginInputs {
public:
    KeptLiveMarginInputs();
    ~KeptLiveMarginInputs();
    KeptLiveMarginInputs(const KeptLiveMarginInputs&) = delete;
    KeptLiveMarginInputs& operator=(const KeptLiveMarginInputs&) = delete;

    // The run's transaction has committed: what it read (or took from here) is kept.
    void commit();
    // Forgets everything: the next run reads the tables.
    void clear();
    bool holdsInputs() const { return kept_ != nullptr; }

    // What the client live margin keeps (its own type), as the last committed run left it, and
    // what this run read or took.
    struct Inputs;
    const std::shared_ptr<const Inputs>& kept() const { return kept_; }
    void setPending(std::shared_ptr<const Inputs> inputs) { pending_ = std::move(inputs); }

private:
    std::shared_ptr<const Inputs> kept_;
    std::shared_ptr<const Inputs> pending_;
};

// The refresh step that brings everything known about a client into one row: ledger balance,
// SPAN and exposure net of the cross-margin benefit (a negative total counts as 0), the day's
// option premium, mark-to-market of futures and P/L of options, bought and sold option values,
// the benefit and the client's limit. Every figure is summed as an exact decimal in the
// program: the trade figures from one read of the trades (monitor/refresh/tradepass.h), the rest from
// the ledger, the margin tables and the client master. The rows fill SYSADM.LIVEMARGIN1, which
// then replaces sysadm.livemargin row for row.
//
// Reads sysadm.partytrn, sysadm.fotrnmast, sysadm.fodailyprice, SYSADM.PARTYMST,
// sysadm.symbolmargin and SYSADM.SYMBOLMARGIN_BEN. Runs inside the caller's transaction (a
// savepoint of its own guards its statements); the caller writes the timing rows around it.
class ClientLiveMargin {
public:
    // `kept` (when given): the balances, limits and SPAN and exposure sums of the last committed
    // run, used by a run that computes some clients only, and what this run reads left there
    // pending. `marginsRewritten`: the clients whose sysadm.symbolmargin rows the run's SPAN stage
    // wrote again (null: any, so the kept sums of the table are not taken).
    explicit ClientLiveMargin(db::Database& db, KeptLiveMarginInputs* kept = nullptr,
                              const ChangedClients* marginsRewritten = nullptr)
        : db_(db), kept_(kept), marginsRewritten_(marginsRewritten) {}

    // `tradeFigures`: the trade figures the refresh's read of the trades already gave (the open
    // positions stage); taken when they were computed for these params, else the trades are
    // read here.
    // The clients in `leftOut` get no row; nor does a client with a figure that the table cannot
    // hold (or beyond 38 digits), which is recorded there (when given).
    // `changed` (when given and not everyone): only those clients' rows are computed and
    // replaced, in both tables; every other client's rows stand as they are.
    // `written` (when given): set to the rows written to sysadm.livemargin, their figures as the
    // table holds them (rounded to the columns' scales half away from zero, to the scale exactly),
    // for the margin log's peaks.
    void run(const ClientLiveMarginParams& params, const TradeFigures* tradeFigures = nullptr,
             LeftOutClients* leftOut = nullptr, const ChangedClients* changed = nullptr,
             std::optional<std::vector<LiveMarginFigures>>* written = nullptr);

private:
    db::Database& db_;
    KeptLiveMarginInputs* kept_;
    const ChangedClients* marginsRewritten_;
};

}  // namespace monitor
