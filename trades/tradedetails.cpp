#include "trades/tradedetails.h"

#include "core/db/rowreader.h"
#include "core/db/transaction.h"

namespace trades {

QStringList tradeDetailHeadings() {
    return {QStringLiteral("TRD. DATE"),  QStringLiteral("TRD. TIME"),   QStringLiteral("TRADE NO."),
            QStringLiteral("ORDER NO."),  QStringLiteral("ORGCLIENTID"), QStringLiteral("CODE"),
            QStringLiteral("INS. TYPE"),  QStringLiteral("SYMBOL"),      QStringLiteral("EXP. DATE"),
            QStringLiteral("STK. PRICE"), QStringLiteral("OPT. TYPE"),   QStringLiteral("QTY"),
            QStringLiteral("MKT. RATE"),  QStringLiteral("USERID"),      QStringLiteral("CTCLID")};
}

std::vector<TradeDetail> readTradeDetails(db::Database& db, const TradeDetailFilter& filter) {
    db::ReadFilter where;
    where.bind(u"day", filter.businessDate);
    where.equalIfGiven(u"CLIENTCODE", u"client", filter.clientCode);
    where.equalIfGiven(u"USERID", u"userid", filter.userId);
    where.equalIfGiven(u"TRN_CTCLID", u"ctclid", filter.ctclId);
    const QString query = QStringLiteral(
                              "select TRADE_DATE, TRADE_TIME, TRADENO, ORDERNO, ORGCLIENTID, CLIENTCODE, "
                              "INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, COALESCE(STRIKEPRICE, 0), OPTIONTYPE, "
                              "TRN_QTY, TRADEPRICE, USERID, TRN_CTCLID from sysadm.fotrnmast "
                              "where TRADESTATUS = '11' and TRADE_DATE = :day") +
                          where.where;
    std::vector<TradeDetail> trades;
    db::Transaction read(db);  // the reader's bound values live in it on PostgreSQL
    db::RowReader rows(db, query, where.binds);
    const QString dateForm = QStringLiteral("dd-MM-yyyy");
    while (rows.next()) {
        TradeDetail& t = trades.emplace_back();
        t.texts[TradeDetail::TradeDate] = rows.date(0).toString(dateForm);
        t.texts[TradeDetail::TradeTime] = db::textOf(rows.text(1));
        t.texts[TradeDetail::TradeNo] = db::textOf(rows.text(2));
        t.texts[TradeDetail::OrderNo] = db::textOf(rows.text(3));
        t.texts[TradeDetail::OrgClientId] = db::textOf(rows.text(4));
        t.texts[TradeDetail::ClientCode] = db::textOf(rows.text(5));
        t.texts[TradeDetail::InstrumentType] = db::textOf(rows.text(6));
        t.texts[TradeDetail::Symbol] = db::textOf(rows.text(7));
        t.texts[TradeDetail::ExpiryDate] = rows.date(8).toString(dateForm);
        t.strikePrice = rows.decimal(9);
        t.texts[TradeDetail::OptionType] = db::textOf(rows.text(10));
        t.quantity = rows.decimal(11);
        t.tradePrice = rows.decimal(12);
        t.texts[TradeDetail::UserId] = db::textOf(rows.text(13));
        t.texts[TradeDetail::CtclId] = db::textOf(rows.text(14));
    }
    return trades;
}

}  // namespace trades
