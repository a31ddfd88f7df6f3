#include "core/tradeprices.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/chunkedvector.h"
#include "core/base/decimal.h"
#include "core/base/indextable.h"
#include "core/base/internedkeys.h"
#include "core/db/bulkinserter.h"
#include "core/db/rowreader.h"

namespace core {

namespace {

// A contract as the tokens, the price rows and the trades name it: its name, its strike (NULL
// as 0) and its option type (NULL as 'FX'), compared as the database compares them.
struct Contract {
    QString name;
    QString optionType;           // NULL read as 'FX'
    std::vector<Decimal> tokens;  // one per token row (a token listed twice gives two rows)
    bool priced = false;          // a price row of any date names it
    bool wanted() const { return !tokens.empty() && !priced; }
};

// A trade date of a wanted contract: the grouping of the trades (date, name, strike with NULL as
// 0, expiry, option type as stored), the date and the expiry as numbers of their texts (few
// distinct ones in a day), and its newest trade so far.
struct TradeDay {
    int contract = 0;
    int date = 0;
    int expiry = 0;
    bool typeIsNull = false;
    qint64 rowId = 0;

    bool sameGroup(const TradeDay& other) const {
        return contract == other.contract && date == other.date && expiry == other.expiry &&
               typeIsNull == other.typeIsNull;
    }
    std::size_t hash() const {
        std::uint64_t h =
            (std::uint64_t(std::uint32_t(contract)) << 32 | std::uint32_t(date)) ^
            (std::uint64_t(std::uint32_t(expiry)) << 1 | (typeIsNull ? 1 : 0)) * 0x9E3779B97F4A7C15ULL;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
        return std::size_t(h ^ (h >> 31));
    }
};

// The newest trade's strike and price of a day.
struct NewestTrade {
    Decimal strike;
    Decimal price;
};

// The trade days of a read, found by their numbers alone: a look-up reads the table's slot and
// the day's small entry; the values of its newest trade lie apart, written when it changes.
class TradeDays {
public:
    // The day of `sought`'s group, added as `sought` when new (its number in `*id`).
    TradeDay& find(const TradeDay& sought, int* id, bool* added) {
        const std::size_t hash = sought.hash();
        const auto [at, isNew] = table_.find(
            hash, std::uint32_t(days_.size()), [&](std::uint32_t i) { return days_[i].sameGroup(sought); },
            [&](std::uint32_t i) { return days_[i].hash(); });
        if (isNew) {
            days_.emplace_back(sought);
            newest_.emplace_back();
        }
        *added = isNew;
        *id = int(at);
        return days_[at];
    }
    int size() const { return int(days_.size()); }
    const TradeDay& day(int id) const { return days_[std::size_t(id)]; }
    NewestTrade& newest(int id) { return newest_[std::size_t(id)]; }

private:
    IndexTable table_;
    ChunkedVector<TradeDay> days_;  // chunks: a growing read moves none
    ChunkedVector<NewestTrade> newest_;
};

// The few distinct dates of the trades, NULL apart, by their texts as stored.
class DateTexts {
public:
    int find(const std::optional<std::string_view>& text) {
        key_.clear();
        keyText(key_, text.value_or(std::string_view()), !text);
        return texts_.find(key_, [&]() -> std::optional<QString> {
            if (!text) return std::nullopt;
            return db::textOf(*text);
        });
    }
    const std::optional<QString>& operator[](int id) const { return texts_[id]; }

private:
    Interned<std::optional<QString>> texts_;
    std::string key_;
};

// The contract's key: its name (never NULL: a NULL name matches nothing), strike and type.
void contractKey(std::string& key, std::string_view name, const Decimal& strike,
                 const std::optional<std::string_view>& type) {
    key.clear();
    keyText(key, name, false);
    keyNumber(key, strike.isNull() ? Decimal(0) : strike);
    keyText(key, type ? *type : std::string_view("FX"), false);
}

}  // namespace

qint64 addPriceRowsFromTrades(db::Database& db) {
    // The trades are grouped here rather than by the database: over a day of a million trades a
    // GROUP BY sorts every trade (seconds on SQLite) before learning that most contracts are
    // already priced. Here the tokens and the priced contracts come first; when no contract with a
    // token lacks a price row the trades are not read at all, and otherwise each trade of a
    // contract not wanted is passed over at one look-up.
    // Without a trade nothing is wanted: the token list is not read (the contract import of a
    // desk that has no trades yet).
    if (db.scalar(QStringLiteral("SELECT 1 FROM sysadm.fotrnmast WHERE SECURITYNAME IS NOT NULL LIMIT 1"))
            .isNull())
        return 0;
    Interned<Contract> contracts;
    std::string key;
    {
        db::RowReader tokens(db, QStringLiteral("SELECT CONT_NAME, STRIKEPRICE, OPTIONTYPE, TOKEN"
                                                " FROM sysadm.FO_TOKENS WHERE CONT_NAME IS NOT NULL"));
        while (tokens.next()) {
            const std::string_view name = tokens.text(0);
            const std::optional<std::string_view> type = tokens.nullableText(2);
            contractKey(key, name, tokens.decimal(1), type);
            const int id = contracts.find(key, [&] {
                return Contract{db::textOf(name), type ? db::textOf(*type) : QStringLiteral("FX"), {}, false};
            });
            contracts[id].tokens.push_back(tokens.decimal(3));
        }
    }
    {
        db::RowReader prices(db, QStringLiteral("SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE"
                                                " FROM sysadm.fodailyprice WHERE CONTNAME IS NOT NULL"));
        while (prices.next()) {
            contractKey(key, prices.text(0), prices.decimal(1), prices.nullableText(2));
            const int id = contracts.find(key, [] { return Contract{}; });
            contracts[id].priced = true;
        }
    }
    bool anyWanted = false;
    for (const Contract& c : contracts.values()) anyWanted = anyWanted || c.wanted();
    if (!anyWanted) return 0;

    // SQLite reads its table backwards at no cost: the newest trade of a day then comes first and
    // its values are taken once. The order is only a saving; the newest trade is found by ROW_ID.
    TradeDays days;
    DateTexts dates;
    {
        db::RowReader trades(
            db,
            QStringLiteral("SELECT ROW_ID, SECURITYNAME, STRIKEPRICE, OPTIONTYPE,"
                           " TRADE_DATE, EXPIRYDATE, TRADEPRICE"
                           " FROM sysadm.fotrnmast WHERE SECURITYNAME IS NOT NULL") +
                (db.backend() == db::Backend::Sqlite ? QStringLiteral(" ORDER BY ROW_ID DESC") : QString()));
        TradeDay sought;
        while (trades.next()) {
            const std::optional<std::string_view> type = trades.nullableText(3);
            const Decimal strike = trades.decimal(2);
            contractKey(key, trades.text(1), strike, type);
            sought.contract = contracts.find(key, [] { return Contract{}; });
            if (!contracts[sought.contract].wanted()) continue;

            sought.date = dates.find(trades.nullableText(4));
            sought.expiry = dates.find(trades.nullableText(5));
            sought.typeIsNull = !type;
            sought.rowId = trades.integer(0);
            bool added = false;
            int id = 0;
            TradeDay& day = days.find(sought, &id, &added);
            if (!added && sought.rowId <= day.rowId) continue;
            day.rowId = sought.rowId;
            days.newest(id) = {strike.isNull() ? Decimal(0) : strike, trades.decimal(6)};
        }
    }

    db::BulkInserter rows(db, QStringLiteral("sysadm.fodailyprice"),
                          {QStringLiteral("WDATE"), QStringLiteral("CONTNAME"), QStringLiteral("STRIKEPRICE"),
                           QStringLiteral("CLOSPRICE"), QStringLiteral("EXPIRYDATE"),
                           QStringLiteral("OPTIONTYPE"), QStringLiteral("CODE")});
    // The rows go in contract by contract, in the order of the token list: the index of the
    // tokens (CODE) then takes them in order instead of all over.
    std::vector<int> firstOf(std::size_t(contracts.size()) + 1, 0);
    for (int id = 0; id < days.size(); ++id) ++firstOf[std::size_t(days.day(id).contract) + 1];
    for (std::size_t c = 1; c < firstOf.size(); ++c) firstOf[c] += firstOf[c - 1];
    std::vector<int> order(std::size_t(days.size()));
    for (int id = 0; id < days.size(); ++id)
        order[std::size_t(firstOf[std::size_t(days.day(id).contract)]++)] = id;
    for (const int id : order) {
        const TradeDay& day = days.day(id);
        const NewestTrade& newest = days.newest(id);
        const Contract& contract = contracts[day.contract];
        for (const Decimal& token : contract.tokens) {
            const std::optional<QString>& date = dates[day.date];
            const std::optional<QString>& expiry = dates[day.expiry];
            date ? rows.text(*date) : rows.null();
            rows.text(contract.name).decimal(newest.strike).decimal(newest.price);
            expiry ? rows.text(*expiry) : rows.null();
            day.typeIsNull ? rows.null() : rows.text(contract.optionType);
            rows.decimal(token).endRow();
        }
    }
    return rows.finish();
}

}  // namespace core
