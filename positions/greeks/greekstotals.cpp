#include "positions/greeks/greekstotals.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>

#include "core/base/textpool.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "positions/greeks/greekslookup.h"

namespace positions::greeks {

using core::Decimal;
using core::DecimalSum;
using core::RepeatedText;
using core::TextPool;
using SymbolSums = TotalsWorkspace::SymbolSums;

namespace {

// The ids, in the read's text pool, of a position's keys.
struct PositionIds {
    int branch = 0;
    int group = 0;
    int code = 0;
    int symbol = 0;
};

// What a position's option and instrument types make of its figures.
struct PositionClass {
    bool future = false;            // option type "FX"
    bool call = false;              // "CE"
    bool put = false;               // "PE"
    bool futureInstrument = false;  // an instrument type "FUT..."

    static PositionClass of(const TotalsPosition& p) {
        return PositionClass{.future = p.optionType == QLatin1String("FX"),
                             .call = p.optionType == QLatin1String("CE"),
                             .put = p.optionType == QLatin1String("PE"),
                             .futureInstrument = p.instrumentType.startsWith(QLatin1String("FUT"))};
    }
};

// Reads the positions, handing each to `take` with the ids of its keys in `pool` and its class.
// With `withTexts` false the position's texts are left as they are (the ids and class tell them).
// With `detail`, the same read hands every position of the clients to it as well (`pool` then
// being its pool): the positions of every option type, of which the totals take those above.
template <bool withTexts, class Take>
void readPositions(db::Database& db, const TotalsFilter& filter, TextPool& pool, Take&& take,
                   DetailTableBuilder* detail = nullptr) {
    QString clientsSql =
        detail == nullptr
            ? QStringLiteral(
                  "SELECT PAR_CODE, BRANCHIND, GROUPCLIENT FROM SYSADM.PARTYMST WHERE MEMBER = 'Y'")
            : QStringLiteral(
                  "SELECT PAR_CODE, BRANCHIND, GROUPCLIENT, PAR_NAME, COALESCE(BRANCHIND, 'HO'),"
                  " COALESCE(GROUPCLIENT, 'HO') FROM SYSADM.PARTYMST WHERE MEMBER = 'Y'");
    QString sql =
        detail == nullptr
            ? QStringLiteral(
                  "SELECT CODE, SYMBOL, INSTRUMENT_TYPE, OPTIONTYPE, NET_QTY, AVGRATE, MTM, OPT_MTM,"
                  " EXPIRYDATE, STRIKEPRICE FROM SYSADM.NETPOS WHERE OPTIONTYPE IN ('CE', 'PE', 'FX')")
            : QStringLiteral(
                  "SELECT CODE, SYMBOL, INSTRUMENT_TYPE, OPTIONTYPE, NET_QTY, AVGRATE, MTM, OPT_MTM,"
                  " EXPIRYDATE, STRIKEPRICE, OPT_NET_AVG, CLOSE_RATE FROM SYSADM.NETPOS"
                  " WHERE CODE IS NOT NULL");
    // One fast read in a transaction of its own.
    db::Transaction tx(db);
    // One set of values for both reads (a statement passes over the names it does not hold).
    db::Binds binds{{QStringLiteral(":greeks_code"), filter.clientCode},
                    {QStringLiteral(":greeks_branch"), filter.branch},
                    {QStringLiteral(":greeks_grp"), filter.group}};
    if (!filter.clientCode.isEmpty()) {
        clientsSql += QStringLiteral(" AND PAR_CODE = :greeks_code");
        // The same value narrows the positions read.
        sql += QStringLiteral(" AND CODE = :greeks_code");
    }
    if (!filter.branch.isEmpty()) clientsSql += QStringLiteral(" AND BRANCHIND = :greeks_branch");
    if (!filter.group.isEmpty()) clientsSql += QStringLiteral(" AND GROUPCLIENT = :greeks_grp");
    {
        // The clients and the Greeks of a contract are read once and looked up, not joined: the
        // reads of the two tables and one lookup each a position cost less than the database's
        // joins.
        const MemberClients clients(db, clientsSql, binds, pool, detail != nullptr);
        const GreeksLookup greeks(db, pool);
        static const GreeksLookup::Columns kContract{
            .instrumentType = 2, .symbol = 1, .expiry = 8, .optionType = 3, .strike = 9};
        static const DetailTableBuilder::Columns kDetail{.code = 0,
                                                         .symbol = 1,
                                                         .expiry = 8,
                                                         .strike = 9,
                                                         .optionType = 3,
                                                         .netQty = 4,
                                                         .avgRate = 10,
                                                         .closeRate = 11,
                                                         .mtm = 7,
                                                         .instrumentType = 2};
        // The option types the totals take, for the read that also gives the detail.
        const int call = pool.intern(std::string_view("CE"));
        const int put = pool.intern(std::string_view("PE"));
        const int future = pool.intern(std::string_view("FX"));
        db::RowReader q(db, sql, binds);
        TotalsPosition p;
        PositionIds ids;
        // The positions of a client come in runs.
        RepeatedText code;
        const auto text = [&q, &pool](int column, QString& into) {
            const int id = pool.intern(q.text(column));
            if constexpr (withTexts) into = pool.text(id);
            return id;
        };
        PositionClass kind;
        while (q.next()) {
            if (q.isNull(0)) continue;
            ids.code = code.intern(pool, q.text(0));
            const int firstClient = clients.first(ids.code);
            if (firstClient < 0) continue;
            ids.symbol = text(1, p.symbol);
            const int instrumentType = text(2, p.instrumentType);
            const int optionType = text(3, p.optionType);
            // The contract is read once for both lookups.
            const GreeksLookup::Contract contract = greeks.contract(q, kContract, ids.symbol, optionType);
            // Decoded once for the detail and the totals.
            p.netQty = q.decimal(4);
            p.optMtm = q.decimal(7);
            if (detail != nullptr) {
                detail->add(q, kDetail, ids.code, greeks, &clients, firstClient,
                            {ids.symbol, optionType, q.isNull(2) ? -1 : instrumentType, &contract, &p.netQty,
                             &p.optMtm});
                if (optionType != call && optionType != put && optionType != future) continue;
            }
            kind.future = optionType == future;
            kind.call = optionType == call;
            kind.put = optionType == put;
            kind.futureInstrument = pool.text(instrumentType).startsWith(QLatin1String("FUT"));
            if constexpr (withTexts) p.code = pool.text(ids.code);
            p.avgRate = q.decimal(5);
            p.mtm = q.decimal(6);
            // A position with no Greeks row counts once with NULL Greeks; one with several, once
            // with each.
            const std::span<const GreeksFigures> rows = greeks.find(contract, instrumentType);
            for (int c = firstClient; c >= 0; c = clients.at(c).next) {
                ids.branch = clients.at(c).branch;
                ids.group = clients.at(c).group;
                if constexpr (withTexts) {
                    p.branch = pool.text(ids.branch);
                    p.group = pool.text(ids.group);
                }
                if (rows.empty()) {
                    p.futRate = p.greeksStrike = p.delta = p.gamma = p.theta = p.vega = Decimal::null();
                    take(p, ids, kind);
                }
                for (const GreeksFigures& g : rows) {
                    p.futRate = g.futRate;
                    p.greeksStrike = g.strike;
                    p.delta = g.delta;
                    p.gamma = g.gamma;
                    p.theta = g.theta;
                    p.vega = g.vega;
                    take(p, ids, kind);
                }
            }
        }
    }
    tx.commit();
}

}  // namespace

std::vector<TotalsPosition> readTotalsPositions(db::Database& db, const TotalsFilter& filter) {
    std::vector<TotalsPosition> result;
    forEachTotalsPosition(db, filter, [&result](const TotalsPosition& p) { result.push_back(p); });
    return result;
}

void forEachTotalsPosition(db::Database& db, const TotalsFilter& filter,
                           const std::function<void(const TotalsPosition&)>& take) {
    TextPool pool;
    readPositions<true>(
        db, filter, pool,
        [&take](const TotalsPosition& p, const PositionIds&, const PositionClass&) { take(p); });
}

namespace {

// The intrinsic value of one position of class `c`; `futureValue` is what a future ("FX") counts.
Decimal intrinsicValue(const TotalsPosition& p, const PositionClass& c, const Decimal& futureValue) {
    if (c.future) return futureValue;
    const Decimal cost = p.netQty * p.avgRate;
    const Decimal gap = p.futRate - p.greeksStrike;  // NULL when either is missing
    if (c.call) {
        if (!gap.isNull() && gap.sign() > 0) return gap * p.netQty - cost;
        return -cost;
    }
    if (c.put) {
        if (!gap.isNull() && gap.sign() < 0) return (-gap) * p.netQty - cost;
        return -cost;
    }
    return Decimal(0);
}

// Keys in order, the empty (NULL) key last.
bool keyBefore(const QString& a, const QString& b) {
    if (a.isEmpty() != b.isEmpty()) return b.isEmpty();
    return a < b;
}

}  // namespace

namespace {

// What one position adds, whatever the key.
struct Measures {
    Decimal intrinsicOfMtm;     // a future counting its MTM
    Decimal intrinsicOfOptMtm;  // a future counting its OPT_MTM (the client totals)
    Decimal delta;
    Decimal gamma;
    Decimal thetaPerYear;
    Decimal vegaPerUnit;

    Measures(const TotalsPosition& p, const PositionClass& c) {
        const Decimal zero(0);
        intrinsicOfMtm = intrinsicValue(p, c, p.mtm);
        intrinsicOfOptMtm = c.future ? p.optMtm : intrinsicOfMtm;
        delta = c.futureInstrument ? p.netQty : p.delta.valueOr(zero) * p.netQty;
        gamma = p.gamma.valueOr(zero) * p.netQty;
        thetaPerYear = p.theta.valueOr(zero) * p.netQty;
        vegaPerUnit = p.vega.valueOr(zero) * p.netQty;
    }
};

int keyIdOf(const PositionIds& ids, TotalsKey key) {
    switch (key) {
        case TotalsKey::Branch:
            return ids.branch;
        case TotalsKey::Group:
            return ids.group;
        case TotalsKey::Client:
            return ids.code;
        case TotalsKey::Symbol:
            break;
    }
    return ids.symbol;
}

// The totals of one key, position by position, grouped by the ids of the key and the symbol in
// the read's text pool, in a storage it clears first (its memory kept for reuse).
class TotalsAccumulator {
public:
    TotalsAccumulator(TotalsKey key, const TextPool& pool, TotalsWorkspace::Storage& storage)
        : key_(key), pool_(&pool), keys_(storage.keys), sums_(storage.sums), storage_(&storage) {
        for (std::vector<TotalsWorkspace::Slot>& entries : keys_) entries.clear();
        for (std::vector<int>& places : storage.bySymbol) places.clear();
        std::fill(storage.symbolNumbers.begin(), storage.symbolNumbers.end(), -1);
        storage.symbols = 0;
        sums_.clear();
    }

    void add(const TotalsPosition& p, const PositionIds& ids, const Measures& m) {
        const auto keyId = static_cast<std::size_t>(keyIdOf(ids, key_));
        if (keyId >= keys_.size()) keys_.resize(keyId + 1);
        std::vector<TotalsWorkspace::Slot>& entries = keys_[keyId];
        // A key holds few symbols (one in the symbol totals, some in a client's): a scan of their
        // ids finds the slot. One of many (a branch's) looks it up by the symbol's number.
        const int symbolId = key_ == TotalsKey::Symbol ? -1 : ids.symbol;
        std::size_t at;
        if (entries.size() < kScannedSymbols) {
            const auto found = std::find_if(
                entries.begin(), entries.end(),
                [symbolId](const TotalsWorkspace::Slot& slot) { return slot.symbol == symbolId; });
            if (found != entries.end()) {
                at = found->sums;
            } else {
                at = newSlot(entries, symbolId);
                if (entries.size() == kScannedSymbols) {
                    // From now on looked up: every slot of the key is numbered.
                    std::vector<int>& places = slotsBySymbol(keyId);
                    for (const TotalsWorkspace::Slot& slot : entries)
                        slotOf(places, slot.symbol) = int(slot.sums);
                }
            }
        } else {
            int& slot = slotOf(slotsBySymbol(keyId), symbolId);
            if (slot < 0) slot = static_cast<int>(newSlot(entries, symbolId));
            at = static_cast<std::size_t>(slot);
        }
        SymbolSums& s = sums_[at];
        s.pnl.add(p.optMtm);
        s.intrinsic.add(key_ == TotalsKey::Client ? m.intrinsicOfOptMtm : m.intrinsicOfMtm);
        s.delta.add(m.delta);
        s.gamma.add(m.gamma);
        s.thetaPerYear.add(m.thetaPerYear);
        s.vegaPerUnit.add(m.vegaPerUnit);
    }

    std::vector<GreeksTotal> totals() const {
        static const Decimal kDaysPerYear(365);
        static const Decimal kPointsPerUnit(100);
        std::vector<int> order;
        for (std::size_t id = 0; id < keys_.size(); ++id)
            if (!keys_[id].empty()) order.push_back(static_cast<int>(id));
        std::sort(order.begin(), order.end(),
                  [this](int a, int b) { return keyBefore(pool_->text(a), pool_->text(b)); });
        std::vector<GreeksTotal> result;
        result.reserve(order.size());
        for (const int id : order) {
            DecimalSum pnl, intrinsic, delta, gamma, theta, vega;
            for (const TotalsWorkspace::Slot& slot : keys_[static_cast<std::size_t>(id)]) {
                const SymbolSums& s = sums_[slot.sums];
                pnl.add(s.pnl.value());
                intrinsic.add(s.intrinsic.value());
                delta.add(s.delta.value().abs());
                gamma.add(s.gamma.value().abs());
                theta.add(s.thetaPerYear.empty() ? Decimal::null() : s.thetaPerYear.value() / kDaysPerYear);
                vega.add(s.vegaPerUnit.empty() ? Decimal::null() : s.vegaPerUnit.value() / kPointsPerUnit);
            }
            result.push_back(GreeksTotal{pool_->text(id), pnl.value(), intrinsic.value(), delta.value(),
                                         gamma.value(), theta.value(), vega.value()});
        }
        return result;
    }

private:
    // A new slot of the key whose slots are `entries`, for the symbol of id `symbolId`.
    std::size_t newSlot(std::vector<TotalsWorkspace::Slot>& entries, int symbolId) {
        // The sums of every key share one array: one small list a key, not one array each.
        if (entries.capacity() == 0) entries.reserve(kScannedSymbols);
        const std::size_t at = sums_.size();
        entries.push_back(TotalsWorkspace::Slot{symbolId, at});
        sums_.emplace_back();
        return at;
    }
    std::vector<int>& slotsBySymbol(std::size_t keyId) {
        if (keyId >= storage_->bySymbol.size()) storage_->bySymbol.resize(keyId + 1);
        return storage_->bySymbol[keyId];
    }
    // The place of the slot of symbol `symbolId` in `places` (-1 while it has none).
    int& slotOf(std::vector<int>& places, int symbolId) {
        std::vector<int>& numbers = storage_->symbolNumbers;
        const auto id = static_cast<std::size_t>(symbolId);
        if (id >= numbers.size()) numbers.resize(id + 1, -1);
        if (numbers[id] < 0) numbers[id] = storage_->symbols++;
        const auto number = static_cast<std::size_t>(numbers[id]);
        if (number >= places.size()) places.resize(number + 1, -1);
        return places[number];
    }

    // Past this many symbols a key's slots are looked up rather than scanned.
    static constexpr std::size_t kScannedSymbols = 16;
    TotalsKey key_;
    const TextPool* pool_;
    std::vector<std::vector<TotalsWorkspace::Slot>>& keys_;  // by key id
    std::vector<SymbolSums>& sums_;
    TotalsWorkspace::Storage* storage_;
};

}  // namespace

TotalsWorkspace::TotalsWorkspace() = default;
TotalsWorkspace::~TotalsWorkspace() = default;

TotalsWorkspace::Storage& TotalsWorkspace::storage(std::size_t n) {
    while (storages_.size() <= n) storages_.push_back(std::make_unique<Storage>());
    return *storages_[n];
}

std::vector<GreeksTotal> greeksTotals(const std::vector<TotalsPosition>& positions, TotalsKey key) {
    TextPool pool;
    TotalsWorkspace workspace;
    TotalsAccumulator totals(key, pool, workspace.storage(0));
    for (const TotalsPosition& p : positions) {
        PositionIds ids;
        ids.branch = pool.intern(p.branch);
        ids.group = pool.intern(p.group);
        ids.code = pool.intern(p.code);
        ids.symbol = pool.intern(p.symbol);
        totals.add(p, ids, Measures(p, PositionClass::of(p)));
    }
    return totals.totals();
}

namespace {

// readTotals, with the detail of the same read when `detail` is given.
std::vector<std::vector<GreeksTotal>> readTotalsInto(db::Database& db, const TotalsFilter& filter,
                                                     const std::vector<TotalsKey>& keys,
                                                     TotalsWorkspace* workspace, DetailTableBuilder* detail) {
    TextPool own;
    TextPool& pool = detail != nullptr ? detail->pool() : own;
    TotalsWorkspace ownRoom;
    TotalsWorkspace& room = workspace != nullptr ? *workspace : ownRoom;
    std::vector<TotalsAccumulator> accumulators;
    accumulators.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) accumulators.emplace_back(keys[i], pool, room.storage(i));
    readPositions<false>(
        db, filter, pool,
        [&accumulators](const TotalsPosition& p, const PositionIds& ids, const PositionClass& c) {
            const Measures m(p, c);
            for (TotalsAccumulator& a : accumulators) a.add(p, ids, m);
        },
        detail);
    std::vector<std::vector<GreeksTotal>> result;
    for (const TotalsAccumulator& a : accumulators) result.push_back(a.totals());
    return result;
}

}  // namespace

std::vector<std::vector<GreeksTotal>> readTotals(db::Database& db, const TotalsFilter& filter,
                                                 const std::vector<TotalsKey>& keys,
                                                 TotalsWorkspace* workspace) {
    return readTotalsInto(db, filter, keys, workspace, nullptr);
}

TotalsAndDetail readTotalsAndDetail(db::Database& db, const TotalsFilter& filter,
                                    const std::vector<TotalsKey>& keys, TotalsWorkspace* workspace,
                                    DetailTable&& recycled) {
    DetailTableBuilder detail(std::move(recycled));
    TotalsAndDetail result;
    result.totals = readTotalsInto(db, filter, keys, workspace, &detail);
    result.detail = detail.finish();
    return result;
}

}  // namespace positions::greeks
