#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "core/globals.h"
#include "core/schema/tradechanges.h"
#include "monitor/refresh/changedclients.h"
#include "monitor/refresh/tradepass.h"

// The live margin grid of the main window (Grid1): one row per client of sysadm.livemargin with
// its margins, balances and limit, the column totals (GridTotal) and the three status boxes
// beneath (number of trades, last trade time, last live rate). Plain values here; the window
// part (monitor/ui/livegridview.h) writes them into the grids and boxes.
//
// Every figure is an exact decimal, read from the table as it stands and computed exactly; the
// grid's own roundings (lakhs and two decimals, the totals to whole numbers) round a value
// exactly halfway to the even digit. Binary doubles are made only for the grid widget's display
// (displayValue()).
//
// Columns count from 0: column 0 is the empty column a user clicks to open the client detail,
// column 1 the client code, columns 2 to 17 the figures.
namespace monitor::livegrid {

constexpr int kColumns = 18;
// The grid never shows fewer rows; from 14 clients on it shows two rows more than the clients.
constexpr int kMinimumRows = 15;

enum Column : int {
    ClickColumn = 0,
    Code = 1,
    Span = 2,
    ExpoMargin = 3,
    PremiumMargin = 4,
    InitMargin = 5,
    Fin = 6,
    Holding = 7,
    ProfitLoss = 8,
    CrossMarginBenefit = 9,
    MarginShort = 10,
    TotalMargin = 11,
    OptPrem = 12,
    OptionPremMtm = 13,
    ProfitLossPercent = 14,
    OptOpenValue = 15,
    ClientLimit = 16,
    Limit70 = 17,
};

// The header captions, by column.
QStringList captions();
// Columns shown with exactly two decimals (the client's limit and 70 % of it); every other
// figure is shown as it is.
bool showsTwoDecimals(int column);

// Text colours of the cells: black (0, 0, 0), red (255, 0, 0), blue (0, 0, 255).
enum class TextColour : quint8 { Black, Red, Blue };

// What the grid reads from the main window and the settings.
struct Request {
    bool workingClientsOnly = true;                 // Check2 "Show Working Clients only"
    bool optionPlInSpan = false;                    // Check3 "Include Option P/L into SPAN"
    QString clientCode;                             // Text2, as typed; empty: every client
    QString branch;                                 // Text15
    QString group;                                  // Text17
    QString detFigureIn = functions::gDetFigureIn;  // "A": amounts as stored; else lakhs
    QString figureIn = functions::gFigureIn;        // the totals' unit (with detFigureIn)

    bool operator==(const Request&) const = default;
};

// One client as sysadm.livemargin (with the holding) gives it. The figures the table may hold
// empty are NULL then; the others are read with 0 for an empty value.
struct Source {
    QString clientCode;
    core::Decimal span =
        core::Decimal::null();  // with "Include Option P/L into SPAN": plus bought, less sold options
    core::Decimal expoMargin = core::Decimal::null();          // MTMVALUE
    core::Decimal fin = core::Decimal::null();                 // FINBAL
    core::Decimal profitLoss = core::Decimal::null();          // PL
    core::Decimal premiumMargin;                               // OPT_PREM_MGN
    core::Decimal optPrem;                                     // OPT_PREM
    core::Decimal crossMarginBenefit = core::Decimal::null();  // CMB
    core::Decimal initMargin =
        core::Decimal::null();    // the table's SPAN plus OPT_PREM_MGN, never the options
    core::Decimal holding;        // the holding's VALUE
    core::Decimal optionPremMtm;  // OPTPREM_MTM
    core::Decimal optOpenValue;   // OPT_OPEN_VAL
    core::Decimal clientLimit;    // CL_LIMIT
};

// Figures by column; NULL where the grid shows nothing.
using Figures = std::array<core::Decimal, kColumns>;
// A row of figures that are all NULL.
Figures noFigures();

// One grid row: the client code, the figures by column (NULL where the grid shows nothing) and
// the text colour of each cell.
struct Row {
    QString clientCode;
    Figures figures = noFigures();
    std::array<TextColour, kColumns> colours{};
};

struct Result {
    std::vector<Row> rows;        // one per client, in the order of their codes (see Fill())
    int rowCount = kMinimumRows;  // rows the grid shows (the rest stay empty)
};

// The rows a grid of that many clients shows.
int gridRowCount(int clients);

// The grid row of one client. With detFigureIn exactly "A" the amounts are shown as stored,
// otherwise in lakhs (divided by 100000, rounded to two decimals, a half to the even digit).
// The P/L % (P/L / FIN x 100, 0 without a balance) is the same in either unit, rounded to two
// decimals, a half to the even digit.
Row makeRow(const Source& source, const QString& detFigureIn);

// Reads the clients the request selects and makes their rows, in the order of the client codes
// (an empty code first, then by the codes' bytes, so that both backends give the same order; the
// rows of a code that holds several holding rows by the holding's value). Throws db::DbError.
Result Fill(db::Database& db, const Request& request);

// The grid as the last committed refresh left it, so that a refresh that computed only some
// clients reads back only their rows of sysadm.livemargin: fill() then gives exactly what Fill()
// reads at that moment, rows, order and all. It keeps every other client's row as it was, which
// holds while all of this holds:
//   - the refresh's changed clients (RefreshContext::changed) are some clients, not everyone:
//     every other client's live margin row stands as the last committed run left it, and every
//     table a row joins (the holding, the client master of the branch and group boxes) and every
//     trade row that was there is unchanged (a change makes the refresh a whole run);
//   - the same request and the same connection;
//   - the last fill was kept (commit()) after its refresh committed, and every refresh of the
//     frame since fills through this grid.
// "Show Working Clients only" shows a client with any trade row: a shown client stays shown while
// no trade is deleted; a row it left out (no trade then) is looked up again each time, since a new
// trade of any kind makes its client a working one. Otherwise every row is read (Fill()).
// Used on one connection and thread at a time.
class KeptGrid {
public:
    // The grid of the request after a refresh that computed `changed` (null: everyone). What it
    // reads stays pending until commit(). Throws db::DbError; nothing is pending then.
    Result fill(db::Database& db, const Request& request, const ChangedClients* changed);
    // The refresh of the last fill committed: its rows are the ones kept from now on.
    void commit();
    // Drops what was kept: the next fill reads every row.
    void clear();

    // Fills that read every row, and fills that read the changed clients' rows alone.
    int wholeFills() const { return wholeFills_; }
    int partialFills() const { return partialFills_; }

private:
    struct State {
        QString connection;
        Request request;
        Result result;
        std::vector<ClientCode> codes;  // by row of the result (NULL for an empty code)
        // The codes of the rows the request selects but "Show Working Clients only" left out.
        std::vector<ClientCode> notWorking;
    };
    State readAll(db::Database& db, const Request& request) const;
    State readChanged(db::Database& db, const State& kept, const ChangedClients& changed) const;

    std::optional<State> kept_;
    std::optional<State> pending_;
    int wholeFills_ = 0;
    int partialFills_ = 0;
};

// The totals row (GridTotal): columns 2 to 17 hold the exact column totals of the rows (an
// empty cell counts 0), columns 0 and 1 NULL. The totals are divided into lakhs (not rounded)
// when detFigureIn is not "L" and figureIn is not "A"; otherwise they are rounded to whole
// numbers, a half to the even digit (the window's own rounding). The P/L % is no column total:
// it is the total P/L over the total FIN x 100 (0 when the FIN total is 0), both taken as the
// exact column totals before that conversion, and rounded as a row's P/L % is.
Figures ShowGridTotal(const std::vector<Row>& rows, const QString& detFigureIn, const QString& figureIn);

// The status boxes.
struct Status {
    qint32 trades = 0;      // Text8 "No Of Trades"
    QString lastTradeTime;  // Text1 "Last Trade Time"
    QString lastCloseTime;  // Text25 "Last Close Time (BroadCast)"
};

// Trade rows of every day, opening positions (status '13') left out.
qint32 GetNoOfTrades(db::Database& db);
// The latest TRADE_TIME of those rows; empty when there is none.
QString GetLastTrdTime(db::Database& db);
// The time of the business day's last live rate (a non-zero RATE of SYSADM.SECUFNO, LTIME
// seconds after 01-01-1980 00:00) as "dd-MM-yyyy hh:mm:ss"; empty when there is none or the
// live-rate table has not been created.
QString GetLastclosTime(db::Database& db, const QDate& businessDate);
Status readStatus(db::Database& db, const QDate& businessDate);

// The status boxes of a refresh every few seconds, read at the cost of the trades added since the
// last read instead of a pass over the whole trade table: read() gives exactly what readStatus()
// reads at that moment. It keeps the count and the latest time of the trades up to a ROW_ID and
// adds those of the rows above it when all of this holds, and otherwise reads every trade again:
//   - the same connection (the same database);
//   - the same trade change stamp with its triggers in place (core/schema/tradechanges.h): no
//     trade deleted, and none updated in its status or time, by any connection since the last
//     read;
//   - after the added rows are read: the rows up to the highest ROW_ID now kept are those kept
//     plus those added (on PostgreSQL schema::tradechanges::noneUnseen(), the refresh's trade
//     read's own check). A trade another connection committed late under a lower ROW_ID, or a
//     ROW_ID given by hand, shows here.
// On SQLite the update trigger counts only rows at or below the trade table's read mark, which
// every refresh's read of the trades raises: only the rows up to it are kept, and the few above it
// are read again each time. The latest time of two parts is compared by the database, in the
// column's own order. Used on one connection and thread at a time.
class KeptTradeStatus {
public:
    // The status boxes (the last live rate read as readStatus() reads it). Throws db::DbError;
    // nothing is kept then.
    Status read(db::Database& db, const QDate& businessDate);
    // Drops what was kept: the next read reads every trade.
    void clear() { kept_.reset(); }

    // Reads that read every trade, and reads that added the rows above the kept ones.
    int wholeReads() const { return wholeReads_; }
    int addedReads() const { return addedReads_; }

private:
    struct State {
        QString connection;
        qint64 stamp = 0;
        qint64 upTo = 0;                        // the highest ROW_ID kept
        schema::tradechanges::ReadPoint point;  // the rows up to it, opening positions included
        qint64 trades = 0;                      // those the count shows
        QString lastTradeTime;
    };
    std::optional<State> kept_;
    int wholeReads_ = 0;
    int addedReads_ = 0;
};

// The status boxes of a refresh run: an incremental run reads them through `kept` (when given);
// any other run drops what `kept` holds and takes the trade count and latest trade time its read
// of the trades counted (`tally`, RefreshContext::tradeTally) or, without one, reads them as
// readStatus() does.
Status refreshStatus(db::Database& db, const QDate& businessDate, bool incremental, KeptTradeStatus* kept,
                     const TradeTally* tally);

// A figure as the window writes it without a format: its value to 15 significant digits (an
// exact quotient such as 100 / 3 is cut there, a half away from zero) in the shortest plain
// decimal form ("12.5", "0", "-3.25"), never "-0"; empty for NULL.
QString plainNumber(const core::Decimal& value);
// The figure with exactly two decimals, a half rounded to the even digit (the window's own
// formatting: "70000.00", 0.125 gives "0.12"), never "-0.00"; empty for NULL.
QString twoDecimals(const core::Decimal& value);
// The figure as the grid widget holds it for display: the nearest double of its value to 15
// significant digits; NaN for NULL. Only for showing; nothing is computed from it.
double displayValue(const core::Decimal& value);

}  // namespace monitor::livegrid
