#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "core/base/decimal.h"
#include "core/base/linesource.h"
#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/importsettings.h"
#include "monitor/trades/tradeimport.h"

namespace core {
class Progress;
}  // namespace core

namespace monitor {

// What the online trade import window hands its imports: its boxes as typed. The F&O import
// reads the date, the file and the exchange code; the other imports of the window (the
// commodity files) read the PRO code and the import basis too.
struct OnlineTradeImportRequest {
    QString tradeDate;               // "Trade Date", dd-mm-yyyy: the day table and the prices' date
    QString tradeFile;               // "Trade File to Import"
    QString proCode;                 // "Pro Code", required before any import
    QString exchangeCode;            // "Exchange Code": the client of the contra rows
    bool shortBasis = true;          // "Import Basis": Short, else Actual
    bool calculateBrokerage = true;  // "Calculate Brokerage"
    // Where the full list of the lines not imported goes; empty: the settings' output folder.
    QString logFolder;
};

// A deal of the two-sided NCDEX trade file: one line with a buy side, a sale side or both.
// Fields by position from 0: 0 trade number (read from its 9th character), 1 trade date, 4
// instrument type, 5 symbol, 6 expiry (dd-Mon-yyyy), 7 strike, 8 option type, 10 and 11 not
// empty when the buy and the sale side are there, 12 price, 13 date and time (the time from its
// 12th character), 14 quantity; then per side, buy first: 16 and 19 branch id, 30 and 31 user
// id, 32 and 33 order number, 34 and 35 client.
struct TwoSidedDeal {
    struct Side {
        bool present = false;
        QString branchId;
        QString userId;
        QString orderNo;
        QString client;
    };
    QString tradeNo;
    QDate tradeDate;
    QString instrumentType;
    QString symbol;
    QDate expiry;
    QString contractName;  // instrument type, symbol and the expiry's ddMonyyyy as written
    core::Decimal strike = core::Decimal::null();
    QString optionType;
    core::Decimal price;
    QString tradeTime;
    qint64 quantity = 0;
    Side buy;
    Side sale;

    static constexpr int kFields = 36;
    // The deal of a line; false with `problem` naming the line and field when it does not read
    // (too few fields, a number or date that does not read, a text wider than its column).
    static bool read(const core::TextLine& line, TwoSidedDeal* deal, QString* problem);
};

// The online trade import: the exchange's F&O trade file into the day table of the trade date
// (the day table the main window's import fills), then the new rows into the trade table, each
// with its contra row booked to the exchange code, and the day's prices from the trades.
//
// Each import is one transaction: on any failure nothing of it stays. A line is read by the
// main import's reader and checks (monitor/trades/tradefile.h), and a line the day table
// already holds is told by the same key test (KnownTrades), so the file can be read again and
// again without a trade reaching the trade table twice. A line whose BRANCHID is "9" is passed
// over; with accepted user ids in the mapping (record type 'A'), a line of any other user id is
// neither stored nor counted (the user id compared exactly as written). A line that cannot be
// taken is reported once with its line number, as the main import reports it.
//
// The window's other imports build on this class: its steps are open to them.
class OnlineTradeImport {
public:
    explicit OnlineTradeImport(db::Database& db) : db_(db) {}
    virtual ~OnlineTradeImport() = default;

    // The checks of Proceed, in order ("Trade Date is Missing!", "Pro Code is Missing!",
    // "Exchange Code is Missing!"); nothing when all three boxes are filled.
    static std::optional<core::Outcome> refusal(const OnlineTradeImportRequest& request);

    // The import (TrdImpOnline.FOimport). The progress shows its steps ("Importing From File",
    // "Updating Clients", "Transferring to Main", "Importing Exchange Trades", "Importing Rates",
    // then empty) and the rows added so far. The result counts the rows added (inserted), the
    // lines already imported (duplicates) and the lines left out by the user-id filter
    // (filtered); its report holds the messages to show: "Specify the file to import." without a
    // file, the error of a failed import, the lines not taken. A file whose lines were refused
    // while none of its lines is a trade of the day (new or imported before) changes nothing (no
    // day table, the prices as they were) and its report says no line was imported.
    TradeImportResult FOimport(const OnlineTradeImportRequest& request, core::Progress& progress);

    // The prices of the trade date in sysadm.fodailyprice replaced by the day's trades (every
    // status): per contract (SECURITYNAME) the highest price among its trades of its latest
    // trade time. Inside the caller's transaction.
    void replaceDayPrices(const QDate& tradeDate);

    // The NCDEX trade file (one trade per line, fields from 0: 0 trade number, 1 status, 3
    // instrument type, 4 symbol, 5 expiry DDMONYYYY, 12 user id, 13 strike, 14 "1" for a sale,
    // 15 quantity, 16 price, 18 client, 23 "dd Mon yyyy hh:mm:ss", 25 order number) into the day
    // table NCDEXddmmyyyy and from there into sysadm.cotrnmast, each trade with its contra row
    // booked to the exchange code. A client code of 'C' is mapped through the user id's mapping
    // in SYSADM.COBRANCHFILE, else through the client master (Actual basis) or the short codes
    // of PARTYMST_FIXES (Short basis), NULL when neither knows it; a code of 'P' through the
    // mapping's pro client, else the pro code. MULTIPLIER is the contract's COMULTIPLIER.
    //
    // The whole file is read and checked first: a file whose first line is of another day is
    // refused ("File Doesn't belong to given date"), a line that does not read (an expiry later
    // than core::lastExpiry() of the trade date among them) is named by line and field, and
    // nothing is written. Then one transaction; a line the day table already
    // holds (the F&O import's key test) is counted as a duplicate, and with accepted NCDEX user
    // ids (record type 'A') a line of any other user id is left out. The report ends with "Trade
    // Imported Successfully".
    TradeImportResult ncdexdirectimport(const OnlineTradeImportRequest& request, core::Progress& progress);

    // The commodity futures' closing prices of a workbook (.xls) into sysadm.codailyprice for the
    // date (dd-mm-yyyy) and exchange: the first sheet by name, a heading row, then one row per
    // contract; rows whose column 0 is "F" are read (1 symbol, 2 expiry, 9 close). Contract
    // FUTCOM + symbol + DDMONYYYY, option type 'FF', strike 0. When the date has no price of the
    // exchange yet every row is inserted (an empty close as NULL); else each row with a close
    // replaces the price of its (date, contract, exchange) or is added. The whole sheet is
    // checked first (a close is a price as the file readers take one: from 0, 12 digits before
    // the point and 4 after it; a cell read that holds a control character is refused) and
    // written in one transaction. Shows nothing when it succeeds; else the outcome says why
    // nothing changed (naming the row and column).
    core::Outcome excelimport(const QString& date, const QString& workbook, const QString& exchange);

    // One side of a deal as a row of sysadm.cotrnmast, booked to the client code given: the buy
    // side with the quantity, the sale side with its negative.
    void ncdex_buy(const TwoSidedDeal& deal, const QString& clientCode);
    void ncdex_sale(const TwoSidedDeal& deal, const QString& clientCode);

    // The two-sided NCDEX file read whole and checked, line by line: stores nothing (which
    // client a side belongs to the file does not tell). "Specify the file to import." without a
    // file, a line that does not read named, else "File Successfully Imported".
    core::Outcome ncdeximport(const OnlineTradeImportRequest& request);

    static const QString kNoFile;  // "Specify the file to import."

protected:
    db::Database& db_;
};

// The countdown of the window's timer, one tick a second: at 0 the import runs and the countdown
// starts again from the interval. An interval of 0 goes below 0 at the first tick and never
// reaches 0 again: no import runs by the timer.
class ImportCountdown {
public:
    // The interval of the 'TRADE' setting: its minutes times 60 seconds; 300 seconds without a
    // row (or without minutes in it).
    static int intervalFor(const std::optional<core::importsettings::Setting>& setting);

    explicit ImportCountdown(int intervalSeconds = 300)
        : interval_(intervalSeconds), left_(intervalSeconds) {}

    // One second gone; true when the import is due (the countdown has started again).
    bool tick();
    int secondsLeft() const { return left_; }
    int interval() const { return interval_; }

private:
    int interval_;
    int left_;
};

}  // namespace monitor
