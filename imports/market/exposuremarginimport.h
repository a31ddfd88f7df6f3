#pragma once

#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "imports/market/exposuremarginfile.h"

namespace core {
class Progress;
}  // namespace core

// The exposure-margin import ("Exposure Margin % Import"): the exchange's percentage file into
// SYSADM.FOMTMPER, or its list of far out-of-the-money option series into SYSADM.OTM_POSITION.
//
// The file is read and checked whole first; then it is stored in one transaction. A file that
// is refused or a statement that fails leaves both tables as they were. A percentage file whose
// heading names the other layout than "New Format" chose is refused with how to set the box.
//  - old layout: the table is replaced by the file's instruments, each with its percentage (a
//    symbol listed twice keeps one row, with the later percentage); a file without a record is
//    refused, since it would remove every percentage;
//  - new layout: an "OTH" line sets the symbol's exposure-margin percentage (adding the symbol
//    when it has no row), another line sets its out-of-the-money percentage when the symbol has
//    a row, and is dropped when it has none; nothing is deleted;
//  - option series: the table is replaced by the file's series (emptied by a file without one).
// A percentage file that added symbols to SYSADM.FOMTMPER says how many after the success words.
namespace market::exposure {

struct Request {
    QString fileName;           // the file-name box
    bool newFormat = true;      // "New Format"
    bool optionSeries = false;  // "Option "
};

// The layout the two boxes choose: the series file when "Option " is ticked (whatever "New
// Format" says), else the new or the old percentage file.
Format formatOf(const Request& request);

struct Result {
    core::Outcome outcome;  // the number of records stored (none when none) and the messages
    // The status the window shows at the end: "0" once storing began, then "Importing For "
    // and the first field of the last record stored; empty when nothing was stored.
    QString status;
};

class ExposureMarginImport {
public:
    explicit ExposureMarginImport(db::Database& db) : db_(db) {}

    // Progress gets the status and the count of records stored after each record.
    Result run(const Request& request, core::Progress& progress);

private:
    db::Database& db_;
};

}  // namespace market::exposure
