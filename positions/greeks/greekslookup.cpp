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
        if (code >= first_.size()) first_.resize(code + 1, -1);
        // Kept in the order read: a code's rows are then found in that order.
        Client c{branch.intern(pool, q.text(1)), group.intern(pool, q.text(2)), -1, -1, -1, -1};
        if (withDetail) {
            c.name = pool.intern(q.text(3));
            c.shownBranch = shownBranch.intern(pool, q.text(4));
            c.shownGroup = shownGroup.intern(pool, q.text(5));
        }
        const int at = static_cast<int>(clients_.size());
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
    std::vector<std::pair<std::uint32_t, GreeksFigures>> read;
    std::vector<std::size_t> hashes;  // of keys_
    while (q.next()) {
        bool anyNull = false;
        for (int c = 0; c < 5; ++c) anyNull = anyNull || q.isNull(c);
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
        Key key{pool.intern(q.text(1)), pool.intern(q.text(2)), pool.intern(q.text(3)), g.strike};
        const std::size_t hash = key.hash();
        const auto count = static_cast<std::uint32_t>(keys_.size());
        const auto [contract, added] = index_.find(
            hash, count, [this, &key](std::uint32_t i) { return keys_[i] == key; },
            [&hashes](std::uint32_t i) { return hashes[i]; });
        if (added) {
            keys_.push_back(std::move(key));
            hashes.push_back(hash);
        }
        read.emplace_back(contract, g);
    }
    // A contract's rows together, by instrument type, each type's in the order read.
    std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.instrumentType < b.second.instrumentType;
    });
    rows_.reserve(read.size());
    begins_.assign(keys_.size() + 1, 0);
    for (const auto& [contract, g] : read) {
        ++begins_[contract + 1];
        rows_.push_back(g);
    }
    for (std::size_t i = 1; i < begins_.size(); ++i) begins_[i] += begins_[i - 1];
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
    const Key key{c.symbol, c.expiry, c.optionType, c.strike};
    const std::int64_t found =
        index_.lookUp(key.hash(), [this, &key](std::uint32_t i) { return keys_[i] == key; });
    if (found >= 0) {
        c.begin = begins_[static_cast<std::size_t>(found)];
        c.end = begins_[static_cast<std::size_t>(found) + 1];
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
    const GreeksFigures* end = begin;
    while (end != last && end->instrumentType == instrumentType) ++end;
    return {begin, end};
}

}  // namespace positions::greeks
