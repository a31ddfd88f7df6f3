#include "positions/netpos/traderows.h"

#include "core/db/query.h"

namespace positions {

using core::Decimal;

QVariant dateBind(const QDate& date) {
    return date.isValid() ? QVariant(date) : QVariant(QMetaType::fromType<QDate>());
}

QString keyOf(const Decimal& value) {
    return value.isNull() ? QStringLiteral("\x02") : QString::fromStdString(value.normalized().toString());
}

void readTradeRows(db::Database& db, ClientJoin join, const QString& where, const db::Binds& binds,
                   const QDate& curDate, const QDate& pClosDate,
                   const std::function<void(const TradeRow&)>& each) {
    // R: the business date's price row, R1: the previous closing date's.
    const QString priceJoin = QStringLiteral(
        " LEFT JOIN sysadm.fodailyprice %1 ON %1.WDATE = :%1date AND %1.CONTNAME = T.SECURITYNAME"
        " AND COALESCE(%1.STRIKEPRICE, 0) = COALESCE(T.STRIKEPRICE, 0)"
        " AND (CASE WHEN SUBSTR(T.INSTRUMENT_TYPE, 1, 3) = 'FUT' THEN 'FX' ELSE T.OPTIONTYPE END)"
        " = (CASE WHEN SUBSTR(T.INSTRUMENT_TYPE, 1, 3) = 'FUT' THEN 'FX' ELSE %1.OPTIONTYPE END)");
    const QString sql =
        QStringLiteral(
            "SELECT T.CLIENTCODE, P.PAR_NAME, T.INSTRUMENT_TYPE, T.SYMBOL, T.EXPIRYDATE, T.OPTIONTYPE,"
            " T.STRIKEPRICE, T.TRADESTATUS, T.TRN_QTY, T.TRADEPRICE, T.TRN_BROK, R.CLOSPRICE,"
            " R1.CLOSPRICE, P.MOBILENOS FROM sysadm.fotrnmast T") +
        (join == ClientJoin::Inner ? QStringLiteral(" JOIN") : QStringLiteral(" LEFT JOIN")) +
        QStringLiteral(" sysadm.partymst P ON P.PAR_CODE = T.CLIENTCODE") +
        priceJoin.arg(QStringLiteral("R")) + priceJoin.arg(QStringLiteral("R1")) +
        QStringLiteral(" WHERE 1=1") + where;
    db::Query q(db, sql);
    q.exactNumbers()
        .bind(QStringLiteral(":Rdate"), dateBind(curDate))
        .bind(QStringLiteral(":R1date"), dateBind(pClosDate))
        .bind(binds)
        .exec();

    const Decimal zero(0);
    TradeRow row;
    while (q.next()) {
        row.code = q.text(0);
        row.name = q.text(1);
        row.instrumentType = q.text(2);
        row.symbol = q.text(3);
        row.expiry = q.date(4);
        row.optionType = q.text(5);
        row.optionTypeNull = q.isNull(5);
        row.strike = q.decimal(6).valueOr(zero);
        row.opening = q.text(7) == QLatin1String("13");
        row.qty = q.decimal(8);
        row.price = q.decimal(9);
        row.brokerage = q.decimal(10).valueOr(zero);
        row.todayClose = q.decimal(11);
        row.previousClose = q.decimal(12);
        row.mobile = q.text(13);
        each(row);
    }
}

}  // namespace positions
