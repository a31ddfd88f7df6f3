#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "core/db/database.h"
#include "core/outcome.h"
#include "monitor/tradefile.h"
#include "monitor/tradevalidation.h"

namespace monitor {

// What the main window hands the line-by-line trade import: its controls and the settings.
struct TradeImportRequest {
    QString tradeFile;        // gTradeFile
    QDate businessDate;       // gCurDate
    bool userIdWise = false;  // Check1 "UserID wise Import"
    QString ctclIdPara;       // gCtclIdPara
    QString proCode;          // gProCode

    // The request from the program-wide settings and the state of Check1.
    static TradeImportRequest fromSettings(bool userIdWise);
    TradeValidationRequest validation() const;
};

// Where the import shows how it stands: the status label Label12 ("Importing", "Idle") and the
// counter Text3 of the frame "Trade Import Status". The window may let pending events run here,
// but no other job may use the connection until the import returns.
class TradeImportStatus {
public:
    virtual ~TradeImportStatus() = default;
    virtual void showState(const QString& text) = 0;
    // The number of rows inserted so far; empty text clears the counter.
    virtual void showCount(const QString& text) = 0;
};

struct TradeImportResult {
    enum class Outcome {
        NoFile,    // no trade file set: "Trade File Path is Missing or Invalid!"
        Failed,    // the import failed (error); nothing of this import was kept
        Imported,  // new trades inserted, validated and posted
    };
    Outcome outcome = Outcome::Failed;
    QString fotable;                       // the day table's name without schema (FO28072022), once known
    qint64 lines = 0;                      // lines read
    qint64 inserted = 0;                   // new rows of the day table
    qint64 duplicates = 0;                 // lines the day table already held
    qint64 filtered = 0;                   // no user id, or left out by the user-id or client filter
    qint64 tooFewFields = 0;               // passed over without a message (blank lines among them)
    QList<tradefile::LineError> rejected;  // lines that could not be taken, reported at the end
    TradeValidationResult validation;
    QString error;  // why the import failed
    // What the window shows once the import has returned, in order: the missing trade file, the
    // error (the common error box), or the rejected lines. changed: the import was kept.
    core::Outcome report;
};

// Main.FOimport, the line-by-line trade import: reads the exchange trade file from its first
// line, inserts every new trade into the day table sysadm.FOddmmyyyy of the business date and
// posts them with the trade validation. Lines already imported that day are recognised and
// passed over, so the growing file can be imported again and again.
//
// One transaction per import, the validation included: on any failure nothing of the import
// stays and the result's report carries the error for the common error box. A line that cannot
// be taken (a trade or order number that is not a number, a bad quantity, price or date, a field
// too long for its column) is passed over and reported once, with its line number, in the
// report. The import opens no box itself; the window shows the report after it.
//
// The keys of the day table's rows stay in memory from one import to the next (the file is
// imported again every minute): the next import of the same table on the same connection uses
// them when the table shows no change since (same table, row count and highest ROW_ID, and on
// SQLite no commit of another connection), else it reads them anew.
class TradeImporter {
public:
    explicit TradeImporter(db::Database& db) : db_(db) {}

    TradeImportResult FOimport(const TradeImportRequest& request, TradeImportStatus& status);

    // Drops the keys kept in memory; the next import reads them from the day table.
    static void forgetKnownTrades();

    // The message shown for the rejected lines of one import.
    static QString rejectedLinesMessage(const QList<tradefile::LineError>& rejected);

private:
    db::Database& db_;
};

}  // namespace monitor
