#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "monitor/refresh/clientlivemargin.h"
#include "monitor/refresh/refresh.h"

// One read of the trade table for the live refresh. The open trades (traded on or before the
// business date in contracts expiring on or after it) make both the open positions of
// SYSADM.MARGIN_TRN and the figures of the client live margin that come from trades (P/L, option
// premium and values); with "Calc Option Value" the day's trades in expired contracts are read
// too, for the day's option premium. Each row's roles are decided here from its columns, with
// the database's NULL rules (a member id, client code or trading code that is NULL compares with
// nothing), and every amount is summed as an exact decimal, per client and where needed per
// contract. No statement per row: one read of the trades, one of the day's prices.
//
// SQLite reads the trades with a prepared statement on the raw handle; PostgreSQL streams them
// with COPY ... TO STDOUT and parses NUMERIC from its text.

namespace monitor {

// The client live margin's "kept when not 0" (a ledger balance, a limit, bought and sold
// option values): the sum taken to 6 places (the database's ROUND, half away from zero) and
// compared with 0, as the statement the figures were once computed by did; NULL is never kept.
bool keptAsNonZero(const core::Decimal& sum);

// A client code as the tables hold it (UTF-8), or nothing for NULL.
using ClientCode = std::optional<std::string>;

// What the open positions stage takes from the trades.
struct PositionOptions {
    QDate businessDate;
    QString clientCode;                                // Text2, as typed; empty: every client
    QString memberId;                                  // the own trading member id; empty is NULL
    ClientSelection selection = ClientSelection::All;  // "C" / "P" / "All", on ORGCLIENTID
    bool pseudoClients = false;                        // Check10: the positions per trading code too
    bool allCodesAsPro = false;                        // Check11: every trading code as the member id
};

// The rows of SYSADM.MARGIN_TRN: the net quantity of each client (or pseudo-client) and contract,
// MINIFTY folded into NIFTY, never 0.
struct OpenPositionRows {
    struct Contract {
        std::optional<std::string> instrumentType, symbol, expiryDate, securityName, optionType;
        core::Decimal strike;  // 0 where the trades have none
    };
    struct Row {
        std::uint32_t code = 0;      // in codes
        std::uint32_t contract = 0;  // in contracts
        core::Decimal quantity;
    };
    std::vector<ClientCode> codes;
    std::vector<Contract> contracts;
    std::vector<Row> rows;
    // The codes (clients and pseudo-clients) whose quantities or amounts went beyond the 38
    // digits of an exact decimal: they have no rows.
    std::vector<std::string> beyondExactRange;
};

// The trade figures of one client in the client live margin: the row of the trade branch
// (day's premium, P/L, option values) when the client has one, and with the client option P/L
// flag "Y" the row of the other accounts' options reckoned per contract.
struct ClientTradeFigures {
    ClientCode client;
    bool hasTradeRow = false;
    core::Decimal pl, buyOpt, sellOpt, optPremMtm, optPrem, optPremMgn, optOpenVal;
    bool hasContractRow = false;
    core::Decimal contractPl, contractPremMtm;  // NULL where no contract gives one, as SQL's SUM
};

struct TradeFigures {
    ClientLiveMarginParams params;  // the options they were computed for
    std::vector<ClientTradeFigures> clients;
    // The clients whose figures went beyond the 38 digits of an exact decimal: they have no
    // entry in `clients`, and the client live margin leaves them out.
    std::vector<ClientCode> beyondExactRange;

    // True when the figures answer `p` (the same options and settings).
    bool computedFor(const ClientLiveMarginParams& p) const;
};

struct TradePassResult {
    OpenPositionRows positions;
    std::optional<TradeFigures> figures;
};

// Reads the trades once for what is asked: the open positions (positions given) and the client
// live margin's trade figures (liveMargin given). When both are asked for different business
// dates or client boxes, each gets a read of its own. Runs inside the caller's transaction (in
// one of its own when there is none). Throws db::DbError.
TradePassResult readTrades(db::Database& db, const PositionOptions* positions,
                           const ClientLiveMarginParams* liveMargin);

}  // namespace monitor
