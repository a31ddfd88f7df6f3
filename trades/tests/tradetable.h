/*
 * Gives tests a ready futures trade and writes it to the database. A test makes a Trade, overrides
 * the fields it cares about and hands it to insertTrade, which runs one insert through the
 * database it is given. Amounts travel as text and become numbers in the SQL, so a test states
 * exact decimals. The table has to exist before the first insert.
 */
#pragma once

#include <QDate>
#include <QString>

#include "core/db/database.h"

namespace tradestest {

// A row of sysadm.fotrnmast as a test writes it; an empty text is NULL. By default a buy of 50
// NIFTY futures of 28 Jul 2022 at 16500.25, normal status, on 21 Jul 2022.
struct Trade {
    // Nothing here counts up, so two rows left at the defaults share both numbers; a test that
    // tells its rows apart sets them itself.
    QString tradeNo = QStringLiteral("1001");
    QString orderNo = QStringLiteral("2001");
    QString status = QStringLiteral("11");
    QString client = QStringLiteral("CL001");
    QString orgClient = QStringLiteral("CL001");
    QString instrument = QStringLiteral("FUTIDX");
    QString symbol = QStringLiteral("NIFTY");
    QDate expiry{2022, 7, 28};
    // Empty because the default trade is a future; an option row sets it, for example to 17000.
    QString strike{};
    QString optionType = QStringLiteral("FX");
    QString quantity = QStringLiteral("50");
    QString price = QStringLiteral("16500.25");
    QString userId = QStringLiteral("20011");
    QString ctclId = QStringLiteral("111111111111111");
    QString tmid = QStringLiteral("TM01");
    QDate tradeDate{2022, 7, 21};
    QString tradeTime = QStringLiteral("10:15:30");
    QString orderTime = QStringLiteral("10:15:29");
};

inline void insertTrade(db::Database& db, const Trade& t) {
    // Turns empty text into a null QVariant for the strike, quantity and price, since an empty
    // string cannot be cast to NUMERIC. The other fields are bound as they stand.
    const auto number = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    db.exec(
        QStringLiteral(
            "insert into sysadm.fotrnmast (TRADENO, ORDERNO, TRADESTATUS, CLIENTCODE, ORGCLIENTID, "
            "INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, TRN_QTY, TRADEPRICE, USERID, "
            "TRN_CTCLID, TMID, TRADE_DATE, TRADE_TIME, ORDER_TIME) values (:tn, :on, :st, :cl, :org, :ins, "
            ":sym, :exp, CAST(:strike AS NUMERIC), :opt, CAST(:qty AS NUMERIC), CAST(:price AS NUMERIC), "
            ":uid, :ctcl, :tmid, :day, :tt, :ot)"),
        {{QStringLiteral(":tn"), t.tradeNo},
         {QStringLiteral(":on"), t.orderNo},
         {QStringLiteral(":st"), t.status},
         {QStringLiteral(":cl"), t.client},
         {QStringLiteral(":org"), t.orgClient},
         {QStringLiteral(":ins"), t.instrument},
         {QStringLiteral(":sym"), t.symbol},
         {QStringLiteral(":exp"), t.expiry},
         {QStringLiteral(":strike"), number(t.strike)},
         {QStringLiteral(":opt"), t.optionType},
         {QStringLiteral(":qty"), number(t.quantity)},
         {QStringLiteral(":price"), number(t.price)},
         {QStringLiteral(":uid"), t.userId},
         {QStringLiteral(":ctcl"), t.ctclId},
         {QStringLiteral(":tmid"), t.tmid},
         {QStringLiteral(":day"), t.tradeDate},
         {QStringLiteral(":tt"), t.tradeTime},
         {QStringLiteral(":ot"), t.orderTime}});
}

}  // namespace tradestest
