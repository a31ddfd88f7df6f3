#include "scenarios/positionsource.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/appsettings.h"
#include "core/base/hash.h"
#include "core/base/indextable.h"
#include "core/base/internedkeys.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"

namespace scenarios {

using core::Decimal;
using core::keyNumber;
using core::keyText;

// Fills a table's parts; take() hands the table over.
class PositionLineTableBuilder {
public:
    std::vector<PositionLineTable::Party>& parties() { return table_.parties_; }
    std::vector<QDate>& days() { return table_.days_; }
    std::vector<PositionLineTable::Contract>& contracts() { return table_.contracts_; }
    std::vector<Decimal>& prices() { return table_.prices_; }
    core::ChunkedVector<PositionLineTable::Line>& lines() { return table_.lines_; }
    std::vector<int>& order() { return table_.order_; }
    PositionLineTable take() { return std::move(table_); }

private:
    PositionLineTable table_;
};

namespace {

const Decimal kZero(0);

// The tables a derivatives segment reads: its trades, its prices and its client master, and
// whether trades and prices also match on the exchange.
struct DerivativeTables {
    const char* trades;
    const char* prices;
    const char* party;
    bool byExchange;
};

// The closes of one key; several price rows of one key each count, as an outer join counts them.
using Closes = std::vector<Decimal>;

struct PriceBook {
    std::unordered_map<std::string, Closes> contracts;  // R: name, type ('FX' for NULL), strike (0), exchange
    std::unordered_map<std::string, Closes> futures;    // R1: symbol, expiry, exchange
};

// The text of a contract's symbol: the name without its 6 characters of instrument type and its
// 9 of expiry; nothing when the name is too short to hold one.
std::optional<QString> symbolOfContract(const QString& name) {
    if (name.size() - 15 < 1) return std::nullopt;
    return name.mid(6, name.size() - 15);
}

PriceBook readPrices(db::Database& db, const DerivativeTables& tables, const QDate& day) {
    PriceBook book;
    if (!day.isValid()) return book;  // an empty price date finds no prices
    db::RowReader rows(
        db,
        QStringLiteral("SELECT CONTNAME, COALESCE(OPTIONTYPE, 'FX'), "
                       "COALESCE(STRIKEPRICE, 0),"
                       " CLOSPRICE, EXPIRYDATE, %1 FROM %2 WHERE WDATE = :netpos_price_date")
            .arg(QLatin1String(tables.byExchange ? "EXCHANGE" : "NULL"), QLatin1String(tables.prices)),
        {{QStringLiteral(":netpos_price_date"), day}});
    std::string key;
    while (rows.next()) {
        if (rows.isNull(0)) continue;  // a NULL name matches no trade
        const Decimal close = rows.decimal(3);
        const std::optional<std::string_view> exchange = rows.nullableText(5);
        if (tables.byExchange && !exchange) continue;  // a NULL exchange matches no trade
        key.clear();
        keyText(key, rows.text(0), false);
        keyText(key, rows.text(1), false);
        keyNumber(key, rows.decimal(2));
        keyText(key, exchange.value_or(std::string_view()), false);
        book.contracts[key].push_back(close);
        if (rows.text(1) != "FX" || rows.isNull(4)) continue;
        const std::optional<QString> symbol = symbolOfContract(QString::fromUtf8(rows.text(0)));
        if (!symbol) continue;
        key.clear();
        keyText(key, symbol->toStdString(), false);
        keyText(key, rows.text(4).substr(0, 10), false);
        keyText(key, exchange.value_or(std::string_view()), false);
        book.futures[key].push_back(close);
    }
    return book;
}

// The clients of an account group (local table, whatever segment).
std::unordered_set<std::string> readAccountGroup(db::Database& local, const QString& group) {
    std::unordered_set<std::string> clients;
    db::RowReader rows(local,
                       QStringLiteral("SELECT CLIENTCD FROM sysadm.ACGROUP WHERE "
                                      "GROUPID = :netpos_account_group AND CLIENTCD IS NOT NULL"),
                       {{QStringLiteral(":netpos_account_group"), group}});
    while (rows.next()) clients.emplace(rows.text(0));
    return clients;
}

// The trade columns read, in this order: what names the line and its prices, then the amounts.
// Each trade row gives its quantity, net price and brokerage, summed here as exact Decimals on
// either backend (a server-side GROUP BY costs more than the plain rows it saves streaming).
enum TradeColumn {
    kClient,
    kTradeDate,
    kSymbol,
    kOptionType,
    kStrike,
    kExpiry,
    kSecurity,
    kExchange,
    kQuantity,
    kNetPrice,
    kBrokerage
};

// ROUND(DECODE(SIGN(value),0,0,value/qty),2)
Decimal average(const Decimal& value, const Decimal& qty) {
    if (value.sign() == 0 || qty.isZero()) return kZero;
    return (value / qty).round(2);
}

// Ascending with NULL (a null QString here) last, as the database sorts.
int compareText(const QString& a, const QString& b) {
    if (a.isNull() || b.isNull()) return int(a.isNull()) - int(b.isNull());
    return a.compare(b);
}

// Ascending with NULL last.
int compareNumber(const Decimal& a, const Decimal& b) {
    if (a.isNull() || b.isNull()) return int(a.isNull()) - int(b.isNull());
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Ascending with a missing date last.
int compareDate(const QDate& a, const QDate& b) {
    if (!a.isValid() || !b.isValid()) return int(!a.isValid()) - int(!b.isValid());
    return a < b ? -1 : (b < a ? 1 : 0);
}

QString nullableQString(const std::optional<std::string_view>& text) {
    return text ? QString::fromUtf8(text->data(), qsizetype(text->size())) : QString();
}

// The ranks of `count` items in the order `less` gives them: equal items share a rank.
template <class Less>
std::vector<int> ranks(int count, Less less) {
    std::vector<int> order(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) order[std::size_t(i)] = i;
    std::sort(order.begin(), order.end(), less);
    std::vector<int> rank(std::size_t(count), 0);
    int r = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && less(order[i - 1], order[i])) ++r;
        rank[std::size_t(order[i])] = r;
    }
    return rank;
}

// A client as the trades' join gives it: code, group and name.
struct Party {
    QString client, group, name;
};

// A trade date (by its text): the day, invalid for NULL.
struct TradeDay {
    QDate date;
};

// What a line reports of its contract: symbol, option type, strike (0 for NULL), expiry.
using LineContract = PositionLineTable::Contract;

// A contract as the trade rows name it (with its security name and exchange): the line's
// contract and the prices the joins find for it (one NULL each when none).
struct TradeContract {
    int lineContract = 0;
    std::vector<int> closes;   // R: numbers of the distinct prices
    std::vector<int> futures;  // R1
};

// A line: the numbers of its party, day, contract and prices, and its sums.
struct LineKey {
    int party, day, contract, close, future;
    bool operator==(const LineKey&) const = default;
};
struct LineKeyHash {
    std::size_t operator()(const LineKey& k) const {
        return core::hashCombine(k.party, k.day, k.contract, k.close, k.future);
    }
};
using Line = PositionLineTable::Line;

LineKey keyOf(const Line& l) {
    return {l.party, l.day, l.contract, l.close, l.future};
}

// The lines by their keys: a table of the numbers of the lines, which hold the keys.
class LineIndex {
public:
    // The number of the line of `key`, added (with sums 0) when there is none.
    std::size_t find(core::ChunkedVector<Line>& lines, const LineKey& key) {
        const auto [at, added] = table_.find(
            LineKeyHash()(key), std::uint32_t(lines.size()),
            [&](std::uint32_t i) { return keyOf(lines[i]) == key; },
            [&](std::uint32_t i) { return LineKeyHash()(keyOf(lines[i])); });
        if (added)
            lines.push_back(
                Line{key.party, key.day, key.contract, key.close, key.future, kZero, kZero, kZero, kZero});
        return at;
    }

private:
    core::IndexTable table_;
};

// The steps of a read of the position lines of a derivatives segment: the client master's
// parties (read), the trade rows summed into lines (group), the lines' order (order) and the
// table of them (emit).
//
// Every trade row is read once as raw text and numbers: its client, trade date and contract are
// numbered by their texts (the strings, dates and prices of each made once), so a row costs its
// three amounts and a look-up of five numbers; the report's order is the order of ranks.
class DerivativeLinesRead {
public:
    DerivativeLinesRead(const DerivativeTables& tables, const PositionFilter& filter)
        : tables_(tables), filter_(filter) {
        noPrice_ = priceId(Decimal::null());
        if (filter.futureExpiry.isValid())
            fixedExpiry_ = filter.futureExpiry.toString(Qt::ISODate).toStdString();
    }

    // The trades join the client master on the code: each code's parties, read first (a few
    // thousand rows), so that the million trade rows come without a look-up each in the database.
    // A code held by several rows of the master joins each of them, as the database's join does.
    // Only the clients of `accountGroup` when there is one.
    void readParties(db::Database& data, const std::optional<std::unordered_set<std::string>>& accountGroup);
    // Sums each trade row into the lines of its parties, contract and prices.
    void readTrades(db::Database& data, const PriceBook& prices);
    // The lines in the report's order (trade date, group, client, symbol; then the rest of the
    // line for a fixed order all the same), as ranks of the numbered parts; only the open ones
    // when the filter asks.
    std::vector<int> order() const;
    // The table of the lines in `order`.
    PositionLineTable take(const std::vector<int>& order);

private:
    int priceId(const Decimal& value) {
        const auto [at, added] = priceIds_.try_emplace(value, int(priceValues_.size()));
        if (added) priceValues_.push_back(value);
        return at->second;
    }
    // The number of the contract the current row names, with the prices its joins find.
    int contractOf(const db::RowReader& trades, const PriceBook& prices);
    // Adds a row's amounts to the lines of each of `parties` on `day` and `contract`.
    void addToLines(const db::RowReader& trades, const std::vector<int>& parties, int day, int contract);

    const DerivativeTables& tables_;
    const PositionFilter& filter_;
    std::string fixedExpiry_;  // the future's expiry of the percent ladder, when fixed

    core::Interned<Party> parties_;
    std::unordered_map<std::string, std::vector<int>> partiesOf_;
    core::Interned<TradeDay> days_;
    core::Interned<LineContract> lineContracts_;
    core::Interned<TradeContract> tradeContracts_;
    std::unordered_map<Decimal, int, std::hash<Decimal>, core::SameDecimal> priceIds_;
    std::vector<Decimal> priceValues_;
    int noPrice_ = 0;
    std::string key_, priceKey_;

    core::ChunkedVector<Line> lines_;
    LineIndex index_;
    std::size_t lastLine_ = 0;
};

void DerivativeLinesRead::readParties(db::Database& data,
                                      const std::optional<std::unordered_set<std::string>>& accountGroup) {
    db::ReadFilter where;
    where.equalIfGiven(u"P.BRANCHIND", u"netpos_branch", filter_.branch)
        .equalIfGiven(u"P.GROUPCLIENT", u"netpos_group", filter_.group);
    db::RowReader master(data,
                         QStringLiteral("SELECT P.PAR_CODE, P.GROUPCLIENT, P.PAR_NAME FROM %1 P"
                                        " WHERE P.PAR_CODE IS NOT NULL%2")
                             .arg(QLatin1String(tables_.party), where.where),
                         where.binds);
    std::string key;
    while (master.next()) {
        const std::string_view client = master.text(0);
        if (accountGroup && !accountGroup->contains(std::string(client))) continue;
        const std::optional<std::string_view> group = master.nullableText(1);
        const std::optional<std::string_view> name = master.nullableText(2);
        key.clear();
        keyText(key, client, false);
        keyText(key, group.value_or(std::string_view()), !group);
        keyText(key, name.value_or(std::string_view()), !name);
        const int party = parties_.find(key, [&] {
            Party p;
            p.client = nullableQString(client);
            p.group = nullableQString(group);
            p.name = nullableQString(name);
            return p;
        });
        partiesOf_[std::string(client)].push_back(party);
    }
}

void DerivativeLinesRead::readTrades(db::Database& data, const PriceBook& prices) {
    db::ReadFilter where;
    where.equalIfGiven(u"T.CLIENTCODE", u"netpos_client", filter_.client)
        .equalIfGiven(u"T.SYMBOL", u"netpos_symbol", filter_.symbol);
    if (filter_.expiryFrom.isValid()) {
        where.where +=
            QStringLiteral(" AND T.EXPIRYDATE >= :netpos_expiry_from AND T.EXPIRYDATE <= :netpos_expiry_to");
        where.bind(u"netpos_expiry_from", filter_.expiryFrom).bind(u"netpos_expiry_to", filter_.expiryTo);
    }
    // DECODE(SIGN(TRN_QTY), ...): a NULL quantity is neither a purchase nor a sale.
    const QString naming = QStringLiteral(
                               "T.CLIENTCODE, %1, T.SYMBOL, T.OPTIONTYPE, T.STRIKEPRICE,"
                               " T.EXPIRYDATE, T.SECURITYNAME, %2")
                               .arg(QLatin1String(filter_.dateWise ? "T.TRADE_DATE" : "NULL"),
                                    QLatin1String(tables_.byExchange ? "T.EXCHANGE" : "NULL"));
    db::RowReader trades(data,
                         QStringLiteral("SELECT %1, T.TRN_QTY, T.NETPRICE, T.TRN_BROK FROM %2 T"
                                        " WHERE T.TRADESTATUS NOT IN ('BF', 'CF') AND T.NETPRICE <> 0%3")
                             .arg(naming, QLatin1String(tables_.trades), where.where),
                         where.binds);
    // Rows of one client mostly come together: the last client's parties are kept.
    std::string lastClient;
    const std::vector<int>* clientParties = nullptr;
    while (trades.next()) {
        // The client's parties in the master; a trade of a client without one joins none.
        const std::optional<std::string_view> client = trades.nullableText(kClient);
        if (!client) continue;
        if (clientParties == nullptr || *client != lastClient) {
            lastClient = *client;
            const auto found = partiesOf_.find(lastClient);
            clientParties = found == partiesOf_.end() ? nullptr : &found->second;
        }
        if (clientParties == nullptr) continue;

        int day = 0;
        if (filter_.dateWise) {
            const std::optional<std::string_view> tradeDay = trades.nullableText(kTradeDate);
            key_.clear();
            keyText(key_, tradeDay.value_or(std::string_view()).substr(0, 10), !tradeDay);
            day =
                days_.find(key_, [&] { return TradeDay{tradeDay ? db::dateOfIsoText(*tradeDay) : QDate()}; });
        }
        addToLines(trades, *clientParties, day, contractOf(trades, prices));
    }
}

int DerivativeLinesRead::contractOf(const db::RowReader& trades, const PriceBook& prices) {
    std::string_view symbol, type, expiry, security, exchange;
    const auto text = [&](int column, std::string_view* value) {
        const std::optional<std::string_view> t = trades.nullableText(column);
        *value = t.value_or(std::string_view());
        return !t;
    };
    const bool symbolNull = text(kSymbol, &symbol);
    const bool typeNull = text(kOptionType, &type);
    const Decimal strike = trades.decimal(kStrike).valueOr(kZero);
    const bool expiryNull = text(kExpiry, &expiry);
    const bool securityNull = text(kSecurity, &security);
    const bool exchangeNull = text(kExchange, &exchange);
    key_.clear();
    keyText(key_, symbol, symbolNull);
    keyText(key_, type, typeNull);
    keyNumber(key_, strike);
    keyText(key_, expiry.substr(0, 10), expiryNull);
    keyText(key_, security, securityNull);
    keyText(key_, exchange, exchangeNull);
    return tradeContracts_.find(key_, [&] {
        TradeContract made;
        std::string lineKey;
        keyText(lineKey, symbol, symbolNull);
        keyText(lineKey, type, typeNull);
        keyNumber(lineKey, strike);
        keyText(lineKey, expiry.substr(0, 10), expiryNull);
        made.lineContract = lineContracts_.find(lineKey, [&] {
            LineContract c;
            c.scrip = nullableQString(symbolNull ? std::nullopt : std::optional(symbol));
            c.exch = nullableQString(typeNull ? std::nullopt : std::optional(type));
            c.strike = strike;
            c.expiry = expiryNull ? QDate() : db::dateOfIsoText(expiry);
            return c;
        });
        const bool exchangeMatches = !tables_.byExchange || !exchangeNull;
        // R: the trade's own contract.
        if (!typeNull && exchangeMatches && !securityNull) {
            priceKey_.clear();
            keyText(priceKey_, security, false);
            keyText(priceKey_, type, false);
            keyNumber(priceKey_, strike);
            keyText(priceKey_, exchange, false);
            const auto found = prices.contracts.find(priceKey_);
            if (found != prices.contracts.end())
                for (const Decimal& close : found->second) made.closes.push_back(priceId(close));
        }
        // R1: the future of the symbol, of the trade's expiry or the fixed one.
        const std::string_view futureExpiry = fixedExpiry_.empty() ? expiry : fixedExpiry_;
        if (exchangeMatches && !symbolNull && !futureExpiry.empty()) {
            priceKey_.clear();
            keyText(priceKey_, symbol, false);
            keyText(priceKey_, futureExpiry.substr(0, 10), false);
            keyText(priceKey_, exchange, false);
            const auto found = prices.futures.find(priceKey_);
            if (found != prices.futures.end())
                for (const Decimal& future : found->second) made.futures.push_back(priceId(future));
        }
        if (made.closes.empty()) made.closes.push_back(noPrice_);
        if (made.futures.empty()) made.futures.push_back(noPrice_);
        return made;
    });
}

void DerivativeLinesRead::addToLines(const db::RowReader& trades, const std::vector<int>& parties, int day,
                                     int contract) {
    Decimal buyQty = kZero, buyValue = kZero, saleQty = kZero, saleValue = kZero;
    const Decimal qty = trades.decimal(kQuantity);
    if (!qty.isNull() && qty.sign() != 0) {
        const Decimal price = trades.decimal(kNetPrice);
        const Decimal brokerage = trades.decimal(kBrokerage).valueOr(kZero);
        if (qty.sign() > 0) {
            buyQty = qty;
            buyValue = qty * price + brokerage;
        } else {
            saleQty = qty.abs();
            saleValue = saleQty * price - brokerage;
        }
    }
    const TradeContract& c = tradeContracts_[contract];
    for (const int party : parties) {
        for (const int close : c.closes) {
            for (const int future : c.futures) {
                const LineKey lineKey{party, day, c.lineContract, close, future};
                if (!(lastLine_ < lines_.size() && keyOf(lines_[lastLine_]) == lineKey))
                    lastLine_ = index_.find(lines_, lineKey);
                Line& line = lines_[lastLine_];
                line.buyQty += buyQty;
                line.buyValue += buyValue;
                line.saleQty += saleQty;
                line.saleValue += saleValue;
            }
        }
    }
}

std::vector<int> DerivativeLinesRead::order() const {
    const std::vector<int> dayRank =
        ranks(days_.size(), [&](int a, int b) { return compareDate(days_[a].date, days_[b].date) < 0; });
    const std::vector<int> clientRank = ranks(parties_.size(), [&](int a, int b) {
        if (const int c = compareText(parties_[a].group, parties_[b].group)) return c < 0;
        return compareText(parties_[a].client, parties_[b].client) < 0;
    });
    const std::vector<int> nameRank = ranks(
        parties_.size(), [&](int a, int b) { return compareText(parties_[a].name, parties_[b].name) < 0; });
    const std::vector<int> contractRank = ranks(lineContracts_.size(), [&](int a, int b) {
        const LineContract& x = lineContracts_[a];
        const LineContract& y = lineContracts_[b];
        if (const int c = compareText(x.scrip, y.scrip)) return c < 0;
        if (const int c = compareText(x.exch, y.exch)) return c < 0;
        if (const int c = compareNumber(x.strike, y.strike)) return c < 0;
        return compareDate(x.expiry, y.expiry) < 0;
    });
    const std::vector<int> priceRank = ranks(int(priceValues_.size()), [&](int a, int b) {
        return compareNumber(priceValues_[std::size_t(a)], priceValues_[std::size_t(b)]) < 0;
    });

    struct Ordered {
        std::array<int, 6> rank;
        int line;
    };
    std::vector<Ordered> ordered;
    ordered.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& k = lines_[i];
        if (filter_.openOnly && k.buyQty == k.saleQty) continue;
        ordered.push_back(
            {{filter_.dateWise ? dayRank[std::size_t(k.day)] : 0, clientRank[std::size_t(k.party)],
              contractRank[std::size_t(k.contract)], priceRank[std::size_t(k.close)],
              priceRank[std::size_t(k.future)], nameRank[std::size_t(k.party)]},
             int(i)});
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const Ordered& a, const Ordered& b) { return a.rank < b.rank; });
    std::vector<int> order;
    order.reserve(ordered.size());
    for (const Ordered& o : ordered) order.push_back(o.line);
    return order;
}

PositionLineTable DerivativeLinesRead::take(const std::vector<int>& order) {
    PositionLineTableBuilder table;
    table.parties().reserve(std::size_t(parties_.size()));
    for (Party& p : parties_.values())
        table.parties().push_back({std::move(p.group), std::move(p.client), std::move(p.name)});
    // Without the breakup every line has day 0: no date.
    if (filter_.dateWise) {
        table.days().reserve(std::size_t(days_.size()));
        for (const TradeDay& d : days_.values()) table.days().push_back(d.date);
    } else {
        table.days().push_back(QDate());
    }
    table.contracts() = std::move(lineContracts_.values());
    table.prices() = std::move(priceValues_);
    table.order() = order;
    table.lines() = std::move(lines_);
    return table.take();
}

// The positions of a derivatives segment: trades of `data` (with its client master and prices),
// account groups of `local`.
PositionLineTable derivativeLines(db::Database& data, db::Database& local, const DerivativeTables& tables,
                                  const PositionFilter& filter) {
    // An expiry range without its end holds nothing.
    if (filter.expiryFrom.isValid() && !filter.expiryTo.isValid()) return {};

    std::optional<std::unordered_set<std::string>> accountGroup;
    if (!filter.accountGroup.isEmpty()) {
        db::Transaction transaction(local);
        accountGroup = readAccountGroup(local, filter.accountGroup);
        transaction.commit();
        if (accountGroup->empty()) return {};
    }

    DerivativeLinesRead read(tables, filter);
    {
        db::Transaction transaction(data);
        const PriceBook prices = readPrices(data, tables, filter.priceDate);
        read.readParties(data, accountGroup);
        read.readTrades(data, prices);
        transaction.commit();
    }
    return read.take(read.order());
}

}  // namespace

Decimal PositionLineTable::buyAvg(const Line& l) {
    return average(l.buyValue, l.buyQty);
}

Decimal PositionLineTable::saleAvg(const Line& l) {
    return average(l.saleValue, l.saleQty);
}

Decimal PositionLineTable::avg(const Line& l) {
    const Decimal qty = netQty(l);
    return qty.isZero() ? kZero : ((l.buyValue - l.saleValue) / qty).round(2);
}

PositionLine PositionLineTable::line(std::size_t i) const {
    const Line& made = at(i);
    const Party& p = party(made);
    const Contract& c = contract(made);
    PositionLine l;
    l.group = p.group;
    l.clientCode = p.clientCode;
    l.partyName = p.partyName;
    l.tradeDate = tradeDate(made);
    l.scrip = c.scrip;
    l.exch = c.exch;
    l.strike = c.strike;
    l.expiry = c.expiry;
    l.clos = close(made);
    l.futRate = futRate(made);
    l.buyQty = made.buyQty;
    l.buyValue = made.buyValue;
    l.buyAvg = buyAvg(made);
    l.saleQty = made.saleQty;
    l.saleValue = made.saleValue;
    l.saleAvg = saleAvg(made);
    l.netQty = netQty(made);
    l.avg = avg(made);
    l.netValue = netValue(made);
    l.purBrok = kZero;
    l.saleBrok = kZero;
    l.brok = kZero;
    return l;
}

std::vector<PositionLine> PositionLineTable::toLines() const {
    std::vector<PositionLine> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back(line(i));
    return out;
}

namespace {

class FoSource final : public PositionSource {
public:
    explicit FoSource(db::Database& db) : db_(db) {}
    PositionLineTable lineTable(const PositionFilter& filter) override {
        static const DerivativeTables tables{"sysadm.fotrnmast", "sysadm.fodailyprice", "sysadm.PARTYMST",
                                             false};
        return derivativeLines(db_, db_, tables, filter);
    }

private:
    db::Database& db_;
};

// The currency segment: trades, client master and prices of the currency database, opened on
// its link profile; account groups of the program's own database.
class CurSource final : public PositionSource {
public:
    CurSource(db::Database& local, QString settingsFile)
        : local_(local), settingsFile_(std::move(settingsFile)) {}
    PositionLineTable lineTable(const PositionFilter& filter) override {
        static const DerivativeTables tables{"sysadm.cotrnmast", "sysadm.codailyprice", "sysadm.PARTYMST",
                                             true};
        const core::AppSettings settings(settingsFile_);
        const QString profile = currencyLinkProfile(settings);
        const std::unique_ptr<db::Database> currency =
            core::openLinkDatabase(settings, profile, QStringLiteral("The currency database"));
        return derivativeLines(*currency, local_, tables, filter);
    }

private:
    db::Database& local_;
    QString settingsFile_;
};

}  // namespace

core::Outcome readPositionLines(PositionSource& source, const PositionFilter& filter,
                                std::optional<PositionLineTable>& lines) {
    core::Outcome outcome;
    try {
        lines = source.lineTable(filter);
    } catch (const LinkUnavailable& e) {
        lines.reset();
        outcome.addMessage(e.text(), QStringLiteral("Error"), msg::Icon::Critical);
    }
    return outcome;
}

QString currencyLinkProfile(const core::AppSettings& settings) {
    return settings.currencyLinkProfile();
}

bool isNetPositionSegment(const QString& segment) {
    return segment == QLatin1String("FO") || segment == QLatin1String("CUR");
}

std::unique_ptr<PositionSource> positionSourceFor(db::Database& db, const QString& segment,
                                                  const QString& settingsFile) {
    if (segment == QLatin1String("FO")) return std::make_unique<FoSource>(db);
    if (segment == QLatin1String("CUR"))
        return std::make_unique<CurSource>(
            db, settingsFile.isEmpty() ? core::AppSettings::defaultFilePath() : settingsFile);
    return nullptr;
}

}  // namespace scenarios
