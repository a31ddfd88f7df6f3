#include "scenarios/positionsource.h"

#include <algorithm>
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
        QStringLiteral("SELECT CONTNAME, COALESCE(OPTIONTYPE, 'FX'), COALESCE(STRIKEPRICE, 0),"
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
    db::RowReader rows(
        local,
        QStringLiteral("SELECT CLIENTCD FROM sysadm.ACGROUP WHERE GROUPID = %1 AND CLIENTCD IS NOT NULL")
            .arg(id),
        filters.binds());
    while (rows.next()) clients.emplace(rows.text(0));
    return clients;
}

// The trade columns read, in this order.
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
    kQuantity,
    kNetPrice,
    kBrokerage,
    kExchange
};

struct Line {
    PositionLine line;
    Decimal buyQty = kZero, buyValue = kZero, saleQty = kZero, saleValue = kZero;
};

// ROUND(DECODE(SIGN(value),0,0,value/qty),2)
Decimal average(const Decimal& value, const Decimal& qty) {
    if (value.sign() == 0 || qty.isZero()) return kZero;
    return (value / qty).round(2);
}

// Ascending with NULL (empty text here, an invalid date) last, as the database sorts.
int compareText(const QString& a, const QString& b) {
    if (a.isNull() || b.isNull()) return int(a.isNull()) - int(b.isNull());
    return a.compare(b);
}

bool reportOrder(const PositionLine& a, const PositionLine& b) {
    if (a.tradeDate != b.tradeDate) {
        if (!a.tradeDate.isValid() || !b.tradeDate.isValid()) return b.tradeDate.isValid() ? false : true;
        return a.tradeDate < b.tradeDate;
    }
    if (const int c = compareText(a.group, b.group)) return c < 0;
    if (const int c = compareText(a.clientCode, b.clientCode)) return c < 0;
    if (const int c = compareText(a.scrip, b.scrip)) return c < 0;
    // Lines the report's order leaves equal: a fixed order all the same.
    if (const int c = compareText(a.exch, b.exch)) return c < 0;
    if (!a.strike.sameAs(b.strike))
        return a.strike.isNull() ? false : b.strike.isNull() || a.strike < b.strike;
    if (a.expiry != b.expiry) return a.expiry.isValid() && (!b.expiry.isValid() || a.expiry < b.expiry);
    if (!a.clos.sameAs(b.clos)) return a.clos.isNull() ? false : b.clos.isNull() || a.clos < b.clos;
    if (!a.futRate.sameAs(b.futRate))
        return a.futRate.isNull() ? false : b.futRate.isNull() || a.futRate < b.futRate;
    return compareText(a.partyName, b.partyName) < 0;
}

QString nullableQString(const std::optional<std::string_view>& text) {
    return text ? QString::fromUtf8(text->data(), qsizetype(text->size())) : QString();
}

// The positions of a derivatives segment: trades of `data` (with its client master and prices),
// account groups of `local`.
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

    std::unordered_map<std::string, std::size_t> index;
    std::vector<Line> lines;
    {
        db::RowReader trades(
            data,
            QStringLiteral(
                "SELECT T.CLIENTCODE, P.GROUPCLIENT, P.PAR_NAME, T.TRADE_DATE, T.SYMBOL, T.OPTIONTYPE,"
                " T.STRIKEPRICE, T.EXPIRYDATE, T.SECURITYNAME, T.TRN_QTY, T.NETPRICE, T.TRN_BROK, %1"
                " FROM %2 T JOIN %3 P ON T.CLIENTCODE = P.PAR_CODE"
                " WHERE T.TRADESTATUS NOT IN ('BF', 'CF') AND T.NETPRICE <> 0%4")
                .arg(QLatin1String(tables.byExchange ? "T.EXCHANGE" : "NULL"), QLatin1String(tables.trades),
                     QLatin1String(tables.party), where),
            filters.binds());

        std::string key;
        std::string priceKey;
        const Closes none{Decimal::null()};
        while (trades.next()) {
            if (accountGroup && !accountGroup->contains(std::string(trades.text(kClient)))) continue;
            const std::optional<std::string_view> type = trades.nullableText(kOptionType);
            const Decimal strike = trades.decimal(kStrike).valueOr(kZero);
            const std::optional<std::string_view> exchange = trades.nullableText(kExchange);
            const bool exchangeMatches = !tables.byExchange || exchange.has_value();

            // R: the trade's own contract.
            const Closes* closes = &none;
            if (type && exchangeMatches && !trades.isNull(kSecurity)) {
                priceKey.clear();
                keyText(priceKey, trades.text(kSecurity), false);
                keyText(priceKey, *type, false);
                keyNumber(priceKey, strike);
                keyText(priceKey, exchange.value_or(std::string_view()), false);
                const auto found = prices.contracts.find(priceKey);
                if (found != prices.contracts.end()) closes = &found->second;
            }
            // R1: the future of the symbol, of the trade's expiry or the fixed one.
            const Closes* futures = &none;
            const std::string_view expiryText = fixedExpiry.empty() ? trades.text(kExpiry) : fixedExpiry;
            if (exchangeMatches && !trades.isNull(kSymbol) && !expiryText.empty()) {
                priceKey.clear();
                keyText(priceKey, trades.text(kSymbol), false);
                keyText(priceKey, expiryText.substr(0, 10), false);
                keyText(priceKey, exchange.value_or(std::string_view()), false);
                const auto found = prices.futures.find(priceKey);
                if (found != prices.futures.end()) futures = &found->second;
            }

            // DECODE(SIGN(TRN_QTY), ...): a NULL quantity is neither a purchase nor a sale.
            const Decimal qty = trades.decimal(kQuantity);
            const Decimal price = trades.decimal(kNetPrice);
            const Decimal brokerage = trades.decimal(kBrokerage).valueOr(kZero);
            Decimal buyQty = kZero, buyValue = kZero, saleQty = kZero, saleValue = kZero;
            if (!qty.isNull() && qty.sign() > 0) {
                buyQty = qty;
                buyValue = qty * price + brokerage;
            } else if (!qty.isNull() && qty.sign() < 0) {
                saleQty = qty.abs();
                saleValue = saleQty * price - brokerage;
            }

            for (const Decimal& close : *closes) {
                for (const Decimal& future : *futures) {
                    key.clear();
                    keyText(key, trades.text(kGroup), trades.isNull(kGroup));
                    keyText(key, trades.text(kClient), trades.isNull(kClient));
                    keyText(key, trades.text(kName), trades.isNull(kName));
                    if (filter.dateWise)
                        keyText(key, trades.text(kTradeDate).substr(0, 10), trades.isNull(kTradeDate));
                    keyText(key, trades.text(kSymbol), trades.isNull(kSymbol));
                    keyText(key, type.value_or(std::string_view()), !type);
                    keyNumber(key, strike);
                    keyText(key, trades.text(kExpiry).substr(0, 10), trades.isNull(kExpiry));
                    keyNumber(key, close);
                    keyNumber(key, future);
                    auto [at, added] = index.try_emplace(key, lines.size());
                    if (added) {
                        Line made;
                        PositionLine& l = made.line;
                        l.group = nullableQString(trades.nullableText(kGroup));
                        l.clientCode = nullableQString(trades.nullableText(kClient));
                        l.partyName = nullableQString(trades.nullableText(kName));
                        if (filter.dateWise) l.tradeDate = trades.date(kTradeDate);
                        l.scrip = nullableQString(trades.nullableText(kSymbol));
                        l.exch = nullableQString(type);
                        l.strike = strike;
                        l.expiry = trades.date(kExpiry);
                        l.clos = close;
                        l.futRate = future;
                        lines.push_back(std::move(made));
                    }
                    Line& line = lines[at->second];
                    line.buyQty += buyQty;
                    line.buyValue += buyValue;
                    line.saleQty += saleQty;
                    line.saleValue += saleValue;
                }
            }
        }
    }
    transaction.commit();

    std::vector<PositionLine> out;
    out.reserve(lines.size());
    for (Line& made : lines) {
        PositionLine& l = made.line;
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
        if (filter.openOnly && l.netQty.isZero()) continue;
        out.push_back(std::move(l));
    }
    std::sort(out.begin(), out.end(), reportOrder);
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
