#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/db/database.h"
#include "margin/span/livemargin.h"
#include "monitor/refresh/clientlivemargin.h"
#include "monitor/refresh/refresh.h"
#include "monitor/refresh/tradepass.h"

namespace monitor {

class LeftOutClients;

// The first margin stage of the live refresh: the open positions of the business date into
// SYSADM.MARGIN_TRN, one row per client (or pseudo-client) and contract with a non-zero net
// quantity. MINIFTY folds into NIFTY; trades of every status count, dated on or before the
// business date, in contracts expiring on or after it.
//
// Pseudo-clients ("Calc Mgn on Trading Code Basis"): the code "*#" + trading code + "#*", the
// trading code being the trade's ORGCLIENTID or, where that is empty or "Compulsory Consider
// all Code as PRO" is ticked, the member id.
//
// The trades are read once (readTrades, monitor/refresh/tradepass.h) and summed exactly in the program;
// the same read can give the client live margin its trade figures.
class OpenPositions {
public:
    explicit OpenPositions(db::Database& db) : db_(db) {}

    // Empties SYSADM.MARGIN_TRN and fills it; writes MARGINTRN_START before the inserts and
    // MARGINTRN_END and MARGINTRNUPD_START after them. Runs inside the refresh's transaction.
    // With `liveMargin` (and `figures`) the read of the trades also gives the client live
    // margin's trade figures of those options, into *figures. With `positions` the rows written
    // are also handed on as the SPAN stage reads them, so that it need not read them back.
    // A client (or pseudo-client) whose quantities or amounts go beyond 38 digits has no rows;
    // it is recorded in `leftOut` when given. With `kept`, the read takes the sums kept by the
    // last run and adds the trades added since, where nothing else changed (KeptTradeSums);
    // then only the rows of the clients and pseudo-clients those trades reached are replaced.
    // `changed`, when given, names the codes whose positions or figures the run changed: those,
    // and the holders of a contract whose price moved (everyone after a whole read, which
    // replaces every row). `positions` and `figures` hold every code's, or with `handOn`
    // Changed, after a read of the added trades, only those of the codes in `changed`
    // (TradeFigures::everyone says which); with `positionsAlsoOf` too, `positions` holds only the
    // rows of the codes whose positions changed and of the changed codes it names.
    // `positionsChanged`, when given, names of those the codes whose positions changed (the rows
    // replaced). `tally`, when given, takes the status boxes' figures a whole read without `kept`
    // counted where it could (TradePassResult::tally). Returns the number of rows written.
    //
    // `writeWithin`, when given, is called once the outputs are set, with the function that
    // writes the rows: the caller's own work runs around the write, which it calls once (it is
    // called after it returns otherwise).
    using WriteWithin = std::function<void(const std::function<void()>& write)>;
    int rebuild(const RefreshRequest& request, const QDate& businessDate,
                const ClientLiveMarginParams* liveMargin = nullptr,
                std::optional<TradeFigures>* figures = nullptr,
                std::vector<span::Position>* positions = nullptr, LeftOutClients* leftOut = nullptr,
                KeptTradeSums* kept = nullptr, ChangedClients* changed = nullptr,
                HandOn handOn = HandOn::Everyone, ChangedClients* positionsChanged = nullptr,
                const PositionsAlsoOf* positionsAlsoOf = nullptr, std::optional<TradeTally>* tally = nullptr,
                const WriteWithin& writeWithin = {});

private:
    db::Database& db_;
};

}  // namespace monitor
