#include "margin/reports/mpltracker.h"

#include <QHash>
#include <algorithm>
#include <cstdint>
#include <numeric>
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

// The id of a nullable text column read in runs of one value (a client's trades, a contract's
// trades come together): the pool is looked up only when the value changes.
class RepeatedNullableText {
public:
    int intern(core::NullableTextPool& pool, std::optional<std::string_view> text) {
        if (id_ < 0 || text.has_value() != lastSet_ || (text && *text != last_)) {
            lastSet_ = text.has_value();
            if (text) last_.assign(text->data(), text->size());
            id_ = pool.intern(text);
        }
        return id_;
    }

private:
    std::string last_;
    bool lastSet_ = false;
    int id_ = -1;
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
    // The strike's group: one per value (equal values, as 100 and 100.00, share one; NULL goes
    // with 0), and a text that is no number is a group of its own (a negative id), as the
    // database keeps it.
    std::unordered_map<core::Decimal, int, DecimalHash, DecimalSame> strikeValues;
    strikeValues.try_emplace(core::Decimal(0), 0);
    core::Decimal lastStrike = core::Decimal::null();
    int lastStrikeId = 0;
    const auto strikeOf = [&](const db::RowReader& read) {
        const core::Decimal value = read.decimal(3);
        if (value.isNull()) {
            const std::optional<std::string_view> text = read.nullableText(3);
            return text ? -strikeTexts.intern(text) : 0;
        }
        if (lastStrike.isNull() || !lastStrike.sameAs(value)) {
            lastStrike = value;
            lastStrikeId = strikeValues.try_emplace(value, int(strikeValues.size())).first->second;
        }
        return lastStrikeId;
    };
    Contracts contracts;
    {
        db::RowReader read(
            db, QStringLiteral("select ORGCLIENTID, CLIENTCODE, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE,"
                               " SYMBOL, TRN_QTY from sysadm.FOTRNMAST"));
        RepeatedNullableText code, expiry, type, symbol;
        Contract last{-1, -1, -1, -1, -1};
        core::DecimalSum* lastNet = nullptr;  // the net of `last` (no contract is added while it is used)
        while (read.next()) {
            Contract key;
            const std::optional<std::string_view> org = read.nullableText(0);
            key.code = code.intern(codes, org ? org : read.nullableText(1));
            key.expiry = expiry.intern(expiries, read.nullableText(2));
            key.strike = strikeOf(read);
            key.type = type.intern(types, read.nullableText(4));
            key.symbol = symbol.intern(symbols, read.nullableText(5));
            if (lastNet == nullptr || !(key == last)) {
                last = key;
                lastNet = &contracts[key];
            }
            lastNet->add(read.decimal(6));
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
    // The contracts are netted per client and symbol here, from one plain read of the trades on
    // either backend (faster than the database's grouping, on PostgreSQL too); the limit, the MPL
    // and the order are worked out in exact decimals (no division that a limit of 0 could fail).
    const std::vector<Holding> holdings = nettedHere(db);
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
    // Sorted by index (the rows themselves move once, into their places).
    std::vector<std::uint32_t> order(std::size_t(rows.size()));
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(),
                     [&read = std::as_const(rows)](std::uint32_t i, std::uint32_t j) {
                         const MplRow& a = read[qsizetype(i)];
                         const MplRow& b = read[qsizetype(j)];
                         if (a.mpl.isNull() != b.mpl.isNull()) return a.mpl.isNull();
                         if (!a.mpl.isNull() && a.mpl != b.mpl) return a.mpl > b.mpl;
                         if (a.code != b.code) return a.code < b.code;
                         return a.symbol < b.symbol;
                     });
    QList<MplRow> sorted;
    sorted.reserve(rows.size());
    for (const std::uint32_t i : order) sorted << std::move(rows[qsizetype(i)]);
    return sorted;
}

QColor mplColour(const core::Decimal& mpl) {
    if (mpl.isNull()) return {};
    if (mpl > core::Decimal(60)) return QColor(255, 0, 0);
    if (mpl >= core::Decimal(40)) return QColor(0, 0, 255);
    return {};
}

}  // namespace margin
