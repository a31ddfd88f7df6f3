#include "trades/tradedetails.h"

#include <string>

#include "core/db/indexuse.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"

namespace trades {

namespace {

// A date column's text as the list shows it, dd-MM-yyyy (empty for NULL or a text that is no
// day), worked out once for a run of rows of the same day.
class DateText {
public:
    std::string_view of(std::string_view iso) {
        if (iso != iso_) {
            iso_.assign(iso);
            shown_.clear();
            if (db::dateOfIsoText(iso).isValid())  // "yyyy-mm-dd..." -> "dd-mm-yyyy"
                shown_.append(iso.substr(8, 2))
                    .append(1, '-')
                    .append(iso.substr(5, 2))
                    .append(1, '-')
                    .append(iso.substr(0, 4));
        }
        return shown_;
    }

private:
    std::string iso_ = "-";  // no date text
    std::string shown_;
};

}  // namespace

QStringList tradeDetailHeadings() {
    return {QStringLiteral("TRD. DATE"),  QStringLiteral("TRD. TIME"),   QStringLiteral("TRADE NO."),
            QStringLiteral("ORDER NO."),  QStringLiteral("ORGCLIENTID"), QStringLiteral("CODE"),
            QStringLiteral("INS. TYPE"),  QStringLiteral("SYMBOL"),      QStringLiteral("EXP. DATE"),
            QStringLiteral("STK. PRICE"), QStringLiteral("OPT. TYPE"),   QStringLiteral("QTY"),
            QStringLiteral("MKT. RATE"),  QStringLiteral("USERID"),      QStringLiteral("CTCLID")};
}

TradeDetails readTradeDetails(db::Database& db, const TradeDetailFilter& filter) {
    db::ReadFilter where;
    where.bind(u"day", filter.businessDate);
    where.equalIfGiven(u"CLIENTCODE", u"client", filter.clientCode);
    where.equalIfGiven(u"USERID", u"userid", filter.userId);
    where.equalIfGiven(u"TRN_CTCLID", u"ctclid", filter.ctclId);
    // Nearly every trade has the status '11': walking the status index would visit them all,
    // one by one; the table is read straight through instead (or by the client's index).
    const QString query = QStringLiteral(
                              "select TRADE_TIME, TRADENO, ORDERNO, ORGCLIENTID, CLIENTCODE, "
                              "INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, COALESCE(STRIKEPRICE, 0), OPTIONTYPE, "
                              "TRN_QTY, TRADEPRICE, USERID, TRN_CTCLID from sysadm.fotrnmast "
                              "where %1 = '11' and TRADE_DATE = :day")
                              .arg(db::withoutIndex(db, QStringLiteral("TRADESTATUS"))) +
                          where.where;
    // The query's column of each text after the trade date, in the list's order, and of each
    // number. The trade date is not read: every trade listed is of the day asked for.
    static constexpr int kColumnOf[TradeDetails::kKept] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 13};
    static constexpr int kNumberColumns[TradeDetails::NumberCount] = {8, 10, 11};
    TradeDetails trades;
    trades.day_ = filter.businessDate.toString(QStringLiteral("dd-MM-yyyy"));
    db::Transaction read(db);  // the reader's bound values live in it on PostgreSQL
    db::RowReader rows(db, query, where.binds);
    DateText expiryDate;
    while (rows.next()) {
        for (int column = 0; column < TradeDetails::kKept; ++column) {
            std::string_view text = rows.text(kColumnOf[column]);
            if (column + 1 == TradeDetails::ExpiryDate) text = expiryDate.of(text);
            trades.texts_.add(text);
        }
        for (const int column : kNumberColumns) trades.numbers_.push_back(rows.decimal(column).toDouble());
    }
    return trades;
}

}  // namespace trades
