#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "monitor/refresh/changedclients.h"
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
// with COPY ... TO STDOUT and parses NUMERIC from its text. A read of every trade reads them a
// batch ahead on a thread of its own (db::PrefetchedRows) while the pass sums the rows before.

namespace monitor {

// The client live margin's "kept when not 0" (a ledger balance, a limit, bought and sold
// option values): the sum taken to 6 places (the database's ROUND, half away from zero) and
// compared with 0, as the statement the figures were once computed by did; NULL is never kept.
bool keptAsNonZero(const core::Decimal& sum);

// What the open positions stage takes from the trades.
struct PositionOptions {
    QDate businessDate;
    QString clientCode;                                // Text2, as typed; empty: every client
    QString memberId;                                  // the own trading member id; empty is NULL
    ClientSelection selection = ClientSelection::All;  // "C" / "P" / "All", on ORGCLIENTID
    bool pseudoClients = false;                        // Check10: the positions per trading code too
    bool allCodesAsPro = false;                        // Check11: every trading code as the member id

    friend bool operator==(const PositionOptions&, const PositionOptions&) = default;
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
    // digits of an exact decimal: they have no rows. Every such code, whoever the rows are of.
    std::vector<std::string> beyondExactRange;
    // False when the rows (with their codes and contracts) are only those of the codes a read of
    // the added trades changed (TradePassResult::changed), not every code's.
    bool everyone = true;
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
    // False when `clients` and `beyondExactRange` hold only the clients a read of the added
    // trades changed (TradePassResult::changed): enough for a stage that computes only those.
    bool everyone = true;

    // True when the figures answer `p` (the same options and settings).
    bool computedFor(const ClientLiveMarginParams& p) const;
};

// What a read hands on of the positions and figures: every code's, or, after a read of the added
// trades only, the changed codes' alone (a whole read hands on everyone's either way). A code is
// matched as the tables store it: the empty code is NULL.
enum class HandOn { Everyone, Changed };

// Of the codes a read of the added trades changed, those whose positions it hands on besides the
// codes whose positions changed (the code as the tables store it: NULL for the empty one).
// Without it, the positions of every changed code.
using PositionsAlsoOf = std::function<bool(const ClientCode&)>;

// The trade status boxes' figures as a whole read of the trades counted them: the trade rows of
// every day but opening positions (status '13'), and the latest TRADE_TIME among them (empty
// when none), as livegrid::readStatus() reads them.
struct TradeTally {
    qint64 trades = 0;
    QString lastTradeTime;
};

struct TradePassResult {
    OpenPositionRows positions;
    std::optional<TradeFigures> figures;
    // The codes (clients and pseudo-clients) whose figures this read changed: everyone after a
    // whole read; after a read of the added trades only, the codes of the rows that counted and
    // the clients holding a contract whose price moved.
    ChangedClients changed;
    // Of those, the codes whose positions changed (the codes of the rows that counted).
    ChangedClients positionsChanged;
    // Asked for (tallyTrades) of a whole read of every client's trades on SQLite, which reads
    // every row of the table either way: none otherwise, or where a counted time is no text.
    std::optional<TradeTally> tally;
};

// Where each code's rows stand in SYSADM.MARGIN_TRN on SQLite, as the positions stage wrote them
// with the sums they came from: their ROWIDs, by code as the table stores it (the empty code for
// NULL). Known from a run that replaced every row; a later run that replaces some codes' rows
// takes theirs out and records the ones it writes, so that it deletes by ROWID instead of
// scanning the table (which has no index on the client code). The table is the refresh's own,
// but another refresh of the database writes it too: the table's ROWID sequence and row count
// show that, and the ROWIDs are then no longer known.
struct PositionRowIds {
    bool known = false;
    std::unordered_map<std::string, std::vector<qint64>> byCode;
    qint64 rows = 0;      // in byCode
    qint64 sequence = 0;  // the table's ROWID sequence after the rows were written
};

// What the live refresh keeps between runs so that a run reads only the trades added since the
// last one: the sums of one read of the trades (the positions per client or pseudo-client and
// contract, the client live margin's trade figures per client and, for the client option P/L
// flag "Y", per client and contract), the prices the figures were valued at, the options they
// were read for, and where the trade table stood: the highest ROW_ID read, how many rows there
// were up to it, and the table's change stamp (core/schema/tradechanges.h).
//
// A run adds the trades above the highest ROW_ID to the kept sums when all of this holds, and
// otherwise reads every trade again (a whole read, as without kept sums) and keeps the new sums:
//   - the same connection (the same database);
//   - the same options: the business date, the client box, the member id, "C"/"P"/"All", the
//     trading-code basis and "all codes as PRO", and the client live margin's (its scope, "Calc
//     Option Value", the previous closing date, the option P/L settings). A new business date, a
//     changed box or setting makes a whole read;
//   - the same change stamp with its triggers in place: no trade updated in a column the
//     refresh reads, re-assigned, cancelled or deleted (by this program or any other) since the
//     last read. The stamp is read first, so a change committed while the run reads shows at
//     the next run at the latest;
//   - the prices: the business date's and the previous close's rows of sysadm.fodailyprice are
//     read again each run (a read of a day's prices, not of the trades) and compared exactly with
//     those the sums were valued at. The sums keep each client's quantities per contract apart
//     from what the figures value at a price, so a moved price revalues only the contracts whose
//     price moved, and their holders are among the clients the run changed;
//   - after the added trades are read: the rows up to the highest ROW_ID now read are the rows
//     kept plus those added (schema::tradechanges::noneUnseen(): on PostgreSQL by the insert
//     count, elsewhere by counting them). A trade that another connection committed late under a
//     lower ROW_ID (its insert began before one that committed first), or a row given its ROW_ID
//     by hand, shows here.
// The refresh computes every later stage (SPAN and exposure, the benefit, the clients' figures
// with the ledger, limits and client master, the log and peak) again each run from the positions
// and figures these sums give, reading its other tables as before: a new risk-parameter file,
// exposure percentages, a changed limit or ledger reach the tables at the next run as they did.
//
// The sums change only inside a refresh's transaction: a read takes them out, and only commit(),
// once the transaction has committed, keeps what the run read. A run rolled back leaves nothing,
// and the next run reads every trade. Used on the refresh's connection and thread only.
class KeptTradeSums {
public:
    KeptTradeSums();
    ~KeptTradeSums();
    KeptTradeSums(const KeptTradeSums&) = delete;
    KeptTradeSums& operator=(const KeptTradeSums&) = delete;

    // The refresh's transaction has committed: the sums of its read are kept.
    void commit();
    // Forgets everything: the next read is a whole one.
    void clear();
    // True while sums are kept (or read by a run not yet committed).
    bool holdsSums() const { return kept_ != nullptr || pending_ != nullptr; }

    // The figures of every client, from the sums of the last read (before or after its commit);
    // none when no sums are held or they were read without the client live margin.
    std::optional<TradeFigures> everyonesFigures() const;

    // The ROWIDs of the positions written with the sums of the last read (not yet committed, or
    // committed); none when no sums are held.
    PositionRowIds* positionRowIds();

    // How many reads read every trade, and how many only the trades added.
    int wholeReads() const { return wholeReads_; }
    int addedReads() const { return addedReads_; }

    struct State;

private:
    friend TradePassResult readTrades(db::Database&, const PositionOptions*, const ClientLiveMarginParams*,
                                      KeptTradeSums*, HandOn, const PositionsAlsoOf*, bool);
    TradePassResult read(db::Database& db, const PositionOptions* positions,
                         const ClientLiveMarginParams* live, HandOn handOn, const PositionsAlsoOf* also);

    std::unique_ptr<State> kept_;
    std::unique_ptr<State> pending_;
    int wholeReads_ = 0;
    int addedReads_ = 0;
};

// Reads the trades once for what is asked: the open positions (positions given) and the client
// live margin's trade figures (liveMargin given). When both are asked for different business
// dates or client boxes, each gets a read of its own. Runs inside the caller's transaction (in
// one of its own when there is none). With `kept`, a read of one pass takes the kept sums and
// adds only the trades added since (see KeptTradeSums); the two reads of different options
// clear them. `handOn` says whose positions and figures a read of the added trades hands on;
// with Changed and `positionsAlsoOf`, the positions only of the codes whose positions changed and
// of the changed codes it names. With `tallyTrades`, a whole read without `kept` also counts
// the status boxes' figures where it can (TradePassResult::tally). Throws db::DbError.
TradePassResult readTrades(db::Database& db, const PositionOptions* positions,
                           const ClientLiveMarginParams* liveMargin, KeptTradeSums* kept = nullptr,
                           HandOn handOn = HandOn::Everyone, const PositionsAlsoOf* positionsAlsoOf = nullptr,
                           bool tallyTrades = false);

}  // namespace monitor
