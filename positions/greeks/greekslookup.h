#pragma once

#include <QHash>
#include <cstddef>
#include <vector>

#include "core/db/database.h"
#include "core/db/rowreader.h"
#include "core/decimal.h"
#include "core/textpool.h"

namespace positions::greeks {

// One row of SYSADM.GREEKS.
struct GreeksFigures {
    core::Decimal futRate = core::Decimal::null();
    core::Decimal strike = core::Decimal::null();
    core::Decimal sigma = core::Decimal::null();
    core::Decimal delta = core::Decimal::null();
    core::Decimal gamma = core::Decimal::null();
    core::Decimal theta = core::Decimal::null();
    core::Decimal vega = core::Decimal::null();
};

// The Greeks table read once and found by contract, as a join on equal columns would: a NULL
// in any column of the contract matches nothing, and every row of an equal contract matches.
// Texts (the expiry by its text as stored) are ids of the read's text pool.
class GreeksLookup {
public:
    // The contract columns of a row being matched, by their place in `q`.
    struct Columns {
        int instrumentType = -1;  // -1: any instrument type matches
        int symbol;
        int expiry;
        int optionType;
        int strike;
    };

    // Reads the table (inside the caller's transaction). Throws db::DbError.
    GreeksLookup(db::Database& db, core::TextPool& pool);

    // The rows of the contract in the current row of `q` (none when a column of it is NULL), its
    // texts already interned as `instrumentType` (unused when any type matches), `symbol` and
    // `optionType`.
    const std::vector<GreeksFigures>& find(const db::RowReader& q, const Columns& columns, int instrumentType,
                                           int symbol, int optionType) const;

private:
    struct Key {
        int instrumentType;  // -1 for the lookup without it
        int symbol;
        int expiry;
        int optionType;
        core::Decimal strike;
        bool operator==(const Key& o) const {
            return instrumentType == o.instrumentType && symbol == o.symbol && expiry == o.expiry &&
                   optionType == o.optionType && strike.sameAs(o.strike);
        }
    };
    friend std::size_t qHash(const Key& k, std::size_t seed) {
        return qHashMulti(seed, k.instrumentType, k.symbol, k.expiry, k.optionType, k.strike.hash());
    }

    core::TextPool* pool_;
    QHash<Key, std::vector<GreeksFigures>> rows_;
    std::vector<GreeksFigures> none_;
};

}  // namespace positions::greeks
