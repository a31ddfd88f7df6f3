#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/base/fieldreader.h"
#include "core/base/outcome.h"
#include "core/base/progress.h"
#include "core/db/database.h"
#include "core/db/loader.h"
#include "monitor/rates/ratefile.h"

namespace monitor {

// What the rate imports get from the main window: the settings.
struct RateImportRequest {
    QString rateFile;    // gRateFile
    QDate businessDate;  // gCurDate
    // Where the full list of the lines not imported goes when it is too long for the message;
    // empty: the output folder of the settings file.
    QString logFolder;

    static RateImportRequest fromSettings();
};

struct RateImportResult {
    enum class Outcome {
        NoFile,    // "File Name is Missing or Invalid!"
        Aborted,   // the loader rejected lines: "import Aborted" and the lines, prices untouched
        Failed,    // an error; nothing of the import was kept
        Imported,  // done (perhaps with nothing new)
    };
    Outcome outcome = Outcome::Failed;
    qint64 lines = 0;     // data lines read (the counter shown in Text4)
    qint64 taken = 0;     // lines whose price went to the price table
    qint64 inserted = 0;  // price rows inserted
    qint64 updated = 0;   // price rows updated
    qint64 deleted = 0;   // price rows replaced or reduced to one
    QString lastTime;     // the time stored in SYSADM.CLOS_IMP by this run; empty: not moved
    // A last line without its line end the terminal is still writing; left for the next run.
    bool unfinished = false;
    // The lines (or snapshot rows) that could not be taken: the first kListedLines of them and
    // how many there were; the full list in the log file when there were more.
    QStringList rejected;
    qint64 rejectedCount = 0;
    QString logFile;
    QString logError;
    db::LoaderReport loader;  // the bulk load's report
    QString error;
    // The messages for the window, in order.
    core::Outcome report;

    static constexpr int kListedLines = core::ProblemList::kListed;
    static constexpr int kShownLength = core::ProblemList::kShownLine;
};

// The three ways of filling the business date's prices in sysadm.fodailyprice. Each runs in one
// transaction: on any failure nothing of it stays, the report carries the error for the common
// error box and the status goes back to "Idle". Progress: the state ("Importing", "Idle") by
// setStatus(), the count of data lines read by setValue() (-1 empties it).
class RateImporter {
public:
    explicit RateImporter(db::Database& db) : db_(db) {}

    // Main.RateImport: the lines of the snapshot file logged after the time kept for the date in
    // SYSADM.CLOS_IMP, with a non-zero price, each into the price row of its contract (inserted
    // with FLAG 'O', or updated: strike, price and FLAG, the volume kept); then the time of the
    // last line taken in file order is kept. A line that cannot be read (fewer than 13 fields,
    // an expiry that is no date or is later than core::lastExpiry() of the date, a volume or an
    // option's strike that is no number, a value too long for its column, a control character, a
    // line too long) is passed over and reported at the end. The day's price keys are read once
    // per run.
    RateImportResult RateImport(const RateImportRequest& request, core::Progress& progress);

    // Clos_imp.RateImport: the same reading as RateImport for a picked date: the lines after the
    // file's first line (a heading) logged after the time kept for that date, every one of them
    // (a zero price too), each into the price row of its contract (a futures line, strike "XX",
    // by name with strike 0 and option type 'FX'; an option by name, type and strike), inserted
    // without FLAG or volume, or updated (strike and price, FLAG kept). Then the time of the last
    // line taken in file order is kept for the date. Bad lines (besides those of RateImport, a
    // last traded price written but no number: "12abc", "NaN", "inf", "1e30") are passed over,
    // never stored, and reported after "Closing Price Successfully Imported", which shows also
    // when no line was newer; when no line was taken but some were bad, nothing was imported and
    // the bad lines alone are reported. `lines` counts the lines read after the first; the full
    // list of bad lines goes to `logFolder` (empty: the settings' output folder).
    RateImportResult ClosingRateImport(const QDate& day, const QString& file, const QString& logFolder,
                                       core::Progress& progress);

    // Main.RateImport_New: the whole file through the bulk loader into sysadm.loader_forate; any
    // rejected line (a figure that does not read or fit, a price below zero or with more than
    // four decimals, fewer than 13 fields, a control
    // character, a line too long) aborts with the prices untouched: "import Aborted", the file,
    // and the rejected lines with their numbers and fields (the first twenty, then how many
    // more). A last line without its end is being written and waits for the next import
    // (`unfinished`). Else the latest snapshot
    // (the greatest time of logging) replaces the date's price rows of its contracts, and of the
    // date's rows alike in contract, strike and option type the newest stays. A row of that
    // snapshot whose expiry is no date or is later than core::lastExpiry() of the date, or whose
    // strike or volume does not read, is passed over and reported as the line-by-line import
    // reports its bad lines.
    RateImportResult RateImport_New(const RateImportRequest& request, core::Progress& progress);

    // Main.RateImport_BR: the date's price rows rebuilt from the live rates of SYSADM.SECUFNO
    // (every row with a non-zero RATE).
    RateImportResult RateImport_BR(const QDate& businessDate, core::Progress& progress);

    // The loader control of the snapshot file: its 37 fields into their columns, trimmed, the
    // header lines skipped.
    static db::LoaderControl loaderControl();

    // The message for the lines not taken; it ends by saying whether any other line was taken.
    static QString rejectedLinesMessage(const RateImportResult& result);

private:
    db::Database& db_;
};

}  // namespace monitor
