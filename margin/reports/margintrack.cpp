#include "margin/reports/margintrack.h"

#include <string>
#include <unordered_map>

#include "core/db/rowreader.h"
#include "core/db/transaction.h"

namespace margin {

using core::Decimal;

QList<MarginTrackRow> readMarginTrack(db::Database& db, const MarginTrackFilter& filter) {
    // An open range end (an empty "Date To") compares with NULL: no row.
    if (filter.dates && (!filter.from.isValid() || !filter.to.isValid())) return {};

    db::Transaction tx(db);
    db::Binds binds;
    QString where;
    const auto value = [&](const QString& name, const QString& text, const QVariant& bound,
                           const char* type) {
        return db::readerValue(db, QStringLiteral("mt_") + name, bound, text, binds, type);
    };
    if (filter.dates) {
        where +=
            QStringLiteral(" AND L.TR_DATE >= %1 AND L.TR_DATE <= %2")
                .arg(value(QStringLiteral("from"), filter.from.toString(Qt::ISODate), filter.from, "DATE"),
                     value(QStringLiteral("to"), filter.to.toString(Qt::ISODate), filter.to, "DATE"));
    }
    if (!filter.client.isEmpty())
        where += QStringLiteral(" AND L.CLIENTCD = %1")
                     .arg(value(QStringLiteral("client"), filter.client, filter.client, nullptr));

    db::RowReader read(db,
                       QStringLiteral("SELECT L.MTIME, L.CLIENTCD, P.PAR_NAME, L.SPAN, L.MTMVALUE, L.TR_DATE"
                                      " FROM sysadm.LIVEMARGINLOG L LEFT JOIN sysadm.PARTYMST P"
                                      " ON L.CLIENTCD = P.PAR_CODE WHERE 1=1") +
                           where + QStringLiteral(" ORDER BY L.CLIENTCD NULLS LAST, L.MTIME NULLS LAST"),
                       binds);
    QList<MarginTrackRow> rows;
    const Decimal zero(0);
    // The rows come client by client, and the refreshes' times repeat for every client: their
    // texts are made once and shared.
    std::string client, name;
    QString clientText, nameText;
    std::unordered_map<std::string, QString> times;
    while (read.next()) {
        MarginTrackRow row;
        const std::string_view time = read.text(0);
        auto at = times.find(std::string(time));
        if (at == times.end()) at = times.emplace(std::string(time), QString::fromUtf8(time)).first;
        row.mtime = at->second;
        if (rows.isEmpty() || read.text(1) != client || read.text(2) != name) {
            client.assign(read.text(1));
            name.assign(read.text(2));
            clientText = QString::fromUtf8(client);
            nameText = QString::fromUtf8(name);
        }
        row.clientcd = clientText;
        row.parName = nameText;
        row.span = read.decimal(3).valueOr(zero);
        row.mtmvalue = read.decimal(4).valueOr(zero);
        row.totalMargin = row.span + row.mtmvalue;
        row.trDate = read.date(5);
        rows << std::move(row);
    }
    tx.commit();
    return rows;
}

}  // namespace margin
