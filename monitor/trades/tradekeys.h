#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/db/database.h"

namespace monitor {

// Trade keys of a day table (what the imports' duplicate tests compare), each with the number of
// rows that have it: rows come and go, the validation deletes modified and replaced trades. Most
// keys pack into four machine words and live in a flat open-addressing table (a busy day has a
// million of them); the rest are kept spelled out. What the words and the spelling hold is the
// caller's, as long as one key always packs to the same words or, when it does not pack, always
// spells the same. The first word never holds ~0 (no number of up to 19 digits reaches it).
class TradeKeys {
public:
    struct Packed {
        quint64 first = 0;
        quint64 second = 0;
        qint64 third = 0;
        quint64 fourth = 0;
        friend bool operator==(const Packed&, const Packed&) = default;
    };

    void reserve(qint64 count);
    bool empty() const { return live_ == 0 && spelled_.isEmpty(); }

    bool contains(const Packed& key) const;
    void add(const Packed& key);
    void remove(const Packed& key);  // one row of the key fewer

    bool contains(const QByteArray& spelled) const { return spelled_.value(spelled) > 0; }
    void add(const QByteArray& spelled) { ++spelled_[spelled]; }
    void remove(const QByteArray& spelled);

private:
    static constexpr quint64 kEmpty = ~quint64(0);
    static constexpr std::size_t kNone = ~std::size_t(0);

    static std::size_t capacityFor(std::size_t count);
    static std::size_t hash(const Packed& k);
    std::size_t find(const Packed& key) const;
    void rehash(std::size_t capacity);

    std::vector<Packed> slots_;
    std::vector<quint32> counts_;  // rows per slot
    std::size_t mask_ = 0;
    std::size_t used_ = 0;  // slots taken, keys without rows included
    std::size_t live_ = 0;  // keys with rows
    QHash<QByteArray, qint64> spelled_;
};

// The trades a day table holds, by the key of the trade imports' duplicate test: trade number,
// order number (both by value, so leading zeros and blanks around them do not count), signed
// quantity and trade time. Every import that writes a day table tells an already imported line
// by this one test. A key packs into TradeKeys' four words when both numbers have up to 19
// significant digits and the time up to eight bytes; a longer key is kept spelled out.
class KnownTrades {
public:
    void reserve(qint64 count) { keys_.reserve(count); }

    // The numbers are the line's digits (tradefile::checkNumber() passed), the time as the
    // database holds it (tradefile::tradeTimeKey()).
    bool contains(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time) const;
    void add(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time);
    // One row of the key fewer.
    void remove(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time);
    // The same for a row as the database gave it back (a row a statement deleted); a row whose
    // numbers are not whole numbers matches no line and is not counted.
    void removeRow(const QString& trade, const QString& order, std::optional<double> quantity,
                   const QString& time);

    // Adds the keys of every row of a day table (schema.name), read past the generic query layer
    // (a busy day has a million rows). The rows read and their highest ROW_ID.
    struct Read {
        qint64 rows = 0;
        qint64 maxRowId = 0;
    };
    Read readFrom(db::Database& db, const QString& qualifiedTable);

private:
    TradeKeys keys_;
};

}  // namespace monitor
