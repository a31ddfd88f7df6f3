#include "imports/positions/backofficepositions.h"

#include <QHash>
#include <algorithm>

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

namespace {

// A closing rate's key: contract, strike (exact, trailing zeros aside) and option type.
QString rateKey(const QString& contract, const core::Decimal& strike, const QString& optionType) {
    return contract + QChar(0x1F) + QString::fromStdString(strike.normalized().toString()) + QChar(0x1F) +
           optionType;
}

// The closes of rateDate by contract, strike and option type (a missing option type is 'FX'),
// each price row once: a NULL close as 0. Rows without a contract or strike match nothing.
QHash<QString, std::vector<core::Decimal>> readCloses(db::Database& backOffice, const QDate& rateDate) {
    QHash<QString, std::vector<core::Decimal>> closes;
    db::Query rates(backOffice,
                    QStringLiteral("SELECT CONTNAME, STRIKEPRICE, COALESCE(OPTIONTYPE, 'FX'), CLOSPRICE"
                                   " FROM sysadm.fodailyprice WHERE WDATE = :rate_day"
                                   " AND CONTNAME IS NOT NULL AND STRIKEPRICE IS NOT NULL"));
    rates.exactNumbers().bind(QStringLiteral(":rate_day"), rateDate).exec();
    while (rates.next())
        closes[rateKey(rates.text(0), rates.decimal(1), rates.text(2))].push_back(
            rates.decimal(3).valueOr(core::Decimal(0)));
    return closes;
}

}  // namespace

// The positions are grouped on the back office without their closes; each is then matched here
// with the closes of its contract, as the outer join of the rates would: no close gives the
// price 0, and each distinct close of several a row of its own whose quantity counts the position
// once per price row of that close (the join's rows). Matched on the back office's side the join
// costs a search of the day's rates for every trade where its only index is the date.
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
            " F.STRIKEPRICE, %1, SUM(F.TRN_QTY)"
            " FROM sysadm.fotrnmast F"
            " CROSS JOIN sysadm.para PR"
            " LEFT JOIN sysadm.PARTYMST P ON F.CLIENTCODE = P.PAR_CODE"
            " WHERE F.TRADE_DATE <= :business_day AND F.EXPIRYDATE >= :business_day"
            " AND F.TRADESTATUS NOT IN ('BF', 'CF') AND F.CLIENTCODE <> PR.FOCMID%2"
            " GROUP BY P.PAR_CODE, F.INSTRUMENT_TYPE, F.SYMBOL, F.SECURITYNAME, F.EXPIRYDATE, F.OPTIONTYPE,"
            " F.STRIKEPRICE, %1"
            " HAVING SUM(F.TRN_QTY) <> 0")
            .arg(orgClientId, notIgnored);
    const QHash<QString, std::vector<core::Decimal>> closes = readCloses(backOffice, rateDate);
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
        row.orgClientId = rows.text(7);
        const core::Decimal quantity = rows.decimal(8);
        const std::vector<core::Decimal>* matched = nullptr;
        if (!rows.isNull(3) && !rows.isNull(5) && !row.strike.isNull()) {
            const auto found = closes.constFind(rateKey(row.contract, row.strike, row.optionType));
            if (found != closes.constEnd()) matched = &*found;
        }
        if (matched == nullptr) {
            row.quantity = quantity;
            row.price = core::Decimal(0);
            positions.push_back(std::move(row));
            continue;
        }
        // Each distinct close once, in the order the rates gave them.
        std::vector<std::pair<core::Decimal, int>> prices;
        for (const core::Decimal& close : *matched) {
            auto same = std::find_if(prices.begin(), prices.end(),
                                     [&](const auto& p) { return p.first.sameAs(close); });
            if (same == prices.end())
                prices.emplace_back(close, 1);
            else
                ++same->second;
        }
        for (const auto& [close, count] : prices) {
            ps03::OpeningRow priced = row;
            priced.price = close;
            priced.quantity = quantity * core::Decimal(count);
            positions.push_back(std::move(priced));
        }
    }
    return positions;
}

}  // namespace positions::backoffice
