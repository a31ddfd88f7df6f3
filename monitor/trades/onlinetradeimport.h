#pragma once

#include <QDate>
#include <QString>
#include <optional>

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
    // file, the error of a failed import, the lines not taken.
    TradeImportResult FOimport(const OnlineTradeImportRequest& request, core::Progress& progress);

    // The prices of the trade date in sysadm.fodailyprice replaced by the day's trades (every
    // status): per contract (SECURITYNAME) the highest price among its trades of its latest
    // trade time. Inside the caller's transaction.
    void replaceDayPrices(const QDate& tradeDate);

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
