#pragma once

#include <QString>

#include "core/base/outcome.h"
#include "core/db/database.h"

namespace core {
class Progress;
}  // namespace core

// The contract file import ("Contract File Import"): the exchange's F&O contract file
// (imports/market/contractfile.h) into one of two tables.
//  - token list: SYSADM.FO_TOKENS is replaced by the file's options and futures, then every
//    traded contract with a token and no price row yet gets its price rows from the trades
//    (core::addPriceRowsFromTrades, the trade import's "Update Rate" too); no price row is removed;
//  - security master: SYSADM.SECUFNO is replaced by the file's options and futures, the
//    descriptive columns only; the rate columns stay empty for the market-broadcast receiver.
// The file is read whole first, then checked and stored in one pass inside one transaction: a
// line that cannot be stored refuses it, naming its line and field, and nothing changes; so does
// a file without any option or future (an empty one among them), which would empty the table; a
// database failure keeps nothing and the table as it was. The outcome's count is the number of
// lines read.
namespace market::contracts {

struct Request {
    QString fileName;             // the file-name box
    bool securityMaster = false;  // "NEW"
};

class ContractImport {
public:
    explicit ContractImport(db::Database& db) : db_(db) {}

    // Progress gets the lines read.
    core::Outcome run(const Request& request, core::Progress& progress);

private:
    db::Database& db_;
};

}  // namespace market::contracts
