#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <optional>
#include <string_view>
#include <utility>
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
    // Read only with DayPriceValues::Held: the strike and price as stored and the FLAG (NULL
    // as nothing), to leave alone a row that already holds what an import would write.
    db::HeldNumber heldStrike;
    db::HeldNumber heldPrice;
    std::optional<QString> flag;
};

// Whether a read of the day's price rows gives their values as stored too.
enum class DayPriceValues { Keys, Held };

// The same row with its texts as stored (UTF-8 bytes, valid until the next row; NULL as
// empty, FLAG's NULL as nothing): for a read that keys the rows by their bytes and decodes
// nothing.
struct DayPriceRowBytes {
    qint64 rowId = 0;
    std::string_view contractName;
    Decimal strike = Decimal::null();
    std::string_view optionType;
    db::HeldNumber heldStrike;
    db::HeldNumber heldPrice;
    std::optional<std::string_view> flag;
};

// Gives each price row of `day` to `take` (a callable taking a const DayPriceRowBytes&) and
// returns how many there were. The rows are read past QtSql, as a QVariant per value would cost
// most of a read of the day's rows. On PostgreSQL it runs inside a transaction (db::RowReader's
// bound values).
template <class Take>
qint64 forEachDayPriceRowBytes(db::Database& db, const QDate& day, Take take,
                               DayPriceValues values = DayPriceValues::Keys) {
    const bool held = values == DayPriceValues::Held;
    db::RowReader q(db,
                    held ? QStringLiteral("SELECT ROW_ID, CONTNAME, STRIKEPRICE, OPTIONTYPE, CLOSPRICE, FLAG"
                                          " FROM sysadm.fodailyprice WHERE WDATE = :day")
                         : QStringLiteral("SELECT ROW_ID, CONTNAME, STRIKEPRICE, OPTIONTYPE"
                                          " FROM sysadm.fodailyprice WHERE WDATE = :day"),
                    {{QStringLiteral(":day"), day}});
    qint64 count = 0;
    DayPriceRowBytes row;
    while (q.next()) {
        row.rowId = q.integer(0);
        row.contractName = q.text(1);
        row.strike = q.decimal(2);
        row.optionType = q.text(3);
        if (held) {
            row.heldStrike = q.held(2);
            row.heldPrice = q.held(4);
            row.flag = q.nullableText(5);
        }
        take(std::as_const(row));
        ++count;
    }
    return count;
}

// The same rows with their texts decoded (each contract name and option type, of which a day
// has many rows each, decoded once): `take` takes a const DayPriceRow&.
template <class Take>
qint64 forEachDayPriceRow(db::Database& db, const QDate& day, Take take,
                          DayPriceValues values = DayPriceValues::Keys) {
    QHash<QByteArray, QString> texts;
    // Looked up without a copy of the bytes (they last a row); a new one is copied as its key.
    const auto decoded = [&texts](std::string_view bytes) {
        const auto size = static_cast<qsizetype>(bytes.size());
        auto known = texts.constFind(QByteArray::fromRawData(bytes.data(), size));
        if (known == texts.cend())
            known = texts.insert(QByteArray(bytes.data(), size), QString::fromUtf8(bytes.data(), size));
        return known.value();
    };
    return forEachDayPriceRowBytes(
        db, day,
        [&](const DayPriceRowBytes& bytes) {
            DayPriceRow row{bytes.rowId,
                            decoded(bytes.contractName),
                            bytes.strike,
                            decoded(bytes.optionType),
                            bytes.heldStrike,
                            bytes.heldPrice,
                            {}};
            if (bytes.flag) row.flag = decoded(*bytes.flag);
            take(row);
        },
        values);
}

// The same rows as a list.
inline std::vector<DayPriceRow> dayPriceRows(db::Database& db, const QDate& day,
                                             DayPriceValues values = DayPriceValues::Keys) {
    std::vector<DayPriceRow> rows;
    forEachDayPriceRow(
        db, day, [&rows](const DayPriceRow& row) { rows.push_back(row); }, values);
    return rows;
}

}  // namespace core
