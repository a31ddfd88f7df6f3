#pragma once

#include <QString>
#include <array>
#include <vector>

#include "core/base/outcome.h"
#include "core/db/database.h"

class QIODevice;

namespace core {
class Progress;
}  // namespace core

// "Branch File Import": the terminal user-id table SYSADM.FOBRANCHFILE filled from a user-id
// file, or replaced by the table of another database reached through a link profile.
//
// The user-id file: text in the Windows code page, one row a line, no heading, fields split at
// "," without quoting, at least six a line (more are passed over, blank lines too): BRANCHCODE,
// CLIENTID, RECORDTYPE, STATION, PROCLIENT and CTCLID, each stored as it stands (an empty field
// as NULL). An import deletes the rows without a CTCL id (every row with "Delete Previous") and
// adds the file's rows; with "Ignore Valid Codes" the lines whose RECORDTYPE is "V" (blanks
// around it allowed) are counted but not stored.
//
// Both read and check everything before anything changes and write in one transaction: a file
// or link refused, or a run that fails, leaves the table as it was. A row equal to one the table
// keeps (or to an earlier row of the same file) is not added again, so importing a file twice
// gives what importing it once gives. A mapping row that would match the trades another mapping
// row matches, in one statement of the trade validation under the CTCL setting, refuses the run,
// naming both: the validation could not tell those trades' client.
namespace positions::userids {

// One line's six fields as they stand, in the order of the columns they fill.
using UserIdRow = std::array<QString, 6>;

// A user-id file as the import reads and checks it, before anything is stored.
struct UserIdFileRead {
    std::vector<UserIdRow> rows;  // the rows to store, in file order; none when refused
    std::vector<qint64> numbers;  // the line number of each row
    qint64 lines = 0;             // lines read, blank ones not counted
    QString refusal;              // why the file is refused (naming the line); empty when taken
    bool cancelled = false;
};

// Reads the file's bytes from a device the caller keeps open, as the import reads the file at
// its path; `name` names the file in the refusal of one without a line.
UserIdFileRead readUserIdFile(QIODevice& file, const QString& name, bool ignoreValidCodes,
                              core::Progress& progress);

struct ImportRequest {
    QString fileName;
    bool ignoreValidCodes = false;  // "Ignore Valid Codes"
    bool deletePrevious = false;    // "Delete Previous"
    QString ctclIdPara;             // gCtclIdPara
};

struct CopyRequest {
    QString profile;       // the link profile's name, as typed
    QString settingsFile;  // the settings file holding the profiles; empty: the program's
    QString ctclIdPara;    // gCtclIdPara
};

class UserIdFileImport {
public:
    explicit UserIdFileImport(db::Database& db) : db_(db) {}

    // The outcome's count is the number of lines read (blank lines not counted). Throws
    // db::DbError (rolled back).
    core::Outcome importFile(const ImportRequest& request, core::Progress& progress);
    // Replaces the table by the six columns of the linked database's SYSADM.FOBRANCHFILE. Throws
    // db::DbError (rolled back) for a failure of this database.
    core::Outcome copyFromLink(const CopyRequest& request);

private:
    db::Database& db_;
};

}  // namespace positions::userids
