#include "positions/greeks/greeksstore.h"

#include <cstring>
#include <string>

#include "core/base/internedkeys.h"
#include "core/db/bulkinserter.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"

namespace positions::greeks {

namespace {

// The text of a reader's column (empty for NULL).
QString textOf(const db::RowReader& reader, int column) {
    const std::string_view text = reader.text(column);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A read of many rows whose statement names days as %1, %2, ... COPY on PostgreSQL takes no
// bound values, so there the days come from settings of the transaction.
db::RowReader readForDays(db::Database& db, QString select, const QList<QDate>& days) {
    const bool sqlite = db.backend() == db::Backend::Sqlite;
    db::Binds binds;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const QString name = QStringLiteral("brenit.greeks_day%1").arg(i);
        const QString placeholder = QStringLiteral(":day%1").arg(i);
        if (sqlite) {
            binds.append({placeholder, days[i]});
            select = select.arg(placeholder);
        } else {
            db::setTransactionSetting(db, name, days[i].toString(Qt::ISODate));
            select = select.arg(QStringLiteral("(SELECT CAST(current_setting('%1') AS DATE))").arg(name));
        }
    }
    return db::RowReader(db, select, binds);
}

}  // namespace

std::optional<QDate> GreeksStore::previousClosingDate() {
    db::Query q(db_, QStringLiteral("SELECT PCLOSDATE FROM sysadm.parameter"));
    q.exec();
    if (!q.next()) return std::nullopt;
    const QDate day = q.date(0);
    if (!day.isValid()) return std::nullopt;
    return day;
}

std::vector<TradedContract> GreeksStore::contractsExpiringFrom(const QDate& from) {
    // A trade table of half a million rows holds some tens of thousands of contracts. SQLite
    // would make them distinct with a sorted tree, which costs more than a hash of each row's
    // values here; PostgreSQL hashes them itself and sends only the distinct rows. Either way
    // the rows are made distinct here by their stored values first (the same value reads the
    // same), then by their exact values: PostgreSQL may hold one strike as 100 and as 100.00, which
    // its DISTINCT puts together as this does.
    core::Interned<bool> texts;   // the row's stored values; the value: first of its exact value
    core::Interned<bool> values;  // the row's exact values
    std::string value;
    std::vector<TradedContract> contracts;
    std::string key;
    const bool distinctThere = db_.backend() == db::Backend::Postgres;
    db::RowReader reader(
        readForDays(db_,
                    QStringLiteral("SELECT %1INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE"
                                   " FROM sysadm.fotrnmast WHERE EXPIRYDATE >= %2")
                        .arg(distinctThere ? QStringLiteral("DISTINCT ") : QString(), QStringLiteral("%1")),
                    {from}));
    while (reader.next()) {
        key.clear();
        for (int column = 0; column < 5; ++column) {
            if (column == 3) {
                // The strike by its binary value: SQLite would write each REAL out as text.
                const double strike = reader.number(column);
                char bytes[sizeof strike];
                std::memcpy(bytes, &strike, sizeof strike);
                key.append(bytes, sizeof bytes);
            } else if (const std::optional<std::string_view> text = reader.nullableText(column)) {
                key.append(*text);
            } else {
                key += '\x01';  // NULL
            }
            key += '\x1f';
        }
        bool added = false;
        texts.find(key, [&] {
            added = true;
            return true;
        });
        if (!added) continue;
        TradedContract contract{textOf(reader, 0), textOf(reader, 1), reader.date(2), reader.decimal(3),
                                textOf(reader, 4)};
        value.clear();
        core::keyText(value, reader.text(0), false);
        core::keyText(value, reader.text(1), false);
        if (contract.expiry.isValid()) {
            const qint64 expiry = contract.expiry.toJulianDay();
            value.append(reinterpret_cast<const char*>(&expiry), sizeof expiry);
            value += '\x1f';
        } else {
            core::keyText(value, {}, true);
        }
        core::keyNumber(value, contract.strike);
        core::keyText(value, reader.text(4), false);
        added = false;
        values.find(value, [&] {
            added = true;
            return true;
        });
        if (added) contracts.push_back(std::move(contract));
    }
    return contracts;
}

void GreeksStore::prices(const QDate& day, const QDate& otherDay,
                         const std::function<void(const PriceRow&)>& take) {
    QList<QDate> days;
    for (const QDate& d : {day, otherDay})
        if (d.isValid() && !days.contains(d)) days << d;
    if (days.isEmpty()) return;
    const QString select =
        days.size() == 1 ? QStringLiteral(" WHERE WDATE = %1") : QStringLiteral(" WHERE WDATE IN (%1, %2)");
    db::RowReader reader(readForDays(db_,
                                     QStringLiteral("SELECT WDATE, CONTNAME, EXPIRYDATE, STRIKEPRICE, "
                                                    "OPTIONTYPE, CLOSPRICE FROM sysadm.fodailyprice") +
                                         select,
                                     days));
    while (reader.next())
        take({reader.date(0), reader.text(1), reader.date(2), reader.decimal(3), reader.text(4),
              reader.decimal(5)});
}

QHash<QString, core::Decimal> GreeksStore::cashCloses() {
    QHash<QString, core::Decimal> closes;
    db::Query q(db_, QStringLiteral("SELECT RATE_SYMBOL, COALESCE(CLOS, 0) FROM sysadm.ratefile"));
    q.exactNumbers().exec();
    while (q.next()) {
        const QString symbol = q.text(0);
        const core::Decimal close = q.decimal(1);
        auto it = closes.find(symbol);
        if (it == closes.end())
            closes.insert(symbol, close);
        else if (close > *it)
            *it = close;
    }
    return closes;
}

void GreeksStore::replace(const std::vector<GreeksRow>& rows) {
    db_.exec(QStringLiteral("DELETE FROM SYSADM.GREEKS"));
    db::BulkInserter insert(db_, QStringLiteral("SYSADM.GREEKS"),
                            {"INSTRUMENT_TYPE", "SYMBOL", "EXPIRYDATE", "STRIKEPRICE", "OPTIONTYPE", "RATE",
                             "FUT_RATE", "SIGMA", "DELTA", "GAMMA", "THETA", "VEGA"});
    for (const GreeksRow& row : rows)
        insert.text(row.instrumentType)
            .text(row.symbol)
            .date(row.expiry)
            .decimal(row.strike)
            .text(row.optionType)
            .decimal(row.rate)
            .decimal(row.futureRate)
            .decimal(row.sigma)
            .decimal(row.delta)
            .decimal(row.gamma)
            .decimal(row.theta)
            .decimal(row.vega)
            .endRow();
    insert.finish();
}

}  // namespace positions::greeks
