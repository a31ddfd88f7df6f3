#include "scenarios/positionsource.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/appsettings.h"
#include "core/db/database.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "scenarios/sqlvalues.h"

namespace scenarios {

using core::Decimal;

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
    Filters filters(db);
    const QString date = filters.value(QStringLiteral("netpos_price_date"), day, "DATE");
    db::RowReader rows(
        db,
        QStringLiteral("SELECT CONTNAME, COALESCE(OPTIONTYPE, 'FX'), "
                       "COALESCE(STRIKEPRICE, 0),"
                       " CLOSPRICE, EXPIRYDATE, %1 FROM %2 WHERE WDATE = %3")
            .arg(QLatin1String(tables.byExchange ? "EXCHANGE" : "NULL"), QLatin1String(tables.prices), date),
        filters.binds());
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
    Filters filters(local);
    const QString id = filters.value(QStringLiteral("netpos_account_group"), group);
    db::RowReader rows(local,
                       QStringLiteral("SELECT CLIENTCD FROM sysadm.ACGROUP WHERE "
                                      "GROUPID = %1 AND CLIENTCD IS NOT NULL")
                           .arg(id),
                       filters.binds());
    while (rows.next()) clients.emplace(rows.text(0));
    return clients;
}

// The trade columns read, in this order: what names the line and its prices, then the amounts.
// Each trade row gives its quantity, net price and brokerage, summed here as exact Decimals on
// either backend (a server-side GROUP BY costs more than the plain rows it saves streaming).
enum TradeColumn {
    kClient,
    kGroup,
    kName,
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

// Gives each distinct key a number from 0 in the order of first sight; the values of a key are
// made once, on its first sight.
template <class Value>
class Interned {
public:
    // The number of the key `key` holds; `make` makes its value when it is new.
    // Rows of one client and contract mostly come together: the last key is kept.
    template <class Make>
    int find(const std::string& key, Make make) {
        if (lastId_ >= 0 && key == last_) return lastId_;
        const auto found = index_.find(key);
        if (found != index_.end()) {
            lastId_ = found->second;
        } else {
            lastId_ = int(values_.size());
            values_.push_back(make());
            index_.emplace(key, lastId_);
        }
        last_ = key;
        return lastId_;
    }
    const Value& operator[](int id) const { return values_[std::size_t(id)]; }
    Value& operator[](int id) { return values_[std::size_t(id)]; }
    int size() const { return int(values_.size()); }

private:
    std::unordered_map<std::string, int> index_;
    std::vector<Value> values_;
    std::string last_;
    int lastId_ = -1;
};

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
    bool inAccountGroup = true;
};

// A trade date (by its text): the day, invalid for NULL.
struct TradeDay {
    QDate date;
};

// What a line reports of its contract: symbol, option type, strike (0 for NULL), expiry.
struct LineContract {
    QString scrip, exch;
    Decimal strike;
    QDate expiry;
};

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
        std::size_t h = std::size_t(k.party);
        for (const int v : {k.day, k.contract, k.close, k.future}) h = h * 0x100000001b3ULL ^ std::size_t(v);
        return h;
    }
};
struct Line {
    LineKey key;
    Decimal buyQty = kZero, buyValue = kZero, saleQty = kZero, saleValue = kZero;
};

// The positions of a derivatives segment: trades of `data` (with its client master and prices),
// account groups of `local`.
//
// Every trade row is read once as raw text and numbers: its client, trade date and contract are
// numbered by their texts (the strings, dates and prices of each made once), so a row costs its
// three amounts and a look-up of five numbers; the report's order is the order of ranks.
std::vector<PositionLine> derivativeLines(db::Database& data, db::Database& local,
                                          const DerivativeTables& tables, const PositionFilter& filter) {
    // An expiry range without its end holds nothing.
    if (filter.expiryFrom.isValid() && !filter.expiryTo.isValid()) return {};

    std::optional<std::unordered_set<std::string>> accountGroup;
    if (!filter.accountGroup.isEmpty()) {
        db::Transaction transaction(local);
        accountGroup = readAccountGroup(local, filter.accountGroup);
        transaction.commit();
        if (accountGroup->empty()) return {};
    }

    db::Transaction transaction(data);
    const PriceBook prices = readPrices(data, tables, filter.priceDate);

    Filters filters(data);
    QString where;
    const struct {
        const char* column;
        const char* name;
        const QString& text;
    } boxes[] = {{"T.CLIENTCODE", "netpos_client", filter.client},
                 {"T.SYMBOL", "netpos_symbol", filter.symbol},
                 {"P.BRANCHIND", "netpos_branch", filter.branch},
                 {"P.GROUPCLIENT", "netpos_group", filter.group}};
    for (const auto& box : boxes)
        if (!box.text.isEmpty())
            where += QStringLiteral(" AND %1 = %2")
                         .arg(QLatin1String(box.column), filters.value(QLatin1String(box.name), box.text));
    if (filter.expiryFrom.isValid())
        where += QStringLiteral(" AND T.EXPIRYDATE >= %1 AND T.EXPIRYDATE <= %2")
                     .arg(filters.value(QStringLiteral("netpos_expiry_from"), filter.expiryFrom, "DATE"),
                          filters.value(QStringLiteral("netpos_expiry_to"), filter.expiryTo, "DATE"));
    const std::string fixedExpiry = filter.futureExpiry.isValid()
                                        ? filter.futureExpiry.toString(Qt::ISODate).toStdString()
                                        : std::string();

    Interned<Party> parties;
    Interned<TradeDay> days;
    Interned<LineContract> lineContracts;
    Interned<TradeContract> tradeContracts;
    std::unordered_map<Decimal, int, decltype([](const Decimal& d) { return d.hash(); }),
                       decltype([](const Decimal& a, const Decimal& b) { return a.sameAs(b); })>
        priceIds;
    std::vector<Decimal> priceValues;
    const auto priceId = [&](const Decimal& value) {
        const auto [at, added] = priceIds.try_emplace(value, int(priceValues.size()));
        if (added) priceValues.push_back(value);
        return at->second;
    };
    const int noPrice = priceId(Decimal::null());

    std::unordered_map<LineKey, std::size_t, LineKeyHash> index;
    std::vector<Line> lines;
    {
        // DECODE(SIGN(TRN_QTY), ...): a NULL quantity is neither a purchase nor a sale.
        const QString naming = QStringLiteral(
                                   "T.CLIENTCODE, P.GROUPCLIENT, P.PAR_NAME, %1, T.SYMBOL, "
                                   "T.OPTIONTYPE, T.STRIKEPRICE,"
                                   " T.EXPIRYDATE, T.SECURITYNAME, %2")
                                   .arg(QLatin1String(filter.dateWise ? "T.TRADE_DATE" : "NULL"),
                                        QLatin1String(tables.byExchange ? "T.EXCHANGE" : "NULL"));
        db::RowReader trades(
            data,
            QStringLiteral("SELECT %1, T.TRN_QTY, T.NETPRICE, T.TRN_BROK FROM %2 T JOIN %3 P"
                           " ON T.CLIENTCODE = P.PAR_CODE"
                           " WHERE T.TRADESTATUS NOT IN ('BF', 'CF') AND T.NETPRICE <> 0%4")
                .arg(naming, QLatin1String(tables.trades), QLatin1String(tables.party), where),
            filters.binds());

        std::string key;
        std::string priceKey;
        std::size_t lastLine = 0;
        const auto text = [&](int column, std::string_view* value) {
            const std::optional<std::string_view> t = trades.nullableText(column);
            *value = t.value_or(std::string_view());
            return !t;
        };
        while (trades.next()) {
            std::string_view client, group, name, tradeDay, symbol, type, expiry, security, exchange;
            const bool clientNull = text(kClient, &client);
            const bool groupNull = text(kGroup, &group);
            const bool nameNull = text(kName, &name);

            // The client (with its group and name), numbered by its texts.
            key.clear();
            keyText(key, client, clientNull);
            keyText(key, group, groupNull);
            keyText(key, name, nameNull);
            const int party = parties.find(key, [&] {
                Party p;
                p.client = nullableQString(clientNull ? std::nullopt : std::optional(client));
                p.group = nullableQString(groupNull ? std::nullopt : std::optional(group));
                p.name = nullableQString(nameNull ? std::nullopt : std::optional(name));
                p.inAccountGroup = !accountGroup || accountGroup->contains(std::string(client));
                return p;
            });
            if (!parties[party].inAccountGroup) continue;

            int day = 0;
            if (filter.dateWise) {
                const bool dayNull = text(kTradeDate, &tradeDay);
                key.clear();
                keyText(key, tradeDay.substr(0, 10), dayNull);
                day =
                    days.find(key, [&] { return TradeDay{dayNull ? QDate() : db::dateOfIsoText(tradeDay)}; });
            }

            // The contract as the row names it, with the prices its joins find.
            const bool symbolNull = text(kSymbol, &symbol);
            const bool typeNull = text(kOptionType, &type);
            const Decimal strike = trades.decimal(kStrike).valueOr(kZero);
            const bool expiryNull = text(kExpiry, &expiry);
            const bool securityNull = text(kSecurity, &security);
            const bool exchangeNull = text(kExchange, &exchange);
            key.clear();
            keyText(key, symbol, symbolNull);
            keyText(key, type, typeNull);
            keyNumber(key, strike);
            keyText(key, expiry.substr(0, 10), expiryNull);
            keyText(key, security, securityNull);
            keyText(key, exchange, exchangeNull);
            const int contract = tradeContracts.find(key, [&] {
                TradeContract made;
                std::string lineKey;
                keyText(lineKey, symbol, symbolNull);
                keyText(lineKey, type, typeNull);
                keyNumber(lineKey, strike);
                keyText(lineKey, expiry.substr(0, 10), expiryNull);
                made.lineContract = lineContracts.find(lineKey, [&] {
                    LineContract c;
                    c.scrip = nullableQString(symbolNull ? std::nullopt : std::optional(symbol));
                    c.exch = nullableQString(typeNull ? std::nullopt : std::optional(type));
                    c.strike = strike;
                    c.expiry = expiryNull ? QDate() : db::dateOfIsoText(expiry);
                    return c;
                });
                const bool exchangeMatches = !tables.byExchange || !exchangeNull;
                // R: the trade's own contract.
                if (!typeNull && exchangeMatches && !securityNull) {
                    priceKey.clear();
                    keyText(priceKey, security, false);
                    keyText(priceKey, type, false);
                    keyNumber(priceKey, strike);
                    keyText(priceKey, exchange, false);
                    const auto found = prices.contracts.find(priceKey);
                    if (found != prices.contracts.end())
                        for (const Decimal& close : found->second) made.closes.push_back(priceId(close));
                }
                // R1: the future of the symbol, of the trade's expiry or the fixed one.
                const std::string_view futureExpiry = fixedExpiry.empty() ? expiry : fixedExpiry;
                if (exchangeMatches && !symbolNull && !futureExpiry.empty()) {
                    priceKey.clear();
                    keyText(priceKey, symbol, false);
                    keyText(priceKey, futureExpiry.substr(0, 10), false);
                    keyText(priceKey, exchange, false);
                    const auto found = prices.futures.find(priceKey);
                    if (found != prices.futures.end())
                        for (const Decimal& future : found->second) made.futures.push_back(priceId(future));
                }
                if (made.closes.empty()) made.closes.push_back(noPrice);
                if (made.futures.empty()) made.futures.push_back(noPrice);
                return made;
            });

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

            const TradeContract& c = tradeContracts[contract];
            for (const int close : c.closes) {
                for (const int future : c.futures) {
                    const LineKey lineKey{party, day, c.lineContract, close, future};
                    if (!(lastLine < lines.size() && lines[lastLine].key == lineKey)) {
                        const auto [at, added] = index.try_emplace(lineKey, lines.size());
                        if (added) lines.push_back(Line{lineKey});
                        lastLine = at->second;
                    }
                    Line& line = lines[lastLine];
                    line.buyQty += buyQty;
                    line.buyValue += buyValue;
                    line.saleQty += saleQty;
                    line.saleValue += saleValue;
                }
            }
        }
    }
    transaction.commit();

    // The report's order (trade date, group, client, symbol; then the rest of the line for a
    // fixed order all the same), as ranks of the numbered parts.
    const std::vector<int> dayRank =
        ranks(days.size(), [&](int a, int b) { return compareDate(days[a].date, days[b].date) < 0; });
    const std::vector<int> clientRank = ranks(parties.size(), [&](int a, int b) {
        if (const int c = compareText(parties[a].group, parties[b].group)) return c < 0;
        return compareText(parties[a].client, parties[b].client) < 0;
    });
    const std::vector<int> nameRank = ranks(
        parties.size(), [&](int a, int b) { return compareText(parties[a].name, parties[b].name) < 0; });
    const std::vector<int> contractRank = ranks(lineContracts.size(), [&](int a, int b) {
        const LineContract& x = lineContracts[a];
        const LineContract& y = lineContracts[b];
        if (const int c = compareText(x.scrip, y.scrip)) return c < 0;
        if (const int c = compareText(x.exch, y.exch)) return c < 0;
        if (const int c = compareNumber(x.strike, y.strike)) return c < 0;
        return compareDate(x.expiry, y.expiry) < 0;
    });
    const std::vector<int> priceRank = ranks(int(priceValues.size()), [&](int a, int b) {
        return compareNumber(priceValues[std::size_t(a)], priceValues[std::size_t(b)]) < 0;
    });

    struct Ordered {
        std::array<int, 6> rank;
        std::size_t line;
    };
    std::vector<Ordered> order;
    order.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& made = lines[i];
        if (filter.openOnly && made.buyQty == made.saleQty) continue;
        const LineKey& k = made.key;
        order.push_back({{filter.dateWise ? dayRank[std::size_t(k.day)] : 0, clientRank[std::size_t(k.party)],
                          contractRank[std::size_t(k.contract)], priceRank[std::size_t(k.close)],
                          priceRank[std::size_t(k.future)], nameRank[std::size_t(k.party)]},
                         i});
    }
    std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) { return a.rank < b.rank; });

    std::vector<PositionLine> out(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Line& made = lines[order[i].line];
        const Party& party = parties[made.key.party];
        const LineContract& contract = lineContracts[made.key.contract];
        PositionLine& l = out[i];
        l.group = party.group;
        l.clientCode = party.client;
        l.partyName = party.name;
        if (filter.dateWise) l.tradeDate = days[made.key.day].date;
        l.scrip = contract.scrip;
        l.exch = contract.exch;
        l.strike = contract.strike;
        l.expiry = contract.expiry;
        l.clos = priceValues[std::size_t(made.key.close)];
        l.futRate = priceValues[std::size_t(made.key.future)];
        l.buyQty = made.buyQty;
        l.buyValue = made.buyValue;
        l.buyAvg = average(made.buyValue, made.buyQty);
        l.saleQty = made.saleQty;
        l.saleValue = made.saleValue;
        l.saleAvg = average(made.saleValue, made.saleQty);
        l.netQty = made.buyQty - made.saleQty;
        l.avg = l.netQty.isZero() ? kZero : ((made.buyValue - made.saleValue) / l.netQty).round(2);
        l.netValue = made.saleValue - made.buyValue;
        l.purBrok = kZero;
        l.saleBrok = kZero;
        l.brok = kZero;
    }
    return out;
}

class FoSource final : public PositionSource {
public:
    explicit FoSource(db::Database& db) : db_(db) {}
    std::vector<PositionLine> lines(const PositionFilter& filter) override {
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
    std::vector<PositionLine> lines(const PositionFilter& filter) override {
        static const DerivativeTables tables{"sysadm.cotrnmast", "sysadm.codailyprice", "sysadm.PARTYMST",
                                             true};
        const core::AppSettings settings(settingsFile_);
        const QString profile = currencyLinkProfile(settings);
        db::ConnectionSettings connection;
        if (!settings.linkProfile(profile, &connection))
            throw LinkUnavailable(
                QStringLiteral("The currency database (link profile %1) is not configured.").arg(profile));
        std::unique_ptr<db::Database> currency;
        try {
            currency = db::Database::open(connection);
        } catch (const db::DbError& e) {
            throw LinkUnavailable(
                QStringLiteral("The currency database (link profile %1) cannot be opened: %2")
                    .arg(profile, e.driverText()));
        }
        return derivativeLines(*currency, local_, tables, filter);
    }

private:
    db::Database& local_;
    QString settingsFile_;
};

}  // namespace

QString currencyLinkProfile(const core::AppSettings& settings) {
    return settings.value(QStringLiteral("links/currencyProfile"), QStringLiteral("DORNAVEL")).toString();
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
