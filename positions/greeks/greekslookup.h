#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/hash.h"
#include "core/base/internedkeys.h"
#include "core/base/textpool.h"
#include "core/db/database.h"
#include "core/db/rowreader.h"

namespace positions::greeks {

// One row of SYSADM.GREEKS.
struct GreeksFigures {
    int instrumentType = -1;  // the id of its text in the read's text pool
    core::Decimal futRate = core::Decimal::null();
    core::Decimal strike = core::Decimal::null();
    core::Decimal sigma = core::Decimal::null();
    core::Decimal delta = core::Decimal::null();
    core::Decimal gamma = core::Decimal::null();
    core::Decimal theta = core::Decimal::null();
    core::Decimal vega = core::Decimal::null();
};

// The member clients that pass the filter, found by the id of their code in the read's text
// pool as a join on the code would find them: a NULL code matches nothing, and every client row
// of an equal code matches, in the order read.
class MemberClients {
public:
    struct Client {
        int branch;  // ids in the pool; a NULL branch or group as the empty text
        int group;
        int next;  // the next row of the same code, or -1
        // With the detail's columns: the name, and the branch and group as the detail shows
        // them (a NULL one as "HO"); else -1.
        int name;
        int shownBranch;
        int shownGroup;
    };

    // `sql` reads the code, branch and group, and with `withDetail` the name and the branch and
    // group as the detail shows them after them (inside the caller's transaction). Throws
    // db::DbError.
    MemberClients(db::Database& db, const QString& sql, const db::Binds& binds, core::TextPool& pool,
                  bool withDetail = false);

    // The first row of the code with id `code`, or -1.
    int first(int code) const {
        return static_cast<std::size_t>(code) < first_.size() ? first_[static_cast<std::size_t>(code)] : -1;
    }
    const Client& at(int index) const { return clients_[static_cast<std::size_t>(index)]; }

private:
    std::vector<int> first_;  // by code id
    std::vector<Client> clients_;
};

// The Greeks table read once and found by contract, as a join on equal columns would: a NULL
// in any column of the contract matches nothing, and every row of an equal contract matches.
// Texts (the expiry by its text as stored) are ids of the read's text pool. Each row is kept once:
// the rows of a contract lie together, grouped by instrument type, each type's in the order read.
class GreeksLookup {
public:
    // The contract columns of a row being matched, by their place in `q`.
    struct Columns {
        int instrumentType = -1;  // -1: none read (the contract then has no instrument type)
        int symbol;
        int expiry;
        int optionType;
        int strike;
    };

    // A row's contract as the table is keyed: read and looked up once, its rows then taken for any
    // instrument type or for its own.
    struct Contract {
        bool complete = false;  // symbol, expiry, option type and strike all there
        bool typed = false;     // the instrument type there
        int symbol = -1;
        int expiry = -1;
        int optionType = -1;
        core::Decimal strike = core::Decimal::null();  // read only when complete
        std::uint32_t begin = 0;                       // its rows in the table, none when incomplete
        std::uint32_t end = 0;
    };

    // Reads the table (inside the caller's transaction). Throws db::DbError.
    GreeksLookup(db::Database& db, core::TextPool& pool);

    // The contract in the current row of `q`, its texts already interned as `symbol` and
    // `optionType`.
    Contract contract(const db::RowReader& q, const Columns& columns, int symbol, int optionType) const;
    // The rows of a contract for the instrument type `instrumentType`, or for any with -1; none
    // for an incomplete contract, or for one without its instrument type when a type is asked for.
    std::span<const GreeksFigures> find(const Contract& contract, int instrumentType) const;
    // The rows of every contract, numbered from 0: a row found is rows()[index].
    std::span<const GreeksFigures> rows() const { return rows_; }

private:
    struct Key {
        int symbol;
        int expiry;
        int optionType;
        core::Decimal strike;
        bool operator==(const Key& o) const {
            return symbol == o.symbol && expiry == o.expiry && optionType == o.optionType &&
                   strike.sameAs(o.strike);
        }
        std::size_t hash() const { return core::hashCombine(symbol, expiry, optionType, strike.hash()); }
    };

    // A contract's rows in rows_.
    struct Rows {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };

    core::TextPool* pool_;
    core::InternedKeys<Key, Rows> contracts_;  // by number
    std::vector<GreeksFigures> rows_;
};

}  // namespace positions::greeks
