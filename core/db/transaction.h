#pragma once

#include "core/db/database.h"

namespace db {

// Opens a transaction (a savepoint when one is already open) and rolls it back when it goes
// out of scope uncommitted, so an exception anywhere leaves nothing half-written.
//
//   Transaction tx(db);
//   ... statements ...
//   tx.commit();
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool isOpen() const { return open_; }

private:
    Database& db_;
    bool open_ = false;
};

}  // namespace db
