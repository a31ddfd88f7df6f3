#include "monitor/trades/tradekeys.h"

#include <algorithm>

namespace monitor {

void TradeKeys::reserve(qint64 count) {
    const std::size_t capacity = capacityFor(static_cast<std::size_t>(qMax<qint64>(count, 0)));
    if (capacity > slots_.size()) rehash(capacity);
}

bool TradeKeys::contains(const Packed& key) const {
    const std::size_t slot = find(key);
    return slot != kNone && counts_[slot] > 0;
}

void TradeKeys::add(const Packed& key) {
    if (capacityFor(used_ + 1) > slots_.size()) rehash(capacityFor(std::max<std::size_t>(used_ + 1, 32) * 2));
    std::size_t i = hash(key) & mask_;
    for (; slots_[i].first != kEmpty; i = (i + 1) & mask_)
        if (slots_[i] == key) {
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
    if (slot != kNone && counts_[slot] > 0 && --counts_[slot] == 0) --live_;
}

void TradeKeys::remove(const QByteArray& spelled) {
    const auto found = spelled_.find(spelled);
    if (found != spelled_.end() && --found.value() <= 0) spelled_.erase(found);
}

// A power of two that keeps the table at most 70% full.
std::size_t TradeKeys::capacityFor(std::size_t count) {
    std::size_t capacity = 64;
    while (capacity * 7 < count * 10) capacity <<= 1;
    return capacity;
}

std::size_t TradeKeys::hash(const Packed& k) {
    quint64 h = k.first * 0x9E3779B97F4A7C15ULL;
    h = (h ^ (h >> 29) ^ k.second) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 31) ^ static_cast<quint64>(k.third)) * 0x94D049BB133111EBULL;
    h = (h ^ (h >> 32) ^ k.fourth) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

std::size_t TradeKeys::find(const Packed& key) const {
    if (slots_.empty()) return kNone;
    for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
        if (slots_[i].first == kEmpty) return kNone;
        if (slots_[i] == key) return i;
    }
}

// Keys without rows are left out.
void TradeKeys::rehash(std::size_t capacity) {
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
        ++used_;
    }
}

}  // namespace monitor
