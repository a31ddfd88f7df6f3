#include "imports/positions/backofficepositions.h"

#include "core/db/dialect.h"
#include "core/db/query.h"

namespace positions::backoffice {

QStringList ignoredClients(const QString& text) {
    QStringList codes = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    codes.removeDuplicates();
    return codes;
}

std::optional<QDate> latestRateDate(db::Database& backOffice) {
    db::Query latest(backOffice, QStringLiteral("SELECT MAX(WDATE) FROM sysadm.fodailyprice"));
    latest.exec();
    if (!latest.next() || latest.isNull(0)) return std::nullopt;
    const QDate day = latest.date(0);
    if (!day.isValid()) return std::nullopt;
    return day;
}

std::vector<ps03::OpeningRow> openPositions(db::Database& backOffice, const QDate& businessDate,
                                            const QDate& rateDate, const QStringList& ignored) {
    const db::Dialect& dialect = backOffice.dialect();
    const QString orgClientId =
        QStringLiteral("CASE WHEN %1 THEN PR.NSETRDID ELSE P.PAR_CODE END")
            .arg(dialect.notDistinct(QStringLiteral("F.TMID"), QStringLiteral("F.ORGCLIENTID")));
    // Each ignored code is a placeholder of its own: the statement's text depends on their
    // number only.
    QString notIgnored;
    db::Binds binds{{QStringLiteral(":business_day"), businessDate}, {QStringLiteral(":rate_day"), rateDate}};
    if (!ignored.isEmpty()) {
        QStringList placeholders;
        for (qsizetype i = 0; i < ignored.size(); ++i) {
            placeholders << QStringLiteral(":ignored%1").arg(i);
            binds.append({placeholders.back(), ignored[i]});
        }
        notIgnored =
            QStringLiteral(" AND F.CLIENTCODE NOT IN (%1)").arg(placeholders.join(QStringLiteral(", ")));
    }
    const QString statement =
        QStringLiteral(
            "SELECT P.PAR_CODE, F.INSTRUMENT_TYPE, F.SYMBOL, F.SECURITYNAME, F.EXPIRYDATE, F.OPTIONTYPE,"
            " F.STRIKEPRICE, COALESCE(R.CLOSPRICE, 0), %1, SUM(F.TRN_QTY)"
            " FROM sysadm.fotrnmast F"
            " CROSS JOIN sysadm.para PR"
            " LEFT JOIN sysadm.fodailyprice R ON F.SECURITYNAME = R.CONTNAME AND F.STRIKEPRICE = "
            "R.STRIKEPRICE"
            " AND F.OPTIONTYPE = COALESCE(R.OPTIONTYPE, 'FX') AND R.WDATE = :rate_day"
            " LEFT JOIN sysadm.PARTYMST P ON F.CLIENTCODE = P.PAR_CODE"
            " WHERE F.TRADE_DATE <= :business_day AND F.EXPIRYDATE >= :business_day"
            " AND F.TRADESTATUS NOT IN ('BF', 'CF') AND F.CLIENTCODE <> PR.FOCMID%2"
            " GROUP BY P.PAR_CODE, F.INSTRUMENT_TYPE, F.SYMBOL, F.SECURITYNAME, F.EXPIRYDATE, F.OPTIONTYPE,"
            " F.STRIKEPRICE, COALESCE(R.CLOSPRICE, 0), %1"
            " HAVING SUM(F.TRN_QTY) <> 0")
            .arg(orgClientId, notIgnored);
    db::Query rows(backOffice, statement);
    rows.exactNumbers().bind(binds).exec();
    std::vector<ps03::OpeningRow> positions;
    while (rows.next()) {
        ps03::OpeningRow row;
        row.client = rows.text(0);
        row.instrumentType = rows.text(1);
        row.symbol = rows.text(2);
        row.contract = rows.text(3);
        row.expiry = rows.date(4);
        row.optionType = rows.text(5);
        row.strike = rows.decimal(6);
        row.price = rows.decimal(7);
        row.orgClientId = rows.text(8);
        row.quantity = rows.decimal(9);
        positions.push_back(std::move(row));
    }
    return positions;
}

}  // namespace positions::backoffice
