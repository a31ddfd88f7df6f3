#pragma once

#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"
#include "imports/positions/openingpositionfile.h"

namespace core {
class Progress;
}  // namespace core

// "Position File Import" of the other sources: the opening positions (the '13' rows of
// sysadm.fotrnmast) of one date from a position file in one of three layouts, or every opening
// position of the system from the back office's open positions over the back-office link.
//
// A file import replaces the date's opening positions of every source (adds to them with "Append
// Only"), one row per line dated with that date. The file is read and checked whole before
// anything is deleted; the delete and the rows are one transaction. The question whether to
// import a date that has opening positions again is the window's, asked before the import runs.
//
// The back-office import replaces every opening position of every date with the back office's
// open positions (backofficepositions.h), dated with the business date, in one transaction; a
// back office without closing rates, a link that cannot be used or a failing statement changes
// nothing.
namespace positions::opening {

struct Request {
    QString tradeDate;  // the date box, "dd-mm-yyyy"
    QString fileName;
    LayoutOptions layout;
    bool deleteOnly = false;
    QString ignoredClients;  // the "Ignore Clients" box, as typed

    QString businessDate;  // gCurDate
    QString linkProfile;   // gNseLink: the back office's link profile
    QString settingsFile;  // where the link profiles are; empty: the program's settings file
};

class OpeningPositionImport {
public:
    explicit OpeningPositionImport(db::Database& db) : db_(db) {}

    // Whether the date box's date already has opening positions (false for no date).
    bool alreadyImported(const Request& request);
    // The file import. Throws db::DbError (rolled back by then).
    core::Outcome importFile(const Request& request, core::Progress& progress);
    // The back-office import; its failures are messages of the outcome.
    core::Outcome importBackOffice(const Request& request, core::Progress& progress);

    static const QString kAlreadyImported;  // the question asked before a file import

private:
    db::Database& db_;
};

}  // namespace positions::opening
