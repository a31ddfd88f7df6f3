/*
 * Streams each row of the trades that have a status 12 row into a report sink, one at a time,
 * without holding the list in memory. The query's columns, the headings and the cells of a row are
 * matched by position alone, so a change to one must be made in all three.
 */
#include "trades/modifiedtrades.h"

#include "core/db/rowreader.h"

namespace trades {

QString modifiedTradesQuery() {
    // The inner select finds the trade numbers and the outer one takes all rows of those trades,
    // so a trade with rows of status 11 and 12 shows both.
    return QStringLiteral(
        "select TRADENO, ORDERNO, TRADESTATUS, CLIENTCODE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, "
        "TRN_QTY, "
        "TRADEPRICE, USERID, TRN_CTCLID from sysadm.fotrnmast where TRADENO in "
        "(select distinct TRADENO from sysadm.fotrnmast where TRADESTATUS = '12') order by TRADENO, ROW_ID");
}

QString modifiedTradesTitle() {
    return QStringLiteral("Modified Trades List");
}

QString noModifiedTradesText() {
    return QStringLiteral("No trade has been modified: no trade has a row of status 12 (a modification).");
}

QList<core::report::Column> modifiedTradesColumns() {
    // The second value is set on the three columns that streamModifiedTrades fills through
    // number().
    return {{QStringLiteral("Trade No")},
            {QStringLiteral("Order No")},
            {QStringLiteral("Trade Status")},
            {QStringLiteral("Code")},
            {QStringLiteral("Symbol")},
            {QStringLiteral("Expiry Date")},
            {QStringLiteral("Strike Price"), true},
            {QStringLiteral("Option Type")},
            {QStringLiteral("Qty"), true},
            {QStringLiteral("Trade Price"), true},
            {QStringLiteral("Userid")},
            {QStringLiteral("CTCL ID")}};
}

void streamModifiedTrades(db::Database& db, core::report::ReportSink& report) {
    // Begun before the query runs, so the sink has its title and columns even when no row follows.
    report.begin(modifiedTradesTitle(), modifiedTradesColumns());
    db::RowReader rows(db, modifiedTradesQuery());
    QStringList cells;
    // Reads from the reader's current row, so it is valid only after next() has returned true.
    const auto number = [&rows](int column) {
        return QString::fromStdString(rows.decimal(column).toShortString());
    };
    while (rows.next()) {
        cells.clear();
        for (int column = 0; column < 5; ++column) cells << db::textOf(rows.text(column));
        cells << rows.date(5).toString(QStringLiteral("dd-MM-yyyy")) << number(6) << db::textOf(rows.text(7))
              << number(8) << number(9) << db::textOf(rows.text(10)) << db::textOf(rows.text(11));
        report.add(cells);
    }
}

}  // namespace trades
