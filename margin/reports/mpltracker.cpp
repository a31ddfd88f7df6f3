#include "margin/reports/mpltracker.h"

#include <QHash>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/textpool.h"

namespace margin {

namespace {

struct DecimalHash {
    std::size_t operator()(const core::Decimal& d) const { return d.hash(); }
};
struct DecimalSame {
    bool operator()(const core::Decimal& a, const core::Decimal& b) const { return a.sameAs(b); }
};

struct Contract {
    int code = 0, expiry = 0, strike = 0, type = 0, symbol = 0;
    bool operator==(const Contract&) const = default;
};
struct ContractHash {
    std::size_t operator()(const Contract& c) const {
        std::uint64_t h = std::uint32_t(c.code);
        for (const int part : {c.expiry, c.strike, c.type, c.symbol})
            h = h * 0x9e3779b97f4a7c15ULL + std::uint32_t(part);
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ULL;
        return std::size_t(h ^ (h >> 32));
    }
};

// The contracts of the read with their net quantities, in an open-addressed table of indexes
// into one array (a million lookups find their rows without a node allocation each).
class Contracts {
public:
    core::DecimalSum& operator[](const Contract& key) {
        if ((keys_.size() + 1) * 2 > slots_.size()) grow();
        std::size_t at = ContractHash()(key) & (slots_.size() - 1);
        while (slots_[at] != 0) {
            const std::size_t index = slots_[at] - 1;
            if (keys_[index] == key) return nets_[index];
            at = (at + 1) & (slots_.size() - 1);
        }
        keys_.push_back(key);
        nets_.emplace_back();
        slots_[at] = std::uint32_t(keys_.size());
        return nets_.back();
    }
    const std::vector<Contract>& keys() const { return keys_; }
    const std::vector<core::DecimalSum>& nets() const { return nets_; }

private:
    void grow() {
        std::vector<std::uint32_t> table(std::max<std::size_t>(slots_.size() * 2, 1024), 0);
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            std::size_t at = ContractHash()(keys_[i]) & (table.size() - 1);
            while (table[at] != 0) at = (at + 1) & (table.size() - 1);
            table[at] = std::uint32_t(i + 1);
        }
        slots_.swap(table);
    }

    std::vector<std::uint32_t> slots_;  // 0: empty, else an index into the arrays + 1
    std::vector<Contract> keys_;
    std::vector<core::DecimalSum> nets_;
};

// The open quantity of a client in a symbol: the sum of the absolute net quantities of its
// contracts (NULL when every quantity is NULL).
struct Holding {
    QString code;
    QString symbol;
    core::Decimal qty;
};

// Each contract (client, expiry, strike with none as 0, option type, symbol) netted here from one
// plain read of the trades, NULLs grouped as the database's GROUP BY groups them; the holdings in
// the order their clients and symbols are first met.
std::vector<Holding> nettedHere(db::Database& db) {
    core::NullableTextPool codes, expiries, strikeTexts, types, symbols;
    std::vector<int> strikeOfText{0};  // per strike text id, the id of its value (NULL: that of 0)
    std::unordered_map<core::Decimal, int, DecimalHash, DecimalSame> strikeValues;
    strikeValues.try_emplace(core::Decimal(0), 0);
    // A new strike text: the id of its value (equal values, as 100 and 100.00, share one); a text
    // that is no number is a group of its own, as the database keeps it.
    const auto strikeValue = [&](int textId, const core::Decimal& value) {
        const int id = value.isNull()
                           ? -textId
                           : strikeValues.try_emplace(value, int(strikeValues.size())).first->second;
        strikeOfText.push_back(id);
        return id;
    };
    Contracts contracts;
    {
        db::RowReader read(
            db, QStringLiteral("select ORGCLIENTID, CLIENTCODE, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE,"
                               " SYMBOL, TRN_QTY from sysadm.FOTRNMAST"));
        while (read.next()) {
            Contract key;
            const std::optional<std::string_view> org = read.nullableText(0);
            key.code = codes.intern(org ? org : read.nullableText(1));
            key.expiry = expiries.intern(read.nullableText(2));
            const int strikeText = strikeTexts.intern(read.nullableText(3));
            key.strike = strikeText < int(strikeOfText.size()) ? strikeOfText[std::size_t(strikeText)]
                                                               : strikeValue(strikeText, read.decimal(3));
            key.type = types.intern(read.nullableText(4));
            key.symbol = symbols.intern(read.nullableText(5));
            contracts[key].add(read.decimal(6));
        }
    }
    // Per client and symbol, in the order first met: the sum of the absolute net quantities.
    std::unordered_map<std::uint64_t, std::size_t> groupOf;
    std::vector<std::pair<std::uint64_t, core::DecimalSum>> groups;
    for (std::size_t i = 0; i < contracts.keys().size(); ++i) {
        const Contract& key = contracts.keys()[i];
        const core::DecimalSum& net = contracts.nets()[i];
        const std::uint64_t both = (std::uint64_t(std::uint32_t(key.code)) << 32) | std::uint32_t(key.symbol);
        const auto [at, added] = groupOf.try_emplace(both, groups.size());
        if (added) groups.push_back({both, {}});
        groups[at->second].second.add(net.value().abs());
    }
    std::vector<Holding> holdings;
    holdings.reserve(groups.size());
    for (const auto& [both, quantity] : groups)
        holdings.push_back(
            {codes.text(int(both >> 32)), symbols.text(int(both & 0xffffffffU)), quantity.value()});
    return holdings;
}

// The same, netted and summed by the database (PostgreSQL does it in parallel, faster than the
// million rows travel to the program).
std::vector<Holding> nettedByDatabase(db::Database& db) {
    db::Query q(db, QStringLiteral(
                        "select A.CODE, A.SYMBOL, SUM(ABS(A.QTY)) from ("
                        " select COALESCE(ORGCLIENTID, CLIENTCODE) CODE, SUM(TRN_QTY) QTY, SYMBOL"
                        " from sysadm.FOTRNMAST"
                        " group by COALESCE(ORGCLIENTID, CLIENTCODE), EXPIRYDATE, COALESCE(STRIKEPRICE, 0),"
                        " OPTIONTYPE, SYMBOL) A"
                        " group by A.CODE, A.SYMBOL"));
    q.exactNumbers().exec();
    std::vector<Holding> holdings;
    while (q.next()) holdings.push_back({q.text(0), q.text(1), q.decimal(2)});
    return holdings;
}

}  // namespace

QList<MplRow> readMplTracker(db::Database& db) {
    // The market-wide limits by symbol: each distinct amount with the number of its rows (a
    // symbol listed twice with one amount counts its quantities twice, as the join does).
    QHash<QString, QList<std::pair<core::Decimal, int>>> limits;
    {
        db::Query q(db, QStringLiteral("select SYMBOL, AMT from sysadm.MPL"));
        q.exactNumbers().exec();
        while (q.next()) {
            QList<std::pair<core::Decimal, int>>& amounts = limits[q.text(0)];
            const core::Decimal amount = q.decimal(1);
            bool counted = false;
            for (auto& [known, count] : amounts)
                if (known.sameAs(amount)) {
                    ++count;
                    counted = true;
                }
            if (!counted) amounts.append({amount, 1});
        }
    }
    // The contracts are netted per client and symbol (on SQLite here, on PostgreSQL by the server,
    // whichever is faster there); the limit, the MPL and the order are worked out in exact
    // decimals (no division that a limit of 0 could fail).
    const std::vector<Holding> holdings =
        db.backend() == db::Backend::Postgres ? nettedByDatabase(db) : nettedHere(db);
    QList<MplRow> rows;
    rows.reserve(qsizetype(holdings.size()));
    const core::Decimal twentieth = *core::Decimal::parse(".05");
    const core::Decimal hundred(100);
    const QList<std::pair<core::Decimal, int>> noLimit{{core::Decimal::null(), 1}};
    for (const Holding& holding : holdings) {
        const auto found = holding.symbol.isEmpty() ? limits.cend() : limits.constFind(holding.symbol);
        for (const auto& [amount, count] : found == limits.cend() ? noLimit : *found) {
            MplRow row;
            row.code = holding.code;
            row.symbol = holding.symbol;
            row.qty = holding.qty * core::Decimal(count);
            row.mplLim = amount;
            row.limit = (amount * twentieth).round(0);
            row.mpl = row.limit.isNull() || row.limit.isZero() ? core::Decimal::null()
                                                               : (row.qty / row.limit * hundred).round(2);
            rows << std::move(row);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MplRow& a, const MplRow& b) {
        if (a.mpl.isNull() != b.mpl.isNull()) return a.mpl.isNull();
        if (!a.mpl.isNull() && a.mpl != b.mpl) return a.mpl > b.mpl;
        if (a.code != b.code) return a.code < b.code;
        return a.symbol < b.symbol;
    });
    return rows;
}

QColor mplColour(const core::Decimal& mpl) {
    if (mpl.isNull()) return {};
    if (mpl > core::Decimal(60)) return QColor(255, 0, 0);
    if (mpl >= core::Decimal(40)) return QColor(0, 0, 255);
    return {};
}

}  // namespace margin
