#pragma once

#include "core/db/database.h"
#include "imports/market/contractfile.h"

namespace db {
class BulkInserter;
}  // namespace db

namespace market::contracts {

// The statements of the contract import: the token list SYSADM.FO_TOKENS and the security master
// SYSADM.SECUFNO, each emptied and refilled inside the caller's transaction.
class ContractStore {
public:
    explicit ContractStore(db::Database& db);
    ~ContractStore();

    // Makes the two tables when the database lacks them (the security master with its index on
    // TOKEN).
    void ensureTables();

    // Empties the token list and opens the load of its rows.
    void beginTokens();
    void addToken(const TokenRecord& record);
    // Empties the security master and opens the load of its rows.
    void beginSecurityMaster();
    void addSecurityMaster(const MasterRow& row);
    // Ends the load; returns the rows written.
    qint64 finish();

private:
    db::Database& db_;
    std::unique_ptr<db::BulkInserter> rows_;
};

}  // namespace market::contracts
