/*
 * Reads the per-client margin rows of one symbol or of all, and turns them into display rows in
 * one pass. The filter adds conditions to the SQL text and a bound value for each one, so the two
 * stay in step. The query's order by SYMBOL is what lets the summary work with one set of running
 * sums, closed each time the symbol changes.
 */
#include "margin/reports/symbolclientmargin.h"

#include "core/db/query.h"

namespace margin {

QStringList symbolMarginSymbols(db::Database& db) {
    db::Query q(db, QStringLiteral("select distinct SYMBOL from sysadm.contracts where SYMBOL is not null"));
    q.exec();
    QStringList symbols;
    while (q.next()) symbols << q.text(0);
    return symbols;
}

QStringList symbolMarginIndexes() {
    return {QStringLiteral("FUTIDX"), QStringLiteral("OPTIDX"), QStringLiteral("FUTSTK"),
            QStringLiteral("OPTSTK"), QStringLiteral("ALL")};
}

QList<SymbolMarginRow> readSymbolMargin(db::Database& db, const SymbolMarginFilter& filter) {
    QString sql = QStringLiteral(
        "select SYMBOL, CLIENTCD, SPAN, MTMVALUE from sysadm.symbolmargin where SYMBOL is not null");
    db::Binds binds;
    if (!filter.symbol.isEmpty()) {
        sql += QStringLiteral(" and SYMBOL = :symbol");
        binds << std::pair{QStringLiteral(":symbol"), QVariant(filter.symbol)};
    }
    // Only the exact text ALL leaves this condition out; another value is compared with
    // INSTRUMENT_TYPE as it stands, so one that margin_trn does not hold gives no rows.
    if (filter.index != QLatin1String("ALL")) {
        sql += QStringLiteral(
            " and SYMBOL in (select distinct SYMBOL from sysadm.margin_trn where INSTRUMENT_TYPE = :index)");
        binds << std::pair{QStringLiteral(":index"), QVariant(filter.index)};
    }
    sql += QStringLiteral(" order by SYMBOL, CLIENTCD");
    db::Query q(db, sql);
    q.exactNumbers().bind(binds).exec();

    // The summary sums each symbol's rows here, exactly, as SUM does: NULLs passed over, NULL
    // when nothing was added; its total sums SPAN + MTMVALUE of the rows where both are present.
    QList<SymbolMarginRow> rows;
    core::DecimalSum span;
    core::DecimalSum mtmvalue;
    core::DecimalSum total;
    // Writes the sums into the last row and empties them for the next symbol. It must therefore
    // run before that symbol's row is appended.
    const auto closeSymbol = [&] {
        if (!filter.summarize || rows.isEmpty()) return;
        rows.last().span = span.value();
        rows.last().mtmvalue = mtmvalue.value();
        rows.last().totalMargin = total.value();
        span = {};
        mtmvalue = {};
        total = {};
    };
    while (q.next()) {
        SymbolMarginRow row;
        row.symbol = q.text(0);
        row.span = q.decimal(2);
        row.mtmvalue = q.decimal(3);
        row.totalMargin = row.span + row.mtmvalue;
        if (!filter.summarize) {
            row.clientcd = q.text(1);
            rows << std::move(row);
            continue;
        }
        if (rows.isEmpty() || rows.last().symbol != row.symbol) {
            closeSymbol();
            rows << SymbolMarginRow{row.symbol, {}, {}, {}, {}};
        }
        span.add(row.span);
        mtmvalue.add(row.mtmvalue);
        // Rows of (10, 5) and (7, NULL) give span 17 and mtmvalue 5 but a total of 15, not 22.
        total.add(row.totalMargin);
    }
    // No later row closes the last symbol, so it is done here; without rows the call does nothing.
    closeSymbol();
    return rows;
}

}  // namespace margin
