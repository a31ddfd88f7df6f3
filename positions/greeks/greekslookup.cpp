#include "positions/greeks/greekslookup.h"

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
        Key key{g.instrumentType, pool.intern(q.text(1)), pool.intern(q.text(2)), pool.intern(q.text(3)),
                g.strike};
        rows_[key].push_back(g);
        key.instrumentType = -1;
        rows_[key].push_back(g);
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
    return c;
}

const std::vector<GreeksFigures>& GreeksLookup::find(const Contract& contract, int instrumentType) const {
    if (!contract.complete || (instrumentType >= 0 && !contract.typed)) return none_;
    const Key key{instrumentType >= 0 ? instrumentType : -1, contract.symbol, contract.expiry,
                  contract.optionType, contract.strike};
    const auto found = rows_.constFind(key);
    return found == rows_.constEnd() ? none_ : *found;
}

}  // namespace positions::greeks
