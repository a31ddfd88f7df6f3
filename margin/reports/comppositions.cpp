#include "margin/reports/comppositions.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory_resource>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/base/chunkedvector.h"
#include "core/base/hash.h"
#include "core/dates.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/decimalvariant.h"
#include "core/functions.h"
#include "core/indextable.h"
#include "core/textpool.h"

namespace margin {

using core::Decimal;

namespace {

// One price row of the business date: its option type (an id in the read's text pool, -1 for
// NULL) and the index of its figures among the rows' figures.
struct Price {
    int optionType = -1;
    int figures = 0;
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
        return core::hashCombine(k.code, k.symbol, k.expiry, k.strike, k.optionType, k.contract, k.future);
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
// The holdings of a read, each key once: kept in chunks (a growing read moves none of them)
// under an index from 0, and found through an open-addressing table of those indices.
class Holdings {
public:
    struct Item {
        HoldingKey key;
        Holding holding;
    };

    int size() const { return int(items_.size()); }
    const Item& operator[](int index) const { return items_[std::size_t(index)]; }
    // The holding of `key`, made when new (`*added` then true).
    Holding& find(const HoldingKey& key, bool* added) {
        const auto [index, isNew] = table_.find(
            HoldingKeyHash()(key), std::uint32_t(items_.size()),
            [&](std::uint32_t i) { return items_[i].key == key; },
            [&](std::uint32_t i) { return HoldingKeyHash()(items_[i].key); });
        *added = isNew;
        if (!isNew) return items_[index].holding;
        return items_.emplace_back(Item{key, {}}).holding;
    }

private:
    core::ChunkedVector<Item, 8192> items_;
    core::IndexTable table_;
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
    std::unordered_map<Decimal, int, std::hash<Decimal>, core::SameDecimal> ids_;
    std::vector<Decimal> values_;
};

// A holding set against one price row (figures 0: none, close, contracts and open interest 0),
// with what the rows are grouped and ordered by: key, symbol, expiry, strike, option type (NULL
// first) as ranks, then the price row's close, contracts and open interest.
struct Entry {
    int code, symbol;
    std::int32_t expiry;  // Julian day; none: before every day
    int strike, optionType;
    int figures;
    int holding;  // its index in the holdings
};

int compare(const Decimal& a, const Decimal& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool isOptionLetter(const QString& type) {
    return type == QLatin1String("CE") || type == QLatin1String("CA") || type == QLatin1String("PE") ||
           type == QLatin1String("PA");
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

// ---------------------------------------------------------------- the rows

QString CompPositions::optionType(int row) const {
    const int id = entry(row).optionType;
    return id < 0 ? QString() : texts_.text(id);
}

void CompPositions::setQuantities(Entry& e, const Quantities& q) {
    e.nulls = 0;
    std::int64_t* const whole[kQuantities] = {&e.bf, &e.intra, &e.net};
    for (int i = 0; i < kQuantities; ++i) {
        const Decimal& d = q[std::size_t(i)];
        if (d.isNull()) {
            e.nulls |= std::uint8_t(1u << i);
            *whole[i] = 0;
        } else if (d.scale() == 0 && d.coefficient() == std::int64_t(d.coefficient())) {
            *whole[i] = std::int64_t(d.coefficient());
        } else {
            e.exact = int(exacts_.size());
            exacts_.push_back(q);
            return;
        }
    }
    e.exact = -1;
}

Decimal CompPositions::quantity(const Entry& e, int index) const {
    if (e.exact >= 0) return exacts_[std::size_t(e.exact)][std::size_t(index)];
    if (e.nulls & (1u << index)) return Decimal::null();
    return Decimal(index == 0 ? e.bf : index == 1 ? e.intra : e.net);
}

namespace {

// The net quantity as a percentage of the open interest: |net / open interest| x 100; 0 without
// open interest.
Decimal netPercentage(const Decimal& net, const Decimal& openInt) {
    return openInt.isNull() || openInt.isZero() || net.isNull() ? Decimal(0)
                                                                : (net / openInt).abs() * Decimal(100);
}

}  // namespace

Decimal CompPositions::indexPosition(const Entry& e, const Decimal& net) const {
    const Decimal zero(0);
    return e.optionType >= 0 && optionLetter_[std::size_t(e.optionType)] && net > zero ? net : zero;
}

Decimal CompPositions::figure(int row, int index) const {
    const Entry& e = entry(row);
    const Figures& f = figures_[std::size_t(e.figures)];
    switch (index) {
        case 0:  // BF Position
        case 1:  // IntraDay Position
        case 2:  // Net Qty
            return quantity(e, index);
        case 3:
            return f.close;
        case 4:  // VALUE: net quantity x close
            return f.summed ? f.value : quantity(e, 2) * f.close;
        case 5:  // Exposure: |value|
            return figure(row, 4).abs();
        case 6:  // Index Pos: a long option's net quantity, else 0
            return indexPosition(e, quantity(e, 2));
        case 7:
            return f.contracts;
        case 8:
            return f.openInt;
        case 9:  // Net_Qty %
            return netPercentage(quantity(e, 2), f.openInt);
        default:
            return Decimal::null();
    }
}

std::array<Decimal, kCompTotalColumns> CompPositions::figures(int row) const {
    const Entry& e = entry(row);
    const Figures& f = figures_[std::size_t(e.figures)];
    const Decimal net = quantity(e, 2);
    const Decimal value = f.summed ? f.value : net * f.close;
    return {quantity(e, 0), quantity(e, 1),        net,         f.close,   value,
            value.abs(),    indexPosition(e, net), f.contracts, f.openInt, netPercentage(net, f.openInt)};
}

CompPositionRow CompPositions::row(int row) const {
    CompPositionRow r;
    r.code = code(row);
    r.symbol = symbol(row);
    r.expiry = expiry(row);
    r.strike = strike(row);
    r.optionType = optionType(row);
    const auto f = figures(row);
    r.bfQty = f[0];
    r.intraQty = f[1];
    r.netQty = f[2];
    r.closeRate = f[3];
    r.value = f[4];
    r.exposure = f[5];
    r.indexPos = f[6];
    r.contracts = f[7];
    r.openInt = f[8];
    r.netQtyPct = f[9];
    return r;
}

// ---------------------------------------------------------------- the read

// The steps of the read, each filling its part of the rows: the day's prices and the trades are
// read and summed per holding (read, group); each holding is set against its price rows and the
// results ordered (order); each run of entries alike becomes a row (emit).
class CompPositionsRead {
public:
    explicit CompPositionsRead(CompPositions& result);

    // The day's prices by contract name and strike value (NULL as 0); their figures go to the
    // rows' figures, after the figures of no price row. None for an invalid day.
    void readPrices(db::Database& db, const QDate& day);
    // The trade rows, summed per key and contract as named by the trade.
    void readHoldings(db::Database& db, const CompPositionsFilter& filter);
    // Each holding set against its price rows (a future against every row of its name and strike,
    // an option against those of its own option type; none: close, contracts and open interest
    // 0), in the report's order.
    std::vector<Entry> orderedEntries();
    // One row per run of entries alike; in the symbol summary one per run of a key and symbol,
    // its net quantity the sum of the contracts' absolute net quantities, expiry, strike, option
    // type and close empty or 0, its contracts, open interest and value sums of its own.
    void emitRows(const std::vector<Entry>& entries, bool symbolSummary);

private:
    // Per text id of an expiry its Julian day; none (no such day): before every day.
    static constexpr std::int32_t kNoDay = std::numeric_limits<std::int32_t>::min();

    static std::uint64_t priceKey(int contract, int strike) {
        return (std::uint64_t(std::uint32_t(contract)) << 32) | std::uint32_t(strike);
    }
    // The id of the value of the strike of text `textId` (read as `value`), noted the first time.
    int strikeValue(int textId, const Decimal& value);
    // -1, 0, 1 as two entries are ordered; 0: one row of the report.
    int compareEntries(const Entry& a, const Entry& b) const;
    // The rows the entries make, to reserve them.
    std::size_t rowCount(const std::vector<Entry>& entries, bool symbolSummary) const;

    CompPositions& result_;
    // Every text of the read once: codes, symbols, expiries, strikes, option types, contract names.
    core::TextPool& texts_;
    std::vector<CompPositions::Figures>& figures_;
    const Decimal zero_{0};
    StrikeValues strikes_;
    // Per text id of a strike, the index of its value as read (NULL as 0) among the rows' strikes
    // and the id of that value; -1: not yet known.
    std::vector<int> strikeValueOf_;
    std::vector<int> strikeAsRead_;
    int zeroStrike_ = 0;  // a NULL strike
    // The read's many small nodes come from large blocks, given back whole at its end.
    std::pmr::monotonic_buffer_resource nodes_{std::size_t(1) << 20};
    std::pmr::unordered_map<std::uint64_t, std::pmr::vector<Price>> prices_{&nodes_};
    Holdings holdings_;
    std::vector<ExactSums> exacts_;
    std::vector<std::int32_t> expiryDay_;
};

CompPositionsRead::CompPositionsRead(CompPositions& result)
    : result_(result), texts_(result.texts_), figures_(result.figures_) {
    result_.strikes_.push_back(zero_);  // a NULL strike
    zeroStrike_ = strikes_.id(zero_);
    figures_.push_back({zero_, zero_, zero_, Decimal::null(), false});
}

int CompPositionsRead::strikeValue(int textId, const Decimal& value) {
    if (std::size_t(textId) >= strikeValueOf_.size()) {
        strikeValueOf_.resize(std::size_t(textId) + 1, -1);
        strikeAsRead_.resize(std::size_t(textId) + 1, 0);
    }
    int& id = strikeValueOf_[std::size_t(textId)];
    if (id < 0) {
        id = strikes_.id(value);
        strikeAsRead_[std::size_t(textId)] = int(result_.strikes_.size());
        result_.strikes_.push_back(value);
    }
    return id;
}

void CompPositionsRead::readPrices(db::Database& db, const QDate& day) {
    if (!day.isValid()) return;
    db::ReadFilter filter;
    filter.equal(u"WDATE", u"cp_day", day);
    db::RowReader read(
        db,
        QStringLiteral("SELECT CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, CONTRACTS, OPEN_INT"
                       " FROM sysadm.fodailyprice WHERE 1=1") +
            filter.where,
        filter.binds);
    while (read.next()) {
        if (read.isNull(0)) continue;  // a NULL name matches no trade
        const int contract = texts_.intern(read.text(0));
        const int strike = strikes_.id(read.decimal(1).valueOr(zero_));
        Price price;
        if (const auto type = read.nullableText(2)) price.optionType = texts_.intern(*type);
        price.figures = int(figures_.size());
        figures_.push_back({read.decimal(3).valueOr(zero_), read.decimal(4).valueOr(zero_),
                            read.decimal(5).valueOr(zero_), Decimal::null(), false});
        prices_[priceKey(contract, strike)].push_back(price);
    }
}

void CompPositionsRead::readHoldings(db::Database& db, const CompPositionsFilter& filter) {
    const QString keyColumn = filter.orgClientId ? QStringLiteral("F.ORGCLIENTID")
                              : filter.scripwise ? QStringLiteral("NULL")
                                                 : QStringLiteral("F.CLIENTCODE");
    db::ReadFilter where;
    where.equalIfGiven(u"F.CLIENTCODE", u"cp_client", filter.client)
        .equalIfGiven(u"F.INSTRUMENT_TYPE", u"cp_instrument", filter.instrumentType)
        .equalIfGiven(u"F.SYMBOL", u"cp_symbol", filter.symbol)
        .equalIfGiven(u"F.EXPIRYDATE", u"cp_expiry", filter.expiry)
        .equalIfGiven(u"F.STRIKEPRICE", u"cp_strike", core::decimalVariant(filter.strike))
        .equalIfGiven(u"F.OPTIONTYPE", u"cp_option", filter.optionType);
    db::RowReader read(db,
                       QStringLiteral("SELECT %1, F.SYMBOL, F.EXPIRYDATE, F.STRIKEPRICE, F.OPTIONTYPE,"
                                      " F.SECURITYNAME, F.INSTRUMENT_TYPE, F.TRADESTATUS, F.TRN_QTY"
                                      " FROM sysadm.fotrnmast F WHERE F.CLIENTCODE IS NOT NULL")
                               .arg(keyColumn) +
                           where.where,
                       where.binds);
    // A client's trades, and a contract's, mostly come one after another.
    core::RepeatedText code, symbol, expiry, strike, optionType, contract;
    HoldingKey lastKey;
    Holding* last = nullptr;
    while (read.next()) {
        HoldingKey key;
        key.code = code.intern(texts_, read.text(0));
        key.symbol = symbol.intern(texts_, read.text(1));
        key.expiry = expiry.intern(texts_, read.text(2));
        if (const auto text = read.numberText(3)) key.strike = strike.intern(texts_, *text);
        if (const auto text = read.nullableText(4)) key.optionType = optionType.intern(texts_, *text);
        key.contract = contract.intern(texts_, read.text(5));
        key.future = read.text(6).substr(0, 3) == "FUT";
        if (last == nullptr || !(key == lastKey)) {
            bool added = false;
            last = &holdings_.find(key, &added);
            if (added && key.strike >= 0) strikeValue(key.strike, read.decimal(3).valueOr(zero_));
            lastKey = key;
        }
        last->add(read.decimal(8), read.text(7) == "13", exacts_);
    }
}

std::vector<Entry> CompPositionsRead::orderedEntries() {
    const std::vector<int> textRank = texts_.ranks();
    const std::vector<int> strikeRank = strikes_.ranks();
    std::vector<char> isExpiry(std::size_t(texts_.size()), 0);
    expiryDay_.assign(std::size_t(texts_.size()), kNoDay);
    for (int index = 0; index < holdings_.size(); ++index) {
        const std::size_t id = std::size_t(holdings_[index].key.expiry);
        if (isExpiry[id]) continue;
        isExpiry[id] = 1;
        const QDate day = db::dateOfIsoText(texts_.text(int(id)).toStdString());
        if (day.isValid()) expiryDay_[id] = std::int32_t(day.toJulianDay());
    }
    result_.optionLetter_.assign(std::size_t(texts_.size()), 0);
    for (int id = 0; id < texts_.size(); ++id)
        result_.optionLetter_[std::size_t(id)] = isOptionLetter(texts_.text(id)) ? 1 : 0;

    std::vector<Entry> entries;
    entries.reserve(std::size_t(holdings_.size()));
    for (int index = 0; index < holdings_.size(); ++index) {
        const HoldingKey& key = holdings_[index].key;
        const int value = key.strike < 0 ? zeroStrike_ : strikeValueOf_[std::size_t(key.strike)];
        Entry entry{textRank[std::size_t(key.code)],
                    textRank[std::size_t(key.symbol)],
                    expiryDay_[std::size_t(key.expiry)],
                    strikeRank[std::size_t(value)],
                    key.optionType < 0 ? -1 : textRank[std::size_t(key.optionType)],
                    0,
                    index};
        bool matched = false;
        if (const auto found = prices_.find(priceKey(key.contract, value)); found != prices_.end()) {
            for (const Price& price : found->second) {
                if (!key.future && (key.optionType < 0 || price.optionType != key.optionType)) continue;
                entry.figures = price.figures;
                entries.push_back(entry);
                matched = true;
            }
        }
        if (!matched) {
            entry.figures = 0;
            entries.push_back(entry);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [this](const Entry& a, const Entry& b) { return compareEntries(a, b) < 0; });
    return entries;
}

int CompPositionsRead::compareEntries(const Entry& a, const Entry& b) const {
    if (a.code != b.code) return a.code < b.code ? -1 : 1;
    if (a.symbol != b.symbol) return a.symbol < b.symbol ? -1 : 1;
    if (a.expiry != b.expiry) return a.expiry < b.expiry ? -1 : 1;
    if (a.strike != b.strike) return a.strike < b.strike ? -1 : 1;
    if (a.optionType != b.optionType) return a.optionType < b.optionType ? -1 : 1;
    if (a.figures == b.figures) return 0;
    const CompPositions::Figures& x = figures_[std::size_t(a.figures)];
    const CompPositions::Figures& y = figures_[std::size_t(b.figures)];
    if (const int c = compare(x.close, y.close); c != 0) return c;
    if (const int c = compare(x.contracts, y.contracts); c != 0) return c;
    return compare(x.openInt, y.openInt);
}

std::size_t CompPositionsRead::rowCount(const std::vector<Entry>& entries, bool symbolSummary) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0) {
            ++count;
        } else if (symbolSummary) {
            if (entries[i - 1].code != entries[i].code || entries[i - 1].symbol != entries[i].symbol) ++count;
        } else if (compareEntries(entries[i - 1], entries[i]) != 0) {
            ++count;
        }
    }
    return count;
}

void CompPositionsRead::emitRows(const std::vector<Entry>& entries, bool symbolSummary) {
    result_.entries_.reserve(rowCount(entries, symbolSummary));
    core::DecimalSum sumBf, sumIntra, sumNet, sumValue, sumContracts, sumOpenInt;
    const Entry* summaryOf = nullptr;  // the first entry of the summary row under way
    const auto finishSummary = [&] {
        const HoldingKey& key = holdings_[summaryOf->holding].key;
        CompPositions::Entry& row = result_.entries_.emplace_back();
        row.code = key.code;
        row.symbol = key.symbol;
        row.figures = int(figures_.size());
        figures_.push_back({zero_, sumContracts.value(), sumOpenInt.value(), sumValue.value(), true});
        result_.setQuantities(row, {sumBf.value(), sumIntra.value(), sumNet.value()});
        sumBf = sumIntra = sumNet = sumValue = sumContracts = sumOpenInt = {};
    };
    for (std::size_t first = 0, end = 0; first < entries.size(); first = end) {
        const Entry& e = entries[first];
        core::DecimalSum bf, intra, net;
        for (end = first; end < entries.size() && (end == first || compareEntries(e, entries[end]) == 0);
             ++end) {
            const Holding& h = holdings_[entries[end].holding].holding;
            bf.add(h.bfValue(exacts_));
            intra.add(h.intraValue(exacts_));
            net.add(h.netValue(exacts_));
        }
        const HoldingKey& key = holdings_[e.holding].key;
        if (symbolSummary) {
            if (summaryOf != nullptr && (summaryOf->code != e.code || summaryOf->symbol != e.symbol))
                finishSummary();
            if (summaryOf == nullptr || summaryOf->code != e.code || summaryOf->symbol != e.symbol)
                summaryOf = &e;
            const CompPositions::Figures& price = figures_[std::size_t(e.figures)];
            sumBf.add(bf.value());
            sumIntra.add(intra.value());
            sumNet.add(net.value().abs());
            sumValue.add(net.value() * price.close);
            sumContracts.add(price.contracts);
            sumOpenInt.add(price.openInt);
            continue;
        }
        CompPositions::Entry& row = result_.entries_.emplace_back();
        row.code = key.code;
        row.symbol = key.symbol;
        const std::int32_t day = expiryDay_[std::size_t(key.expiry)];
        row.expiry = day == kNoDay ? 0 : day;
        row.strike = key.strike < 0 ? 0 : strikeAsRead_[std::size_t(key.strike)];
        row.optionType = key.optionType;
        row.figures = e.figures;
        result_.setQuantities(row, {bf.value(), intra.value(), net.value()});
    }
    if (summaryOf != nullptr) finishSummary();
}

CompPositions readCompPositions(db::Database& db, const CompPositionsFilter& filter) {
    CompPositions result;
    CompPositionsRead read(result);
    {
        db::Transaction tx(db);
        read.readPrices(db, filter.curDate);
        read.readHoldings(db, filter);
        tx.commit();
    }
    read.emitRows(read.orderedEntries(), filter.symbolSummary);
    return result;
}

std::array<Decimal, kCompTotalColumns> compPositionFigures(const CompPositionRow& row) {
    return {row.bfQty,    row.intraQty, row.netQty,    row.closeRate, row.value,
            row.exposure, row.indexPos, row.contracts, row.openInt,   row.netQtyPct};
}

std::array<Decimal, kCompTotalColumns> compPositionTotals(const CompPositions& rows) {
    std::array<core::DecimalSum, kCompTotalColumns> sums;
    for (int row = 0; row < rows.size(); ++row) {
        const auto figures = rows.figures(row);
        for (std::size_t i = 0; i < figures.size(); ++i) sums[i].add(figures[i]);
    }
    std::array<Decimal, kCompTotalColumns> totals;
    for (std::size_t i = 0; i < totals.size(); ++i)
        totals[i] = i == 3 ? Decimal::null() : sums[i].valueOr(Decimal(0));
    return totals;
}

}  // namespace margin
