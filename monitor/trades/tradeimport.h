#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <memory>

#include "core/base/fieldreader.h"
#include "core/base/outcome.h"
#include "core/db/database.h"
#include "monitor/trades/tradefile.h"
#include "monitor/trades/tradevalidation.h"

namespace core {
class BadLineLog;
}  // namespace core

namespace monitor {

// What the main window hands the line-by-line trade import: its controls and the settings.
struct TradeImportRequest {
    QString tradeFile;        // gTradeFile
    QDate businessDate;       // gCurDate
    bool userIdWise = false;  // Check1 "UserID wise Import"
    QString ctclIdPara;       // gCtclIdPara
    QString proCode;          // gProCode
    // Where the full list of the lines not imported goes when it is too long for the message;
    // empty: the output folder of the settings file (core::AppSettings::outputFolder()).
    QString logFolder;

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
    // Information that is no reason for a box ("1 unfinished line left for the next import");
    // empty text clears it. Shown nowhere unless the window wants it.
    virtual void showNote(const QString& text) { Q_UNUSED(text); }
};

struct TradeImportResult {
    enum class Outcome {
        NoFile,    // no trade file set: "Trade File Path is Missing or Invalid!"
        Failed,    // the import failed (error), or no line of the file has the shape of a trade
                   // line; nothing of this import was kept
        Imported,  // new trades inserted, validated and posted (perhaps none: nothingTaken())
    };
    Outcome outcome = Outcome::Failed;
    QString fotable;        // the day table's name without schema (FO28072022), once known
    qint64 lines = 0;       // complete lines read
    qint64 inserted = 0;    // new rows of the day table
    qint64 duplicates = 0;  // lines the day table already held
    qint64 filtered = 0;    // no user id, or left out by the user-id or client filter
    qint64 blank = 0;       // blank lines, passed over without a message
    // A last line without its line end (the terminal is writing it): not read, not reported,
    // imported by a later import once it is complete. 0 or 1.
    qint64 unfinished = 0;
    // The lines that could not be taken, reported at the end: the first kListedLines of them,
    // and how many there were in all.
    QList<tradefile::LineError> rejected;
    qint64 rejectedCount = 0;
    // The full list of those lines when there were more than kListedLines: the log file written
    // in the output folder, or why it could not be written.
    QString logFile;
    QString logError;
    // Information for the status, never a box ("1 unfinished line left for the next import").
    QString note;
    TradeValidationResult validation;
    QString error;  // why the import failed
    // What the window shows once the import has returned, in order: the missing trade file, the
    // error (the common error box, with the lines of a file that holds no trade line), or the
    // rejected lines. changed: the import was kept.
    core::Outcome report;

    // Lines listed in a message; each is cut to kShownLength characters.
    static constexpr int kListedLines = core::ProblemList::kListed;
    static constexpr int kShownLength = core::ProblemList::kShownLine;

    // Lines were refused and no other line is a trade the day holds (none new, none imported
    // before): the import kept nothing (no day table made for it, nothing validated) and
    // reports no change.
    bool nothingTaken() const { return inserted == 0 && duplicates == 0 && rejectedCount > 0; }
};

// The lines of a trade file that an import could not take, kept in its result: the first
// kListedLines of them for the message; once there are more, all of them go to a log file in the
// output folder (`logFolder`, empty: the settings' output folder) as they come.
class RejectedTradeLines {
public:
    RejectedTradeLines(const QString& tradeFile, const QString& logFolder, TradeImportResult& result);
    ~RejectedTradeLines();
    RejectedTradeLines(const RejectedTradeLines&) = delete;
    RejectedTradeLines& operator=(const RejectedTradeLines&) = delete;

    void add(const tradefile::LineError& error);
    // Once the file is read (a file that stays as bad is not logged again on every tick).
    void finish();

private:
    QString tradeFile_;
    TradeImportResult& result_;
    std::unique_ptr<core::BadLineLog> log_;
};

// Main.FOimport, the line-by-line trade import: reads the exchange trade file from its first
// line, inserts every new trade into the day table sysadm.FOddmmyyyy of the business date and
// posts them with the trade validation. Lines already imported that day are recognised and
// passed over, so the growing file can be imported again and again.
//
// One transaction per import, the validation included: on any failure nothing of the import
// stays and the result's report carries the error for the common error box. A line that cannot
// be taken (the wrong number of fields, a control character, a line too long, a trade or order
// number that is not a number, a quantity, price or date that is no number or date or is out of
// range, a field too long for its column; tradefile::TradeLimits) is passed over and reported
// once, with its line number, in the report: the first twenty of them, the full list in a log
// file of the output folder. A file of which no line has the shape of a trade line (27 fields,
// or down to 24, no control character) is no trade file and is refused as a whole. A file
// whose lines were refused while none of its lines is a trade of the day keeps nothing of the
// import (a day table made for it included) and reports no change; its message says no line
// was imported. A last line the terminal has not finished is left for the next import. The
// import opens no box itself; the window shows the report after it.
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

    // The message shown for the rejected lines of one import: the lines listed (at most
    // kListedLines, each cut to kShownLength characters), how many there were in all, the log
    // file that lists them all (or why it could not be written), and whether the other lines
    // were imported (otherLines()).
    static QString rejectedLinesMessage(const TradeImportResult& result);
    // The last line of the message of a trade import that refused lines: "The other lines were
    // imported." when some line of the file is a trade of the day (taken now or before), else
    // that no line was.
    static QString otherLines(bool anyTaken);

private:
    db::Database& db_;
};

}  // namespace monitor
