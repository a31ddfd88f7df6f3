#include "margin/reports/margintrack.h"

#include "core/db/rowreader.h"
#include "core/db/transaction.h"

namespace margin {

using core::Decimal;

MarginTrack readMarginTrack(db::Database& db, const MarginTrackFilter& filter) {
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
    MarginTrack result;
    core::TextPool& texts = result.texts_;
    // The rows come client by client, and the refreshes' times repeat for every client: each
    // text is kept once.
    core::RepeatedText client, name;
    const Decimal zero(0);
    while (read.next()) {
        MarginTrack::Entry& e = result.append();
        e.mtime = texts.intern(read.text(0));
        e.clientcd = client.intern(texts, read.text(1));
        e.parName = name.intern(texts, read.text(2));
        e.span = read.decimal(3).valueOr(zero);
        e.mtmvalue = read.decimal(4).valueOr(zero);
        const QDate day = read.date(5);
        e.trDay = day.isValid() ? day.toJulianDay() : 0;
    }
    tx.commit();
    return result;
}

MarginTrack::Entry& MarginTrack::append() {
    if (chunks_.empty() || chunks_.back().size() == kChunk) chunks_.emplace_back().reserve(kChunk);
    ++size_;
    return chunks_.back().emplace_back();
}

MarginTrackRow MarginTrack::row(int row) const {
    const Entry& e = entry(row);
    return MarginTrackRow{trDate(row), mtime(row), clientcd(row),   parName(row),
                          e.span,      e.mtmvalue, totalMargin(row)};
}

}  // namespace margin
