/*
 * Loads client rows and Greeks rows into memory so that positions can be matched by lookup. Both
 * classes key on text ids, so the position's texts must be interned in the same pool that was
 * passed to the constructors. Client rows of one code form a chain through next, while Greeks rows
 * are sorted into one array where each contract owns a half-open range. A position row first goes
 * through contract(), and the result then goes to find(), whose span points into that array and
 * must not outlive the lookup.
 */
#include "positions/greeks/greekslookup.h"

#include <algorithm>
#include <utility>

namespace positions::greeks {

MemberClients::MemberClients(db::Database& db, const QString& sql, const db::Binds& binds,
                             core::TextPool& pool, bool withDetail) {
    db::RowReader q(db, sql, binds);
    core::RepeatedText branch, group, shownBranch, shownGroup;
    while (q.next()) {
        if (q.isNull(0)) continue;
        const auto code = static_cast<std::size_t>(pool.intern(q.text(0)));
        // The code id is the index itself, so the vector grows to the highest id met and the gaps
        // hold -1, which first() reports as no client.
        if (code >= first_.size()) first_.resize(code + 1, -1);
        // Kept in the order read: a code's rows are then found in that order.
        Client c{branch.intern(pool, q.text(1)), group.intern(pool, q.text(2)), -1, -1, -1, -1};
        if (withDetail) {
            c.name = pool.intern(q.text(3));
            c.shownBranch = shownBranch.intern(pool, q.text(4));
            c.shownGroup = shownGroup.intern(pool, q.text(5));
        }
        const int at = static_cast<int>(clients_.size());
        // A new row joins the tail of its code's chain: rows 0, 3 and 5 of one code give first_ 0
        // and next 3, 5, -1.
        if (first_[code] < 0) {
            first_[code] = at;
        } else {
            int last = first_[code];
            while (clients_[static_cast<std::size_t>(last)].next >= 0)
                last = clients_[static_cast<std::size_t>(last)].next;
            clients_[static_cast<std::size_t>(last)].next = at;
        }
        clients_.push_back(c);
    }
}

GreeksLookup::GreeksLookup(db::Database& db, core::TextPool& pool) : pool_(&pool) {
    db::RowReader q(db, QStringLiteral("SELECT INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, OPTIONTYPE, STRIKEPRICE,"
                                       " FUT_RATE, SIGMA, DELTA, GAMMA, THETA, VEGA FROM SYSADM.GREEKS"));
    // The rows as read, each with its contract's number.
    std::vector<std::pair<int, GreeksFigures>> read;
    while (q.next()) {
        bool anyNull = false;
        for (int c = 0; c < 5; ++c) anyNull = anyNull || q.isNull(c);
        // Only the instrument type and the four contract columns are tested; a NULL among the
        // figures does not drop the row.
        if (anyNull) continue;
        GreeksFigures g;
        g.instrumentType = pool.intern(q.text(0));
        g.strike = q.decimal(4);
        g.futRate = q.decimal(5);
        g.sigma = q.decimal(6);
        g.delta = q.decimal(7);
        g.gamma = q.decimal(8);
        g.theta = q.decimal(9);
        g.vega = q.decimal(10);
        const Key key{pool.intern(q.text(1)), pool.intern(q.text(2)), pool.intern(q.text(3)), g.strike};
        // A new contract gets an empty range for now, since row positions are known only after the
        // sort.
        read.emplace_back(contracts_.find(key, [] { return Rows{}; }), g);
    }
    // A contract's rows together, by instrument type, each type's in the order read.
    std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.instrumentType < b.second.instrumentType;
    });
    rows_.reserve(read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        const auto& [contract, g] = read[i];
        Rows& rows = contracts_[contract];
        // Begin is set at a contract's first row and end moves on with each one: sorted contract
        // numbers 0, 0, 1 give the ranges [0, 2) and [2, 3).
        if (i == 0 || read[i - 1].first != contract) rows.begin = static_cast<std::uint32_t>(i);
        rows.end = static_cast<std::uint32_t>(i + 1);
        rows_.push_back(g);
    }
}

GreeksLookup::Contract GreeksLookup::contract(const db::RowReader& q, const Columns& columns, int symbol,
                                              int optionType) const {
    Contract c;
    c.typed = columns.instrumentType >= 0 && !q.isNull(columns.instrumentType);
    c.symbol = symbol;
    c.optionType = optionType;
    c.complete = !q.isNull(columns.symbol) && !q.isNull(columns.expiry) && !q.isNull(columns.optionType) &&
                 !q.isNull(columns.strike);
    if (!c.complete) return c;
    c.expiry = pool_->intern(q.text(columns.expiry));
    c.strike = q.decimal(columns.strike);
    // A complete contract without Greeks rows keeps begin and end at 0, so find() returns an empty
    // span for it.
    const int found = contracts_.at(Key{c.symbol, c.expiry, c.optionType, c.strike});
    if (found >= 0) {
        c.begin = contracts_[found].begin;
        c.end = contracts_[found].end;
        // The row is read a little later, once the rest of the position is decoded: it is
        // fetched into the cache meanwhile.
        const auto* first = reinterpret_cast<const char*>(rows_.data() + c.begin);
        for (std::size_t at = 0; at < sizeof(GreeksFigures); at += 64) __builtin_prefetch(first + at);
    }
    return c;
}

std::span<const GreeksFigures> GreeksLookup::find(const Contract& contract, int instrumentType) const {
    if (!contract.complete || (instrumentType >= 0 && !contract.typed)) return {};
    const GreeksFigures* const first = rows_.data() + contract.begin;
    const GreeksFigures* const last = rows_.data() + contract.end;
    if (instrumentType < 0) return {first, last};
    // A contract has a row or two: its rows of the type are found by a scan.
    const GreeksFigures* begin = first;
    while (begin != last && begin->instrumentType != instrumentType) ++begin;
    // The sort placed equal types side by side, so the first different one ends the run: types 4,
    // 4, 9 asked for 4 yield two rows, and an absent type yields none.
    const GreeksFigures* end = begin;
    while (end != last && end->instrumentType == instrumentType) ++end;
    return {begin, end};
}

}  // namespace positions::greeks
