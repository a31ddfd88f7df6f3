/*
 * Keeps a multiset of the trades a day table holds, so that an import can tell a line it already
 * took from a new one. A trade is identified by trade number, order number, quantity and time.
 * KnownTrades turns these into a key, packed into four 64-bit words where they fit and spelled out
 * as text otherwise, and TradeKeys counts the rows behind each key. Packed keys live in an
 * open-addressing hash table with linear probing, spelled ones in a separate container. readFrom()
 * fills the set from the table; add() and remove() then keep it in step row by row.
 */
#include "monitor/trades/tradekeys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/db/rowreader.h"
#include "monitor/trades/tradefile.h"

namespace monitor {

// Only grows the table: a smaller count changes nothing, and a negative one counts as 0, which
// still gives an empty table its first 64 slots.
void TradeKeys::reserve(qint64 count) {
    const std::size_t capacity = capacityFor(static_cast<std::size_t>(qMax<qint64>(count, 0)));
    if (capacity > slots_.size()) rehash(capacity);
}

bool TradeKeys::contains(const Packed& key) const {
    const std::size_t slot = find(key);
    // A found slot is not enough, because a removed key stays in its slot with a count of 0.
    return slot != kNone && counts_[slot] > 0;
}

void TradeKeys::add(const Packed& key) {
    // Growth comes before probing, so the loop below is sure to meet an empty slot. Sizing for
    // twice the need keeps rehashes rare: the 45th key no longer fits 64 slots (450 > 448), and
    // room for 90 gives 256.
    if (capacityFor(used_ + 1) > slots_.size()) rehash(capacityFor(std::max<std::size_t>(used_ + 1, 32) * 2));
    std::size_t i = hash(key) & mask_;
    for (; slots_[i].first != kEmpty; i = (i + 1) & mask_)
        if (slots_[i] == key) {
            // A key whose rows had all gone is revived in its old slot: live_ rises, but used_
            // does not, as the slot was never given up.
            if (counts_[i]++ == 0) ++live_;
            return;
        }
    slots_[i] = key;
    counts_[i] = 1;
    ++used_;
    ++live_;
}

void TradeKeys::remove(const Packed& key) {
    // A key whose last row went keeps its slot with no rows until the table grows.
    const std::size_t slot = find(key);
    // Emptying the slot instead would cut the probe chain, and find() would miss keys stored
    // beyond it.
    if (slot != kNone && counts_[slot] > 0 && --counts_[slot] == 0) --live_;
}

void TradeKeys::remove(const QByteArray& spelled) {
    const auto found = spelled_.find(spelled);
    if (found != spelled_.end() && --found.value() <= 0) spelled_.erase(found);
}

// A power of two that keeps the table at most 70% full.
std::size_t TradeKeys::capacityFor(std::size_t count) {
    // Must stay a power of two, since mask_ is capacity - 1 and picks the slot by the low bits.
    std::size_t capacity = 64;
    while (capacity * 7 < count * 10) capacity <<= 1;
    return capacity;
}

std::size_t TradeKeys::hash(const Packed& k) {
    quint64 h = k.first * 0x9E3779B97F4A7C15ULL;
    h = (h ^ (h >> 29) ^ k.second) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 31) ^ static_cast<quint64>(k.third)) * 0x94D049BB133111EBULL;
    h = (h ^ (h >> 32) ^ k.fourth) * 0x9E3779B97F4A7C15ULL;
    // The slot comes from the low bits alone, so the high bits are folded into them at the end.
    return static_cast<std::size_t>(h ^ (h >> 29));
}

std::size_t TradeKeys::find(const Packed& key) const {
    if (slots_.empty()) return kNone;
    // Ends only because the fill limit always leaves some slot empty. The slot returned may have a
    // count of 0, which the callers check.
    for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
        if (slots_[i].first == kEmpty) return kNone;
        if (slots_[i] == key) return i;
    }
}

// Keys without rows are left out.
void TradeKeys::rehash(std::size_t capacity) {
    // These start as the new, empty arrays and hold the old contents after the swaps. Both are
    // allocated before anything changes, so a failed allocation leaves the table as it was.
    std::vector<Packed> oldSlots(capacity, Packed{kEmpty, 0, 0, 0});
    std::vector<quint32> oldCounts(capacity, 0);
    oldSlots.swap(slots_);
    oldCounts.swap(counts_);
    mask_ = capacity - 1;
    used_ = 0;
    for (std::size_t j = 0; j < oldSlots.size(); ++j) {
        if (oldSlots[j].first == kEmpty || oldCounts[j] == 0) continue;
        std::size_t i = hash(oldSlots[j]) & mask_;
        while (slots_[i].first != kEmpty) i = (i + 1) & mask_;
        slots_[i] = oldSlots[j];
        counts_[i] = oldCounts[j];
        // live_ needs no update, since the keys dropped had no rows.
        ++used_;
    }
}

namespace {

using tradefile::significantDigits;
using tradefile::trimBlanks;

bool isDigits(QByteArrayView bytes) {
    if (bytes.isEmpty()) return false;
    for (const char c : bytes)
        if (c < '0' || c > '9') return false;
    return true;
}

// Up to 19 significant digits fit a 64-bit word.
bool packNumber(QByteArrayView digits, quint64* value) {
    const QByteArrayView significant = significantDigits(digits);
    // The largest 19-digit number, 9999999999999999999, is below 2^64 (18446744073709551616),
    // while 20 digits could overflow. The loop does not check the characters, so callers must pass
    // digits only.
    if (significant.size() > 19) return false;
    quint64 v = 0;
    for (const char c : significant) v = v * 10 + static_cast<quint64>(c - '0');
    *value = v;
    return true;
}

// A time of up to eight bytes is its own bytes (text never holds a NUL byte).
bool pack(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time,
          TradeKeys::Packed* key) {
    if (time.size() > 8 || !packNumber(trade, &key->first) || !packNumber(order, &key->second)) return false;
    key->third = quantity;
    // Clears the bytes a shorter time leaves unwritten, so equal times give equal words: "9:15"
    // fills four bytes and the other four stay 0.
    key->fourth = 0;
    // An empty time may have no data at all: memcpy wants a valid source even for no bytes.
    if (!time.isEmpty()) std::memcpy(&key->fourth, time.data(), static_cast<std::size_t>(time.size()));
    return true;
}

QByteArray spell(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time) {
    QByteArray key;
    // The separators keep the fields apart: trade 12 with order 3 gives "12|3|", trade 1 with
    // order 23 gives "1|23|".
    key.append(significantDigits(trade)).append('|').append(significantDigits(order)).append('|');
    key.append(QByteArray::number(quantity)).append('|').append(time);
    return key;
}

// A row of the day table as the duplicate test sees it; false for a row that matches no line of
// any file (its numbers are not whole numbers). Blanks around a number do not count when it is
// compared by value.
bool knownKey(QByteArrayView* trade, QByteArrayView* order, std::optional<double> quantity, qint64* whole) {
    *trade = trimBlanks(*trade);
    *order = trimBlanks(*order);
    // A double holds every whole number exactly only up to 2^53, so larger quantities are refused,
    // as are fractions such as 12.5. Negative whole quantities pass.
    if (!isDigits(*trade) || !isDigits(*order) || !quantity || !std::isfinite(*quantity) ||
        *quantity != std::trunc(*quantity) || std::fabs(*quantity) > 9007199254740992.0)
        return false;
    *whole = static_cast<qint64>(*quantity);
    return true;
}

}  // namespace

bool KnownTrades::contains(QByteArrayView trade, QByteArrayView order, qint64 quantity,
                           QByteArrayView time) const {
    TradeKeys::Packed key;
    // The choice between packed and spelled depends on the values alone, so contains(), add() and
    // remove() look for a trade in the same place.
    return pack(trade, order, quantity, time, &key) ? keys_.contains(key)
                                                    : keys_.contains(spell(trade, order, quantity, time));
}

void KnownTrades::add(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time) {
    TradeKeys::Packed key;
    if (pack(trade, order, quantity, time, &key))
        keys_.add(key);
    else
        keys_.add(spell(trade, order, quantity, time));
}

void KnownTrades::remove(QByteArrayView trade, QByteArrayView order, qint64 quantity, QByteArrayView time) {
    TradeKeys::Packed key;
    if (pack(trade, order, quantity, time, &key))
        keys_.remove(key);
    else
        keys_.remove(spell(trade, order, quantity, time));
}

void KnownTrades::removeRow(const QString& trade, const QString& order, std::optional<double> quantity,
                            const QString& time) {
    // The views below point into these arrays, which must therefore outlive them.
    const QByteArray tradeBytes = trade.toUtf8();
    const QByteArray orderBytes = order.toUtf8();
    const QByteArray timeBytes = time.toUtf8();
    QByteArrayView tradeView = tradeBytes;
    QByteArrayView orderView = orderBytes;
    qint64 whole = 0;
    // A row that readFrom() would not have counted is passed over here too, so the counts stay
    // matched.
    if (knownKey(&tradeView, &orderView, quantity, &whole)) remove(tradeView, orderView, whole, timeBytes);
}

KnownTrades::Read KnownTrades::readFrom(db::Database& db, const QString& qualifiedTable) {
    Read read;
    const auto bytes = [](std::string_view text) {
        return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
    };
    // The index of the duplicate test covers the columns.
    db::RowReader rows(
        db,
        QStringLiteral("SELECT ROW_ID, TRADENO, ORDERNO, TRN_QTY, TRADE_TIME FROM %1").arg(qualifiedTable));
    while (rows.next()) {
        // Counts the rows that give no key as well, so the figure is the table's full row count.
        ++read.rows;
        read.maxRowId = qMax(read.maxRowId, rows.integer(0));
        QByteArrayView trade = bytes(rows.text(1));
        QByteArrayView order = bytes(rows.text(2));
        const double quantity = rows.number(3);
        qint64 whole = 0;
        // A NaN quantity is handed on as missing, which makes knownKey() refuse the row. Two rows
        // with the same key count twice, so removing one leaves the trade known. Keys already held
        // are not cleared first.
        if (knownKey(&trade, &order, std::isnan(quantity) ? std::nullopt : std::optional<double>(quantity),
                     &whole))
            add(trade, order, whole, bytes(rows.text(4)));
    }
    return read;
}

}  // namespace monitor
