#include "margin/reports/comppositions.h"

#include <QStringList>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dates.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/functions.h"

namespace margin {

using core::Decimal;

namespace {

constexpr char kSeparator = '\x1f';

// The " AND <column> = <value>" conditions of one read, each value through db::readerValue.
class Filters {
public:
    Filters(db::Database& db, const QString& prefix) : db_(db), prefix_(prefix) {}

    // `pgType` casts the value on PostgreSQL ("DATE", "NUMERIC").
    void add(const QString& column, const QVariant& value, const QString& text,
             const char* pgType = nullptr) {
        const QString name = prefix_ + QString::number(++count_);
        where_ += QStringLiteral(" AND %1 = %2")
                      .arg(column, db::readerValue(db_, name, value, text, binds_, pgType));
    }
    const QString& where() const { return where_; }
    const db::Binds& binds() const { return binds_; }

private:
    db::Database& db_;
    QString prefix_;
    int count_ = 0;
    QString where_;
    db::Binds binds_;
};

std::string keyText(const Decimal& value) {
    return value.isNull() ? std::string("\x02") : value.normalized().toString();
}

// One price row of the business date.
struct Price {
    std::optional<std::string> optionType;  // nullopt: NULL
    Decimal close, contracts, openInt;      // NVL(..., 0)
};

// The sums of one key and contract as the trades name it.
struct Holding {
    QString code, symbol, optionType;
    QDate expiry;
    Decimal strike;
    std::string contract;  // SECURITYNAME
    bool future = false;
    bool optionTypeNull = false;
    core::DecimalSum bf, intra, net;
};

// Orders decimals numerically (none of them is NULL here).
int compare(const Decimal& a, const Decimal& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// What a row of the report is grouped by, in the order of the rows: key, symbol, expiry,
// strike, option type (NULL first), then the price row's close, contracts and open interest.
struct GroupKey {
    QString code, symbol;
    QDate expiry;
    Decimal strike;
    QString optionType;
    bool optionTypeNull = false;
    Decimal close, contracts, openInt;

    bool operator<(const GroupKey& o) const {
        if (const int c = QString::compare(code, o.code); c != 0) return c < 0;
        if (const int c = QString::compare(symbol, o.symbol); c != 0) return c < 0;
        if (expiry != o.expiry) return expiry < o.expiry;
        if (const int c = compare(strike, o.strike); c != 0) return c < 0;
        if (optionTypeNull != o.optionTypeNull) return optionTypeNull;
        if (const int c = QString::compare(optionType, o.optionType); c != 0) return c < 0;
        if (const int c = compare(close, o.close); c != 0) return c < 0;
        if (const int c = compare(contracts, o.contracts); c != 0) return c < 0;
        return compare(openInt, o.openInt) < 0;
    }
};

// One row of the report before its derived figures.
struct Group {
    CompPositionRow row;
    core::DecimalSum bf, intra, net;
};

bool isOptionLetter(const QString& type) {
    return type == QLatin1String("CE") || type == QLatin1String("CA") || type == QLatin1String("PE") ||
           type == QLatin1String("PA");
}

void derive(CompPositionRow& row) {
    const Decimal zero(0);
    row.exposure = row.value.abs();
    row.indexPos = isOptionLetter(row.optionType) && row.netQty > zero ? row.netQty : zero;
    row.netQtyPct = row.openInt.isNull() || row.openInt.isZero() || row.netQty.isNull()
                        ? zero
                        : (row.netQty / row.openInt).abs() * Decimal(100);
}

}  // namespace

QString compPositionsFilter(const CompPositionsTexts& texts, const QDate& curDate,
                            CompPositionsFilter* filter) {
    CompPositionsFilter f;
    f.client = texts.client;
    f.symbol = texts.symbol;
    if (!texts.expiry.isEmpty()) {
        QString expiry = texts.expiry;
        if (!functions::CheckDateString(expiry)) return QStringLiteral("Invalid Date");
        f.expiry = dates::fromText(expiry);
    }
    if (!texts.strike.isEmpty()) {
        const std::optional<Decimal> strike = Decimal::parse(texts.strike.trimmed().toStdString());
        if (!strike) return QStringLiteral("Strikeprice must be a number");
        f.strike = *strike;
    }
    if (texts.optionType != QLatin1String("ALL")) f.optionType = texts.optionType;
    if (texts.instrumentType != QLatin1String("ALL")) f.instrumentType = texts.instrumentType;
    f.scripwise = texts.check1;
    f.orgClientId = texts.check2;
    f.symbolSummary = texts.check3;
    f.curDate = curDate;
    *filter = f;
    return {};
}

QList<CompPositionRow> readCompPositions(db::Database& db, const CompPositionsFilter& filter) {
    db::Transaction tx(db);

    // The day's prices by contract name and strike (NULL as 0).
    std::unordered_map<std::string, std::vector<Price>> prices;
    if (filter.curDate.isValid()) {
        Filters day(db, QStringLiteral("cp_day"));
        day.add(QStringLiteral("WDATE"), filter.curDate, filter.curDate.toString(Qt::ISODate), "DATE");
        db::RowReader read(
            db,
            QStringLiteral("SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, CONTRACTS, OPEN_INT"
                           " FROM sysadm.fodailyprice WHERE 1=1") +
                day.where(),
            day.binds());
        const Decimal zero(0);
        std::string key;
        while (read.next()) {
            if (read.isNull(0)) continue;  // a NULL name matches no trade
            key.assign(read.text(0));
            key += kSeparator;
            key += keyText(read.decimal(1).valueOr(zero));
            Price price;
            if (const auto type = read.nullableText(2)) price.optionType = std::string(*type);
            price.close = read.decimal(3).valueOr(zero);
            price.contracts = read.decimal(4).valueOr(zero);
            price.openInt = read.decimal(5).valueOr(zero);
            prices[key].push_back(std::move(price));
        }
    }

    // The trade rows, summed per key and contract as named by the trade.
    const QString keyColumn = filter.orgClientId ? QStringLiteral("F.ORGCLIENTID")
                              : filter.scripwise ? QStringLiteral("NULL")
                                                 : QStringLiteral("F.CLIENTCODE");
    Filters where(db, QStringLiteral("cp_trade"));
    if (!filter.client.isEmpty()) where.add(QStringLiteral("F.CLIENTCODE"), filter.client, filter.client);
    if (!filter.instrumentType.isEmpty())
        where.add(QStringLiteral("F.INSTRUMENT_TYPE"), filter.instrumentType, filter.instrumentType);
    if (!filter.symbol.isEmpty()) where.add(QStringLiteral("F.SYMBOL"), filter.symbol, filter.symbol);
    if (filter.expiry.isValid())
        where.add(QStringLiteral("F.EXPIRYDATE"), filter.expiry, filter.expiry.toString(Qt::ISODate), "DATE");
    if (!filter.strike.isNull()) {
        const QString strike = QString::fromStdString(filter.strike.toString());
        where.add(QStringLiteral("F.STRIKEPRICE"), strike, strike, "NUMERIC");
    }
    if (!filter.optionType.isEmpty())
        where.add(QStringLiteral("F.OPTIONTYPE"), filter.optionType, filter.optionType);

    std::unordered_map<std::string, Holding> holdings;
    {
        db::RowReader read(db,
                           QStringLiteral("SELECT %1, F.SYMBOL, F.EXPIRYDATE, F.STRIKEPRICE, F.OPTIONTYPE,"
                                          " F.SECURITYNAME, F.INSTRUMENT_TYPE, F.TRADESTATUS, F.TRN_QTY"
                                          " FROM sysadm.fotrnmast F WHERE F.CLIENTCODE IS NOT NULL")
                                   .arg(keyColumn) +
                               where.where(),
                           where.binds());
        const Decimal zero(0);
        std::string key;
        while (read.next()) {
            const std::optional<std::string_view> optionType = read.nullableText(4);
            const bool future = read.text(6).substr(0, 3) == "FUT";
            key.assign(read.text(0));
            key += kSeparator;
            key += read.text(1);
            key += kSeparator;
            key += read.text(2);
            key += kSeparator;
            // The strike as stored (NULL and 0 come together again in the groups below).
            key += read.text(3);
            key += read.isNull(3) ? 'N' : 'V';
            key += kSeparator;
            key += optionType ? *optionType : std::string_view("\x02");
            key += kSeparator;
            key += read.text(5);
            key += kSeparator;
            key += future ? 'F' : 'O';
            auto at = holdings.find(key);
            if (at == holdings.end()) {
                at = holdings.emplace(key, Holding{}).first;
                Holding& h = at->second;
                h.code = QString::fromUtf8(read.text(0));
                h.symbol = QString::fromUtf8(read.text(1));
                h.expiry = read.date(2);
                h.strike = read.decimal(3).valueOr(zero);
                h.optionType = optionType ? QString::fromUtf8(*optionType) : QString();
                h.optionTypeNull = !optionType;
                h.contract = std::string(read.text(5));
                h.future = future;
            }
            Holding& h = at->second;
            const Decimal qty = read.decimal(8);
            // DECODE(TRADESTATUS, '13', TRN_QTY, 0) and DECODE(TRADESTATUS, '13', 0, TRN_QTY): a
            // NULL status is not an opening position.
            const bool opening = read.text(7) == "13";
            h.net.add(qty);
            h.bf.add(opening ? qty : zero);
            h.intra.add(opening ? zero : qty);
        }
    }
    tx.commit();

    // Each holding joined to its price rows (a future to every row of its name and strike, an
    // option to those of its own option type; none: close, contracts and open interest 0), then
    // grouped by key, contract, close, contracts and open interest.
    std::map<GroupKey, Group> groups;
    const Decimal zero(0);
    const Price none{std::nullopt, zero, zero, zero};
    const auto addTo = [&](const Holding& h, const Price& price) {
        const GroupKey key{h.code,           h.symbol,    h.expiry,        h.strike,     h.optionType,
                           h.optionTypeNull, price.close, price.contracts, price.openInt};
        auto at = groups.find(key);
        if (at == groups.end()) {
            at = groups.emplace(key, Group{}).first;
            CompPositionRow& row = at->second.row;
            row.code = h.code;
            row.symbol = h.symbol;
            row.expiry = h.expiry;
            row.strike = h.strike;
            row.optionType = h.optionType;
            row.closeRate = price.close;
            row.contracts = price.contracts;
            row.openInt = price.openInt;
        }
        at->second.bf.add(h.bf.value());
        at->second.intra.add(h.intra.value());
        at->second.net.add(h.net.value());
    };
    std::string priceKey;
    for (const auto& [unused, h] : holdings) {
        priceKey = h.contract;
        priceKey += kSeparator;
        priceKey += keyText(h.strike);
        bool matched = false;
        if (const auto found = prices.find(priceKey); found != prices.end()) {
            for (const Price& price : found->second) {
                if (!h.future && (h.optionTypeNull || !price.optionType ||
                                  *price.optionType != h.optionType.toStdString()))
                    continue;
                addTo(h, price);
                matched = true;
            }
        }
        if (!matched) addTo(h, none);
    }

    QList<CompPositionRow> rows;
    if (!filter.symbolSummary) {
        rows.reserve(static_cast<qsizetype>(groups.size()));
        for (auto& [unused, g] : groups) {
            CompPositionRow row = g.row;
            row.bfQty = g.bf.value();
            row.intraQty = g.intra.value();
            row.netQty = g.net.value();
            row.value = row.netQty * row.closeRate;
            derive(row);
            rows << std::move(row);
        }
        return rows;
    }

    // The symbol summary: per key and symbol the sums, the net quantity as the sum of the
    // contracts' absolute net quantities; expiry, strike, option type and close empty or 0.
    struct Summary {
        CompPositionRow row;
        core::DecimalSum bf, intra, net, value, contracts, openInt;
    };
    std::map<std::pair<QString, QString>, Summary> summaries;
    for (auto& [unused, g] : groups) {
        Summary& s = summaries[{g.row.code, g.row.symbol}];
        s.row.code = g.row.code;
        s.row.symbol = g.row.symbol;
        const Decimal net = g.net.value();
        s.bf.add(g.bf.value());
        s.intra.add(g.intra.value());
        s.net.add(net.abs());
        s.value.add(net * g.row.closeRate);
        s.contracts.add(g.row.contracts);
        s.openInt.add(g.row.openInt);
    }
    for (auto& [unused, s] : summaries) {
        CompPositionRow row = s.row;
        row.strike = zero;
        row.closeRate = zero;
        row.bfQty = s.bf.value();
        row.intraQty = s.intra.value();
        row.netQty = s.net.value();
        row.value = s.value.value();
        row.contracts = s.contracts.value();
        row.openInt = s.openInt.value();
        derive(row);
        rows << std::move(row);
    }
    return rows;
}

std::array<Decimal, kCompTotalColumns> compPositionFigures(const CompPositionRow& row) {
    return {row.bfQty,    row.intraQty, row.netQty,    row.closeRate, row.value,
            row.exposure, row.indexPos, row.contracts, row.openInt,   row.netQtyPct};
}

std::array<Decimal, kCompTotalColumns> compPositionTotals(const QList<CompPositionRow>& rows) {
    std::array<core::DecimalSum, kCompTotalColumns> sums;
    for (const CompPositionRow& row : rows) {
        const auto figures = compPositionFigures(row);
        for (std::size_t i = 0; i < figures.size(); ++i) sums[i].add(figures[i]);
    }
    std::array<Decimal, kCompTotalColumns> totals;
    for (std::size_t i = 0; i < totals.size(); ++i)
        totals[i] = i == 3 ? Decimal::null() : sums[i].valueOr(Decimal(0));
    return totals;
}

}  // namespace margin
