#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <string_view>
#include <vector>

#include "core/base/decimal.h"
#include "core/db/database.h"
#include "core/db/rowreader.h"

namespace core {

// A price row of one date in sysadm.fodailyprice as the imports that update the date's prices
// find it by its contract: its id, contract name, strike (NULL as NULL) and option type (NULL
// as empty).
struct DayPriceRow {
    qint64 rowId = 0;
    QString contractName;
    Decimal strike = Decimal::null();
    QString optionType;
};

// Gives each price row of `day` to `take` (a callable taking a const DayPriceRow&) and returns
// how many there were. The rows are read past QtSql, as a QVariant per value would cost most of
// a read of the day's rows, and each of the few option types is decoded once. On PostgreSQL it
// runs inside a transaction (db::RowReader's bound values).
template <class Take>
qint64 forEachDayPriceRow(db::Database& db, const QDate& day, Take take) {
    db::RowReader q(db,
                    QStringLiteral("SELECT ROW_ID, CONTNAME, STRIKEPRICE, OPTIONTYPE FROM sysadm.fodailyprice"
                                   " WHERE WDATE = :day"),
                    {{QStringLiteral(":day"), day}});
    QHash<QByteArray, QString> types;
    qint64 count = 0;
    while (q.next()) {
        const std::string_view contract = q.text(1);
        const std::string_view type = q.text(3);
        const QByteArray typeKey(type.data(), static_cast<qsizetype>(type.size()));
        auto known = types.constFind(typeKey);
        if (known == types.cend())
            known =
                types.insert(typeKey, QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())));
        take(DayPriceRow{q.integer(0),
                         QString::fromUtf8(contract.data(), static_cast<qsizetype>(contract.size())),
                         q.decimal(2), known.value()});
        ++count;
    }
    return count;
}

// The same rows as a list.
inline std::vector<DayPriceRow> dayPriceRows(db::Database& db, const QDate& day) {
    std::vector<DayPriceRow> rows;
    forEachDayPriceRow(db, day, [&rows](const DayPriceRow& row) { rows.push_back(row); });
    return rows;
}

}  // namespace core
