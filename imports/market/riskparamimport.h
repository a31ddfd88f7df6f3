#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/outcome.h"
#include "core/db/database.h"
#include "imports/market/riskparamfile.h"

namespace core {
class Progress;
}  // namespace core

// The import of a SPAN risk-parameter file into system.repcat$_param_file: the file is read
// whole and checked first, then the table's rows are replaced in one transaction, so a file
// that cannot be read, or a statement that fails, leaves the table as it was.
namespace market::riskparam {

struct Request {
    QString fileName;  // the file-name box
    QString fileDate;  // the file-date box, "dd-mm-yyyy": the WDATE of every row
};

class RiskParamImport {
public:
    explicit RiskParamImport(db::Database& db) : db_(db) {}

    // Checks the request, reads the file and replaces the table's rows. The outcome carries the
    // record counter and the messages to show. Progress gets the counter while the file is read
    // and may cancel the import until the table is written.
    core::Outcome run(const Request& request, core::Progress& progress);

private:
    db::Database& db_;
};

// The exchange moved the expiry of 23 April 2014 to 24 April 2014: every row expiring on the
// former day is stored with the latter, whatever the file's date.
void moveHolidayExpiry(std::vector<Row>& rows);

// A contract that the file lists more than once with risk arrays that are not stored the same:
// every different array is kept. A future is its symbol and expiry day; an option also its
// strike (as STRIKEPRICE stores it) and its call or put flag.
struct ConflictingContract {
    QString indexType;  // "FUT" or "OPT"
    QString symbol;
    QDate expiry;
    core::Decimal strike = core::Decimal::null();  // an option's, as stored; NULL for a future
    QString callPut;                               // an option's; empty for a future
    QList<qint64> lines;  // the lines of its rows with an array that are kept, in file order
};

// Removes what a contract listed twice in the file would add twice, keeping the first of each:
// - one future price row (kind 'C', FUT, a price other than 0, an expiry) per symbol and expiry
//   day, the first one read;
// - of the future risk rows (no kind, FUT, an expiry) and of the option rows (kind 'C' or none,
//   OPT, an expiry) of one contract, every one whose array is stored the same as the array of
//   one read before it (RiskParamStore::sameStoredRisk).
// So each future keeps a price row when it had one, and each future and option a row for each
// different array. Returns the contracts left with more than one such row, in the order of
// their second array. The other rows are kept as they are.
std::vector<ConflictingContract> removeDuplicateContracts(std::vector<Row>& rows);

}  // namespace market::riskparam
