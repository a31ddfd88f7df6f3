#pragma once

#include <vector>

#include "core/db/database.h"
#include "imports/market/mplfile.h"

namespace market::limits {

// The statements of the position-limit import: SYSADM.MPL, a symbol and its limit a row.
class MplStore {
public:
    explicit MplStore(db::Database& db) : db_(db) {}

    // Makes SYSADM.MPL when the database lacks it.
    void ensureTable();
    // Replaces the limits by these, inside the caller's transaction.
    void replace(const std::vector<MplRecord>& records);

private:
    db::Database& db_;
};

}  // namespace market::limits
