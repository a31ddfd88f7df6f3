#pragma once

#include <QString>
#include <vector>

#include "core/db/database.h"
#include "core/outcome.h"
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

// Keeps one future price row (kind 'C', FUT, a price other than 0, an expiry) per symbol and
// expiry: the first one read. Risk rows and option rows are kept as they are.
void removeDuplicateFuturePrices(std::vector<Row>& rows);

}  // namespace market::riskparam
