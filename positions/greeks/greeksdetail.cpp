#include "positions/greeks/greeksdetail.h"

#include <utility>

#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "positions/greeks/filtervalue.h"

namespace positions::greeks {

using core::Decimal;

namespace {

// The positions, one row each (or one per contract when combined), under the names the outer
// query reads.
QString positionsQuery(db::Database& db, const DetailFilter& filter, bool combined, db::Binds& binds) {
    QString sql;
    if (combined) {
        sql = QStringLiteral(
            "SELECT 'xx' AS BRANCH, 'xx' AS GRP, 'xx' AS CODE, 'xx' AS NAME, B.SYMBOL, B.EXPIRYDATE,"
            " B.STRIKEPRICE, B.OPTIONTYPE, SUM(B.NET_QTY) AS NET_QTY, 0 AS AVGRATE, B.CLOSE_RATE,"
            " SUM(B.OPT_MTM) AS OPT_MTM");
    } else {
        sql = QStringLiteral(
            "SELECT COALESCE(A.BRANCHIND, 'HO') AS BRANCH, COALESCE(A.GROUPCLIENT, 'HO') AS GRP, B.CODE,"
            " A.PAR_NAME AS NAME, B.SYMBOL, B.EXPIRYDATE, B.STRIKEPRICE, B.OPTIONTYPE, B.NET_QTY,"
            " B.OPT_NET_AVG AS AVGRATE, B.CLOSE_RATE, B.OPT_MTM");
    }
    // The positions drive the read, their clients found by code.
    sql += QStringLiteral(
        " FROM SYSADM.NETPOS B CROSS JOIN SYSADM.PARTYMST A WHERE A.PAR_CODE = B.CODE AND A.MEMBER = 'Y'");
    if (!filter.clientCode.isEmpty()) {
        sql += QStringLiteral(" AND B.CODE = ") +
               filterValue(db, QStringLiteral("code"), filter.clientCode, binds);
    }
    if (!filter.group.isEmpty()) {
        sql += QStringLiteral(" AND A.GROUPCLIENT = ") +
               filterValue(db, QStringLiteral("grp"), filter.group, binds);
    }
    if (!filter.branch.isEmpty()) {
        // Combined, a client without a branch counts as the head office's.
        sql += (combined ? QStringLiteral(" AND COALESCE(A.BRANCHIND, 'HO') = ")
                         : QStringLiteral(" AND A.BRANCHIND = ")) +
               filterValue(db, QStringLiteral("branch"), filter.branch, binds);
    }
    if (!filter.symbol.isEmpty()) {
        sql += QStringLiteral(" AND B.SYMBOL = ") +
               filterValue(db, QStringLiteral("symbol"), filter.symbol, binds);
    }
    if (combined) {
        sql += QStringLiteral(
            " GROUP BY B.INSTRUMENT_TYPE, B.SYMBOL, B.EXPIRYDATE, B.OPTIONTYPE, B.STRIKEPRICE, B.CLOSE_RATE");
    }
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

}  // namespace

std::vector<DetailRow> readDetail(db::Database& db, const DetailFilter& filter, bool combined) {
    std::vector<DetailRow> rows;
    forEachDetailRow(db, filter, combined, [&rows](const DetailRow& r) { rows.push_back(r); });
    return rows;
}

void forEachDetailRow(db::Database& db, const DetailFilter& filter, bool combined,
                      const std::function<void(const DetailRow&)>& take) {
    // One fast read in a transaction of its own (the filter values are settings of it on
    // PostgreSQL).
    db::Transaction tx(db);
    db::Binds binds;
    // A future takes no Greeks row; an option the one of its symbol, expiry, strike and type
    // (the table holds one per contract).
    const QString sql =
        QStringLiteral(
            "SELECT P.CODE, P.NAME, P.SYMBOL, P.EXPIRYDATE, P.STRIKEPRICE, P.OPTIONTYPE, P.NET_QTY, "
            "P.AVGRATE,"
            " P.CLOSE_RATE, P.OPT_MTM, CASE WHEN G.SYMBOL IS NULL THEN 0 ELSE 1 END AS HAS_GREEKS, "
            "G.FUT_RATE,"
            " G.SIGMA, G.DELTA, G.GAMMA, G.THETA, G.VEGA FROM (") +
        positionsQuery(db, filter, combined, binds) +
        QStringLiteral(
            ") P LEFT JOIN SYSADM.GREEKS G ON P.OPTIONTYPE <> 'FX' AND G.SYMBOL = P.SYMBOL"
            " AND G.EXPIRYDATE = P.EXPIRYDATE AND G.STRIKEPRICE = P.STRIKEPRICE AND G.OPTIONTYPE = "
            "P.OPTIONTYPE"
            " ORDER BY P.BRANCH, P.GRP, P.CODE, P.SYMBOL, CASE WHEN P.EXPIRYDATE IS NULL THEN 1 ELSE 0 END,"
            " P.EXPIRYDATE, CASE WHEN P.STRIKEPRICE IS NULL THEN 1 ELSE 0 END, P.STRIKEPRICE, P.OPTIONTYPE");
    {
        db::RowReader q(db, sql, binds);
        while (q.next()) {
            DetailRow r;
            r.code = textOf(q.text(0));
            r.name = textOf(q.text(1));
            r.symbol = textOf(q.text(2));
            r.expiry = q.date(3);
            r.strike = q.decimal(4);
            r.optionType = textOf(q.text(5));
            r.netQty = q.decimal(6);
            r.avgRate = q.decimal(7);
            r.closeRate = q.decimal(8);
            r.mtm = q.decimal(9);
            if (r.optionType == QLatin1String("FX")) {
                r.intrinsic = r.mtm;
                r.delta = Decimal(1);
                r.deltaValue = r.netQty;
            } else if (q.integer(10) != 0) {
                valueOption(r, q.decimal(11), q.decimal(12), q.decimal(13), q.decimal(14), q.decimal(15),
                            q.decimal(16));
            }
            take(r);
        }
    }
    tx.commit();
}

}  // namespace positions::greeks
