#pragma once

#include <QList>
#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "core/db/loader.h"
#include "monitor/trades/tradeimport.h"
#include "monitor/trades/tradevalidation.h"

namespace monitor {

// Which bulk-loader trade import runs: the one that refuses a file with a rejected line
// (Main.FOImport_New), or the one that takes the good lines and reports the others
// (Main.FOImport_New_new, whose file may hold single quotes: they are read as blanks).
enum class BulkTradeForm { Refusing, Lenient };

struct BulkTradeImportResult {
    enum class Outcome {
        NoFile,   // no trade file set: "Specify the file to import."
        NoLines,  // the file is empty: nothing done, nothing said
        Refused,  // lines rejected by the refusing form: "import Aborted", nothing changed
        Failed,   // an error: nothing of the import was kept
        Imported,
    };
    Outcome outcome = Outcome::Failed;
    QString fotable;        // the day table's name without schema, once known
    db::LoaderReport load;  // lines read, checked, rejected (with the first rejects)
    qint64 status16 = 0;    // '16' lines dropped
    qint64 known = 0;       // lines the day table already held
    qint64 filtered = 0;    // no user id, or left out by the user-id or client filter
    qint64 inserted = 0;    // new rows of the day table
    qint64 priceRows = 0;   // rows of sysadm.fodailyprice made from the trades ("Update Rate")
    // A last line without its line end (the terminal is writing it): not read, left for the
    // next import. 0 or 1.
    qint64 unfinished = 0;
    // Information for the status, never a box ("1 unfinished line left for the next import").
    QString note;
    TradeValidationResult validation;
    QString error;
    // What the window shows once the import has returned; changed: the import was kept.
    core::Outcome report;

    static constexpr int kListedLines = 20;

    // The lenient form rejected lines and no other line is a trade the day holds (none new,
    // none imported before): it kept nothing (no day table made for it, nothing validated) and
    // reports no change.
    bool nothingTaken() const { return inserted == 0 && known == 0 && load.rejected > 0; }
};

// The bulk-loader trade imports. The whole trade file is read by the in-process loader and
// each line checked against the columns of the staging table sysadm.trfo (a field wider than
// its column, a number that does not read or fit, an unclosed quote, fewer than 24 or more than
// 27 fields reject the line), then its figures and dates by the rules of the line-by-line import
// (tradefile::TradeParser::check: the same refusals in the same words). A last line without its
// end is being written by the terminal and waits for the next import. Lines of
// status '16', lines the day table already holds (the same trimmed trade number, order number
// and signed quantity, whatever the status and time; an earlier line of the same file counts as
// held once it is taken) and lines without a user id or left out
// by the user-id ('A') and client ('V') filters of SYSADM.FOBRANCHFILE are dropped; the rest
// become rows of the day table, which the trade validation then posts. With `updateRate`
// ("Update Rate"), contracts with an exchange token and no price row yet get one from their
// newest trade.
//
// The lines are checked in memory and go straight to the day table: sysadm.trfo is only
// emptied. Everything (emptying, rows, validation, price rows) is one transaction: a failure
// (an error of the database, a trade date or expiry that does not read, two mapping rows for
// one trade) keeps nothing, and the report carries one message for the common error box.
class BulkTradeImporter {
public:
    explicit BulkTradeImporter(db::Database& db) : db_(db) {}

    // Main.FOImport_New: a missing, unreadable or empty file stops before anything changes;
    // any rejected line refuses the import ("import Aborted" with the first rejected lines).
    BulkTradeImportResult FOImport_New(const TradeImportRequest& request, bool updateRate,
                                       TradeImportStatus& status);
    // Main.FOImport_New_new: single quotes are read as blanks; the good lines are imported and
    // the rejected ones reported once afterwards. A file with rejected lines of which no line is
    // a trade of the day (new or imported before) changes nothing, and its message says no line
    // was imported.
    BulkTradeImportResult FOImport_New_new(const TradeImportRequest& request, bool updateRate,
                                           TradeImportStatus& status);

    BulkTradeImportResult run(BulkTradeForm form, const TradeImportRequest& request, bool updateRate,
                              TradeImportStatus& status);

    // The loader's description of the trade file: its 27 fields into the columns of
    // sysadm.trfo, the text fields trimmed except the status, date and time texts and the
    // order number and CTCL id, which come as they are.
    static db::LoaderControl tradeFileControl();

private:
    db::Database& db_;
};

}  // namespace monitor
