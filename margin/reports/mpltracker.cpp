#include "margin/reports/mpltracker.h"

#include <QHash>
#include <algorithm>
#include <utility>

#include "core/db/query.h"

namespace margin {

QList<MplRow> readMplTracker(db::Database& db) {
    // The market-wide limits by symbol: each distinct amount with the number of its rows (a
    // symbol listed twice with one amount counts its quantities twice, as the join does).
    QHash<QString, QList<std::pair<core::Decimal, int>>> limits;
    {
        db::Query q(db, QStringLiteral("select SYMBOL, AMT from sysadm.MPL"));
        q.exactNumbers().exec();
        while (q.next()) {
            QList<std::pair<core::Decimal, int>>& amounts = limits[q.text(0)];
            const core::Decimal amount = q.decimal(1);
            bool counted = false;
            for (auto& [known, count] : amounts)
                if (known.sameAs(amount)) {
                    ++count;
                    counted = true;
                }
            if (!counted) amounts.append({amount, 1});
        }
    }
    // The database nets each contract and sums per client and symbol; the limit, the MPL and the
    // order are worked out here in exact decimals (no division that a limit of 0 could fail).
    db::Query q(db, QStringLiteral(
                        "select A.CODE, A.SYMBOL, SUM(ABS(A.QTY)) from ("
                        " select COALESCE(ORGCLIENTID, CLIENTCODE) CODE, SUM(TRN_QTY) QTY, SYMBOL"
                        " from sysadm.FOTRNMAST"
                        " group by COALESCE(ORGCLIENTID, CLIENTCODE), EXPIRYDATE, COALESCE(STRIKEPRICE, 0),"
                        " OPTIONTYPE, SYMBOL) A"
                        " group by A.CODE, A.SYMBOL"));
    q.exactNumbers().exec();
    QList<MplRow> rows;
    const core::Decimal twentieth = *core::Decimal::parse(".05");
    const core::Decimal hundred(100);
    const QList<std::pair<core::Decimal, int>> noLimit{{core::Decimal::null(), 1}};
    while (q.next()) {
        const QString symbol = q.text(1);
        const auto found = symbol.isEmpty() ? limits.cend() : limits.constFind(symbol);
        for (const auto& [amount, count] : found == limits.cend() ? noLimit : *found) {
            MplRow row;
            row.code = q.text(0);
            row.symbol = symbol;
            row.qty = q.decimal(2) * core::Decimal(count);
            row.mplLim = amount;
            row.limit = (amount * twentieth).round(0);
            row.mpl = row.limit.isNull() || row.limit.isZero() ? core::Decimal::null()
                                                               : (row.qty / row.limit * hundred).round(2);
            rows << std::move(row);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MplRow& a, const MplRow& b) {
        if (a.mpl.isNull() != b.mpl.isNull()) return a.mpl.isNull();
        if (!a.mpl.isNull() && a.mpl != b.mpl) return a.mpl > b.mpl;
        if (a.code != b.code) return a.code < b.code;
        return a.symbol < b.symbol;
    });
    return rows;
}

QColor mplColour(const core::Decimal& mpl) {
    if (mpl.isNull()) return {};
    if (mpl > core::Decimal(60)) return QColor(255, 0, 0);
    if (mpl >= core::Decimal(40)) return QColor(0, 0, 255);
    return {};
}

}  // namespace margin
