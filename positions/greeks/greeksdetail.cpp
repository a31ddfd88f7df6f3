#include "positions/greeks/greeksdetail.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "core/base/textpool.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "positions/greeks/greekslookup.h"

namespace positions::greeks {

using core::Decimal;
using core::RepeatedText;
using core::TextPool;

namespace {

// The filter's values, bound to the reads' :names (a statement passes over the names it does
// not hold).
db::Binds filterBinds(const DetailFilter& filter) {
    return {{QStringLiteral(":greeks_code"), filter.clientCode},
            {QStringLiteral(":greeks_grp"), filter.group},
            {QStringLiteral(":greeks_branch"), filter.branch},
            {QStringLiteral(":greeks_symbol"), filter.symbol}};
}

// The positions, one row each (or one per contract when combined), under the names the outer
// query reads. Uncombined, the clients are read apart (see clientsQuery): branch, group and name
// are then NULL here.
QString positionsQuery(const DetailFilter& filter, bool combined) {
    QString sql;
    if (combined) {
        sql = QStringLiteral(
            "SELECT 'xx' AS BRANCH, 'xx' AS GRP, 'xx' AS CODE, 'xx' AS NAME, B.SYMBOL, B.EXPIRYDATE,"
            " B.STRIKEPRICE, B.OPTIONTYPE, SUM(B.NET_QTY) AS NET_QTY, 0 AS AVGRATE, B.CLOSE_RATE,"
            " SUM(B.OPT_MTM) AS OPT_MTM, B.INSTRUMENT_TYPE"
            " FROM SYSADM.NETPOS B CROSS JOIN SYSADM.PARTYMST A WHERE A.PAR_CODE = B.CODE AND A.MEMBER = "
            "'Y'");
        if (!filter.group.isEmpty()) sql += QStringLiteral(" AND A.GROUPCLIENT = :greeks_grp");
        // Combined, a client without a branch counts as the head office's.
        if (!filter.branch.isEmpty())
            sql += QStringLiteral(" AND COALESCE(A.BRANCHIND, 'HO') = :greeks_branch");
    } else {
        sql = QStringLiteral(
            "SELECT NULL AS BRANCH, NULL AS GRP, B.CODE, NULL AS NAME, B.SYMBOL, B.EXPIRYDATE, B.STRIKEPRICE,"
            " B.OPTIONTYPE, B.NET_QTY, B.OPT_NET_AVG AS AVGRATE, B.CLOSE_RATE, B.OPT_MTM, B.INSTRUMENT_TYPE"
            " FROM SYSADM.NETPOS B WHERE B.CODE IS NOT NULL");
    }
    if (!filter.clientCode.isEmpty()) sql += QStringLiteral(" AND B.CODE = :greeks_code");
    if (!filter.symbol.isEmpty()) sql += QStringLiteral(" AND B.SYMBOL = :greeks_symbol");
    if (combined) {
        sql += QStringLiteral(
            " GROUP BY B.INSTRUMENT_TYPE, B.SYMBOL, B.EXPIRYDATE, B.OPTIONTYPE, B.STRIKEPRICE, B.CLOSE_RATE");
    }
    return sql;
}

// The member clients that pass the filter, for the uncombined detail: code, branch and group (a
// missing one as "HO") and name.
QString clientsQuery(const DetailFilter& filter) {
    QString sql = QStringLiteral(
        "SELECT PAR_CODE, COALESCE(BRANCHIND, 'HO'), COALESCE(GROUPCLIENT, 'HO'), PAR_NAME FROM "
        "SYSADM.PARTYMST"
        " WHERE MEMBER = 'Y'");
    if (!filter.clientCode.isEmpty()) sql += QStringLiteral(" AND PAR_CODE = :greeks_code");
    if (!filter.group.isEmpty()) sql += QStringLiteral(" AND GROUPCLIENT = :greeks_grp");
    if (!filter.branch.isEmpty()) sql += QStringLiteral(" AND BRANCHIND = :greeks_branch");
    return sql;
}

// The option's figures from its Greeks row: F the future's rate, K the position's strike.
void valueOption(DetailRow& r, const Decimal& futRate, const Decimal& sigma, const Decimal& delta,
                 const Decimal& gamma, const Decimal& theta, const Decimal& vega) {
    static const Decimal kDaysPerYear(365);
    static const Decimal kPointsPerUnit(100);
    const Decimal zero(0);
    const Decimal& q = r.netQty;
    const Decimal cost = q * r.avgRate;
    const Decimal gap = futRate - r.strike;  // NULL when either is missing: neither above nor below
    if (r.optionType == QLatin1String("CE"))
        r.intrinsic = !gap.isNull() && gap.sign() > 0 ? gap * q - cost : -cost;
    else
        r.intrinsic = !gap.isNull() && gap.sign() < 0 ? (-gap) * q - cost : -cost;
    r.sigma = sigma.valueOr(zero);
    r.delta = delta.valueOr(zero);
    r.deltaValue = r.delta * q;
    r.gamma = gamma.valueOr(zero);
    r.gammaValue = r.gamma * q;
    r.theta = theta.valueOr(zero) / kDaysPerYear;
    r.thetaValue = r.theta * q;
    r.vega = vega.valueOr(zero) / kPointsPerUnit;
    r.vegaValue = r.vega * q;
}

// The one Greeks row of a position among those of its contract (symbol, expiry, strike and option
// type): the row of the position's own instrument type, as the totals match it; where the contract
// has none of that type, the one whose instrument type comes first in text order, so that a
// position never goes without the Greeks its contract has. Null when the contract has no row.
const GreeksFigures* greeksOf(const std::vector<GreeksFigures>& rows, int instrumentType,
                              const TextPool& pool) {
    const GreeksFigures* picked = nullptr;
    for (const GreeksFigures& g : rows) {
        if (g.instrumentType == instrumentType) return &g;
        if (picked == nullptr || pool.text(g.instrumentType) < pool.text(picked->instrumentType)) picked = &g;
    }
    return picked;
}

// Where a row goes in the detail: the texts as their ranks in text order.
struct OrderKey {
    int branch = 0;
    int group = 0;
    int code = 0;
    int symbol = 0;
    int optionType = 0;
    qint64 expiry = 0;  // Julian day; a missing date after every other
    core::Decimal strike = core::Decimal::null();
    std::size_t row = 0;
};

}  // namespace

std::vector<DetailRow> readDetail(db::Database& db, const DetailFilter& filter, bool combined) {
    std::vector<DetailRow> read;
    const std::vector<std::size_t> order =
        forEachDetailRow(db, filter, combined, [&read](const DetailRow& r) { read.push_back(r); });
    std::vector<DetailRow> rows;
    rows.reserve(read.size());
    for (const std::size_t i : order) rows.push_back(std::move(read[i]));
    return rows;
}

std::vector<std::size_t> forEachDetailRow(db::Database& db, const DetailFilter& filter, bool combined,
                                          const std::function<void(const DetailRow&)>& take) {
    // One fast read in a transaction of its own.
    db::Transaction tx(db);
    const db::Binds binds = filterBinds(filter);
    // The positions' columns: 0 branch, 1 group, 2 code, 3 name, 4 symbol, 5 expiry, 6 strike, 7
    // option type, 8 net quantity, 9 average rate, 10 closing rate, 11 profit and loss, 12
    // instrument type.
    const QString sql = positionsQuery(filter, combined);
    // The order is worked out here from small keys rather than by the database, whose sort of
    // every whole row costs more than the read itself.
    TextPool pool;
    std::vector<OrderKey> keys;
    {
        // Uncombined, a position's clients (every member row of its code) are read once and
        // looked up rather than joined, as the totals do.
        std::optional<MemberClients> clients;
        if (!combined) clients.emplace(db, clientsQuery(filter), binds, pool, true);
        // A future takes no Greeks row; an option one row of its contract (see greeksOf), looked
        // up rather than joined.
        const GreeksLookup greeks(db, pool);
        static const GreeksLookup::Columns kContract{.symbol = 4, .expiry = 5, .optionType = 7, .strike = 6};
        db::RowReader q(db, sql, binds);
        DetailRow r;
        // The client's columns come in runs over its positions.
        RepeatedText code, name, branch, group;
        OrderKey key;
        // One row for the position, with its Greeks row's figures when it has one.
        const auto handOn = [&](const GreeksFigures* g, bool future) {
            r.intrinsic = r.sigma = r.delta = r.deltaValue = r.gamma = r.gammaValue = r.theta = r.thetaValue =
                r.vega = r.vegaValue = Decimal::null();
            if (future) {
                r.intrinsic = r.mtm;
                r.delta = Decimal(1);
                r.deltaValue = r.netQty;
            } else if (g != nullptr) {
                valueOption(r, g->futRate, g->sigma, g->delta, g->gamma, g->theta, g->vega);
            }
            key.row = keys.size();
            keys.push_back(key);
            take(r);
        };
        while (q.next()) {
            key.code = code.intern(pool, q.text(2));
            int firstClient = -1;
            if (clients) {
                firstClient = clients->first(key.code);
                if (firstClient < 0) continue;
            }
            r.code = pool.text(key.code);
            key.symbol = pool.intern(q.text(4));
            r.symbol = pool.text(key.symbol);
            r.expiry = q.date(5);
            r.strike = q.decimal(6);
            key.optionType = pool.intern(q.text(7));
            r.optionType = pool.text(key.optionType);
            key.expiry = r.expiry.isValid() ? r.expiry.toJulianDay() : std::numeric_limits<qint64>::max();
            key.strike = r.strike;
            r.netQty = q.decimal(8);
            r.avgRate = q.decimal(9);
            r.closeRate = q.decimal(10);
            r.mtm = q.decimal(11);
            const bool future = !q.isNull(7) && r.optionType == QLatin1String("FX");
            const GreeksFigures* matched = nullptr;
            if (!future && !q.isNull(7)) {
                const int instrumentType = q.isNull(12) ? -1 : pool.intern(q.text(12));
                matched =
                    greeksOf(greeks.find(q, kContract, -1, key.symbol, key.optionType), instrumentType, pool);
            }
            if (!clients) {
                r.name = pool.text(name.intern(pool, q.text(3)));
                key.branch = branch.intern(pool, q.text(0));
                key.group = group.intern(pool, q.text(1));
                handOn(matched, future);
                continue;
            }
            for (int c = firstClient; c >= 0; c = clients->at(c).next) {
                const MemberClients::Client& client = clients->at(c);
                r.name = pool.text(client.name);
                key.branch = client.branch;
                key.group = client.group;
                handOn(matched, future);
            }
        }
    }
    tx.commit();

    // Branch, group, client, symbol, expiry and strike (a missing one after the others), option
    // type; rows alike stay in the order read.
    const std::vector<int> rank = pool.ranks();
    for (OrderKey& k : keys) {
        k.branch = rank[std::size_t(k.branch)];
        k.group = rank[std::size_t(k.group)];
        k.code = rank[std::size_t(k.code)];
        k.symbol = rank[std::size_t(k.symbol)];
        k.optionType = rank[std::size_t(k.optionType)];
    }
    std::sort(keys.begin(), keys.end(), [](const OrderKey& a, const OrderKey& b) {
        if (a.branch != b.branch) return a.branch < b.branch;
        if (a.group != b.group) return a.group < b.group;
        if (a.code != b.code) return a.code < b.code;
        if (a.symbol != b.symbol) return a.symbol < b.symbol;
        if (a.expiry != b.expiry) return a.expiry < b.expiry;
        if (a.strike.isNull() != b.strike.isNull()) return !a.strike.isNull();
        if (!a.strike.isNull() && a.strike != b.strike) return a.strike < b.strike;
        if (a.optionType != b.optionType) return a.optionType < b.optionType;
        return a.row < b.row;
    });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const OrderKey& k : keys) order.push_back(k.row);
    return order;
}

}  // namespace positions::greeks
