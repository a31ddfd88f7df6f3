#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "trades/tradeeditstore.h"

// The futures and options turnover and the stored brokerage of a period, per client, per trade
// date, per expiry date or for the whole period: the figures of the turnover report window.
//
// Turnover is the quantity times a rate chosen by the basis; brokerage is the stored TRN_BROK,
// summed unchanged. Two halves are read: the turnover half (the trades with a price, and the
// exercise, assignment and closing rows only when asked) and the brokerage half (every trade of
// the period but the opening positions, '13'). One bound statement reads the brokerage half's
// trades; the turnover half is the part of them that passes its own tests, and every sum is
// made exactly in C++ (SQLite's SUM is binary), so "without brokerage only" compares an exact 0.
namespace trades {

// The "TurnOver Basis": the rate of the six turnover sums.
enum class TurnoverBasis {
    Premium,            // the trade price
    StrikePrice,        // futures strike + price, options the strike
    StrikePlusPremium,  // strike + price
    Exchange,           // the trade price; the strike for exercise and assignment rows
};

// What the window asks for, its boxes and ticks as they stand.
struct TurnoverRequest {
    QDate from;
    QDate to;
    TurnoverBasis basis = TurnoverBasis::Exchange;
    TradeTable table = TradeTable::Trades;   // "Custodian Trades"
    bool originalClientCode = false;         // lines per ORGCLIENTID; trades without one left out
    bool dateWise = false;                   // one line per trade date
    bool tradeTypeBreakup = false;           // lines split by trade type
    bool withoutBrokerageOnly = false;       // only lines whose brokerage sums to exactly 0
    bool consolidated = false;               // one line for the period (per trade type)
    bool includeExchangeCode = false;        // the clearing member's own code counted
    bool includeExerciseAssignment = false;  // 'EX'/'AS' rows in the turnover
    bool includeClosing = false;             // 'CL' rows in the turnover
    QString instrumentType;                  // "FUTIDX" ...; empty or "All": any
    QString branch;                          // the client master's BRANCHIND as stored; empty: any
    QString subBranch;
    QString group;        // GROUPCLIENT
    QString clientFrom;   // empty: no range; else clientFrom..clientTo
    QString clientTo;     // empty with clientFrom filled: no client
    QString clientGroup;  // sysadm.acgroup GROUPID
    QString userId;
};

// One line of the result. Keys not grouped on are empty.
struct TurnoverLine {
    QDate tradeDate;  // the trade date (date-wise) or the expiry date (expiry-wise)
    QString client;
    QString name;
    QString branch;  // a client without a branch: "HO"
    QString group;
    QString subBranch;
    QString tradeType;  // "FDLY", "FUTEXP", "OPTDLY", "OPEXP" or empty
    core::Decimal futBuy{0};
    core::Decimal futSale{0};
    core::Decimal futTurn{0};
    core::Decimal optBuy{0};
    core::Decimal optSale{0};
    core::Decimal optTurn{0};
    core::Decimal brokerage{0};

    core::Decimal totalTurn() const { return optTurn + futTurn; }
    // Adds the other line's figures to this line's.
    void addFigures(const TurnoverLine& other);
};

// The trade type of an instrument type and trade status: FUT '11' "FDLY", FUT 'CL' "FUTEXP",
// OPT '11' "OPTDLY", OPT 'EX'/'AS' "OPEXP"; any other pair empty.
QString tradeType(const QString& instrumentType, const QString& status);

// The bound statement that reads the trades of the request (the brokerage half's rows).
struct TurnoverStatement {
    QString sql;
    db::Binds binds;
};
TurnoverStatement turnoverStatement(const TurnoverRequest& request);

// The lines per client (or per trade date with dateWise; or one per period with consolidated),
// ordered by their keys. Throws db::DbError when the read fails.
QList<TurnoverLine> readTurnover(db::Database& db, const TurnoverRequest& request);
// One line per expiry date (the grouping ticks ignored; "Original Client Code Basis" still applies).
QList<TurnoverLine> readTurnoverByExpiry(db::Database& db, const TurnoverRequest& request);

// The result grid: what the first column holds.
enum class TurnoverGridMode { Client, Date, Expiry };
// The 11 headings, the first one "Code", "Date" or "Expiry date".
QStringList turnoverHeadings(TurnoverGridMode mode);
// The 11 cells of a line: the code (or the date as dd-MM-yyyy), name, branch, the six
// turnovers, the total turnover and the brokerage, figures with two decimals.
QStringList turnoverCells(const TurnoverLine& line, TurnoverGridMode mode);
// The totals row: columns 1 to 3 empty, then the sums of columns 4 to 11 with two decimals.
QStringList turnoverTotals(const QList<TurnoverLine>& lines);

}  // namespace trades
