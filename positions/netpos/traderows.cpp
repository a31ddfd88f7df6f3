/*
 * Turns one joined query over trades and client master rows into a stream of callbacks, and
 * supplies the bind and key helpers for callers that filter or group those rows. Closing prices
 * are not part of the SQL: they are held in a separate price object built first, and each fetched
 * trade is matched against it. Repeated texts go through pools, so a single row object is refilled
 * in place and carries small ids beside its strings. Nothing is collected here; memory for results
 * is up to the callback.
 */
#include "positions/netpos/traderows.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/decimalvariant.h"
#include "core/textpool.h"
#include "positions/netpos/dayprices.h"

namespace positions {

using core::Decimal;

QVariant dateBind(const QDate& date) {
    return date.isValid() ? QVariant(date) : QVariant(QMetaType::fromType<QDate>());
}

// Normalizing first makes 1.5 and 1.50 share a key; NULL gets a control character that no number's
// text contains, so it stays apart from 0.
QString keyOf(const Decimal& value) {
    return value.isNull() ? QStringLiteral("\x02") : QString::fromStdString(value.normalized().toString());
}

// The length goes before the bytes so that neighbouring parts cannot run together: "ab" then "c"
// differs from "a" then "bc". It is written in the machine's own byte order, so such keys suit
// lookups in memory, not storage.
void appendKeyPart(std::string& key, std::optional<std::string_view> text) {
    if (!text) {
        key += '\x01';
        return;
    }
    key += '\x02';
    const auto size = static_cast<std::uint32_t>(text->size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(text->data(), text->size());
}

// Unlike keyOf, the scale counts here: 1.5 (15, scale 1) and 1.50 (150, scale 2) give different
// keys.
void appendKeyPart(std::string& key, const Decimal& value) {
    const Decimal::Int128 coefficient = value.coefficient();
    const std::int16_t scale = std::int16_t(value.scale());
    key += value.isNull() ? '\x01' : '\x02';
    key.append(reinterpret_cast<const char*>(&coefficient), sizeof coefficient);
    key.append(reinterpret_cast<const char*>(&scale), sizeof scale);
}

void readTradeRows(db::Database& db, ClientJoin join, const QString& where, const db::Binds& binds,
                   const QDate& curDate, const QDate& pClosDate,
                   const std::function<void(const TradeRow&)>& each) {
    DayCloses dayCloses(db, curDate, pClosDate);

    // One fast read in a transaction of its own (the filter values are settings of it on
    // PostgreSQL).
    db::Transaction tx(db);
    // WHERE 1=1 lets the caller's conditions be appended as they are, each with its leading "
    // AND", or be empty.
    const QString sql =
        QStringLiteral(
            "SELECT T.CLIENTCODE, P.PAR_NAME, T.INSTRUMENT_TYPE, T.SYMBOL, T.EXPIRYDATE, T.OPTIONTYPE,"
            " T.STRIKEPRICE, T.TRADESTATUS, T.TRN_QTY, T.TRADEPRICE, T.TRN_BROK, T.SECURITYNAME,"
            " P.MOBILENOS FROM sysadm.fotrnmast T") +
        (join == ClientJoin::Inner ? QStringLiteral(" JOIN") : QStringLiteral(" LEFT JOIN")) +
        QStringLiteral(" sysadm.partymst P ON P.PAR_CODE = T.CLIENTCODE WHERE 1=1") + where;
    db::RowReader q(db, sql, binds);

    // The texts repeat over many rows: each is converted once.
    core::TextPool clients, names, instruments, symbols, optionTypes, mobiles;
    // Indexed by instrument id, which relies on the pool numbering new texts 0, 1, 2 and so on.
    std::vector<char> futures;  // per instrument type: whether it is a future
    core::RepeatedText client, name, mobile, instrument, symbol, optionTypeText;
    const Decimal zero(0);
    TradeRow row;
    std::vector<Decimal> todayCloses;
    std::vector<Decimal> previousCloses;
    // A text of the row is set again only when its id changes.
    const auto set = [](const core::TextPool& pool, int id, int& rowId, QString& text) {
        if (id != rowId) {
            rowId = id;
            text = pool.text(id);
        }
    };
    // No pooled text has id -1, so the first row sets every text.
    row.codeId = row.nameId = row.instrumentId = row.symbolId = row.optionTypeId = row.mobileId = -1;
    while (q.next()) {
        set(clients, client.intern(clients, q.text(0)), row.codeId, row.code);
        set(names, name.intern(names, q.text(1)), row.nameId, row.name);
        set(instruments, instrument.intern(instruments, q.text(2)), row.instrumentId, row.instrumentType);
        if (futures.size() <= std::size_t(row.instrumentId))
            futures.push_back(row.instrumentType.left(3) == QLatin1String("FUT"));
        set(symbols, symbol.intern(symbols, q.text(3)), row.symbolId, row.symbol);
        row.expiry = q.date(4);
        const std::optional<std::string_view> optionType = q.nullableText(5);
        set(optionTypes, optionTypeText.intern(optionTypes, optionType.value_or(std::string_view())),
            row.optionTypeId, row.optionType);
        // NULL and empty text share one pooled id, so only this flag tells them apart.
        row.optionTypeNull = !optionType;
        row.strike = q.decimal(6).valueOr(zero);
        row.opening = q.text(7) == "13";
        row.qty = q.decimal(8);
        row.price = q.decimal(9);
        row.brokerage = q.decimal(10).valueOr(zero);
        set(mobiles, mobile.intern(mobiles, q.text(12)), row.mobileId, row.mobile);
        // Both lists need at least one entry, a NULL close included, or the loops below would drop
        // the trade. Two closes today and one previous give two calls.
        dayCloses.match(q.nullableText(11), row.strike, futures[std::size_t(row.instrumentId)] != 0,
                        row.optionType, row.optionTypeNull, todayCloses, previousCloses);
        // A trade matching several price rows comes once for each of them.
        for (const Decimal& todayClose : todayCloses)
            for (const Decimal& previousClose : previousCloses) {
                row.todayClose = todayClose;
                row.previousClose = previousClose;
                // The same row object is passed every time, so a callback must copy whatever it
                // keeps.
                each(row);
            }
    }
}

}  // namespace positions
