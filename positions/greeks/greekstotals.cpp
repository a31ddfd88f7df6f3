#include "positions/greeks/greekstotals.h"

#include <QByteArray>
#include <QHash>
#include <map>
#include <utility>

#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "positions/greeks/filtervalue.h"

namespace positions::greeks {

using core::Decimal;
using core::DecimalSum;

std::vector<TotalsPosition> readTotalsPositions(db::Database& db, const TotalsFilter& filter) {
    std::vector<TotalsPosition> result;
    forEachTotalsPosition(db, filter, [&result](const TotalsPosition& p) { result.push_back(p); });
    return result;
}

void forEachTotalsPosition(db::Database& db, const TotalsFilter& filter,
                           const std::function<void(const TotalsPosition&)>& take) {
    QString sql = QStringLiteral(
        "SELECT B.BRANCHIND, B.GROUPCLIENT, A.CODE, A.SYMBOL, A.INSTRUMENT_TYPE, A.OPTIONTYPE, A.NET_QTY,"
        " A.AVGRATE, A.MTM, A.OPT_MTM, C.FUT_RATE, C.STRIKEPRICE, C.DELTA, C.GAMMA, C.THETA, C.VEGA"
        " FROM SYSADM.NETPOS A"
        " JOIN SYSADM.PARTYMST B ON A.CODE = B.PAR_CODE"
        " LEFT JOIN SYSADM.GREEKS C ON A.INSTRUMENT_TYPE = C.INSTRUMENT_TYPE AND A.SYMBOL = C.SYMBOL"
        " AND A.EXPIRYDATE = C.EXPIRYDATE AND A.OPTIONTYPE = C.OPTIONTYPE AND A.STRIKEPRICE = C.STRIKEPRICE"
        " WHERE B.MEMBER = 'Y' AND A.OPTIONTYPE IN ('CE', 'PE', 'FX')");
    // One fast read in a transaction of its own (the filter values are settings of it on
    // PostgreSQL).
    db::Transaction tx(db);
    db::Binds binds;
    if (!filter.clientCode.isEmpty())
        sql += QStringLiteral(" AND B.PAR_CODE = ") +
               filterValue(db, QStringLiteral("code"), filter.clientCode, binds);
    if (!filter.branch.isEmpty())
        sql += QStringLiteral(" AND B.BRANCHIND = ") +
               filterValue(db, QStringLiteral("branch"), filter.branch, binds);
    if (!filter.group.isEmpty())
        sql += QStringLiteral(" AND B.GROUPCLIENT = ") +
               filterValue(db, QStringLiteral("grp"), filter.group, binds);
    {
        db::RowReader q(db, sql, binds);
        TotalsPosition p;
        // Text columns of few distinct values (keys, symbols, types) share one string each.
        QHash<QByteArray, QString> texts;
        const auto text = [&q, &texts](int column, QString& into) {
            const std::string_view v = q.text(column);
            const QByteArray bytes = QByteArray::fromRawData(v.data(), static_cast<qsizetype>(v.size()));
            const auto found = texts.constFind(bytes);
            if (found != texts.constEnd()) {
                into = *found;
                return;
            }
            into = textOf(v);
            texts.insert(QByteArray(v.data(), static_cast<qsizetype>(v.size())), into);
        };
        while (q.next()) {
            text(0, p.branch);
            text(1, p.group);
            text(2, p.code);
            text(3, p.symbol);
            text(4, p.instrumentType);
            text(5, p.optionType);
            p.netQty = q.decimal(6);
            p.avgRate = q.decimal(7);
            p.mtm = q.decimal(8);
            p.optMtm = q.decimal(9);
            p.futRate = q.decimal(10);
            p.greeksStrike = q.decimal(11);
            p.delta = q.decimal(12);
            p.gamma = q.decimal(13);
            p.theta = q.decimal(14);
            p.vega = q.decimal(15);
            take(p);
        }
    }
    tx.commit();
}

namespace {

// The intrinsic value of one position; `futureValue` is what a future ("FX") counts.
Decimal intrinsicValue(const TotalsPosition& p, const Decimal& futureValue) {
    if (p.optionType == QLatin1String("FX")) return futureValue;
    const Decimal cost = p.netQty * p.avgRate;
    const Decimal gap = p.futRate - p.greeksStrike;  // NULL when either is missing
    if (p.optionType == QLatin1String("CE")) {
        if (!gap.isNull() && gap.sign() > 0) return gap * p.netQty - cost;
        return -cost;
    }
    if (p.optionType == QLatin1String("PE")) {
        if (!gap.isNull() && gap.sign() < 0) return (-gap) * p.netQty - cost;
        return -cost;
    }
    return Decimal(0);
}

// The sums of one key and symbol.
struct SymbolSums {
    DecimalSum pnl;
    DecimalSum intrinsic;
    DecimalSum delta;
    DecimalSum gamma;
    DecimalSum thetaPerYear;  // theta q, divided by 365 once summed
    DecimalSum vegaPerUnit;   // vega q, divided by 100 once summed
};

const QString& keyOf(const TotalsPosition& p, TotalsKey key) {
    switch (key) {
        case TotalsKey::Branch:
            return p.branch;
        case TotalsKey::Group:
            return p.group;
        case TotalsKey::Client:
            return p.code;
        case TotalsKey::Symbol:
            break;
    }
    return p.symbol;
}

// Keys in order, the empty (NULL) key last.
struct KeyOrder {
    bool operator()(const QString& a, const QString& b) const {
        if (a.isEmpty() != b.isEmpty()) return b.isEmpty();
        return a < b;
    }
};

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

    explicit Measures(const TotalsPosition& p) {
        const Decimal zero(0);
        intrinsicOfMtm = intrinsicValue(p, p.mtm);
        intrinsicOfOptMtm = p.optionType == QLatin1String("FX") ? p.optMtm : intrinsicOfMtm;
        delta =
            p.instrumentType.startsWith(QLatin1String("FUT")) ? p.netQty : p.delta.valueOr(zero) * p.netQty;
        gamma = p.gamma.valueOr(zero) * p.netQty;
        thetaPerYear = p.theta.valueOr(zero) * p.netQty;
        vegaPerUnit = p.vega.valueOr(zero) * p.netQty;
    }
};

// The totals of one key, position by position.
class TotalsAccumulator {
public:
    explicit TotalsAccumulator(TotalsKey key) : key_(key) {}

    void add(const TotalsPosition& p, const Measures& m) {
        SymbolSums& s = groups_[keyOf(p, key_)][key_ == TotalsKey::Symbol ? QString() : p.symbol];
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
        std::vector<GreeksTotal> result;
        result.reserve(groups_.size());
        for (const auto& [k, symbols] : groups_) {
            DecimalSum pnl, intrinsic, delta, gamma, theta, vega;
            for (const auto& [symbol, s] : symbols) {
                pnl.add(s.pnl.value());
                intrinsic.add(s.intrinsic.value());
                delta.add(s.delta.value().abs());
                gamma.add(s.gamma.value().abs());
                theta.add(s.thetaPerYear.empty() ? Decimal::null() : s.thetaPerYear.value() / kDaysPerYear);
                vega.add(s.vegaPerUnit.empty() ? Decimal::null() : s.vegaPerUnit.value() / kPointsPerUnit);
            }
            result.push_back(GreeksTotal{k, pnl.value(), intrinsic.value(), delta.value(), gamma.value(),
                                         theta.value(), vega.value()});
        }
        return result;
    }

private:
    TotalsKey key_;
    std::map<QString, std::map<QString, SymbolSums>, KeyOrder> groups_;
};

}  // namespace

std::vector<GreeksTotal> greeksTotals(const std::vector<TotalsPosition>& positions, TotalsKey key) {
    TotalsAccumulator totals(key);
    for (const TotalsPosition& p : positions) totals.add(p, Measures(p));
    return totals.totals();
}

std::vector<std::vector<GreeksTotal>> readTotals(db::Database& db, const TotalsFilter& filter,
                                                 const std::vector<TotalsKey>& keys) {
    std::vector<TotalsAccumulator> accumulators(keys.begin(), keys.end());
    forEachTotalsPosition(db, filter, [&accumulators](const TotalsPosition& p) {
        const Measures m(p);
        for (TotalsAccumulator& a : accumulators) a.add(p, m);
    });
    std::vector<std::vector<GreeksTotal>> result;
    for (const TotalsAccumulator& a : accumulators) result.push_back(a.totals());
    return result;
}

}  // namespace positions::greeks
