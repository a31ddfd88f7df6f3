/*
 * Computes a client's contract positions and symbol margins from the database, and the totals and
 * row counts for the two grids that show them. The position read joins trades with closing prices
 * in SQL but groups and sums them in C++, holding one running set of sums per contract group and
 * turning it into a finished row after the last trade. Valuation settings arrive in a parameter
 * struct that can be filled from the program's globals, so the read itself touches no global
 * state. The totals functions work on the returned lists alone and need no database.
 */
#include "monitor/clientdetail.h"

#include <QMap>
#include <algorithm>
#include <tuple>

#include "core/dates.h"
#include "core/db/query.h"
#include "core/globals.h"

namespace monitor {

using core::Decimal;

namespace {

// A date as a bound value: NULL for an invalid one, typed as a date on every backend.
QVariant dateBind(const QDate& date) {
    // A NULL date equals nothing in SQL. Without a previous closing date the F2 join therefore
    // matches no price row, and without a business date the WHERE clause keeps no trade.
    return date.isValid() ? QVariant(date) : QVariant(QMetaType::fromType<QDate>());
}

// The sums of one contract group.
struct Group {
    // Holds the labels and flag while trades are read; its quantities and amounts are filled from
    // the sums only afterwards.
    ClientPositionRow row;
    core::DecimalSum bf, buy, sale, net, value;
    core::DecimalSum futuresMtmClose, futuresMtmTrade;  // part of the futures' MTM
    core::DecimalSum pl1Close, pl1Trade, pl2Close, pl2Trade, plClose, plTrade, premium;
};

}  // namespace

// Takes a snapshot: later changes to the globals do not reach params already built.
ClientPositionParams ClientPositionParams::fromGlobals(const QString& client, bool openOnly) {
    ClientPositionParams params;
    params.client = client;
    params.curDate = dates::fromText(functions::gCurDate);
    params.pClosDate = dates::fromText(functions::gPClosDate);
    params.optPl = functions::gOptPl;
    params.optPlClient = functions::gOptPlClient;
    params.openOnly = openOnly;
    return params;
}

QList<ClientPositionRow> readClientPositions(db::Database& db, const ClientPositionParams& params) {
    // Every row of the client's contracts joined with the price row of the business date (F1)
    // and of the previous closing date (F2): futures take a price row of any option type,
    // options only one of their own. A contract with two price rows of a day counts twice, as
    // the join gives it.
    const QString priceJoin = QStringLiteral(
        " LEFT JOIN sysadm.fodailyprice %1 ON %1.WDATE = :%1date AND %1.CONTNAME = F.SECURITYNAME"
        " AND COALESCE(%1.STRIKEPRICE, 0) = COALESCE(F.STRIKEPRICE, 0)"
        " AND (SUBSTR(F.INSTRUMENT_TYPE, 1, 3) = 'FUT' OR %1.OPTIONTYPE = F.OPTIONTYPE)");
    // Left joins keep a trade that has no price row; its close then falls back in the loop below.
    const QString sql =
        QStringLiteral(
            "SELECT F.SYMBOL, F.EXPIRYDATE, F.SECURITYNAME, F.OPTIONTYPE, F.STRIKEPRICE, F.INSTRUMENT_TYPE,"
            " F.TRADESTATUS, F.TRN_QTY, F.TRADEPRICE, F1.CLOSPRICE, F2.CLOSPRICE"
            " FROM sysadm.fotrnmast F") +
        priceJoin.arg(QStringLiteral("F1")) + priceJoin.arg(QStringLiteral("F2")) +
        QStringLiteral(" WHERE F.TRADE_DATE <= :cur AND F.EXPIRYDATE >= :cur AND F.CLIENTCODE = :client");
    db::Query q(db, sql);
    q.exactNumbers()
        .bind(QStringLiteral(":F1date"), dateBind(params.curDate))
        .bind(QStringLiteral(":F2date"), dateBind(params.pClosDate))
        .bind(QStringLiteral(":cur"), dateBind(params.curDate))
        .bind(QStringLiteral(":client"), params.client)
        .exec();

    // Groups by part (futures 0, options 1), symbol, expiry, contract, option type, strike and
    // closing rate.
    using Key = std::tuple<int, QString, QDate, QString, QString, Decimal, Decimal>;
    // Compares field by field, moving on only when the earlier ones are equal. This order is also
    // the order of the returned rows. Strike and closing rate have their NULLs replaced by 0
    // before a key is built.
    auto less = [](const Key& a, const Key& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
        if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
        if (std::get<2>(a) != std::get<2>(b)) return std::get<2>(a) < std::get<2>(b);
        if (std::get<3>(a) != std::get<3>(b)) return std::get<3>(a) < std::get<3>(b);
        if (std::get<4>(a) != std::get<4>(b)) return std::get<4>(a) < std::get<4>(b);
        if (std::get<5>(a) != std::get<5>(b)) return std::get<5>(a) < std::get<5>(b);
        return std::get<6>(a) < std::get<6>(b);
    };
    std::vector<std::pair<Key, Group>> groups;
    // Finds the key's group by binary search or inserts an empty one at its sorted place. An
    // insertion can move the other groups, so the returned reference holds only until the next
    // call.
    auto groupOf = [&](const Key& key) -> Group& {
        auto at =
            std::lower_bound(groups.begin(), groups.end(), key,
                             [&](const std::pair<Key, Group>& g, const Key& k) { return less(g.first, k); });
        if (at == groups.end() || less(key, at->first)) at = groups.insert(at, {key, Group{}});
        return at->second;
    };

    while (q.next()) {
        const QString contract = q.text(2);
        int part;
        // The contract name decides the part; a row whose name starts with neither prefix is
        // dropped.
        if (contract.startsWith(QLatin1String("FUT")))
            part = 0;
        else if (contract.startsWith(QLatin1String("OPT")))
            part = 1;
        else
            continue;
        const QString symbol = q.text(0);
        const QDate expiry = q.date(1);
        const QString optionType = q.text(3).isEmpty() ? QStringLiteral("FX") : q.text(3);
        const Decimal strike = q.decimal(4).valueOr(Decimal(0));
        const bool optionInstrument = q.text(5).left(3) == QLatin1String("OPT");
        const bool opening = q.text(6) == QLatin1String("13");
        const Decimal qty = q.decimal(7);
        const Decimal price = q.decimal(8);
        // Only a NULL falls through to the next price. A stored close of 0 is used as it stands.
        const Decimal close = q.decimal(9).valueOr(q.decimal(10)).valueOr(Decimal(0));

        // The close is part of the key, so two different closes for one contract give two rows.
        Group& g = groupOf({part, symbol, expiry, contract, optionType, strike, close});
        ClientPositionRow& row = g.row;
        row.symbol = symbol;
        row.expiry = expiry.toString(QStringLiteral("dd-MM-yyyy"));
        row.strike = strike;
        row.optionType = optionType;
        row.closRate = close;
        row.option = part == 1;

        const Decimal zero(0);
        // Rows that do not belong to a sum add 0 to it. Opening 50 at 10, then a sale of 20 at 12,
        // give bf 50, buy 0, sale 20 and net 30.
        g.bf.add(opening ? qty : zero);
        g.buy.add(opening ? zero : (qty.sign() == 1 ? qty : zero));
        g.sale.add(opening ? zero : (qty.sign() == -1 ? qty.abs() : zero));
        g.net.add(qty);
        g.value.add(qty * price);
        g.futuresMtmClose.add(optionInstrument ? zero : qty * close);
        g.futuresMtmTrade.add(optionInstrument ? zero : qty * price);
        // Splits the quantity so that pl1 covers the other trades and pl2 the opening ones; one of
        // the two is 0 in each row.
        const Decimal notOpening = opening ? zero : qty;
        const Decimal openingQty = opening ? qty : zero;
        g.pl1Close.add(notOpening * close);
        g.pl1Trade.add(notOpening * price);
        g.pl2Close.add(openingQty * close);
        g.pl2Trade.add(openingQty * price);
        g.plClose.add(qty * close);
        g.plTrade.add(qty * price);
        // Buying counts as money paid and selling as money received: a sale of 20 at 12 adds 240.
        g.premium.add(opening ? zero : zero - qty * price);
    }

    QList<ClientPositionRow> rows;
    for (auto& [key, g] : groups) {
        ClientPositionRow row = g.row;
        row.bfQty = g.bf.value();
        row.buyQty = g.buy.value();
        row.saleQty = g.sale.value();
        row.netQty = g.net.value();
        // "having sum(trn_qty) <> 0": a NULL sum is left out too.
        if (params.openOnly && (row.netQty.isNull() || row.netQty.isZero())) continue;
        // Buying 10 at 5 gives -50, a net sale a positive value.
        row.netValue = Decimal(0) - g.value.value();
        if (!row.option) {
            row.mtm = g.futuresMtmClose.value() - g.futuresMtmTrade.value();
        } else {
            const Decimal pl1 = g.pl1Close.value() - g.pl1Trade.value();
            const Decimal pl2 = g.pl2Close.value() - g.pl2Trade.value();
            // Both settings must match exactly, case included; any other pair takes the
            // mark-to-market.
            const bool sameDay =
                params.optPlClient == QLatin1String("N") && params.optPl == QLatin1String("SAMEDAY");
            const Decimal pl = sameDay ? g.premium.value() : g.plClose.value() - g.plTrade.value();
            row.mtm = pl;
            // A long brought-forward option whose brought-forward part shows a loss: the
            // result of its other rows alone.
            if (params.optPlClient == QLatin1String("Y") && row.bfQty.sign() == 1 && !pl2.isNull() &&
                pl2.sign() == -1)
                row.mtm = pl1;
        }
        rows << row;
    }
    return rows;
}

QList<SymbolMarginRow> readSymbolMargins(db::Database& db, const QString& client) {
    db::Query q(db, QStringLiteral(
                        "SELECT SYMBOL, SPAN, MTMVALUE FROM sysadm.symbolmargin WHERE CLIENTCD = :client"));
    q.exactNumbers().bind(QStringLiteral(":client"), client).exec();
    QList<SymbolMarginRow> rows;
    while (q.next()) {
        SymbolMarginRow row;
        row.symbol = q.text(0);
        row.span = q.decimal(1);
        row.exposure = q.decimal(2);
        // Only the total treats NULL as 0; span and exposure keep theirs.
        row.total = row.span.valueOr(Decimal(0)) + row.exposure.valueOr(Decimal(0));
        rows << row;
    }
    return rows;
}

PositionTotals positionTotals(const QList<ClientPositionRow>& rows) {
    PositionTotals t;
    const Decimal zero(0);
    for (const ClientPositionRow& r : rows) {
        // Each NULL is replaced singly, so a row without an MTM still counts with its quantities.
        t.bfQty += r.bfQty.valueOr(zero);
        t.buyQty += r.buyQty.valueOr(zero);
        t.saleQty += r.saleQty.valueOr(zero);
        t.netQty += r.netQty.valueOr(zero);
        t.netValue += r.netValue.valueOr(zero);
        t.mtm += r.mtm.valueOr(zero);
    }
    return t;
}

MarginTotals marginTotals(const QList<SymbolMarginRow>& rows) {
    MarginTotals t;
    const Decimal zero(0);
    for (const SymbolMarginRow& r : rows) {
        if (r.symbol.isEmpty()) continue;  // rows without a symbol are not added
        t.span += r.span.valueOr(zero);
        t.exposure += r.exposure.valueOr(zero);
    }
    // Built from the two sums, not from the rows' own totals, so it leaves out the skipped rows as
    // well.
    t.total = t.span + t.exposure;
    return t;
}

int positionGridRows(int positions) {
    // 3 positions give 8 rows; 10 give 12, which is the data, a blank row and the totals.
    return std::max(8, positions + 2);
}

int marginGridRows(int margins) {
    // 3 margins give 9 rows; 10 give max(8, 11) + 1 = 12.
    return std::max(8, margins + 1) + 1;
}

}  // namespace monitor
