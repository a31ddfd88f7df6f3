#include "margin/reports/comppositions.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/dates.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/textpool.h"

namespace margin {

using core::Decimal;

namespace {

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

// One price row of the business date: its option type (an id in the read's text pool, -1 for
// NULL) and its figures (NULL as 0).
struct Price {
    int optionType = -1;
    Decimal close, contracts, openInt;
};

// The trade rows of one key and contract as the trades name it, by the ids of their texts (-1
// for a NULL strike or option type; the strike by its text, NULL apart from 0).
struct HoldingKey {
    int code = 0, symbol = 0, expiry = 0, strike = -1, optionType = -1, contract = 0;
    bool future = false;
    bool operator==(const HoldingKey&) const = default;
};

struct HoldingKeyHash {
    std::size_t operator()(const HoldingKey& k) const {
        std::uint64_t h = std::uint32_t(k.code);
        for (const int field : {k.symbol, k.expiry, k.strike, k.optionType, k.contract, int(k.future)})
            h = h * 0x9e3779b97f4a7c15ULL + std::uint32_t(field);
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ULL;
        return std::size_t(h ^ (h >> 32));
    }
};

// The brought-forward, intraday and net quantities of one holding: SUM(DECODE(TRADESTATUS, '13',
// TRN_QTY, 0)), SUM(DECODE(TRADESTATUS, '13', 0, TRN_QTY)) and SUM(TRN_QTY) (a NULL status is not
// an opening position). Whole quantities are summed as integers; the first quantity with decimals
// (or a sum beyond 64 bits) moves the holding's sums to exact decimals kept apart.
struct ExactSums {
    core::DecimalSum bf, intra, net;
};

struct Holding {
    std::int64_t bf = 0, intra = 0, net = 0;
    bool anyBf = false, anyIntra = false, anyNet = false;  // a value was summed (else NULL)
    int exact = -1;                                        // the index of its exact sums
    int strikeValue = 0;                                   // the strike's value as an id in `StrikeValues`

    void add(const Decimal& qty, bool opening, std::vector<ExactSums>& exacts) {
        if (exact < 0) {
            if (qty.isNull()) {
                (opening ? anyIntra : anyBf) = true;  // the 0 of the other column
                return;
            }
            const Decimal::Int128 whole = qty.coefficient();
            std::int64_t sum = 0, netSum = 0;
            if (qty.scale() == 0 && whole == std::int64_t(whole) &&
                !__builtin_add_overflow(opening ? bf : intra, std::int64_t(whole), &sum) &&
                !__builtin_add_overflow(net, std::int64_t(whole), &netSum)) {
                (opening ? bf : intra) = sum;
                net = netSum;
                anyBf = anyIntra = anyNet = true;
                return;
            }
            exact = int(exacts.size());
            ExactSums& sums = exacts.emplace_back();
            if (anyBf) sums.bf.add(Decimal(bf));
            if (anyIntra) sums.intra.add(Decimal(intra));
            if (anyNet) sums.net.add(Decimal(net));
        }
        ExactSums& sums = exacts[std::size_t(exact)];
        const Decimal zero(0);
        sums.net.add(qty);
        sums.bf.add(opening ? qty : zero);
        sums.intra.add(opening ? zero : qty);
    }
    Decimal bfValue(const std::vector<ExactSums>& exacts) const {
        return exact >= 0 ? exacts[std::size_t(exact)].bf.value() : anyBf ? Decimal(bf) : Decimal::null();
    }
    Decimal intraValue(const std::vector<ExactSums>& exacts) const {
        return exact >= 0 ? exacts[std::size_t(exact)].intra.value()
               : anyIntra ? Decimal(intra)
                          : Decimal::null();
    }
    Decimal netValue(const std::vector<ExactSums>& exacts) const {
        return exact >= 0 ? exacts[std::size_t(exact)].net.value() : anyNet ? Decimal(net) : Decimal::null();
    }
};
using Holdings = std::pmr::unordered_map<HoldingKey, Holding, HoldingKeyHash>;

struct DecimalHash {
    std::size_t operator()(const Decimal& d) const { return d.hash(); }
};
struct DecimalSame {
    bool operator()(const Decimal& a, const Decimal& b) const { return a.sameAs(b); }
};

// The strikes of a read by value, each under an id (100 and 100.00 share one); ranks in numeric
// order.
class StrikeValues {
public:
    int id(const Decimal& value) {
        const auto [at, added] = ids_.try_emplace(value, int(values_.size()));
        if (added) values_.push_back(value);
        return at->second;
    }
    std::vector<int> ranks() const {
        std::vector<int> order(values_.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [this](int a, int b) { return values_[std::size_t(a)] < values_[std::size_t(b)]; });
        std::vector<int> rank(values_.size());
        for (std::size_t i = 0; i < order.size(); ++i) rank[std::size_t(order[i])] = int(i);
        return rank;
    }

private:
    std::unordered_map<Decimal, int, DecimalHash, DecimalSame> ids_;
    std::vector<Decimal> values_;
};

// A holding set against one price row (none: close, contracts and open interest 0), with what
// the rows are grouped and ordered by: key, symbol, expiry, strike, option type (NULL first) as
// ranks, then the price row's close, contracts and open interest.
struct Entry {
    int code, symbol;
    qint64 expiry;
    int strike, optionType;
    const Price* price;
    const Holdings::value_type* holding;
};

int compare(const Decimal& a, const Decimal& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// -1, 0, 1 as the rows are ordered; 0: one row of the report.
int compare(const Entry& a, const Entry& b) {
    if (a.code != b.code) return a.code < b.code ? -1 : 1;
    if (a.symbol != b.symbol) return a.symbol < b.symbol ? -1 : 1;
    if (a.expiry != b.expiry) return a.expiry < b.expiry ? -1 : 1;
    if (a.strike != b.strike) return a.strike < b.strike ? -1 : 1;
    if (a.optionType != b.optionType) return a.optionType < b.optionType ? -1 : 1;
    if (a.price == b.price) return 0;
    if (const int c = compare(a.price->close, b.price->close); c != 0) return c;
    if (const int c = compare(a.price->contracts, b.price->contracts); c != 0) return c;
    return compare(a.price->openInt, b.price->openInt);
}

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
    const Decimal zero(0);
    // Every text of the read once: codes, symbols, expiries, strikes, option types, contract names.
    core::TextPool texts;
    StrikeValues strikes;
    // Per text id of a strike, its value as read (NULL as 0) and the id of that value; -1: not yet
    // known.
    std::vector<int> strikeValueOf;
    std::vector<Decimal> strikeAsRead;
    const auto strikeValue = [&](int textId, const Decimal& value) {
        if (std::size_t(textId) >= strikeValueOf.size()) {
            strikeValueOf.resize(std::size_t(textId) + 1, -1);
            strikeAsRead.resize(std::size_t(textId) + 1);
        }
        int& id = strikeValueOf[std::size_t(textId)];
        if (id < 0) {
            id = strikes.id(value);
            strikeAsRead[std::size_t(textId)] = value;
        }
        return id;
    };
    const int zeroStrike = strikes.id(zero);  // a NULL strike

    // The day's prices by contract name and strike value (NULL as 0).
    // The read's many small nodes come from large blocks, given back whole at its end.
    std::pmr::monotonic_buffer_resource nodes(std::size_t(1) << 20);
    std::pmr::unordered_map<std::uint64_t, std::pmr::vector<Price>> prices(&nodes);
    const auto priceKey = [](int contract, int strike) {
        return (std::uint64_t(std::uint32_t(contract)) << 32) | std::uint32_t(strike);
    };
    if (filter.curDate.isValid()) {
        Filters day(db, QStringLiteral("cp_day"));
        day.add(QStringLiteral("WDATE"), filter.curDate, filter.curDate.toString(Qt::ISODate), "DATE");
        db::RowReader read(
            db,
            QStringLiteral("SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, CONTRACTS, OPEN_INT"
                           " FROM sysadm.fodailyprice WHERE 1=1") +
                day.where(),
            day.binds());
        while (read.next()) {
            if (read.isNull(0)) continue;  // a NULL name matches no trade
            const int contract = texts.intern(read.text(0));
            const int strike = strikes.id(read.decimal(1).valueOr(zero));
            Price price;
            if (const auto type = read.nullableText(2)) price.optionType = texts.intern(*type);
            price.close = read.decimal(3).valueOr(zero);
            price.contracts = read.decimal(4).valueOr(zero);
            price.openInt = read.decimal(5).valueOr(zero);
            prices[priceKey(contract, strike)].push_back(price);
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

    Holdings holdings(&nodes);
    std::vector<ExactSums> exacts;
    {
        db::RowReader read(db,
                           QStringLiteral("SELECT %1, F.SYMBOL, F.EXPIRYDATE, F.STRIKEPRICE, F.OPTIONTYPE,"
                                          " F.SECURITYNAME, F.INSTRUMENT_TYPE, F.TRADESTATUS, F.TRN_QTY"
                                          " FROM sysadm.fotrnmast F WHERE F.CLIENTCODE IS NOT NULL")
                                   .arg(keyColumn) +
                               where.where(),
                           where.binds());
        // A client's trades, and a contract's, mostly come one after another.
        core::RepeatedText code, symbol, expiry, contract;
        HoldingKey lastKey;
        Holding* last = nullptr;
        while (read.next()) {
            HoldingKey key;
            key.code = code.intern(texts, read.text(0));
            key.symbol = symbol.intern(texts, read.text(1));
            key.expiry = expiry.intern(texts, read.text(2));
            if (const auto strike = read.nullableText(3)) key.strike = texts.intern(*strike);
            if (const auto type = read.nullableText(4)) key.optionType = texts.intern(*type);
            key.contract = contract.intern(texts, read.text(5));
            key.future = read.text(6).substr(0, 3) == "FUT";
            if (last == nullptr || !(key == lastKey)) {
                const auto [at, added] = holdings.try_emplace(key);
                if (added)
                    at->second.strikeValue =
                        key.strike < 0 ? zeroStrike : strikeValue(key.strike, read.decimal(3).valueOr(zero));
                lastKey = key;
                last = &at->second;
            }
            last->add(read.decimal(8), read.text(7) == "13", exacts);
        }
    }
    tx.commit();

    // Each holding set against its price rows (a future against every row of its name and strike,
    // an option against those of its own option type; none: close, contracts and open interest
    // 0), ordered, then summed per key, contract, close, contracts and open interest.
    const std::vector<int> textRank = texts.ranks();
    const std::vector<int> strikeRank = strikes.ranks();
    std::vector<char> isExpiry(std::size_t(texts.size()), 0);
    std::vector<QDate> expiryDate(std::size_t(texts.size()));
    std::vector<qint64> expiryDay(std::size_t(texts.size()), 0);
    for (const auto& [key, unused] : holdings) {
        const std::size_t id = std::size_t(key.expiry);
        if (isExpiry[id]) continue;
        isExpiry[id] = 1;
        expiryDate[id] = db::dateOfIsoText(texts.text(key.expiry).toStdString());
        expiryDay[id] = expiryDate[id].toJulianDay();  // none: before every day
    }
    const Price none{-1, zero, zero, zero};
    std::vector<Entry> entries;
    entries.reserve(holdings.size());
    for (const Holdings::value_type& holding : holdings) {
        const auto& [key, h] = holding;
        Entry entry{textRank[std::size_t(key.code)],
                    textRank[std::size_t(key.symbol)],
                    expiryDay[std::size_t(key.expiry)],
                    strikeRank[std::size_t(h.strikeValue)],
                    key.optionType < 0 ? -1 : textRank[std::size_t(key.optionType)],
                    &none,
                    &holding};
        bool matched = false;
        if (const auto found = prices.find(priceKey(key.contract, h.strikeValue)); found != prices.end()) {
            for (const Price& price : found->second) {
                if (!key.future && (key.optionType < 0 || price.optionType != key.optionType)) continue;
                entry.price = &price;
                entries.push_back(entry);
                matched = true;
            }
        }
        if (!matched) {
            entry.price = &none;
            entries.push_back(entry);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return compare(a, b) < 0; });

    // Each run of entries alike is one row; in the symbol summary each run of a key and symbol,
    // its net quantity the sum of the contracts' absolute net quantities, expiry, strike, option
    // type and close empty or 0. The rows are made in place in the list.
    QList<CompPositionRow> rows;
    if (!filter.symbolSummary) {
        qsizetype count = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (i == 0 || compare(entries[i - 1], entries[i]) != 0) ++count;
        rows.reserve(count);
    }
    core::DecimalSum sumBf, sumIntra, sumNet, sumValue, sumContracts, sumOpenInt;
    const Entry* summaryOf = nullptr;  // the first entry of the summary row under way
    const auto finishSummary = [&] {
        const HoldingKey& key = summaryOf->holding->first;
        CompPositionRow& row = rows.emplace_back();
        row.code = texts.text(key.code);
        row.symbol = texts.text(key.symbol);
        row.strike = zero;
        row.closeRate = zero;
        row.bfQty = sumBf.value();
        row.intraQty = sumIntra.value();
        row.netQty = sumNet.value();
        row.value = sumValue.value();
        row.contracts = sumContracts.value();
        row.openInt = sumOpenInt.value();
        derive(row);
        sumBf = sumIntra = sumNet = sumValue = sumContracts = sumOpenInt = {};
    };
    for (std::size_t first = 0, end = 0; first < entries.size(); first = end) {
        const Entry& e = entries[first];
        core::DecimalSum bf, intra, net;
        for (end = first; end < entries.size() && (end == first || compare(e, entries[end]) == 0); ++end) {
            const Holding& h = entries[end].holding->second;
            bf.add(h.bfValue(exacts));
            intra.add(h.intraValue(exacts));
            net.add(h.netValue(exacts));
        }
        const HoldingKey& key = e.holding->first;
        if (filter.symbolSummary) {
            if (summaryOf != nullptr && (summaryOf->code != e.code || summaryOf->symbol != e.symbol))
                finishSummary();
            if (summaryOf == nullptr || summaryOf->code != e.code || summaryOf->symbol != e.symbol)
                summaryOf = &e;
            sumBf.add(bf.value());
            sumIntra.add(intra.value());
            sumNet.add(net.value().abs());
            sumValue.add(net.value() * e.price->close);
            sumContracts.add(e.price->contracts);
            sumOpenInt.add(e.price->openInt);
            continue;
        }
        CompPositionRow& row = rows.emplace_back();
        row.code = texts.text(key.code);
        row.symbol = texts.text(key.symbol);
        row.expiry = expiryDate[std::size_t(key.expiry)];
        row.strike = key.strike < 0 ? zero : strikeAsRead[std::size_t(key.strike)];
        if (key.optionType >= 0) row.optionType = texts.text(key.optionType);
        row.closeRate = e.price->close;
        row.contracts = e.price->contracts;
        row.openInt = e.price->openInt;
        row.bfQty = bf.value();
        row.intraQty = intra.value();
        row.netQty = net.value();
        row.value = row.netQty * row.closeRate;
        derive(row);
    }
    if (summaryOf != nullptr) finishSummary();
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
