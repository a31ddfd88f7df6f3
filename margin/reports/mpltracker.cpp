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

#include "core/base/hash.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/indextable.h"
#include "core/textpool.h"

namespace margin {

namespace {

struct Contract {
    int code = 0, expiry = 0, strike = 0, type = 0, symbol = 0;
    bool operator==(const Contract&) const = default;
};
struct ContractHash {
    std::size_t operator()(const Contract& c) const {
        return core::hashCombine(c.code, c.expiry, c.strike, c.type, c.symbol);
    }
};

// The contracts of the read with their net quantities, in an open-addressed table of indexes
// into one array (a million lookups find their rows without a node allocation each).
class Contracts {
public:
    core::DecimalSum& operator[](const Contract& key) {
        const auto [index, added] = table_.find(
            ContractHash()(key), std::uint32_t(keys_.size()),
            [&](std::uint32_t i) { return keys_[i] == key; },
            [&](std::uint32_t i) { return ContractHash()(keys_[i]); });
        if (!added) return nets_[index];
        keys_.push_back(key);
        nets_.emplace_back();
        return nets_.back();
    }
    const std::vector<Contract>& keys() const { return keys_; }
    const std::vector<core::DecimalSum>& nets() const { return nets_; }

private:
    core::IndexTable table_;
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
    int code = 0;  // ids in Holdings' pools
    int symbol = 0;
    core::Decimal qty;
};

// The holdings with the texts of their ids.
struct Holdings {
    core::NullableTextPool codes, symbols;
    std::vector<Holding> rows;
};

// Each contract (client, expiry, strike with none as 0, option type, symbol) netted here from one
// plain read of the trades, NULLs grouped as the database's GROUP BY groups them; the holdings in
// the order their clients and symbols are first met.
Holdings nettedHere(db::Database& db) {
    Holdings result;
    core::NullableTextPool& codes = result.codes;
    core::NullableTextPool& symbols = result.symbols;
    core::NullableTextPool expiries, strikeTexts, types;
    // The strike's group: one per value (equal values, as 100 and 100.00, share one; NULL goes
    // with 0), and a text that is no number is a group of its own (a negative id), as the
    // database keeps it.
    std::unordered_map<core::Decimal, int, std::hash<core::Decimal>, core::SameDecimal> strikeValues;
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
    result.rows.reserve(groups.size());
    for (const auto& [both, quantity] : groups)
        result.rows.push_back({int(both >> 32), int(both & 0xffffffffU), quantity.value()});
    return result;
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
    const Holdings holdings = nettedHere(db);
    // Each row's MPL and what it is made of; the rows are ordered on these, and made once, in
    // their places.
    struct Item {
        core::Decimal mpl;
        std::uint32_t holding = 0;
        std::uint32_t amount = 0;  // in `amounts`
        std::uint32_t code = 0;    // ranks of the texts
        std::uint32_t symbol = 0;
    };
    std::vector<std::pair<core::Decimal, int>> amounts{{core::Decimal::null(), 1}};  // 0: no limit
    QHash<QString, std::pair<std::uint32_t, std::uint32_t>> amountsOf;  // first and end in `amounts`
    for (auto at = limits.cbegin(); at != limits.cend(); ++at) {
        const auto first = std::uint32_t(amounts.size());
        for (const auto& amount : *at) amounts.push_back(amount);
        amountsOf.insert(at.key(), {first, std::uint32_t(amounts.size())});
    }
    const std::vector<int> codeRank = holdings.codes.ranks();
    const std::vector<int> symbolRank = holdings.symbols.ranks();

    const core::Decimal twentieth = *core::Decimal::parse(".05");
    const core::Decimal hundred(100);
    const auto limitOf = [&twentieth](const core::Decimal& amount) { return (amount * twentieth).round(0); };
    std::vector<Item> items;
    items.reserve(holdings.rows.size());
    QString symbol;
    std::pair<std::uint32_t, std::uint32_t> range{0, 1};
    int lastSymbol = -1;
    for (std::size_t h = 0; h < holdings.rows.size(); ++h) {
        const Holding& holding = holdings.rows[h];
        if (holding.symbol != lastSymbol) {
            lastSymbol = holding.symbol;
            symbol = holdings.symbols.text(holding.symbol);
            const auto found = symbol.isEmpty() ? amountsOf.cend() : amountsOf.constFind(symbol);
            range = found == amountsOf.cend() ? std::pair<std::uint32_t, std::uint32_t>{0, 1} : *found;
        }
        for (std::uint32_t a = range.first; a < range.second; ++a) {
            const core::Decimal limit = limitOf(amounts[a].first);
            Item item;
            item.mpl = limit.isNull() || limit.isZero()
                           ? core::Decimal::null()
                           : (holding.qty * core::Decimal(amounts[a].second) / limit * hundred).round(2);
            item.holding = std::uint32_t(h);
            item.amount = a;
            item.code = std::uint32_t(codeRank[std::size_t(holding.code)]);
            item.symbol = std::uint32_t(symbolRank[std::size_t(holding.symbol)]);
            items.push_back(item);
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.mpl.isNull() != b.mpl.isNull()) return a.mpl.isNull();
        if (!a.mpl.isNull() && a.mpl != b.mpl) return a.mpl > b.mpl;
        if (a.code != b.code) return a.code < b.code;
        return a.symbol < b.symbol;
    });
    QList<MplRow> rows;
    rows.reserve(qsizetype(items.size()));
    for (const Item& item : items) {
        const Holding& holding = holdings.rows[item.holding];
        const auto& [amount, count] = amounts[item.amount];
        MplRow row;
        row.code = holdings.codes.text(holding.code);
        row.symbol = holdings.symbols.text(holding.symbol);
        row.qty = holding.qty * core::Decimal(count);
        row.mplLim = amount;
        row.limit = limitOf(amount);
        row.mpl = item.mpl;
        rows << std::move(row);
    }
    return rows;
}

QColor mplColour(const core::Decimal& mpl) {
    if (mpl.isNull()) return {};
    if (mpl > core::Decimal(60)) return QColor(255, 0, 0);
    if (mpl >= core::Decimal(40)) return QColor(0, 0, 255);
    return {};
}

}  // namespace margin
